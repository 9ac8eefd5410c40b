#!/usr/bin/env bash
# The real terminal: the screen takes the terminal's size, redraws on a resize, and the
# terminal comes back as it was after a termination signal and after a crash.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

desktop_row() {  # a row of nothing but the desktop pattern, as wide as the screen
  printf '▒%.0s' $(seq "$1")
}

# The program runs through a shell that notes its process id, so the test can signal it.
start_noting_pid() {
  e2e_start "$1" "$2" sh -c 'echo $$ > "$0"; exec "$1"' "$work/pid" "$work/bin/gemellix"
}

start_noting_pid 100 30
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window at 100 x 30"
[ "$(e2e_row 12)" = "$(desktop_row 100)" ] || e2e_fail "row 12 does not span 100 columns"
e2e_row 30 | grep -q "Set up a search" || e2e_fail "no status line on row 30"

e2e_resize 120 35
tries=50
until [ "$(e2e_row 12)" = "$(desktop_row 120)" ] || ((--tries == 0)); do sleep 0.1; done
((tries > 0)) || e2e_fail "no redraw after growing to 120 x 35"
e2e_wait_for "Main Menu" 5 || e2e_fail "the menu bar is gone after the resize"
e2e_row 35 | grep -q "Set up a search" || e2e_fail "the status line did not move to row 35"

kill -TERM "$(cat "$work/pid")"
status=$(e2e_wait_exit 10) || e2e_fail "SIGTERM did not end the program"
[ "$status" = 143 ] || e2e_fail "SIGTERM ended the program with $status"
e2e_assert_restored
e2e_cleanup

# A crash ends the program with a failure, never as a success, and the terminal is back.
start_noting_pid 80 25
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window at 80 x 25"
kill -SEGV "$(cat "$work/pid")"
status=$(e2e_wait_exit 20) || e2e_fail "SIGSEGV did not end the program"
[ "$status" != 0 ] || e2e_fail "a crash ended the program with success"
e2e_assert_restored

e2e_pass
