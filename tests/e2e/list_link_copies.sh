#!/usr/bin/env bash
# Replacing copies by hard links on a file system of their own (a tmpfs): 60 groups of
# three copies with different write times. F5 "Keep the oldest", F6 and Yes make every
# marked file a link to the oldest copy of its group (checked by a walk of inodes of our
# own), the emptied list says so, and df shows the space back.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
groups=60
size=65536

mkdir "$work/fs"
if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=64m tmpfs "$work/fs" 2>/dev/null; then
  echo "SKIP: no tmpfs can be mounted here (needs root)"
  exit 77
fi
trap 'e2e_cleanup; umount -l "$work/fs"; rm -rf "$work"' EXIT

python3 - "$work/fs/tree" "$groups" "$size" <<'PY'
import os, sys
root, groups, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
base = 1700000000
for g in range(groups):
    data = (b"group %05d " % g) * (size // 12 + 1)
    for c in range(3):
        folder = os.path.join(root, "copy%d" % c)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "g%05d.dat" % g)
        with open(path, "wb") as f:
            f.write(data[:size])
        oldest = g % 3
        stamp = base + g * 10 + (0 if c == oldest else 5 + c)
        os.utime(path, (stamp, stamp))
PY
used_before=$(df -k --output=used "$work/fs" | tail -1)

e2e_start 80 25 env "HOME=$work/home" "$work/bin/gemellix" "/A$work/fs/tree" /S
e2e_wait_for "Duplicate Files" 60 || e2e_fail "no duplicate list"
e2e_wait_for "Surplus copies: $((2 * groups)) files" 10 || e2e_fail "no surplus total: '$(e2e_row 22)'"
e2e_capture | grep -q "F6" || e2e_fail "no F6 on the key bar"
e2e_capture | grep -q "Link" || e2e_fail "no Link label on the key bar"
e2e_keys F5
e2e_wait_for "Mark by Rule" 5 || e2e_fail "F5 showed no rules"
e2e_keys Down Down Enter
e2e_wait_for "Marked: $((2 * groups)) files, " 10 || e2e_fail "not all marked: '$(e2e_row 22)'"
e2e_keys F6
e2e_wait_for "Replace $((2 * groups)) files by links to their kept copy?" 10 || e2e_fail "F6 did not ask"
e2e_keys Enter
e2e_wait_for "No duplicates found" 60 || e2e_fail "the list did not end empty"
e2e_capture | grep -q "Files Kept" && e2e_fail "files were kept"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
status=$(e2e_wait_exit 20) || e2e_fail "Yes did not end the run"
[ "$status" = 0 ] || e2e_fail "ended with $status"

# Every name is still there, each a name of the oldest copy of its group; no hidden name.
python3 - "$work/fs/tree" "$groups" <<'PY' || e2e_fail "the walk of inodes found the wrong files"
import os, sys
root, groups = sys.argv[1], int(sys.argv[2])
names = []
for folder, _, files in os.walk(root):
    names += [os.path.join(folder, f) for f in files]
if len(names) != 3 * groups:
    print("%d names, hidden ones: %s" % (len(names), [n for n in names if "/." in n][:3]))
    sys.exit(1)
for g in range(groups):
    oldest = os.lstat(os.path.join(root, "copy%d" % (g % 3), "g%05d.dat" % g))
    for c in range(3):
        st = os.lstat(os.path.join(root, "copy%d" % c, "g%05d.dat" % g))
        if (st.st_dev, st.st_ino) != (oldest.st_dev, oldest.st_ino) or st.st_nlink != 3:
            print("group %d copy %d is not a link to the oldest copy" % (g, c))
            sys.exit(1)
PY
used_after=$(df -k --output=used "$work/fs" | tail -1)
freed=$((used_before - used_after))
[ "$freed" -ge $((2 * groups * size / 1024 * 9 / 10)) ] ||
  e2e_fail "df shows only ${freed} KiB back (before ${used_before}, after ${used_after})"

e2e_pass
