#!/usr/bin/env bash
# The bash completion: switches for a bare prefix, directories after /A and -b (also from
# "~" and "~/..." with the tilde kept), the values of /M, /R and /P, the long options, and
# directories after --skip=.
set -u
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Pictures/holiday" "$work/Photos"
touch "$work/Pictures/not a folder.txt"
source "$(dirname "$0")/../../scripts/gemellix-completion.bash"

# complete_word WORD: the completions of WORD as the second word of a gemellix command line.
complete_word() {
  COMP_WORDS=(gemellix "$1")
  COMP_CWORD=1
  COMPREPLY=()
  _gemellix 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

check() {
  local got
  got=$(complete_word "$1")
  [ "$got" = "$2" ] || e2e_fail "completing '$1' gave '$got', expected '$2'"
}

check "/" "/A /B /H /L /M /O /P /Q /R /S /T "
check "-" "-A -B -H -L -M -O -P -Q -R -S -T "
check "/t" "/T "
check "/m" "/m0 /m1 /m2 "
check "/h" "/H "
check "/M" "/M0 /M1 /M2 "
check "-r" "-r0 -r1 -r2 -r3 "
check "/P" "/P /P0 /PJ "
check "--" "--folders --help --hidden --max-size= --min-size= --skip= --version "
check "--f" "--folders "
check "--v" "--version "
check "--m" "--max-size= --min-size= "
check "--skip=$work/P" "--skip=$work/Photos --skip=$work/Pictures "
check "/A$work/P" "/A$work/Photos/ /A$work/Pictures/ "
check "-b$work/Pictures/" "-b$work/Pictures/holiday/ "
# The home folder as the shell writes it: gemellix reads "~" after /A itself.
HOME=$work
check "/A~" "/A~/ "
check "/A~/P" "/A~/Photos/ /A~/Pictures/ "
check "-b~/Pictures/" "-b~/Pictures/holiday/ "
complete -p gemellix | grep -q -- "-F _gemellix" || e2e_fail "not registered for gemellix"
e2e_pass
