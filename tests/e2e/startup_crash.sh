#!/usr/bin/env bash
# A crash in the middle of the main window: the terminal comes back as it was found, the
# fatal report is written, and the program ends with a code that is not 0.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

e2e_start 80 25 "$work/bin/gemellix" /R0
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
e2e_keys Down
e2e_wait_for "Setup" 5 || e2e_fail "no pull-down"

# The program is the only child of the shell that tmux started in the pane.
shell=$("${E2E_TMUX[@]}" display-message -p -t "$E2E_SESSION" '#{pane_pid}')
program=$(pgrep -P "$shell" | head -1)
[ -n "$program" ] || e2e_fail "cannot find the program's process"
kill -SEGV "$program"

status=$(e2e_wait_exit 15) || e2e_fail "the program did not end after the crash"
[ "$status" != 0 ] || e2e_fail "a crash ended with exit code 0"
e2e_assert_restored
e2e_capture | grep -q "Main Menu" && e2e_fail "the full screen was left on the terminal"
e2e_capture | grep -qi "fatal" || e2e_fail "no fatal report on the normal screen"
[ -s "$work/bin/GEMELLIX.ERR" ] || e2e_fail "no error-log entry for the crash"

e2e_pass
