#!/usr/bin/env bash
# Runs the fuzz harnesses at once, one process each, every one on a copy of its seed corpus.
# Usage: fuzz/run.sh <build dir> <seconds> [harness ...]   (default: every harness)
# FUZZ_OUT names the folder for each harness's log, grown corpus and crash inputs
# (default: a new folder under /tmp); FUZZ_TIMEOUT the seconds one input may take before
# it counts as a hang (default 30; give long runs on a busy machine more). A check listed for a harness in fuzz/known_faults.txt
# only drops the input that fails it (and is named in the results); any other failed
# check, crash, time-out or memory exhaustion fails the run. Exit 0 when all passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(settings_file catalogue_file msg_compile msx_open help_file key_decoder mask_list switches gif_header archive_listing)
fi
out=${FUZZ_OUT:-$(mktemp -d /tmp/gemellix-fuzz-run-XXXXXX)}
mkdir -p "$out"

# The readers' scratch files go to memory where it can be had: the settings and catalogue
# writers flush every file they replace to disk, which would slow the fuzzing down.
scratch_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/gemellix-fuzz-scratch-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

known_checks() { grep -v '^#' "$here/known_faults.txt" | awk -F'|' -v h="$1" '$1 == h { print $2 }'; }

start=$(date +%s)
for h in "${harnesses[@]}"; do
  dir="$out/$h"
  rm -rf "$dir" && mkdir -p "$dir/crashes" "$scratch/$h" && cp -r "$here/corpus/$h" "$dir/corpus"
  # Scratch files, and those a crash leaves behind, stay in the run's scratch folder.
  (cd "$dir" && TMPDIR="$scratch/$h" GEMELLIX_FUZZ_KNOWN="$(known_checks "$h")" \
     GEMELLIX_FUZZ_FAILURES="$dir/known" "$build/fuzz/${h}_fuzz" -max_total_time="$seconds" \
     -timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$dir/crashes/" corpus > log 2>&1; echo $? > rc; date +%s > end) &
done
wait

failed=0
for h in "${harnesses[@]}"; do
  dir="$out/$h"
  last=$(grep -a 'cov:' "$dir/log" | tail -n 1)
  runs=$(grep -a 'stat::number_of_executed_units' "$dir/log" | awk '{print $2}')
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<< "$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<< "$last")
  corp=$(sed -n 's/.*corp: \([0-9]*\).*/\1/p' <<< "$last")
  stats="ran $(( $(cat "$dir/end") - start )) s, ${runs:-?} runs, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?}"
  # Inputs slower than 10 s are kept as slow-unit-* (on a busy machine any input can be);
  # crash-*, timeout-*, oom-* and leak-* inputs are failures.
  slow=$(find "$dir/crashes" -name 'slow-unit-*' | wc -l)
  [ "$slow" -gt 0 ] && stats="$stats, $slow slow inputs kept"
  failures=$(find "$dir/crashes" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$(cat "$dir/rc")" -eq 0 ] && [ "$failures" -eq 0 ]; then
    echo "fuzz $h: passed ($stats)"
  else
    echo "fuzz $h: FAILED ($stats); the input is in $dir/crashes/"
    grep -a -A25 'FUZZ CHECK FAILED\|ERROR: \|runtime error' "$dir/log" | head -n 40 | sed 's/^/    /'
    failed=1
  fi
  [ -s "$dir/known" ] && sort -u "$dir/known" | sed 's/^/    known fault still found: /'
done
echo "fuzz results in $out"
exit "$failed"
