#!/usr/bin/env bash
# The search run on the screen, over a large tree, again and again in tmux: the window is
# resized and SIGCHLD arrives while it searches and while the list is shown, every fourth
# run is ended by SIGTERM in the middle of the search. Each run must end as it should
# (0 after leaving the list, 143 after SIGTERM), leave the terminal restored and write no
# error-log entry. One line per run goes to $work/runs.log; broken runs keep the pane.
#
#   scripts/crash_hunt_screen.sh PROGRAM_FOLDER TREE WORK_FOLDER ROUNDS MODE
#
# PROGRAM_FOLDER is a copy of the program folder without ENGLISH.MSX (as for crash_hunt.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh"
program="$1/gemellix"
errlog="$1/GEMELLIX.ERR"
tree="$2"
work="$3"
rounds="$4"
mode="$5"
mkdir -p "$work/faults" "$work/cwd"
cd "$work/cwd" || exit 1
runs="$work/runs.log"
restored() { e2e_modes | grep -q "alternate=0 mouse=0 mouse_sgr=0 keypad=0 cursor_keys=0 cursor=1"; }
entries() { [ -f "$errlog" ] && grep -c '^\*\*\*\*\*\*\*\*\*\*$' "$errlog" || echo 0; }

record() {  # record KIND DETAIL STATUS VERDICT
  printf '%s\tm%s\t%s\t%s\t%s\n' "$1" "$mode" "$2" "$3" "$4" >>"$runs"
  if [ "$4" != ok ]; then
    local keep="$work/faults/$1-$(date +%s%N)"
    mkdir -p "$keep"
    e2e_capture >"$keep/pane" 2>&1
    [ -f "$errlog" ] && tail -60 "$errlog" >"$keep/errlog-tail"
  fi
}

# Resizes the window between two sizes and sends SIGCHLD, `count` times.
shake() {
  local pid="$1" count="$2" i
  for ((i = 0; i < count; ++i)); do
    if ((i % 2)); then
      "${E2E_TMUX[@]}" resize-window -t "$E2E_SESSION" -x 100 -y 30 >/dev/null 2>&1
    else
      "${E2E_TMUX[@]}" resize-window -t "$E2E_SESSION" -x 82 -y 26 >/dev/null 2>&1
    fi
    kill -CHLD "$pid" 2>/dev/null
    sleep 0.02
  done
}

for ((round = 1; round <= rounds; ++round)); do
  before=$(entries)
  rm -f pid
  ((RANDOM % 3 == 0)) && rm -f GEMELLIX.STM
  e2e_start 100 30 sh -c 'echo $$ >pid; exec "$@"' sh "$program" "/A$tree" "/M$mode" /R0
  tries=50
  while ((tries-- > 0)) && [ ! -s pid ]; do sleep 0.1; done
  pid=$(cat pid 2>/dev/null)
  if [ -z "$pid" ]; then
    record start - - "no process"
    e2e_cleanup
    continue
  fi
  if ((round % 4 == 0)); then
    shake "$pid" $((RANDOM % 40 + 1))
    kill -TERM "$pid" 2>/dev/null
    status=$(e2e_wait_exit 30) || status=running
    verdict=ok
    [ "$status" = 143 ] || [ "$status" = 0 ] || verdict="exit $status"
    [ "$status" = running ] || restored || verdict="terminal not restored"
    [ "$(entries)" = "$before" ] || verdict="error-log entry"
    record sigterm - "$status" "$verdict"
    [ "$status" = running ] && kill -KILL "$pid" 2>/dev/null
    e2e_cleanup
    continue
  fi
  shake "$pid" 60
  verdict=ok
  if ! e2e_wait_for "Duplicate Files" 120; then
    verdict="no duplicate list"
  else
    shake "$pid" 20
    e2e_keys PageDown PageDown Down Up End Home
    e2e_keys Escape
    if e2e_wait_for "Do you really want to leave?" 10; then
      e2e_keys Enter
    else
      verdict="Esc did not ask"
    fi
  fi
  status=$(e2e_wait_exit 60) || status=running
  [ "$verdict" = ok ] && [ "$status" != 0 ] && verdict="exit $status"
  [ "$status" = running ] || restored || verdict="terminal not restored"
  [ "$(entries)" = "$before" ] || verdict="error-log entry"
  record list - "$status" "$verdict"
  [ "$status" = running ] && kill -KILL "$pid" 2>/dev/null
  e2e_cleanup
done
