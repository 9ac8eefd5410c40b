#!/usr/bin/env bash
# A resize while a box is open over the duplicate list: the list, its title row and key
# bar are drawn again beneath the box, and stay when the box closes.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
tree="$work/tree"
mkdir -p "$tree/a" "$tree/b"
printf 'the same text\n' >"$tree/a/one.txt"
printf 'the same text\n' >"$tree/b/two.txt"

e2e_start 100 30 "$work/bin/gemellix" "/A$tree" /R0
e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"

for size in "82 26" "100 30"; do
  "${E2E_TMUX[@]}" resize-window -t "$E2E_SESSION" -x "${size% *}" -y "${size#* }"
  sleep 0.5
  e2e_wait_for "$tree/b/two.txt" 5 || e2e_fail "at ${size/ /x} the list under the box is gone: $(e2e_capture)"
  e2e_capture | grep -q "Do you really want to leave?" || e2e_fail "at ${size/ /x} the box is gone"
  e2e_capture | grep -q "GEMELLIX - Duplicate File Finder" || e2e_fail "at ${size/ /x} no title row"
  e2e_capture | tail -3 | grep -q "Help" || e2e_fail "at ${size/ /x} no key bar"
done

# Cancel: back in the list, which is still drawn; then leave.
e2e_keys Escape
e2e_wait_gone "Do you really want to leave?" 5 || e2e_fail "the box stayed"
e2e_capture | grep -q "$tree/a/one.txt" || e2e_fail "the list is gone after the box closed"
e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask again"
e2e_keys Enter
status=$(e2e_wait_exit 10) || e2e_fail "the program did not end"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored
e2e_pass
