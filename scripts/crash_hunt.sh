#!/usr/bin/env bash
# Runs the printing mode over a large tree again and again under hostile conditions and
# checks every run: sanitizers, memory limits stepped down, signals arriving during the
# run, standard output closed early. Any run that breaks a rule is kept under $work/faults.
#
#   scripts/crash_hunt.sh PROGRAM_FOLDER TREE WORK_FOLDER ROUNDS KINDS
#
# PROGRAM_FOLDER holds gemellix and its data files (a copy: runs write GEMELLIX.ERR there;
# copy it without ENGLISH.MSX, which a copy would make look as new as its source text).
# KINDS is a comma-separated list of: plain, memory, signals, pipe. Each round runs every
# kind once in mode 0 (file name) and once in mode 2 (signature). One line per run goes to
# $work/runs.log: kind, mode, detail, exit status, verdict.
set -u
program="$1/gemellix"
errlog="$1/GEMELLIX.ERR"
tree="$2"
work="$3"
rounds="$4"
kinds="$5"
mkdir -p "$work/faults" "$work/cwd"
cd "$work/cwd" || exit 1
runs="$work/runs.log"

# Groups of an output as a canonical text, and whether an output holds only whole groups
# of the reference.
check_groups() {  # check_groups OUT REFERENCE MODE(full|part)
  python3 - "$@" <<'PY'
import sys
out, ref, mode = sys.argv[1:4]
def groups(path):
    text = open(path, "rb").read()
    if not text:
        return []
    if not text.endswith(b"\n") or text.endswith(b"\n\n"):
        raise SystemExit("output does not end with one whole path line")
    return [tuple(sorted(g.split(b"\n"))) for g in text[:-1].split(b"\n\n")]
printed = groups(out)
reference = set(groups(ref))
if mode == "full":
    if set(printed) != reference or len(printed) != len(reference):
        raise SystemExit("groups differ from the reference")
else:
    stray = [g for g in printed if g not in reference]
    if stray:
        raise SystemExit("a group that is not whole: %r" % (stray[0][:3],))
PY
}

entries() { [ -f "$errlog" ] && grep -c '^\*\*\*\*\*\*\*\*\*\*$' "$errlog" || echo 0; }

record() {  # record KIND MODE DETAIL STATUS VERDICT
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$runs"
  if [ "$5" != ok ]; then
    local keep="$work/faults/$1-m$2-$3-$(date +%s%N)"
    mkdir -p "$keep"
    cp out err "$keep/" 2>/dev/null
    [ -f "$errlog" ] && tail -60 "$errlog" >"$keep/errlog-tail"
  fi
}

sanitizer_clean() { ! grep -qE 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer' err; }

run_plain() {  # mode
  local before; before=$(entries)
  # Every few rounds the catalogue is thrown away, so the scan signs everything again.
  ((RANDOM % 3 == 0)) && rm -f GEMELLIX.STM
  "$program" "/A$tree" "/M$1" /P </dev/null >out 2>err
  local status=$?
  local verdict=ok
  [ "$status" = 0 ] || verdict="exit $status"
  [ -s err ] && ! sanitizer_clean && verdict="sanitizer report"
  [ "$verdict" = ok ] && { check_groups out "$work/ref$1" full 2>>err || verdict="wrong groups"; }
  [ "$(entries)" = "$before" ] || verdict="error-log entry"
  record plain "$1" - "$status" "$verdict"
}

run_memory() {  # mode: the limit stepped down from 160 MB until allocation fails
  local limit
  for limit in 160000 120000 100000 90000 80000 70000 60000 50000 40000 30000; do
    local before; before=$(entries)
    (ulimit -v "$limit"; exec "$program" "/A$tree" "/M$1" /P </dev/null >out 2>err)
    local status=$?
    local verdict=ok
    if [ "$status" = 0 ]; then
      check_groups out "$work/ref$1" full 2>>err || verdict="wrong groups"
    else
      check_groups out "$work/ref$1" part 2>>err || verdict="partial group"
      grep -q "Fatal" out && verdict="fatal text on standard output"
      if [ "$status" = 203 ]; then
        grep -q "^Fatal Error: etFatal + Heap overflow error" err || verdict="no fatal text on standard error"
        [ "$(entries)" = $((before + 1)) ] || verdict="no error-log entry"
      elif [ "$status" != 1 ]; then
        verdict="exit $status"  # 1: the loader or the message file found no memory
      fi
    fi
    record memory "$1" "$limit" "$status" "$verdict"
  done
}

run_signals() {  # mode: a hail of SIGWINCH and SIGCHLD, then one SIGTERM at a random moment
  local before; before=$(entries)
  "$program" "/A$tree" "/M$1" /P </dev/null >out 2>err &
  local pid=$! n=0
  while kill -0 "$pid" 2>/dev/null && ((n < 400)); do
    kill -WINCH "$pid" 2>/dev/null
    kill -CHLD "$pid" 2>/dev/null
    n=$((n + 1))
    sleep 0.005
  done
  wait "$pid"
  local status=$?
  local verdict=ok
  [ "$status" = 0 ] || verdict="exit $status"
  [ "$verdict" = ok ] && { check_groups out "$work/ref$1" full 2>>err || verdict="wrong groups"; }
  [ -s err ] && verdict="standard error: $(head -c 80 err)"
  [ "$(entries)" = "$before" ] || verdict="error-log entry"
  record winch+chld "$1" "$n" "$status" "$verdict"

  "$program" "/A$tree" "/M$1" /P </dev/null >out 2>err &
  pid=$!
  local delay; delay=$(printf '0.%03d' $((RANDOM % 1500 + 1)))
  sleep "$delay"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  verdict=ok
  [ "$status" = 143 ] || [ "$status" = 0 ] || verdict="exit $status"
  [ "$(entries)" = "$before" ] || verdict="error-log entry"
  record sigterm "$1" "$delay" "$status" "$verdict"
}

run_pipe() {  # mode: standard output closed after the first line, SIGPIPE default and ignored
  local before; before=$(entries)
  local handling
  for handling in default ignored; do
    if [ "$handling" = ignored ]; then
      (trap '' PIPE; "$program" "/A$tree" "/M$1" /P </dev/null 2>err | head -1 >out; exit "${PIPESTATUS[0]}")
    else
      ("$program" "/A$tree" "/M$1" /P </dev/null 2>err | head -1 >out; exit "${PIPESTATUS[0]}")
    fi
    local status=$?
    local verdict=ok
    [ "$status" != 0 ] || verdict="exit 0 after losing its output"
    [ -s err ] && verdict="standard error: $(head -c 80 err)"
    [ "$(entries)" = "$before" ] || verdict="error-log entry"
    [ "$(wc -l <out)" = 1 ] || verdict="not one line"
    record "pipe-$handling" "$1" - "$status" "$verdict"
  done
}

# The reference groups of each mode, from one plain run.
for mode in 0 2; do
  [ -s "$work/ref$mode" ] && continue
  "$program" "/A$tree" "/M$mode" /P </dev/null >"$work/ref$mode" 2>/dev/null || { echo "no reference for mode $mode"; exit 1; }
done

for ((round = 1; round <= rounds; ++round)); do
  for kind in ${kinds//,/ }; do
    for mode in 0 2; do "run_$kind" "$mode"; done
  done
done
