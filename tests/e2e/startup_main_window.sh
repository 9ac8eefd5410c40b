#!/usr/bin/env bash
# The interactive run: desktop, title row, menu bar and status line; the status line follows
# the highlight, F1 opens the item's help topic, Esc asks and No returns, Alt+F4 leaves and
# the terminal is restored. Without a terminal, or on one too small, the program says so.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

status_is() {
  local want="$1" tries=50
  while ((tries-- > 0)); do
    [ "$(e2e_row 25 | sed 's/ *$//')" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "status line is '$(e2e_row 25)', not '$want'"
}

# row_matches N REGEX WHAT: waits until row N matches (windows open with an animation).
row_matches() {
  local row="$1" regex="$2" tries=50
  while ((tries-- > 0)); do
    e2e_row "$row" | grep -qE -- "$regex" && return 0
    sleep 0.1
  done
  e2e_fail "$3: '$(e2e_row "$row")'"
}

e2e_start 80 25 "$work/bin/gemellix"
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
row_matches 1 '^[A-Z][a-z]{2} .*[0-9]{2}.[0-9]{2} +GEMELLIX - Duplicate File Finder$' "title row with clock"
row_matches 2 '^┌─* Main Menu ─*┐$' "menu bar frame"
row_matches 3 '^│ File  Run  Help  *│$' "menu bar items"
row_matches 4 '^└─*┘$' "menu bar frame"
for row in 5 12 24; do
  [ "$(e2e_row $row)" = "$(printf '▒%.0s' $(seq 80))" ] || e2e_fail "row $row is not desktop"
done
status_is "Set up a search, start it, or leave GEMELLIX"

e2e_keys Right
status_is "Search for duplicate files now, with the current setup (Ctrl+F3)"
e2e_keys Right
status_is "Help contents and information about GEMELLIX"
e2e_keys Down
status_is "Show the help contents (Ctrl+F5)"
row_matches 4 '^└─{12}┬─{24}┬─+┘$' "pull-down B not joined to the bar"
e2e_keys Left
status_is "Search for duplicate files now, with the current setup (Ctrl+F3)"
e2e_keys Left Down
status_is "Search for duplicate files now, with the current setup (Ctrl+F3)"
row_matches 6 '^▒▒│Run       │▒' "pull-down A"

# F1 on the highlighted Run item shows its topic; the pull-down stays open afterwards.
e2e_keys F1
e2e_wait_for "GEMELLIX Help" 5 || e2e_fail "F1 opened no help window"
e2e_wait_for "Starts a search with the current setup" 5 || e2e_fail "help is not at the Run topic"
e2e_keys Escape
e2e_wait_gone "GEMELLIX Help" 5 || e2e_fail "Esc did not close the help window"
row_matches 6 '^▒▒│Run       │▒' "the pull-down did not stay open"

# Esc closes the pull-down, then asks; No (the default) goes back to the menu.
e2e_keys Escape
status_is "Set up a search, start it, or leave GEMELLIX"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_capture | grep -q "Please Confirm" || e2e_fail "the question has no title"
e2e_keys Enter
e2e_wait_gone "Do you really want to leave?" 5 || e2e_fail "No did not close the question"
e2e_wait_for "Main Menu" 5 || e2e_fail "No did not return to the menu"
status_is "Set up a search, start it, or leave GEMELLIX"
sleep 0.5
e2e_capture | grep -q '\[e2e exit' && e2e_fail "No ended the program"

# Alt+F4 leaves without a question.
e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_capture | grep -q "Do you really want to leave?" && e2e_fail "Alt+F4 asked"
e2e_assert_restored
e2e_new_server

# A terminal smaller than 80 x 25.
e2e_start 79 25 "$work/bin/gemellix"
status=$(e2e_wait_exit 10) || e2e_fail "a small terminal did not end the program"
[ "$status" = 1 ] || e2e_fail "a small terminal ended with $status"
e2e_capture | grep -q "at least 80 columns wide and 25 rows high" || e2e_fail "no size message"
e2e_assert_restored
e2e_new_server

# No terminal at all.
"$work/bin/gemellix" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || e2e_fail "without a terminal the program ended with $status"
grep -q "needs a terminal" "$work/err" || e2e_fail "without a terminal: '$(cat "$work/err")'"
[ -s "$work/out" ] && e2e_fail "without a terminal something went to standard output"

e2e_pass
