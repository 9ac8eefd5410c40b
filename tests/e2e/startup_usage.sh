#!/usr/bin/env bash
# The usage screen: /H prints the usage lines in order on the normal screen and ends with 0
# after about five seconds, in a terminal and without one.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

# The lines that must appear, in this order (the whole usage screen, sampled).
expected=(
  "GEMELLIX command-line help"
  "GEMELLIX 1.0 - "
  "Usage: gemellix [switch ...]"
  "  /A<path>"
  "  /B<path>"
  "  /H "
  "  /L<drives>"
  "  /M<n>"
  "  /O "
  "  /Q "
  "  /R<n>"
  "  /S "
  "Quote a path that holds blanks"
  "switches change them for this run only."
  "  /P "
  "  --skip=PATTERN"
  "  --min-size=SIZE"
  "  --hidden"
  "Without /A, /B, /L or /P"
)

# Checks that every expected line starts a line of the text, in order.
check_order() {
  local text="$1" line=0 want
  for want in "${expected[@]}"; do
    local found
    found=$(printf '%s\n' "$text" | awk -v start="$line" -v want="$want" \
      'NR > start && index($0, want) == 1 { print NR; exit }')
    [ -n "$found" ] || { echo "missing or out of order: '$want'"; return 1; }
    line=$found
  done
}

# In a terminal: the program takes the screen, gives it back and prints there.
started=$(date +%s.%N)
e2e_start 80 40 "$work/bin/gemellix" /H
status=$(e2e_wait_exit 15) || e2e_fail "/H did not end"
ended=$(date +%s.%N)
[ "$status" = 0 ] || e2e_fail "/H ended with $status"
awk -v a="$started" -v b="$ended" 'BEGIN { exit !(b - a >= 4.5 && b - a < 12) }' ||
  e2e_fail "/H took $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') s, not about 5"
problem=$(check_order "$(e2e_capture)") || e2e_fail "$problem"
e2e_assert_restored

# Without a terminal: the same lines on standard output, nothing on standard error.
"$work/bin/gemellix" /h </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || e2e_fail "/h without a terminal ended with $status"
[ -s "$work/err" ] && e2e_fail "/h without a terminal wrote to standard error: $(cat "$work/err")"
problem=$(check_order "$(cat "$work/out")") || e2e_fail "without a terminal: $problem"
[ "$(head -1 "$work/out")" = "" ] || e2e_fail "the usage screen does not start with an empty line"

e2e_pass
