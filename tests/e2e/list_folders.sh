#!/usr/bin/env bash
# The folder view: a tree with two copied folders. F3 shows them as one group of two
# lines; Space on the second, F4 and Yes delete its files into the trash and remove the
# folder; the first tree is whole (checked by a walk of our own), and F3 back shows the
# file list without them.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for copy in ("first", "second"):
    for name, data in (("a.h", "header a\n"), ("b.h", "header b, longer\n"), ("deep/c.h", "header c, longest of all\n")):
        path = os.path.join(root, copy, "openssl", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(data)
with open(os.path.join(root, "lonely.txt"), "w") as f:
    f.write("no copy of this anywhere\n")
PY

e2e_start 80 25 env "HOME=$work/home" "XDG_DATA_HOME=$work/data" "$work/bin/gemellix" "/A$work/tree" /S /T
e2e_wait_for "Duplicate Files" 60 || e2e_fail "no duplicate list"
e2e_wait_for "Folder" 5 || e2e_fail "no F3 label"
e2e_keys F3
e2e_wait_for "$work/tree/second/ " 10 || e2e_fail "F3 showed no folder lines: $(e2e_capture)"
screen=$(e2e_capture)
[ "$(grep -cE "/ +3 files, 51 bytes" <<<"$screen")" = 2 ] || e2e_fail "not one group of two lines: $screen"
grep -q "$work/tree/first/ " <<<"$screen" || e2e_fail "no first folder: $screen"
grep -q "$work/tree/second/ " <<<"$screen" || e2e_fail "no second folder: $screen"
grep -q "openssl/" <<<"$screen" && e2e_fail "implied folders listed: $screen"
e2e_keys Down Space F4
e2e_wait_for "Move to Trash" 10 || e2e_fail "F4 did not ask"
e2e_keys Enter
e2e_wait_for "No folder is a copy of another folder" 20 || e2e_fail "the view did not change: $(e2e_capture)"
e2e_keys F3
e2e_wait_for "No duplicates found" 10 || e2e_fail "the file list still has groups: $(e2e_capture)"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
status=$(e2e_wait_exit 20) || e2e_fail "Yes did not end the run"
[ "$status" = 0 ] || e2e_fail "ended with $status"

python3 - "$work/tree" "$work/data/Trash" <<'PY' || e2e_fail "the walk found the wrong tree"
import os, sys
root, trash = sys.argv[1], sys.argv[2]
found = {}
for folder, dirs, files in os.walk(root):
    for f in files:
        path = os.path.join(folder, f)
        found[os.path.relpath(path, root)] = open(path).read()
want = {"first/openssl/a.h": "header a\n", "first/openssl/b.h": "header b, longer\n",
        "first/openssl/deep/c.h": "header c, longest of all\n", "lonely.txt": "no copy of this anywhere\n"}
if found != want:
    print("tree holds", sorted(found))
    sys.exit(1)
if os.path.lexists(os.path.join(root, "second")):
    print("the second folder is still there")
    sys.exit(1)
trashed = sorted(os.listdir(os.path.join(trash, "files")))
if trashed != ["a.h", "b.h", "c.h"]:
    print("trash holds", trashed)
    sys.exit(1)
PY
e2e_pass
