#!/usr/bin/env bash
# The program options dialog's pickers, from a folder with no settings file and a home of
# its own: Browse for the text viewer opens the file selection, where "*.EXE" lists only
# the programs of a folder and leaves the dialog open, Esc keeps the field, and a program
# chosen comes back as its full path, spelled as listed; Ext... opens the text category,
# where an extension is added. OK in both dialogs saves viewer and extension.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
e2e_home
tools="$work/Tools"
mkdir -p "$tools/sub"
printf '#!/bin/sh\nexec less "$@"\n' >"$tools/MyView"
chmod 755 "$tools/MyView"
printf 'not a program\n' >"$tools/notes.txt"

# Where the options dialog puts the text viewer's buttons.
browse_col=62 ext_col=72 text_row=17

e2e_start_at_home
e2e_keys C-F2
e2e_wait_for "Search Setup" 5 || e2e_fail "Ctrl+F2 opened no setup dialog"
e2e_keys M-p
e2e_wait_for "Program Options" 5 || e2e_fail "Alt+P opened no options dialog"

# Browse, then a mask typed in the name field: only the program is listed, the dialog stays.
e2e_click "$browse_col" "$text_row"
e2e_wait_for "Choose the Text Viewer" 5 || e2e_fail "Browse opened no file selection"
e2e_wait_for "File name: less" 5 || e2e_fail "the name field does not start with the viewer"
e2e_keys BSpace BSpace BSpace BSpace
e2e_type "$tools/*.EXE"
e2e_keys Enter
e2e_wait_for "MyView" 5 || e2e_fail "the program is not listed"
e2e_capture | grep -qF "notes.txt" && e2e_fail "a file that cannot run is listed under *.EXE"
e2e_capture | grep -qF "sub/" || e2e_fail "the folder's subdirectory is not listed"
e2e_capture | grep -qF "Choose the Text Viewer" || e2e_fail "the mask closed the dialog"
e2e_keys Escape
e2e_wait_gone "Choose the Text Viewer" 5 || e2e_fail "Esc did not close the file selection"
e2e_row "$text_row" | grep -qE '║ less +Browse' || e2e_fail "Esc changed the field: '$(e2e_row "$text_row")'"

# Browse again: into the folder by its name, then the program by its name as listed.
e2e_click "$browse_col" "$text_row"
e2e_wait_for "Choose the Text Viewer" 5 || e2e_fail "Browse opened no file selection the second time"
e2e_keys BSpace BSpace BSpace BSpace
e2e_type "$tools"
e2e_keys Enter
e2e_wait_for "Directory: $tools" 5 || e2e_fail "the folder typed was not entered"
e2e_wait_for "File name: *.EXE" 5 || e2e_fail "the mask was not kept in the folder"
e2e_keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
e2e_type "MyView"
e2e_keys Enter
e2e_wait_gone "Choose the Text Viewer" 5 || e2e_fail "the program was not accepted"
e2e_row "$text_row" | grep -qF "$tools/MyView" || e2e_fail "the field lacks the program: '$(e2e_row "$text_row")'"

# Ext... of the text viewer: the text category; Alt+A adds an extension typed in its box.
e2e_click "$ext_col" "$text_row"
e2e_wait_for "Extensions: Text" 5 || e2e_fail "Ext... opened no category dialog"
e2e_capture | grep -qE "TXT +TEX +LOG" || e2e_fail "the text extensions are not listed"
e2e_keys M-a
e2e_wait_for "Extension " 5 || e2e_fail "Add opened no extension box"
e2e_type "zq"
e2e_keys Enter
e2e_wait_for "ZQ " 5 || e2e_fail "the added extension is not shown"
e2e_keys M-o
e2e_wait_gone "Extensions: Text" 5 || e2e_fail "Ok did not close the category dialog"

# OK in the options dialog and in the setup dialog saves both changes.
e2e_keys M-o
e2e_wait_gone "Program Options" 5 || e2e_fail "Ok did not close the options dialog"
e2e_keys M-o
e2e_wait_gone "Search Setup" 5 || e2e_fail "Ok did not close the setup dialog"
[ -f "$config" ] || e2e_fail "no settings file in the configuration folder"
grep -qF "= $tools/MyView" "$config" || e2e_fail "the settings file lacks the chosen viewer"
grep -qiF "= zq" "$config" || e2e_fail "the settings file lacks the added extension"

e2e_keys M-F4
status=$(e2e_wait_exit 10) || e2e_fail "Alt+F4 did not end the program"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
e2e_pass
