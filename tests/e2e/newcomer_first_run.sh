#!/usr/bin/env bash
# A new user's first run: a home folder of its own and no settings anywhere. /P says on
# standard error that there is nothing to search, ends with 1 and writes nothing. In the
# full screen, Run shows the box that says so; its Setup button opens the setup, where
# "~/photos" typed as the first search directory means the home's photos; the next Run
# lists their copies, and the reference folder rule on "~/photos/keep", which holds no
# copy, says in a box that it marked nothing and why.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
e2e_home
mkdir -p "$home/photos/keep" "$home/photos/2024"
printf 'the same picture\n' >"$home/photos/beach.jpg"
printf 'the same picture\n' >"$home/photos/2024/beach copy.jpg"
printf 'one of a kind\n' >"$home/photos/keep/only.jpg"
nothing="No folder or drive to search is set: open Setup"

# The printing mode with nothing to search.
status=0
env -u XDG_CONFIG_HOME HOME="$home" "$work/bin/gemellix" /P >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || e2e_fail "/P with nothing to search ended with $status"
[ "$(cat "$work/err")" = "$nothing" ] || e2e_fail "/P said on standard error: '$(cat "$work/err")'"
[ -s "$work/out" ] && e2e_fail "/P wrote on standard output: '$(cat "$work/out")'"
[ -z "$(find "$work" -name '*.STM')" ] || e2e_fail "/P wrote a catalogue: $(find "$work" -name '*.STM')"
[ -e "$config" ] && e2e_fail "/P wrote a settings file"

# The full screen: Run, the box, Setup.
e2e_start_at_home
e2e_keys Right Enter
e2e_wait_for "$nothing" 10 || e2e_fail "Run with nothing to search showed no box"
e2e_capture | grep -q "No duplicate files" && e2e_fail "the box says no duplicates were found"
e2e_keys Enter
e2e_wait_for "Search Setup" 5 || e2e_fail "the box's Setup button opened no setup"
e2e_keys Tab
e2e_type "~/photos"
e2e_wait_for "~/photos" 5 || e2e_fail "the typed directory is not shown"
e2e_keys Enter
e2e_wait_gone "Search Setup" 5 || e2e_fail "OK did not close the setup"
[ -f "$config" ] || e2e_fail "OK wrote no settings file"

# Run again (Ctrl+F3, the Run item's key: the menu bar may still stand on Run): the list of
# the two copies in the home's photos.
e2e_keys C-F3
e2e_wait_for "Duplicate Files" 20 || e2e_fail "the second Run showed no list"
e2e_wait_for "$home/photos/beach.jpg" 5 || e2e_fail "the list misses beach.jpg"
e2e_capture | grep -qF "$home/photos/2024/beach copy.jpg" || e2e_fail "the list misses its copy"

# F5, the reference folder rule, "~/photos/keep": no copy is there, and the box says so.
e2e_keys F5
e2e_wait_for "Mark by Rule" 5 || e2e_fail "F5 showed no rules"
e2e_keys Down Down Down Down Enter
e2e_wait_for "Reference Folder" 5 || e2e_fail "the rule asked for no folder"
e2e_type "~/photos/keep"
e2e_keys Enter
e2e_wait_for "Nothing Marked" 5 || e2e_fail "a rule that marked nothing said nothing"
e2e_capture | grep -qF "No group has a copy inside $home/photos/keep" ||
  e2e_fail "the box does not name the home's folder"
e2e_keys Enter
e2e_wait_gone "Nothing Marked" 5 || e2e_fail "Enter did not close the box"
e2e_capture | grep -q "Marked:" && e2e_fail "something was marked"

e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window after the run"
e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
e2e_pass
