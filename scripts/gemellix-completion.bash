# bash completion for gemellix. Switches are "/" or "-" and a letter with its value written
# right after it: /A and /B complete directories ("~" and "~/..." as the home folder, kept
# as typed: gemellix reads the tilde itself), /M and /R their numbers, /P its formats; the
# long options, and after --skip= a directory.

# The directories a typed path may go on to, one a line; "~" alone goes on to "~/".
_gemellix_dirs() {
  if [[ $1 == "~" ]]; then
    printf '%s\n' "~/"
    return
  fi
  compgen -d -- "$1"
}

_gemellix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  case $cur in
    --skip=*)
      local dirs dir
      mapfile -t dirs < <(compgen -d -- "${cur#--skip=}")
      for dir in "${dirs[@]}"; do COMPREPLY+=("--skip=$dir"); done
      compopt -o nospace -o filenames 2>/dev/null
      return
      ;;
    --*)
      mapfile -t COMPREPLY < <(compgen -W '--folders --help --version --skip= --min-size= --max-size= --hidden' -- "$cur")
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    [-/][aAbB]*)
      # The directory after the switch letter, completed as any directory is.
      local prefix=${cur:0:2} dirs dir
      mapfile -t dirs < <(_gemellix_dirs "${cur:2}")
      for dir in "${dirs[@]}"; do COMPREPLY+=("$prefix${dir%/}/"); done
      compopt -o nospace -o filenames 2>/dev/null
      return
      ;;
    [-/][mM]*) mapfile -t COMPREPLY < <(compgen -W "${cur:0:2}0 ${cur:0:2}1 ${cur:0:2}2" -- "$cur"); return ;;
    [-/][rR]*) mapfile -t COMPREPLY < <(compgen -W "${cur:0:2}0 ${cur:0:2}1 ${cur:0:2}2 ${cur:0:2}3" -- "$cur"); return ;;
    [-/][pP]*) mapfile -t COMPREPLY < <(compgen -W "${cur:0:2} ${cur:0:2}0 ${cur:0:2}J" -- "$cur"); return ;;
  esac
  # Nothing yet, a bare prefix or a prefix and a letter in either case: the switches
  # (with "-" when that is what was typed).
  local p=/
  [[ $cur == -* ]] && p=-
  if (( ${#cur} <= 2 )); then
    local typed=${cur^^}
    mapfile -t COMPREPLY < <(compgen -W "${p}A ${p}B ${p}H ${p}L ${p}M ${p}O ${p}P ${p}Q ${p}R ${p}S ${p}T" -- "$typed")
    compopt -o nospace 2>/dev/null
  fi
}
complete -F _gemellix gemellix
