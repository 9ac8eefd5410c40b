#!/usr/bin/env bash
# Marking by rule on a large tree: 10 000 groups of three copies with different write
# times. F5 "Keep the newest", F4 and Yes delete 20 000 files for good (--no-trash) and
# keep exactly the newest copy of each group (checked by a walk of our own), and the emptied list says so. With /T
# the same run leaves every deleted file in the trash with an info file naming its path.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
groups=10000

# make_tree DIR: the groups, each copy in its own folder; which copy is newest turns with
# the group number. The walk later needs nothing but the tree.
make_tree() {
  python3 - "$1" "$groups" <<'PY'
import os, sys
root, groups = sys.argv[1], int(sys.argv[2])
base = 1700000000
for g in range(groups):
    for c in range(3):
        folder = os.path.join(root, "copy%d" % c, "part%02d" % (g // 500))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "g%05d_%d.dat" % (g, c))
        with open(path, "w") as f:
            f.write("contents of group %d\n" % g)
        newest = g % 3
        stamp = base + g * 10 + (5 if c == newest else c)
        os.utime(path, (stamp, stamp))
PY
}

# check_survivors DIR: every group keeps exactly its newest copy, and nothing else is left
# (no hidden name of an unfinished deletion either).
check_survivors() {
  python3 - "$1" "$groups" <<'PY'
import os, sys
root, groups = sys.argv[1], int(sys.argv[2])
left = []
for folder, _, files in os.walk(root):
    left += [os.path.join(folder, f) for f in files]
want = set()
for g in range(groups):
    c = g % 3
    want.add(os.path.join(root, "copy%d" % c, "part%02d" % (g // 500), "g%05d_%d.dat" % (g, c)))
extra = set(left) - want
missing = want - set(left)
if extra or missing or len(left) != groups:
    print("left %d files; %d unexpected (%s), %d newest copies missing (%s)" % (
        len(left), len(extra), sorted(extra)[:3], len(missing), sorted(missing)[:3]))
    sys.exit(1)
PY
}

# run_rule TREE [SWITCH...]: the search, F5 keep the newest, F4, Yes, and leaving; the
# trash, if any, goes into the scratch folder.
run_rule() {
  local tree="$1"
  shift
  e2e_start 80 25 env "HOME=$work/home" "XDG_DATA_HOME=$work/data" \
    "$work/bin/gemellix" "/A$tree" /S "$@"
  e2e_wait_for "Duplicate Files" 120 || e2e_fail "no duplicate list"
  e2e_wait_for "Surplus copies: 20000 files" 10 || e2e_fail "no surplus total: '$(e2e_row 22)'"
  e2e_keys F5
  e2e_wait_for "Mark by Rule" 5 || e2e_fail "F5 showed no rules"
  e2e_keys Down Enter
  e2e_wait_for "Marked: 20000 files, " 30 || e2e_fail "not 20000 marked: '$(e2e_row 22)'"
  e2e_keys F4
  e2e_wait_for "20000 files (" 10 || e2e_fail "F4 did not ask"
  e2e_keys Enter
  e2e_wait_for "No duplicates found" 240 || e2e_fail "the list did not end empty"
  e2e_capture | grep -q "Files Kept" && e2e_fail "files were kept"
  e2e_row 22 | grep -q "Surplus copies: 0 files, 0 bytes" || e2e_fail "total not zero: '$(e2e_row 22)'"
  e2e_keys Escape
  e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
  e2e_keys Enter
  status=$(e2e_wait_exit 20) || e2e_fail "Yes did not end the run"
  [ "$status" = 0 ] || e2e_fail "ended with $status"
}

# Deletion for good.
make_tree "$work/tree"
run_rule "$work/tree" --no-trash
check_survivors "$work/tree" || e2e_fail "the walk found the wrong files"
[ -e "$work/data/Trash" ] && e2e_fail "with --no-trash something went to the trash"

# The same into the trash: every deleted file is there, with its info file.
e2e_new_server
make_tree "$work/tree2"
run_rule "$work/tree2" /T
check_survivors "$work/tree2" || e2e_fail "the walk found the wrong files under /T"
python3 - "$work/tree2" "$work/data/Trash" "$groups" <<'PY' || e2e_fail "the trash is not as it should be"
import os, sys, urllib.parse
tree, trash, groups = sys.argv[1], sys.argv[2], int(sys.argv[3])
infos = os.listdir(os.path.join(trash, "info"))
files = os.listdir(os.path.join(trash, "files"))
if len(infos) != 2 * groups or len(files) != 2 * groups:
    print("%d info files and %d files in the trash" % (len(infos), len(files)))
    sys.exit(1)
for info in infos:
    text = open(os.path.join(trash, "info", info)).read().splitlines()
    path = urllib.parse.unquote([l for l in text if l.startswith("Path=")][0][5:])
    name = info[:-len(".trashinfo")]
    g, c = int(name[1:6]), int(name[7])
    expected = os.path.join(tree, "copy%d" % c, "part%02d" % (g // 500), name)
    if text[0] != "[Trash Info]" or path != expected or c == g % 3:
        print("info %s: %s" % (info, text))
        sys.exit(1)
    data = open(os.path.join(trash, "files", name)).read()
    if data != "contents of group %d\n" % g:
        print("trashed %s holds %r" % (name, data))
        sys.exit(1)
PY

e2e_pass
