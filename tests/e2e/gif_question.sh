#!/usr/bin/env bash
# Icons that share one palette but show different pictures: they stand in one group, F2
# says that a picture's bytes are its own, F4 on one asks a question of its own that
# names it (with help on F1), and the default No leaves it on the disk and in the list.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

tree="$work/icons"
mkdir -p "$tree"
# Three 16 x 16 GIFs with the same four colours and different pixel data.
python3 - "$tree" <<'PY'
import sys
palette = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
for name, shade in (("back.gif", 1), ("home.gif", 2), ("next.gif", 3)):
    gif = (b"GIF89a" + bytes([16, 0, 16, 0, 0x81, 0, 0]) + palette +
           b"," + bytes([0, 0, 0, 0, 16, 0, 16, 0, 0]) + bytes([2, 2, 0x4C, shade, 0]) + b";")
    open(f"{sys.argv[1]}/{name}", "wb").write(gif)
PY

e2e_start 80 25 env "HOME=$work/home" "XDG_DATA_HOME=$work/data" "$work/bin/gemellix" "/A$tree" /S --no-trash
e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
for row in 3 4 5; do
  e2e_row "$row" | grep -q "$tree/" || e2e_fail "the icons are not one group (row $row)"
done
e2e_row 3 | grep -q "$tree/back.gif" || e2e_fail "row 3 is not back.gif"

# F2: the picture's bytes are its own.
e2e_keys F2
e2e_wait_for "File Information" 5 || e2e_fail "F2 showed no information box"
e2e_capture | grep -q "Contents:  not byte-identical to any other file of its group" ||
  e2e_fail "the information box does not say how the bytes compare"
e2e_keys Enter
e2e_wait_gone "File Information" 5 || e2e_fail "the information box stayed"

# F4 and Yes to the deletion box: the picture question follows, naming the file.
e2e_keys F4
e2e_wait_for "permanently?" 5 || e2e_fail "F4 asked nothing"
e2e_keys Enter
e2e_wait_for "Different Picture" 5 || e2e_fail "no question before a different picture"
e2e_capture | grep -q "same colours as the others of its group" || e2e_fail "the question does not say why"
e2e_capture | grep -q "$tree/back.gif" || e2e_fail "the question does not name the file"
# Its own help topic.
e2e_keys F1
e2e_wait_for "Different picture" 5 || e2e_fail "F1 showed no help of its own"
e2e_capture | grep -q "one palette stand" || e2e_fail "the help is not the picture topic"
e2e_keys Escape
e2e_wait_gone "one palette stand" 5 || e2e_fail "the help stayed"
e2e_wait_for "Different Picture" 5 || e2e_fail "the question went with the help"
# No is the default: Enter keeps the file.
e2e_keys Enter
e2e_wait_gone "Different Picture" 5 || e2e_fail "the question stayed"
[ -e "$tree/back.gif" ] || e2e_fail "No deleted the picture"
e2e_row 3 | grep -q "$tree/back.gif" || e2e_fail "the kept picture left the list"
e2e_capture | grep -q "Files Kept" && e2e_fail "a No was reported as a kept file"

e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
status=$(e2e_wait_exit 10) || e2e_fail "Yes did not end the run"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
for f in back home next; do [ -e "$tree/$f.gif" ] || e2e_fail "$f.gif is gone"; done

e2e_pass
