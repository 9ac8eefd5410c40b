#!/usr/bin/env bash
# Runs the fuzz harnesses at once, one process each, every one on a copy of its seed corpus.
# Usage: fuzz/run.sh <build dir> <seconds> [harness ...]   (default: every harness)
# FUZZ_OUT names the folder for each harness's log, grown corpus and crash inputs
# (default: a new folder under /tmp). A harness listed in fuzz/known_faults.txt goes on
# after a crash and passes while every crash is one of its listed checks; any other crash,
# time-out or memory exhaustion fails the run. Exit 0 when every harness passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(settings_file catalogue_file msg_compile msx_open help_file key_decoder mask_list switches gif_header)
fi
out=${FUZZ_OUT:-$(mktemp -d /tmp/gemellix-fuzz-run-XXXXXX)}
mkdir -p "$out"

known_checks() { grep -v '^#' "$here/known_faults.txt" | awk -F'|' -v h="$1" '$1 == h { print $2 }'; }

for h in "${harnesses[@]}"; do
  dir="$out/$h"
  rm -rf "$dir" && mkdir -p "$dir/crashes" && cp -r "$here/corpus/$h" "$dir/corpus"
  opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$dir/crashes/")
  [ -n "$(known_checks "$h")" ] && opts+=(-fork=1 -ignore_crashes=1)
  # Scratch files, and those a crash leaves behind, stay in the harness's folder.
  mkdir -p "$dir/tmp"
  (cd "$dir" && TMPDIR="$dir/tmp" GEMELLIX_FUZZ_FAILURES="$dir/failures" "$build/fuzz/${h}_fuzz" "${opts[@]}" corpus \
     > log 2>&1; echo $? > rc) &
done
wait

failed=0
for h in "${harnesses[@]}"; do
  dir="$out/$h"
  last=$(grep -a 'cov:' "$dir/log" | tail -n 1)
  runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<< "$last")
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<< "$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<< "$last")
  stats="$seconds s, ${runs:-0} runs, coverage $cov edges ($ft features)"
  crashes=$(find "$dir/crashes" -type f | wc -l)
  if [ -n "$(known_checks "$h")" ]; then
    counts=$(sed -n 's/.*oom\/timeout\/crash: \([0-9]*\)\/\([0-9]*\)\/\([0-9]*\).*/\1 \2 \3/p' <<< "$last")
    read -r ooms timeouts crashed <<< "${counts:-0 0 0}"
    noted=0
    [ -f "$dir/failures" ] && noted=$(wc -l < "$dir/failures")
    unknown=$( [ -f "$dir/failures" ] && grep -vxF -f <(known_checks "$h") "$dir/failures" | sort | uniq -c)
    # The last statistics line may come before the last crash, so more crashes can be
    # noted than counted; a crash input more than noted failures is a crash of another kind.
    if [ "$ooms" -eq 0 ] && [ "$timeouts" -eq 0 ] && [ "$noted" -ge "$crashed" ] &&
       [ "$noted" -ge "$crashes" ] && [ -z "$unknown" ]; then
      echo "fuzz $h: passed ($stats); known faults found:"
      [ -f "$dir/failures" ] && sort "$dir/failures" | uniq -c | sed 's/^/    /'
      continue
    fi
    echo "fuzz $h: FAILED ($stats): $crashed crashes ($crashes inputs kept), $noted known checks failed, $timeouts time-outs, $ooms out of memory"
    [ -n "$unknown" ] && echo "$unknown" | sed 's/^/    /'
  elif [ "$(cat "$dir/rc")" -eq 0 ] && [ "$crashes" -eq 0 ]; then
    echo "fuzz $h: passed ($stats)"
    continue
  else
    echo "fuzz $h: FAILED ($stats); the input is in $dir/crashes/"
    grep -a -A25 'FUZZ CHECK FAILED\|ERROR: \|runtime error' "$dir/log" | head -n 40 | sed 's/^/    /'
  fi
  failed=1
done
echo "fuzz results in $out"
exit "$failed"
