#!/usr/bin/env bash
# The printing mode for scripts: its exit codes; names with a backslash, a newline, an
# escape character, blanks, quotes and bytes that are not UTF-8 printed unambiguously, the
# same groups in all three formats (/P read back, /P0 through xargs -0, /PJ as JSON); and
# files that only look alike (a CRC-32 collision, two GIFs of one colour table) never
# printed as a group. No terminal is needed.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
prog="$work/bin/gemellix"
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, sys, zlib
root = os.fsencode(sys.argv[1])
def write(name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
names = [b"back\\slash", b"new\nline", b"esc\x1b[31mred", b"two  blanks", b"quote\"s'",
         b"latin1-\xe9t\xe9", b"back\\nslash-n"]
for i, n in enumerate(names):
    data = b"content of pair %d\n" % i
    write(b"one/" + n, data)
    write(b"two/" + n, data)
# A constructed CRC-32 collision: same size, same CRC, other bytes.
def crc(b): return zlib.crc32(b) & 0xFFFFFFFF
a = b"A" * 1000 + b"\0\0\0\0"
target = crc(a)
prefix = b"B" * 1000
base = crc(prefix + b"\0\0\0\0")
cols = [crc(prefix + (1 << k).to_bytes(4, "little")) ^ base for k in range(32)]
# Solve sum(bit_k * cols[k]) = target ^ base over GF(2).
rows = [(cols[k], 1 << k) for k in range(32)]
basis = {}
for value, combo in rows:
    for bit in reversed(range(32)):
        if not (value >> bit) & 1: continue
        if bit in basis:
            value ^= basis[bit][0]; combo ^= basis[bit][1]
        else:
            basis[bit] = (value, combo); break
want, combo = target ^ base, 0
for bit in reversed(range(32)):
    if (want >> bit) & 1:
        want ^= basis[bit][0]; combo ^= basis[bit][1]
assert want == 0
b = prefix + combo.to_bytes(4, "little")
assert crc(b) == target and len(b) == len(a) and a != b
write(b"crc/a.bin", a)
write(b"crc/b.bin", b)
# Two different GIFs with one colour table.
def gif(shade):
    g = b"GIF89a\x10\x00\x10\x00" + bytes([0x81]) + b"\x00\x00"
    g += b"\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff"
    g += b"!\xf9\x04\x01\x00\x00\x00\x00" + b",\x00\x00\x00\x00\x10\x00\x10\x00\x00"
    return g + b"\x02\x02\x4c" + bytes([shade]) + b";"
write(b"gif/first.gif", gif(1))
write(b"gif/second.gif", gif(2))
PY

"$prog" "/A$tree" /P </dev/null >"$work/lines" 2>"$work/err"
status=$?
[ "$status" = 0 ] || e2e_fail "/P ended with $status: $(cat "$work/err")"
[ -s "$work/err" ] && e2e_fail "/P wrote on standard error: $(cat "$work/err")"
grep -q "crc/\|gif/" "$work/lines" && e2e_fail "look-alikes printed as a group: $(cat "$work/lines")"
LC_ALL=C grep -q $'\x1b' "$work/lines" && e2e_fail "an escape character reached standard output"
grep -qxF "$tree/one/esc\\x1b[31mred" "$work/lines" || e2e_fail "escape character not written as \\x1b"
grep -qxF "$tree/one/back\\\\slash" "$work/lines" || e2e_fail "backslash not doubled"
grep -qxF "$tree/one/new\\nline" "$work/lines" || e2e_fail "newline not written as \\n"
grep -qxF "$tree/one/back\\\\nslash-n" "$work/lines" || e2e_fail "a backslash before n is ambiguous"

"$prog" "/A$tree" /P0 </dev/null >"$work/nul" 2>"$work/err" || e2e_fail "/P0 failed: $(cat "$work/err")"
"$prog" "/A$tree" /PJ </dev/null >"$work/json" 2>"$work/err" || e2e_fail "/PJ failed: $(cat "$work/err")"
xargs -0 -n1 printf '%s\0' <"$work/nul" >"$work/nul.xargs" || e2e_fail "xargs -0 failed"

python3 - "$work" "$tree" <<'PY' || e2e_fail "the three formats disagree"
import json, os, sys
work, tree = sys.argv[1], os.fsencode(sys.argv[2])
def unescape(line):
    out, i = bytearray(), 0
    while i < len(line):
        if line[i:i+1] == b"\\":
            nxt = line[i+1:i+2]
            if nxt == b"\\": out += b"\\"; i += 2
            elif nxt == b"n": out += b"\n"; i += 2
            elif nxt == b"x": out.append(int(line[i+2:i+4], 16)); i += 4
            else: raise SystemExit("bad escape in %r" % line)
        else:
            out += line[i:i+1]; i += 1
    return bytes(out)
lines = open(os.path.join(work, "lines"), "rb").read().split(b"\n")
assert lines[-1] == b""
groups, cur = [], []
for line in lines[:-1]:
    if line == b"":
        groups.append(cur); cur = []
    else:
        cur.append(unescape(line))
groups.append(cur)
# xargs -0 gave every item back, the empty ones ending groups.
items = open(os.path.join(work, "nul.xargs"), "rb").read().split(b"\0")[:-1]
nul, cur = [], []
for item in items:
    if item == b"":
        nul.append(cur); cur = []
    else:
        cur.append(item)
assert cur == [], cur
js = [[os.fsencode(p) for p in json.loads(l)["paths"]] for l in open(os.path.join(work, "json"), encoding="ascii", errors="strict")]
for g in json.loads("[" + ",".join(open(os.path.join(work, "json")).read().splitlines()) + "]"):
    assert g["method"] == "signature" and isinstance(g["size"], int) and len(g["signature"]) == 8, g
assert groups == nul == js, (groups, nul, js)
assert len(groups) == 7, groups
want = {(os.path.join(tree, b"one", n), os.path.join(tree, b"two", n)) for n in
        [b"back\\slash", b"new\nline", b"esc\x1b[31mred", b"two  blanks", b"quote\"s'", b"latin1-\xe9t\xe9", b"back\\nslash-n"]}
assert {tuple(sorted(g)) for g in groups} == want, groups
PY

# Exit codes: complete 0, a missing path 1, an unreadable candidate 1, a bad switch 2.
check_exit() {
  local want="$1" what="$2"
  shift 2
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$want" ] || e2e_fail "$what: exit $got, expected $want ($(cat "$work/err"))"
}
check_exit 0 "complete" "$prog" "/A$tree/one" /P
check_exit 1 "missing path" "$prog" "/A$work/no such folder" /P
[ -s "$work/err" ] || e2e_fail "a missing path was not reported"
check_exit 2 "unknown switch" "$prog" "/A$tree" /P /X
[ -s "$work/out" ] && e2e_fail "an unknown switch printed on standard output"
check_exit 2 "unknown format" "$prog" "/A$tree" /PZ

# An unreadable file among candidates: only an ordinary user is kept out of it.
if [ "$(id -u)" -ne 0 ] || setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  as_user=()
  [ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod -R a+rX "$work"
  cp -r "$tree/one" "$work/locked"
  cp "$work/locked/two  blanks" "$work/locked/second copy"
  cp "$work/locked/two  blanks" "$work/locked/third copy"
  chmod -R a+rX "$work/locked"
  chmod 000 "$work/locked/third copy"
  mkdir -p "$work/nobody" && chmod 777 "$work/nobody"
  cd "$work/nobody" || exit 1
  check_exit 1 "unreadable candidate" env HOME="$work/nobody" "${as_user[@]}" "$prog" "/A$work/locked" /P /R0
  grep -qF "third copy" "$work/err" || e2e_fail "the unreadable file was not named: $(cat "$work/err")"
  grep -qF "two  blanks" "$work/out" || e2e_fail "the readable pair was not printed: $(cat "$work/out")"
else
  echo "NOTE: running as root without setpriv: the unreadable-file case is left out" >&2
fi
e2e_pass
