#!/usr/bin/env bash
# The search run started from the main window (Ctrl+F3, and the Run item) over the search
# directory of the settings file: the duplicate list appears, leaving it returns to the
# main window as it was, and leaving that ends the program.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

tree="$work/tree"
mkdir -p "$tree/a" "$tree/b"
printf 'twins\n' >"$tree/a/one.txt"
printf 'twins\n' >"$tree/b/two.txt"
cat >GEMELLIX.INI <<INI
GEMELLIX
{
    SEARCH
    {
        DIRECTORIES
        {
            = $tree
            =
        }
    }
}
INI

e2e_start 80 25 "$work/bin/gemellix"
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
desktop=$(printf '▒%.0s' $(seq 80))

leave_list_back_to_menu() {
  e2e_wait_for "Duplicate Files" 20 || e2e_fail "$1 started no search"
  e2e_capture | grep -q "$tree/a/one.txt" || e2e_fail "$1: the list misses a file"
  e2e_keys Escape
  e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
  e2e_keys Enter
  e2e_wait_gone "Duplicate Files" 5 || e2e_fail "Yes did not leave the list"
  e2e_wait_for "Main Menu" 5 || e2e_fail "no main window after the run"
  [ "$(e2e_row 12)" = "$desktop" ] || e2e_fail "the desktop is not back: '$(e2e_row 12)'"
  e2e_capture | grep -q '\[e2e exit' && e2e_fail "leaving the list ended the program"
}

e2e_keys C-F3
leave_list_back_to_menu "Ctrl+F3"

# The Run item of the menu bar.
e2e_keys Right Enter
leave_list_back_to_menu "the Run item"

e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
[ "$(grep -c "^GEMELLIX: search run finished.$" <(e2e_capture))" -ge 1 ] || e2e_fail "no closing line"
e2e_assert_restored
e2e_pass
