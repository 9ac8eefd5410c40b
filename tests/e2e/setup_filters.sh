#!/usr/bin/env bash
# The search filters from the program options, in a folder with no settings file and a
# home of its own: Options, Filters, a folder to skip and a smallest size typed, OK in the
# three dialogs; the next search leaves out the skipped folder and the empty files, and
# the settings file holds both filters.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
e2e_home

tree="$work/tree"
mkdir -p "$tree/a" "$tree/b" "$tree/node_modules/pkg" "$tree/c"
for f in a/same.txt b/same.txt node_modules/pkg/same.txt; do
  printf 'one text in three places\n' >"$tree/$f"
done
: >"$tree/c/empty1"
: >"$tree/c/empty2"

e2e_start_at_home
e2e_keys C-F2
e2e_wait_for "Search Setup" 5 || e2e_fail "Ctrl+F2 opened no setup dialog"
e2e_keys Tab
e2e_type "$tree"
e2e_wait_for "$tree" 5 || e2e_fail "the typed directory is not shown"
e2e_keys M-p
e2e_wait_for "Program Options" 5 || e2e_fail "Alt+P opened no options dialog"
e2e_keys M-f
e2e_wait_for "Search Filters" 5 || e2e_fail "Alt+F opened no filters dialog"
# The folder list has the focus; Tab goes on to the smallest size.
e2e_type "node_modules"
e2e_keys Tab End BSpace
e2e_type "1"
e2e_wait_for "node_modules" 5 || e2e_fail "the folder typed is not shown"
e2e_keys M-o
e2e_wait_gone "Search Filters" 5 || e2e_fail "Ok did not close the filters dialog"
e2e_keys M-o
e2e_wait_gone "Program Options" 5 || e2e_fail "Ok did not close the options dialog"
e2e_keys M-o
e2e_wait_gone "Search Setup" 5 || e2e_fail "Ok did not close the setup dialog"
[ -f "$config" ] || e2e_fail "OK wrote no settings file"
grep -qF "= node_modules" "$config" || e2e_fail "the settings file lacks the folder to skip"
grep -A2 "MINSIZE" "$config" | grep -qF "= 1" || e2e_fail "the settings file lacks the smallest size"

# The search: the two copies outside node_modules, no empty files.
e2e_keys C-F3
e2e_wait_for "Duplicate Files" 20 || e2e_fail "Ctrl+F3 started no search"
e2e_wait_for "$tree/a/same.txt" 5 || e2e_fail "the group misses a/same.txt"
e2e_capture | grep -qF "$tree/b/same.txt" || e2e_fail "the group misses b/same.txt"
e2e_capture | grep -qF "node_modules/pkg" && e2e_fail "a file of the skipped folder is listed"
e2e_capture | grep -qF "empty1" && e2e_fail "an empty file is listed below the smallest size"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
e2e_wait_for "Main Menu" 5 || e2e_fail "no main window after the run"
e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
e2e_pass
