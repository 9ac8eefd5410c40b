#!/usr/bin/env bash
# Bad switches: an unknown letter shows the ERROR box and then the usage screen; a value out
# of range shows the ERROR box and the run goes on to the main window.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

# The ERROR box: its title in the frame on row 9, the two lines from row 10.
check_error_box() {
  local line1="$1" line2="$2"
  e2e_wait_for "$line1" 10 || e2e_fail "no ERROR box with '$line1'"
  e2e_row 9 | grep -q "ERROR" || e2e_fail "no ERROR title on row 9"
  e2e_row 10 | grep -qF "$line1" || e2e_fail "'$line1' is not on row 10"
  e2e_row 11 | grep -qF "$line2" || e2e_fail "'$line2' is not on row 11"
}

# /X: the report, then the usage on the normal screen, then exit 0; no main window.
e2e_start 80 40 "$work/bin/gemellix" /X
check_error_box "Unknown command-line switch" "Switch letter: X"
e2e_wait_for "GEMELLIX command-line help" 10 || e2e_fail "no usage screen after the report"
status=$(e2e_wait_exit 15) || e2e_fail "/X did not end"
[ "$status" = 0 ] || e2e_fail "/X ended with $status"
e2e_capture | grep -q "Main Menu" && e2e_fail "the main window was shown"
e2e_assert_restored
grep -q "Switch letter: X" "$work/bin/GEMELLIX.ERR" || e2e_fail "no error-log entry for /X"
e2e_new_server

# /M7: the report over the desktop, then the main window.
e2e_start 80 25 "$work/bin/gemellix" /M7 /R0
check_error_box "Switch value out of range:" "M"
e2e_row 5 | grep -q "▒▒▒▒" || e2e_fail "the ERROR box is not over the desktop"
e2e_wait_gone "Switch value out of range:" 10 || e2e_fail "the ERROR box did not go away"
e2e_wait_for "Main Menu" 5 || e2e_fail "no main window after the report"
e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
[ -e "$work/bin/GEMELLIX.LOG" ] && e2e_fail "/R0 created an activity log"

e2e_pass
