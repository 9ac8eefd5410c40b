#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Safe to run again: apt-get skips what is already there. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  clang libclang-rt-dev clang-tidy clang-format
  libgtest-dev libgmock-dev googletest
  libncurses-dev libdeflate-dev zlib1g-dev
  libsndfile1-dev libao-dev
  unzip zip tmux strace locales tzdata python3
  dosfstools btrfs-progs xfsprogs
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(fdupes jdupes rdfind rmlint hyperfine bc time)
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
