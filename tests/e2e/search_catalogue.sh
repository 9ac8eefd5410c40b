#!/usr/bin/env bash
# Catalogue mode 2: the first run signs every file and writes GEMELLIX.STM; a second run
# over the unchanged tree takes every signature from it and opens no file of the tree for
# reading. A damaged catalogue file makes the printing mode end with 1.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

tree="$work/tree"
mkdir -p "$tree/a" "$tree/b"
names=()
for i in 1 2 3 4; do
  head -c $((1000 * i)) /dev/urandom >"$tree/a/file$i.bin"
  cp "$tree/a/file$i.bin" "$tree/b/copy$i.bin"
  names+=("file$i.bin" "copy$i.bin")
done
printf 'lonely\n' >"$tree/a/single.txt"

# opened_files TRACE: the fixture files a traced run opened (directories do not count).
opened_files() {
  local name
  for name in "${names[@]}"; do
    grep -E 'openat\(' "$1" | grep -v O_DIRECTORY | grep -qF "/$name\"" && echo "$name"
  done
}

# Leaves the list: Esc, then Yes.
leave_list() {
  e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
  e2e_keys Escape
  e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
  e2e_keys Enter
  status=$(e2e_wait_exit 10) || e2e_fail "the run did not end"
  [ "$status" = 0 ] || e2e_fail "ended with $status"
}

# Some containers forbid tracing; the reading checks then cannot be made.
if ! strace -f -qq -e trace=openat -o /dev/null true 2>/dev/null; then
  echo "FAIL: strace cannot trace here; the check that nothing is read again needs it" >&2
  exit 1
fi

# The first run, traced too: the check below must be able to see files being read.
e2e_start 80 25 strace -f -qq -e trace=openat -o "$work/first.trace" "$work/bin/gemellix" "/A$tree"
leave_list
e2e_cleanup
[ -s GEMELLIX.STM ] || e2e_fail "the first run wrote no catalogue file"
[ "$(opened_files "$work/first.trace" | wc -l)" = "${#names[@]}" ] ||
  e2e_fail "the first run did not read every file: $(opened_files "$work/first.trace")"

e2e_start 80 25 strace -f -qq -e trace=openat -o "$work/second.trace" "$work/bin/gemellix" "/A$tree"
leave_list
e2e_capture | grep -q "^GEMELLIX: search run finished.$" || e2e_fail "no closing line"
read_again=$(opened_files "$work/second.trace")
[ -z "$read_again" ] || e2e_fail "the second run read: $read_again"
grep -E 'openat\(' "$work/second.trace" | grep -qF 'GEMELLIX.STM' ||
  e2e_fail "the second run did not read the catalogue file"

# The printing mode over the same catalogue: the four pairs. It takes the signatures from
# the catalogue too, and reads only the candidates, to confirm their bytes before a script
# sees them.
strace -f -qq -e trace=openat -o "$work/print.trace" "$work/bin/gemellix" "/A$tree" /P \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || e2e_fail "the printing mode ended with $status: $(cat "$work/err")"
[ "$(grep -c . "$work/out")" = 8 ] || e2e_fail "printed: $(cat "$work/out")"
grep -E 'openat\(' "$work/print.trace" | grep -qF 'GEMELLIX.STM' ||
  e2e_fail "the printing mode did not read the catalogue file"

# A damaged catalogue file: reported on standard error, exit code 1.
printf 'not a catalogue at all' >GEMELLIX.STM
"$work/bin/gemellix" "/A$tree" /P >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || e2e_fail "a damaged catalogue file ended with $status"
[ -s "$work/err" ] || e2e_fail "a damaged catalogue file was not reported"

e2e_pass
