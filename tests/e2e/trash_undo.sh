#!/usr/bin/env bash
# The trash by default and Undo: with no settings file at all, F4 on the copies of two
# groups asks to move them to the trash; Yes puts them in the home trash of a scratch
# home; F9 brings them back to their paths and their groups into the list. With
# --no-trash the question says the files would go permanently.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
e2e_home
rm -f "$work/bin/GEMELLIX.INI"  # no sample settings either: the defaults alone
tree="$work/tree"
mkdir -p "$tree/a" "$tree/b"
for f in a/big.txt b/big.txt; do printf 'the larger group of two copies\n' >"$tree/$f"; done
for f in a/small.txt b/small.txt; do printf 'small\n' >"$tree/$f"; done
trash="$home/.local/share/Trash"
separator="$(printf -- '-%.0s' $(seq 77))"  # a rule to the line's end

start() {
  e2e_start 80 25 env -u XDG_CONFIG_HOME -u XDG_DATA_HOME "HOME=$home" \
    "$work/bin/gemellix" "/A$tree" /S "$@"
  e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
  e2e_row_is 3 "$tree/a/big.txt"
  e2e_row_is 4 "$tree/b/big.txt"
  e2e_row_is 5 "$separator"
  e2e_row_is 6 "$tree/a/small.txt"
  e2e_row_is 7 "$tree/b/small.txt"
  # F5, keep the first of each group: the second copy of each is marked.
  e2e_keys F5
  e2e_wait_for "Mark by Rule" 5 || e2e_fail "F5 showed no rules"
  e2e_keys Enter
  e2e_wait_for "Marked: 2 files, 37 bytes" 5 || e2e_fail "not 2 marked: '$(e2e_row 22)'"
  e2e_keys F4
}

leave() {
  e2e_keys Escape
  e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
  e2e_keys Enter
  status=$(e2e_wait_exit 20) || e2e_fail "Yes did not end the run"
  [ "$status" = 0 ] || e2e_fail "ended with $status"
}

start
e2e_row 24 | grep -q "│ Undo ║" || e2e_fail "no Undo label: '$(e2e_row 24)'"
e2e_wait_for "Move 2 files (37 bytes) to the trash?" 5 || e2e_fail "the question does not say trash"
e2e_capture | grep -q "Move to Trash" || e2e_fail "the title does not say trash"
e2e_keys Enter
e2e_wait_for "No duplicates found" 10 || e2e_fail "the groups stayed in the list"
e2e_row 22 | grep -q "2 files moved to the trash, 37 bytes freed" || e2e_fail "no summary: '$(e2e_row 22)'"
for f in b/big.txt b/small.txt; do
  [ -e "$tree/$f" ] && e2e_fail "$f is still in its folder"
  name=$(basename "$f")
  [ -f "$trash/files/$name" ] || e2e_fail "$name is not in the trash: $(ls -A "$trash/files" 2>&1)"
  grep -qx "Path=$tree/$f" "$trash/info/$name.trashinfo" || e2e_fail "no info file naming $f"
done

# F9: both files back where they were, both groups back in the list.
e2e_keys F9
e2e_row_is 3 "$tree/a/big.txt"
e2e_row_is 4 "$tree/b/big.txt"
e2e_row_is 5 "$separator"
e2e_row_is 6 "$tree/a/small.txt"
e2e_row_is 7 "$tree/b/small.txt"
e2e_row 22 | grep -q "2 files restored from the trash" || e2e_fail "no undo summary: '$(e2e_row 22)'"
[ "$(cat "$tree/b/big.txt")" = "the larger group of two copies" ] || e2e_fail "big.txt not restored"
[ "$(cat "$tree/b/small.txt")" = "small" ] || e2e_fail "small.txt not restored"
[ -z "$(ls -A "$trash/files")" ] || e2e_fail "left in the trash: $(ls -A "$trash/files")"
[ -z "$(ls -A "$trash/info")" ] || e2e_fail "info files left: $(ls -A "$trash/info")"
leave

# --no-trash: the same question says permanently; Esc leaves every file alone.
e2e_new_server
start --no-trash
e2e_wait_for "Delete 2 files (37 bytes) permanently?" 5 || e2e_fail "the question does not say permanently"
e2e_capture | grep -q "Delete Permanently" || e2e_fail "the title does not say permanently"
e2e_keys Escape
e2e_wait_gone "permanently?" 5 || e2e_fail "the question stayed"
[ -e "$tree/b/big.txt" ] || e2e_fail "Esc deleted a file"
leave
e2e_pass
