#!/usr/bin/env bash
# The printing mode prints exactly the groups that an independent computation finds in the
# same tree: same size, then the same CRC-32, then the same bytes. No terminal is needed.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

# The fixture: the cases that trouble duplicate finders.
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20261218)
def write(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
blob = lambda n: bytes(rnd.getrandbits(8) for _ in range(n))
for n in (4095, 4096, 4097):
    data = blob(n)
    write(f"edge/{n}.bin", data)
    write(f"edge/copy of {n}.bin", data)
# Same size, differing only in the last byte.
base = blob(70000)
write("tail/one.dat", base)
write("tail/two.dat", base[:-1] + bytes([base[-1] ^ 1]))
write("tail/three.dat", base)
# Empty files, names with blanks and non-ASCII letters, deep folders.
write("empty/a", b"")
write("empty/b", b"")
write("names/Ünïcødé name.txt", b"same text\n")
write("names/with  two  blanks.txt", b"same text\n")
write("deep/1/2/3/4/5/6/7/8/leaf.txt", b"same text\n")
# Files of one size in many groups.
for g in range(6):
    data = blob(512)
    for k in range(g % 3 + 2):
        write(f"many/g{g}_{k}.raw", data)
for k in range(20):
    write(f"unique/u{k}.txt", blob(100 + k))
PY
mkdir -p "$tree/links"
ln -s "$tree/edge/4096.bin" "$tree/links/link to 4096"  # links are never catalogued
mkfifo "$tree/links/fifo"                                # nor FIFOs

expected=$(python3 - "$tree" <<'PY'
import os, sys, zlib
from collections import defaultdict
root = sys.argv[1]
files = []
for d, dirs, names in os.walk(root):
    dirs[:] = [x for x in dirs if not x.startswith(".")]
    for n in names:
        p = os.path.join(d, n)
        if not n.startswith(".") and os.path.isfile(p) and not os.path.islink(p):
            files.append(p)
by_size = defaultdict(list)
for p in files:
    by_size[os.path.getsize(p)].append(p)
groups = []
for size, paths in by_size.items():
    if len(paths) < 2:
        continue
    by_crc = defaultdict(list)
    for p in paths:
        with open(p, "rb") as f:
            by_crc[zlib.crc32(f.read())].append(p)
    for same in by_crc.values():
        while same:
            first = open(same[0], "rb").read()
            equal = [p for p in same if open(p, "rb").read() == first]
            same = [p for p in same if p not in equal]
            if len(equal) > 1:
                groups.append((size, sorted(equal)))
for size, group in sorted(groups, key=lambda g: (-g[0], g[1])):
    print(size, "\t".join(group))
PY
)

# The program's groups, written in the same form, in the order it printed them.
"$work/bin/gemellix" "/A$tree" /P </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || e2e_fail "the printing mode ended with $status: $(cat "$work/err")"
[ -s "$work/err" ] && e2e_fail "the printing mode wrote to standard error: $(cat "$work/err")"
printed=$(python3 - "$work/out" <<'PY'
import os, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "surrogateescape")
assert text.endswith("\n") and not text.endswith("\n\n"), "output must end with one path line"
groups = [g.split("\n") for g in text[:-1].split("\n\n")]
sizes = [os.path.getsize(g[0]) for g in groups]
assert sizes == sorted(sizes, reverse=True), "groups are not in descending size order"
for size, group in sorted(zip(sizes, groups), key=lambda g: (-g[0], sorted(g[1]))):
    print(size, "\t".join(sorted(group)))
PY
) || e2e_fail "output not in the printed form: $(cat "$work/out")"
[ "$printed" = "$expected" ] || e2e_fail "groups differ:
--- expected ---
$expected
--- printed ---
$printed"
[ "$(printf '%s\n' "$expected" | wc -l)" -ge 10 ] || e2e_fail "the fixture made too few groups"

e2e_pass
