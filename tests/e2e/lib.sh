# Shared helpers of the end-to-end scripts: the real binary in a detached tmux session.
#
# Usage in a script (run by ctest as: bash tests/e2e/NAME.sh <program folder>):
#   source "$(dirname "$0")/lib.sh"
#   e2e_start 80 25 "$1/gemellix" /S
#   e2e_wait_for "ERROR" 10 || e2e_fail "no error box"
#   e2e_keys Escape
#   status=$(e2e_wait_exit 10) || e2e_fail "still running"
#   e2e_assert_restored
#   e2e_pass
#
# Each script gets its own tmux server (a private socket), so scripts running side by
# side, and anyone else's tmux, are never touched. The server is killed on exit.

E2E_RUN=0
E2E_SOCKET="gemellix_e2e_$$_0"
E2E_SESSION="e2e"
E2E_TMUX=(tmux -L "$E2E_SOCKET" -f /dev/null)
E2E_TERM="${E2E_TERM:-tmux-256color}"
infocmp "$E2E_TERM" >/dev/null 2>&1 || E2E_TERM=screen-256color

# e2e_cleanup: ends the current tmux server and waits until it is gone. A script may
# start again afterwards; every start gets a server of its own, so a new session never
# meets a server that is still shutting down.
e2e_cleanup() {
  "${E2E_TMUX[@]}" kill-server >/dev/null 2>&1 || true
  local tries=50
  while ((tries-- > 0)) && "${E2E_TMUX[@]}" has-session >/dev/null 2>&1; do sleep 0.1; done
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
}
trap e2e_cleanup EXIT

# e2e_start WIDTH HEIGHT PROGRAM [ARGS...]: runs the program in a new session of that
# size, in the caller's working folder. When it ends, the shell around it writes
# "[e2e exit N]" and stays, so the terminal it left behind can still be inspected.
e2e_start() {
  local width="$1" height="$2"
  shift 2
  local command
  printf -v command '%q ' "$@"
  E2E_RUN=$((E2E_RUN + 1))
  E2E_SOCKET="gemellix_e2e_$$_${E2E_RUN}"
  E2E_TMUX=(tmux -L "$E2E_SOCKET" -f /dev/null)
  "${E2E_TMUX[@]}" new-session -d -s "$E2E_SESSION" -x "$width" -y "$height" \
    -e "TERM=$E2E_TERM" "$command; echo \"[e2e exit \$?]\"; exec sleep 3600" || return 1
  "${E2E_TMUX[@]}" set-option -t "$E2E_SESSION" window-size manual >/dev/null 2>&1 || true
}

# e2e_keys KEY...: tmux key names (Enter, Escape, F1, S-F1, C-PgUp, M-x, BTab, KP- ...).
e2e_keys() {
  "${E2E_TMUX[@]}" send-keys -t "$E2E_SESSION" "$@"
}

# e2e_type TEXT: the characters of TEXT as typed.
e2e_type() {
  "${E2E_TMUX[@]}" send-keys -t "$E2E_SESSION" -l "$1"
}

# e2e_click COLUMN ROW [BUTTON]: a mouse click (button 0 left, 2 right) at a 1-based cell,
# sent as the terminal would report it.
e2e_click() {
  local col="$1" row="$2" button="${3:-0}"
  e2e_type $'\e'"[<${button};${col};${row}M"$'\e'"[<${button};${col};${row}m"
}

# e2e_capture [-e]: the pane's text (with -e, its colours and attributes as escapes).
e2e_capture() {
  "${E2E_TMUX[@]}" capture-pane -p "$@" -t "$E2E_SESSION"
}

# e2e_row N: one row of the pane, 1-based.
e2e_row() {
  e2e_capture | sed -n "${1}p"
}

# e2e_row_is N TEXT: waits until row N of a framed list, its frame, scroll bar and trailing
# blanks cut off, is exactly TEXT; fails the script otherwise.
e2e_row_is() {
  local row="$1" want="$2" tries=50 got
  while ((tries-- > 0)); do
    got=$(e2e_row "$row" | sed -e 's/^│ //' -e 's/ *[│░▓]$//' -e 's/ *$//')
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "row $row is '$got', not '$want'"
}

# e2e_wait_for TEXT [SECONDS]: waits until TEXT shows anywhere on the pane (default 10 s).
e2e_wait_for() {
  local text="$1" limit="${2:-10}"
  local tries=$((limit * 10))
  while ((tries-- > 0)); do
    e2e_capture | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}

# e2e_wait_gone TEXT [SECONDS]: waits until TEXT no longer shows.
e2e_wait_gone() {
  local text="$1" limit="${2:-10}"
  local tries=$((limit * 10))
  while ((tries-- > 0)); do
    e2e_capture | grep -qF -- "$text" || return 0
    sleep 0.1
  done
  return 1
}

# e2e_wait_exit [SECONDS]: waits for the program to end and prints its exit status
# (128 + n after signal n); fails if it is still running after the limit.
e2e_wait_exit() {
  local limit="${1:-10}"
  local tries=$((limit * 10)) line
  while ((tries-- > 0)); do
    line=$(e2e_capture | grep -oE '\[e2e exit [0-9]+\]' | tail -1)
    if [ -n "$line" ]; then
      line=${line#\[e2e exit }
      echo "${line%\]}"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# e2e_resize WIDTH HEIGHT: the terminal changes size.
e2e_resize() {
  "${E2E_TMUX[@]}" resize-window -t "$E2E_SESSION" -x "$1" -y "$2"
}

# e2e_modes: the terminal modes the program leaves set, as "name=value" words.
e2e_modes() {
  "${E2E_TMUX[@]}" display-message -p -t "$E2E_SESSION" \
    'alternate=#{alternate_on} mouse=#{mouse_any_flag} mouse_sgr=#{mouse_sgr_flag} keypad=#{keypad_flag} cursor_keys=#{keypad_cursor_flag} cursor=#{cursor_flag}'
}

# e2e_assert_restored: after the program ended, the terminal is as it was found: normal
# screen, no mouse reporting, normal keypad and cursor keys, cursor shown.
e2e_assert_restored() {
  local modes
  modes=$(e2e_modes)
  [ "$modes" = "alternate=0 mouse=0 mouse_sgr=0 keypad=0 cursor_keys=0 cursor=1" ] ||
    e2e_fail "terminal not restored: $modes"
}

# e2e_fail MESSAGE: prints the message and the pane, and ends the script with failure.
e2e_fail() {
  echo "FAIL: $1" >&2
  echo "--- pane ---" >&2
  e2e_capture >&2 || true
  echo "------------" >&2
  exit 1
}

e2e_pass() {
  echo "PASS: $(basename "$0" .sh)"
  exit 0
}

# e2e_new_server: ends the current tmux server before the program is started again; the
# next e2e_start moves on to a fresh private server of its own.
e2e_new_server() {
  e2e_cleanup
}

# e2e_workdir PROGRAM_FOLDER: a scratch folder $work, removed when the script ends, with a
# copy of the program folder in $work/bin (without the logs an earlier run left there, nor
# its compiled language file: copied, it would look as new as the text it was compiled
# from) and the start folder $work/start, which becomes the working folder.
e2e_workdir() {
  work=$(mktemp -d)
  trap 'e2e_cleanup; rm -rf "$work"' EXIT
  cp -r "$1" "$work/bin"
  rm -f "$work/bin/GEMELLIX.LOG" "$work/bin/GEMELLIX.ERR" "$work/bin/ENGLISH.MSX"
  mkdir "$work/start"
  cd "$work/start" || exit 1
}

# e2e_home: after e2e_workdir, a home folder of its own, $home, and $config, the settings
# file the program saves in its configuration folder there. e2e_start_at_home starts the
# program with that home (and no XDG_CONFIG_HOME) and waits for its main window.
e2e_home() {
  home="$work/home"
  mkdir "$home"
  config="$home/.config/gemellix/GEMELLIX.INI"
}
e2e_start_at_home() {
  e2e_start 80 25 env -u XDG_CONFIG_HOME HOME="$home" "$work/bin/gemellix"
  e2e_wait_for "Main Menu" 10 || e2e_fail "no main window"
}
