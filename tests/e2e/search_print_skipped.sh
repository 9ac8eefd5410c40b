#!/usr/bin/env bash
# The printing mode names every file and folder it could not read on standard error and
# ends with exit code 1, while still printing the groups it found. Run as root, the
# program is started as the user "nobody", whom the permissions bind.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
trap 'chmod -R u+rwX "$work" 2>/dev/null; e2e_cleanup; rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/a" "$tree/b" "$tree/c" "$tree/locked/inner"
printf 'same' >"$tree/a/x"
printf 'same' >"$tree/b/x"
printf 'same' >"$tree/c/unreadable"   # of the pair's size: it must be read, and cannot be
printf 'same' >"$tree/locked/y"       # in a folder that cannot be listed
printf 'same' >"$tree/locked/inner/z"

run=("$work/bin/gemellix" "/A$tree" /P)
if [ "$(id -u)" = 0 ]; then
  chown -R 65534:65534 "$work"
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home" "${run[@]}")
fi
chmod 000 "$tree/locked" "$tree/c/unreadable"

"${run[@]}" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || e2e_fail "the printing mode ended with $status, not 1: $(cat "$work/err")"
expected_out="$tree/a/x
$tree/b/x"
[ "$(cat "$work/out")" = "$expected_out" ] || e2e_fail "groups differ: $(cat "$work/out")"
expected_err="Skipped, could not be read: $tree/locked
Skipped, could not be read: $tree/c/unreadable"
[ "$(cat "$work/err")" = "$expected_err" ] || e2e_fail "standard error:
$(cat "$work/err")"

# Readable again: nothing to name, exit 0.
chmod 755 "$tree/locked"
chmod 644 "$tree/c/unreadable"
"${run[@]}" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || e2e_fail "a complete search ended with $status: $(cat "$work/err")"
[ -s "$work/err" ] && e2e_fail "a complete search wrote to standard error: $(cat "$work/err")"

e2e_pass
