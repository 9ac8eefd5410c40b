#!/usr/bin/env bash
# The search setup dialog from a folder with no settings file and a home of its own:
# Ctrl+F2, the first search directory, comparison by file name and log level 3, OK; the
# search run then finds the tree's name groups and logs every file, the settings file
# now exists in the user's configuration folder, a second start shows the same values,
# and F10 on a text file in the list opens it in the default text viewer.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
e2e_home

tree="$work/tree"
mkdir -p "$tree/a" "$tree/b" "$tree/c"
printf 'the first of two files named alike\n' >"$tree/a/same.txt"
printf 'the second one, with other contents\n' >"$tree/b/same.txt"
printf 'a name of its own\n' >"$tree/c/other.txt"

leave() {
  e2e_keys M-F4
  local status
  status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
  [ "$status" = 0 ] || e2e_fail "ended with $status"
}
# The row of the dialog's first search directory field, and of the radio buttons chosen.
dir_row=18
chosen() { e2e_capture | grep -qF -- "(•) $1" || e2e_fail "'$1' is not chosen"; }

e2e_start_at_home
e2e_keys C-F2
e2e_wait_for "Search Setup" 5 || e2e_fail "Ctrl+F2 opened no setup dialog"
e2e_capture | grep -q "mounted at /" || e2e_fail "the drive box shows no file system"
# From the drive boxes to the first directory; then the method and the log level.
e2e_keys Tab
e2e_type "$tree"
e2e_wait_for "$tree" 5 || e2e_fail "the typed directory is not shown"
e2e_keys Tab Tab Down Down Tab Tab Tab Down Down
e2e_wait_for "(•) File name" 5 || e2e_fail "method not set"
chosen "Stats, files, deletions"
e2e_keys Enter
e2e_wait_gone "Search Setup" 5 || e2e_fail "OK did not close the dialog"
[ -f "$config" ] || e2e_fail "OK wrote no settings file in the configuration folder"
[ -e GEMELLIX.INI ] && e2e_fail "a settings file appeared in the start folder"
grep -qF -- "$tree" "$config" || e2e_fail "the settings file lacks the search directory"

# The search run compares by name: the two same.txt form the only group.
e2e_keys C-F3
e2e_wait_for "Duplicate Files" 20 || e2e_fail "Ctrl+F3 started no search"
e2e_wait_for "$tree/a/same.txt" 5 || e2e_fail "the name group misses a/same.txt"
e2e_capture | grep -qF "$tree/b/same.txt" || e2e_fail "the name group misses b/same.txt"
e2e_capture | grep -qF "other.txt" && e2e_fail "a file without a namesake is listed"
for f in a/same.txt b/same.txt c/other.txt; do
  grep -qF "$tree/$f" "$work/bin/GEMELLIX.LOG" || e2e_fail "the log lacks $f"
done

# F10 on the highlighted text file: the default text viewer shows it; q returns.
e2e_keys F10
e2e_wait_for "the first of two files named alike" 10 || e2e_fail "F10 opened no viewer on the file"
e2e_keys q
e2e_wait_for "Duplicate Files" 10 || e2e_fail "no list after the viewer"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
e2e_wait_for "Main Menu" 5 || e2e_fail "no main window after the run"
leave

# A second start reads the settings back: the dialog shows the same values.
e2e_new_server
e2e_start_at_home
e2e_keys C-F2
e2e_wait_for "Search Setup" 5 || e2e_fail "Ctrl+F2 opened no setup dialog the second time"
e2e_row "$dir_row" | grep -qF -- "$tree" || e2e_fail "the directory is not read back: '$(e2e_row "$dir_row")'"
chosen "File name"
chosen "Stats, files, deletions"
e2e_keys Escape
e2e_wait_gone "Search Setup" 5 || e2e_fail "Esc did not close the dialog"
leave
e2e_assert_restored
e2e_pass
