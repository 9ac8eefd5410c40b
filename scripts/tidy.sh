#!/usr/bin/env bash
# clang-tidy on the sources changed since .ci/tidy_baseline's commit; fails on a new warning.
# Usage: scripts/tidy.sh              the units whose source or included headers changed
#        scripts/tidy.sh --all        every unit
#        scripts/tidy.sh --record     every unit, then write .ci/tidy_baseline from the result
#        scripts/tidy.sh -j N         N clang-tidy processes at once (default: every core)
# The compilation database comes from a clang configuration of its own (build-tidy/, or
# $GEMELLIX_TIDY_BUILD) with the tests and fuzz harnesses, so every source is in it; only
# the generated release header is built.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${GEMELLIX_TIDY_BUILD:-build-tidy}
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DGEMELLIX_TESTS=ON -DGEMELLIX_FUZZ=ON >/dev/null
cmake --build "$build" --target release_info >/dev/null
exec python3 scripts/tidy_check.py --build "$build" "$@"
