#!/usr/bin/env bash
# What the screen writes to different terminals: monochrome under NO_COLOR, nothing but
# ASCII (line drawing through the alternate character set) under the C locale, wide
# names in two cells each with the frame kept straight, the notice on a terminal that
# shrinks below 80 x 25 and the list back when it grows again, and TERM=dumb named.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
tree="$work/tree"
mkdir -p "$tree/a" "$tree/b"
printf 'the same words\n' >"$tree/a/日本語.txt"
cp "$tree/a/日本語.txt" "$tree/b/日本語.txt"

# cells TEXT: the columns a terminal gives TEXT (East Asian wide and full-width: two).
cells() {
  python3 -c 'import sys, unicodedata
print(sum(2 if unicodedata.east_asian_width(c) in "WF" else 0 if unicodedata.combining(c) else 1
          for c in sys.argv[1]))' "$1"
}

# Colour escapes in the pane: SGR foreground or background colours other than the defaults.
colour_codes() {
  e2e_capture -e | grep -oE $'\e\\[[0-9;]*m' | tr -d '\033[m' | tr ';' '\n' |
    grep -E '^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$' | sort -u | tr '\n' ' '
}

# NO_COLOR, whatever its value, gives the monochrome screen; without it there is colour.
e2e_start 80 25 env LANG=C.UTF-8 "$work/bin/gemellix"
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
[ -n "$(colour_codes)" ] || e2e_fail "no colours without NO_COLOR"
e2e_new_server
for value in 1 ""; do
  e2e_start 80 25 env LANG=C.UTF-8 NO_COLOR="$value" "$work/bin/gemellix"
  e2e_wait_for "Main Menu" 10 || e2e_fail "no main window under NO_COLOR='$value'"
  codes=$(colour_codes)
  [ -z "$codes" ] || e2e_fail "NO_COLOR='$value' still gives colours: $codes"
  e2e_capture -e | grep -q $'\e\\[[0-9;]*7m' || e2e_fail "no reverse video under NO_COLOR='$value'"
  e2e_new_server
done

# The crash screen follows NO_COLOR too.
e2e_start 80 25 sh -c 'echo $$ > "$0"; exec env LANG=C.UTF-8 NO_COLOR=1 "$1"' "$work/pid" "$work/bin/gemellix"
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window under NO_COLOR before the crash"
kill -SEGV "$(cat "$work/pid")"
e2e_wait_exit 20 >/dev/null || e2e_fail "SIGSEGV did not end the program"
e2e_capture | grep -q "Fatal Error" || e2e_fail "no crash screen"
codes=$(colour_codes)
[ -z "$codes" ] || e2e_fail "the crash screen under NO_COLOR has colours: $codes"
e2e_new_server

# The C locale: every byte the program writes is ASCII; frames come from the terminal's
# alternate character set. The program waits for a go file so that the pane's output is
# recorded from its first byte.
out="$work/c_locale.out"
e2e_start 80 25 sh -c 'while [ ! -e "$0" ]; do sleep 0.05; done; exec env -u LC_ALL LANG=C "$1"' \
  "$work/go" "$work/bin/gemellix"
"${E2E_TMUX[@]}" pipe-pane -o -t "$E2E_SESSION" "cat >> '$out'"
touch "$work/go"
e2e_wait_for "Main Menu" 10 || e2e_fail "no main window under LANG=C"
e2e_wait_for "Set up a search" 5 || e2e_fail "no status line under LANG=C"
sleep 0.5
high=$(LC_ALL=C grep -c -P '[\x80-\xff]' "$out")
[ "$high" = 0 ] || e2e_fail "LANG=C: $high lines of output hold bytes above 0x7F"
LC_ALL=C grep -q $'\e(0\|\x0e' "$out" || e2e_fail "LANG=C: no line drawing through the alternate set"
e2e_new_server

# A list of wide names: six cells for 日本語, the frame and scroll bar in column 80.
e2e_start 80 25 env LANG=C.UTF-8 "$work/bin/gemellix" "/A$tree"
e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
e2e_wait_for "日本語.txt" 5 || e2e_fail "the wide name is not shown"
for row in 2 3 4 21; do
  line=$(e2e_row "$row")
  [ "$(cells "$line")" = 80 ] || e2e_fail "row $row takes $(cells "$line") cells: '$line'"
done
[[ "$(e2e_row 3)" == "│ $tree/a/日本語.txt "*"▓" ]] || e2e_fail "row 3: '$(e2e_row 3)'"
[[ "$(e2e_row 4)" == "│ $tree/b/日本語.txt "*"░" ]] || e2e_fail "row 4: '$(e2e_row 4)'"
[ "$(cells "日本語.txt")" = 10 ] || e2e_fail "the terminal's width table differs"
list=$(e2e_capture)

# Shrinking below 80 x 25 shows the notice alone; growing back shows the list as it was.
e2e_resize 70 20
e2e_wait_for "Enlarge the terminal" 5 || e2e_fail "no notice at 70 x 20"
e2e_capture | grep -q "Duplicate Files" && e2e_fail "the list shows beside the notice"
e2e_keys Down  # swallowed while the screen cannot be seen
e2e_resize 80 25
e2e_wait_gone "Enlarge the terminal" 5 || e2e_fail "the notice stayed at 80 x 25"
e2e_wait_for "Duplicate Files" 5 || e2e_fail "the list did not come back"
now=$(e2e_capture)
# The clock in row 1 may have moved on meanwhile.
[ "$(sed 1d <<<"$now")" = "$(sed 1d <<<"$list")" ] || e2e_fail "the list came back changed"
e2e_new_server

# A terminal that cannot be driven, or of a type no one knows, is named as such, not as
# "no terminal".
for type in dumb no-such-terminal-type; do
  e2e_start 80 25 env TERM="$type" "$work/bin/gemellix"
  status=$(e2e_wait_exit 10) || e2e_fail "TERM=$type did not end the program"
  [ "$status" = 1 ] || e2e_fail "TERM=$type ended with $status"
  e2e_capture | grep -q "cannot drive this type of terminal" || e2e_fail "TERM=$type not named"
  e2e_capture | grep -q "TERM=$type" || e2e_fail "the terminal type $type is not shown"
  e2e_capture | grep -q "must be a terminal" && e2e_fail "TERM=$type reported as no terminal"
  e2e_new_server
done

e2e_pass
