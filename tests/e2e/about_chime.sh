#!/usr/bin/env bash
# The About box with beeps on: Ctrl+F7 opens it and starts its chime, Esc closes it and
# stops the chime, and the screen is as it was before, with no stray text from the sound
# libraries (on a machine without a sound card the chime fails quietly into the activity
# log). The program then leaves normally. With /S the box opens no sound at all.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

# Everything of the pane but the clock in the first 25 columns of the title row.
screen_without_clock() {
  e2e_capture | sed '1s/^.\{25\}//'
}

no_stray_text() {
  local pane
  pane=$(e2e_capture)
  for stray in "ALSA" "Error :" "error" "device" "sound" "ao_"; do
    grep -qiF -- "$stray" <<<"$pane" && e2e_fail "$1: stray text '$stray' on the screen"
  done
  return 0
}

# Log level 1, so the chime's failures (if any) go to the activity log.
e2e_start 80 25 "$work/bin/gemellix" /R1
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
sleep 0.5
before=$(screen_without_clock)

e2e_keys C-F7
e2e_wait_for "About GEMELLIX" 5 || e2e_fail "Ctrl+F7 opened no About box"
e2e_wait_for "Thank you for using GEMELLIX!" 5 || e2e_fail "the About box is not complete"
sleep 0.5
no_stray_text "with the About box open"

e2e_keys Escape
e2e_wait_gone "About GEMELLIX" 5 || e2e_fail "Esc did not close the About box"
sleep 0.5
no_stray_text "after the About box"
after=$(screen_without_clock)
[ "$after" = "$before" ] || e2e_fail "the screen differs from before the About box:
$(diff <(echo "$before") <(echo "$after"))"

e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
# Only the closing line of the shell around the program follows the prompt-less pane.
no_stray_text "after leaving"

# Whatever the chime's commands said went to the log, as whole pairs of lines.
log="$work/bin/GEMELLIX.LOG"
[ -f "$log" ] || e2e_fail "no activity log"
if grep -q "rc=" "$log"; then
  grep -q "Error : (open .*GEMELLIX.WAV shareable dosqueue wait alias [A-Z]\{8\}) rc=" "$log" ||
    e2e_fail "the log misses the open command's line: $(cat "$log")"
  grep -q "Error : (close [A-Z]\{8\} wait) rc=" "$log" ||
    e2e_fail "the log misses the close command's line: $(cat "$log")"
fi

# With /S (no beeps, no sounds) the box sends no sound command, so nothing is logged.
e2e_new_server
rm -f "$log"
e2e_start 80 25 "$work/bin/gemellix" /R1 /S
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window with /S"
e2e_keys C-F7
e2e_wait_for "About GEMELLIX" 5 || e2e_fail "Ctrl+F7 opened no About box with /S"
e2e_keys Escape
e2e_wait_gone "About GEMELLIX" 5 || e2e_fail "Esc did not close the About box with /S"
e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program with /S"
[ "$status" = 0 ] || e2e_fail "ended with $status with /S"
! grep -q "rc=" "$log" || e2e_fail "with /S the About box still sent sound commands: $(cat "$log")"
e2e_pass
