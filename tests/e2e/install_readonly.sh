#!/usr/bin/env bash
# An installed copy under a prefix nobody may write to runs for an ordinary user: the
# printing mode prints its groups and ends with 0, the language file is compiled into the
# user's cache folder, the logs go to the state folder, and nothing is written under the
# prefix. Run as root (as CI does), the program is started as "nobody".
set -u
source "$(dirname "$0")/lib.sh"

bin="$1"
build="$(cd "$bin/.." && pwd)"
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"

# The user the program runs as, and how to become it.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if setpriv --help 2>/dev/null | grep -q -- --reuid; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  elif command -v runuser >/dev/null; then
    as_user=(runuser -u nobody --)
  else
    echo "SKIP: running as root and neither setpriv nor runuser can drop to an ordinary user" >&2
    exit 77
  fi
  "${as_user[@]}" true 2>/dev/null || {
    echo "SKIP: running as root and cannot become the user nobody" >&2
    exit 77
  }
fi

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  e2e_fail "cmake --install failed"
}
for f in bin/gemellix share/gemellix/ENGLISH.MSG share/gemellix/GEMELLIX.HLP share/gemellix/GEMELLIX.INI \
         share/man/man1/gemellix.1 share/bash-completion/completions/gemellix; do
  [ -f "$prefix/$f" ] || e2e_fail "not installed: $f"
done
[ -e "$prefix/share/gemellix/ENGLISH.MSX" ] && e2e_fail "the install ships a compiled language file"
chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

# The user's own folders, and a small tree with one group.
home="$work/home"
mkdir -p "$home" "$work/tree/a" "$work/tree/b"
printf 'same bytes\n' >"$work/tree/a/one.txt"
printf 'same bytes\n' >"$work/tree/b/two.txt"
printf 'other\n' >"$work/tree/b/three.txt"
chmod -R a+rX "$work/tree"
chown -R 65534:65534 "$home" 2>/dev/null || true

cd "$home" || exit 1
out="$work/out" err="$work/err"
env -i PATH="$PATH" HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" \
  "${as_user[@]}" "$prefix/bin/gemellix" /A"$work/tree" /P /R1 >"$out" 2>"$err"
status=$?
[ "$status" -eq 0 ] || { cat "$err" >&2; e2e_fail "exit code $status, expected 0"; }
[ -s "$err" ] && { cat "$err" >&2; e2e_fail "something was written on standard error"; }
expected=$(printf '%s\n' "$work/tree/a/one.txt" "$work/tree/b/two.txt")
[ "$(cat "$out")" = "$expected" ] || { cat "$out" >&2; e2e_fail "wrong groups"; }
[ -f "$home/cache/gemellix/ENGLISH.MSX" ] || e2e_fail "no ENGLISH.MSX in the cache folder"
[ -f "$home/state/gemellix/GEMELLIX.LOG" ] || e2e_fail "no activity log in the state folder"
after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") >&2; e2e_fail "files written under the prefix"; }

# The second run finds its compiled language file current and compiles nothing; without
# XDG folders set, the cache is ~/.cache/gemellix.
stamp=$(stat -c %Y.%N "$home/cache/gemellix/ENGLISH.MSX")
sleep 1
env -i PATH="$PATH" HOME="$home" XDG_CACHE_HOME="$home/cache" \
  "${as_user[@]}" "$prefix/bin/gemellix" /A"$work/tree" /P >"$out" 2>"$err" || e2e_fail "second run: $(cat "$err")"
[ "$stamp" = "$(stat -c %Y.%N "$home/cache/gemellix/ENGLISH.MSX")" ] || e2e_fail "compiled again"
env -i PATH="$PATH" HOME="$home" "${as_user[@]}" "$prefix/bin/gemellix" /A"$work/tree" /P >"$out" 2>"$err" ||
  e2e_fail "run with the default folders: $(cat "$err")"
[ -f "$home/.cache/gemellix/ENGLISH.MSX" ] || e2e_fail "no ENGLISH.MSX in ~/.cache/gemellix"
[ "$(cat "$out")" = "$expected" ] || e2e_fail "wrong groups with the default folders"
e2e_pass
