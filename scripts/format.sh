#!/usr/bin/env bash
# Lays out the C++ sources by .clang-format, or (--check) lists the ones that differ.
# Usage: scripts/format.sh            reformat the tracked *.cpp and *.h files in place
#        scripts/format.sh --check    change nothing; list the files whose layout differs and
#                                     answer 1 if there are any
#        scripts/format.sh [--check] FILE...   the same for the files named
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi

if [ "$#" -gt 0 ]; then
  files=("$@")
  for f in "${files[@]}"; do
    [ -f "$f" ] || { echo "format.sh: no file $f" >&2; exit 2; }
  done
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ "${#files[@]}" -gt 0 ] || exit 0
jobs=$(nproc 2>/dev/null || echo 4)

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 16 "$formatter" -i --style=file
  exit 0
fi

# One file per call, so that each differing file is named on its own line.
differ=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
  '"$1" --style=file "$2" | cmp -s - "$2" || printf "%s\n" "$2"' sh "$formatter" {} | sort)
if [ -n "$differ" ]; then
  printf '%s\n' "$differ"
  count=$(printf '%s\n' "$differ" | wc -l)
  echo "format.sh: $count file(s) differ from .clang-format; scripts/format.sh reformats them" >&2
  exit 1
fi
