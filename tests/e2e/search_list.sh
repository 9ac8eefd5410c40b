#!/usr/bin/env bash
# The search run from the command line over a fixture tree: the groups larger files first
# with separators between them, the key bar, the information box, deleting the highlighted
# file and the marked files from the disk and the list (a group left with one file goes
# with its separator), the leave question, the closing line and the catalogue file.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

tree="$work/tree"
mkdir -p "$tree/big1" "$tree/big2" "$tree/m" "$tree/n" "$tree/s"
head -c 3000 /dev/urandom >"$tree/big1/data.bin"
cp "$tree/big1/data.bin" "$tree/big2/copy.bin"
for f in m/one.txt m/two.txt n/three.txt; do printf 'the second group of files\n' >"$tree/$f"; done
for f in s/a.txt s/b.txt; do printf 'hello\n' >"$tree/$f"; done
printf 'unique!\n' >"$tree/u.txt"

separator="$(printf -- '-%.0s' $(seq 77))"  # a rule to the line's end

# Deletions for good (--no-trash); a home of its own all the same.
e2e_start 80 25 env "HOME=$work/home" "XDG_DATA_HOME=$work/data" "$work/bin/gemellix" "/A$tree" --no-trash
e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
e2e_row_is 3 "$tree/big1/data.bin"
e2e_row_is 4 "$tree/big2/copy.bin"
e2e_row_is 5 "$separator"
e2e_row_is 6 "$tree/m/one.txt"
e2e_row_is 7 "$tree/m/two.txt"
e2e_row_is 8 "$tree/n/three.txt"
e2e_row_is 9 "$separator"
e2e_row_is 10 "$tree/s/a.txt"
e2e_row_is 11 "$tree/s/b.txt"
e2e_row_is 12 ""
e2e_row 22 | grep -q "Surplus copies: 4 files, 3,058 bytes " || e2e_fail "no surplus count: '$(e2e_row 22)'"
e2e_row 23 | grep -q '^┌F1────╖┌F2────╖.*┌F10───╖$' || e2e_fail "key names: '$(e2e_row 23)'"
labels=$(e2e_row 24)
for label in "│ Help ║" "│ Info ║" "│Delete║" "│ View ║"; do
  [[ "$labels" == *"$label"* ]] || e2e_fail "label '$label' missing: '$labels'"
done
e2e_row 1 | grep -q "GEMELLIX - Duplicate File Finder$" || e2e_fail "title row: '$(e2e_row 1)'"

# F2: the information box of the highlighted file.
crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' \
  "$tree/big1/data.bin")
e2e_keys F2
e2e_wait_for "File Information" 5 || e2e_fail "F2 showed no information box"
e2e_capture | grep -q "Size:      3,000" || e2e_fail "no size line"
e2e_capture | grep -q "Signature: $crc" || e2e_fail "no signature $crc"
e2e_keys Enter
e2e_wait_gone "File Information" 5 || e2e_fail "the information box stayed"

# F4 and Yes: the highlighted file leaves the disk and the list.
e2e_keys F4
e2e_wait_for "Delete this file (3,000 bytes) permanently?" 5 || e2e_fail "F4 asked nothing"
e2e_capture | grep -q "$tree/big1/data.bin" || e2e_fail "the question names no file"
e2e_keys Enter
# The group is down to one file: it leaves the list with its separator.
e2e_row_is 3 "$tree/m/one.txt"
[ -e "$tree/big1/data.bin" ] && e2e_fail "the file is still on the disk"
[ -e "$tree/big2/copy.bin" ] || e2e_fail "the other copy went too"
[ -z "$(ls -A "$tree/big1")" ] || e2e_fail "left behind in its folder: $(ls -A "$tree/big1")"
e2e_row_is 5 "$tree/n/three.txt"
e2e_row_is 6 "$separator"
e2e_row 22 | grep -q "Surplus copies: 3 files, 58 bytes " || e2e_fail "total not counted again: '$(e2e_row 22)'"

# Space marks two files; the bottom right counts them; F4 and Yes delete both.
e2e_keys Space Down Space
e2e_wait_for "√$tree/m/two.txt" 5 || e2e_fail "no check marks"
e2e_capture | grep -q "√$tree/m/one.txt" || e2e_fail "the first mark is missing"
e2e_row 22 | grep -q "Marked: 2 files, 52 bytes " || e2e_fail "no marked count: '$(e2e_row 22)'"
e2e_keys F4
e2e_wait_for "Delete 2 files (52 bytes) permanently?" 5 || e2e_fail "F4 did not ask for the marked files"
e2e_keys Enter
e2e_row_is 3 "$tree/s/a.txt"
e2e_row_is 4 "$tree/s/b.txt"
e2e_row_is 5 ""
[ -e "$tree/m/one.txt" ] && e2e_fail "a marked file is still on the disk"
[ -e "$tree/m/two.txt" ] && e2e_fail "a marked file is still on the disk"
[ -e "$tree/n/three.txt" ] || e2e_fail "the unmarked copy went too"
[ -z "$(ls -A "$tree/m")" ] || e2e_fail "left behind in its folder: $(ls -A "$tree/m")"

# Esc asks; Yes (the default) leaves and the closing line is written.
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
status=$(e2e_wait_exit 10) || e2e_fail "Yes did not end the run"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_capture | grep -q "^GEMELLIX: search run finished.$" || e2e_fail "no closing line"
e2e_assert_restored
[ -s "$work/start/GEMELLIX.STM" ] || e2e_fail "no catalogue file in the current folder"

e2e_pass
