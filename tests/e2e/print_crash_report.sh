#!/usr/bin/env bash
# The printing mode when things go wrong: a fatal signal during a search leaves a log entry
# with the call stack, and with a core limit the process ends by the signal itself;
# exhausted memory leaves only whole groups on standard output and the fatal text on
# standard error; a reader that goes away ends the run quietly, without a fatal entry.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"
program="$work/bin/gemellix"
errlog="$work/bin/GEMELLIX.ERR"
entries() { [ -f "$errlog" ] && grep -c '^\*\*\*\*\*\*\*\*\*\*$' "$errlog" || echo 0; }

# Enough groups of long names that the output fills a pipe several times over.
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for g in range(3000):
    data = b"group %d\n" % g * (1 + g % 7)
    for k in range(2 + g % 3):
        d = os.path.join(root, "folder-%d" % k, "sub-%d" % (g % 50))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "a rather long file name for group %05d.txt" % g), "wb") as f:
            f.write(data)
PY
"$program" "/A$tree" /P </dev/null >"$work/reference" 2>"$work/err" || e2e_fail "the plain run failed: $(cat "$work/err")"

# crash_while_printing: runs the search with its output into a pipe nobody reads, waits
# until the program blocks on it, and sends SIGSEGV. Leaves the exit status in $status.
crash_while_printing() {
  rm -f "$work/fifo"
  mkfifo "$work/fifo"
  exec 7<>"$work/fifo"  # held open, never read: the program blocks once the pipe is full
  "$program" "/A$tree" /P </dev/null >"$work/fifo" 2>"$work/err" &
  local pid=$! tries=100
  while ((tries-- > 0)) && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != S ]; do sleep 0.1; done
  sleep 0.3
  kill -SEGV "$pid"
  wait "$pid"
  status=$?
  exec 7>&-
}

# A fatal signal during a search: the entry names the program's own functions.
crash_while_printing
[ "$status" = 216 ] || e2e_fail "a SIGSEGV ended the run with $status, not 216"
grep -q "^Fatal Error: etFatal + General Protection fault" "$work/err" || e2e_fail "no fatal text: $(cat "$work/err")"
[ "$(entries)" = 1 ] || e2e_fail "no error-log entry for the crash"
grep '^STACK: ' "$errlog" | grep -q "/gemellix+0x[0-9A-F]* .*PrintGroups" ||
  e2e_fail "no STACK line names a function of the program: $(cat "$errlog")"

# With a core limit the report is written and the process then ends by the signal. The
# working folder is the scratch folder, and the limit keeps a core small.
(ulimit -c 64; crash_while_printing; exit "$status")
status=$?
[ "$status" = $((128 + 11)) ] || e2e_fail "with a core limit the run ended with $status, not by SIGSEGV"
[ "$(entries)" = 2 ] || e2e_fail "no error-log entry before the core"

# Memory stepped down until allocation fails: whole groups or nothing on standard output,
# the fatal text on standard error. The first limit that fails ends the steps (below it
# the loader, not the program, runs out).
failed=0
for ((limit = 40000; limit >= 4000; limit -= 2000)); do
  before=$(entries)
  (ulimit -v "$limit"; exec "$program" "/A$tree" /P </dev/null >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" = 0 ]; then
    cmp -s "$work/out" "$work/reference" || e2e_fail "at $limit KB a complete run printed other groups"
    continue
  fi
  [ "$status" = 203 ] || e2e_fail "at $limit KB the run ended with $status: $(head -c 200 "$work/err")"
  failed=1
  grep -q "Fatal" "$work/out" && e2e_fail "at $limit KB the fatal text went to standard output"
  grep -q "^Fatal Error: etFatal + Heap overflow error" "$work/err" || e2e_fail "at $limit KB no fatal text on standard error"
  [ "$(entries)" = $((before + 1)) ] || e2e_fail "at $limit KB no error-log entry"
  python3 - "$work/out" "$work/reference" <<'PY' || e2e_fail "at $limit KB standard output held a cut group"
import sys
out, ref = (open(p, "rb").read() for p in sys.argv[1:3])
if out:
    assert out.endswith(b"\n") and not out.endswith(b"\n\n")
    groups = set(ref[:-1].split(b"\n\n"))
    assert all(g in groups for g in out[:-1].split(b"\n\n"))
PY
  break
done
[ "$failed" = 1 ] || e2e_fail "no memory limit made allocation fail"

# A reader that takes one line and goes away, with SIGPIPE as inherited and ignored.
before=$(entries)
for pipe in default ignored; do
  if [ "$pipe" = ignored ]; then trap '' PIPE; fi
  "$program" "/A$tree" /P </dev/null 2>"$work/err" | head -1 >"$work/out"
  status=${PIPESTATUS[0]}
  trap - PIPE
  [ "$status" != 0 ] || e2e_fail "a closed output ended the run with 0 (SIGPIPE $pipe)"
  [ -s "$work/err" ] && e2e_fail "a closed output was reported (SIGPIPE $pipe): $(cat "$work/err")"
  [ "$(wc -l <"$work/out")" = 1 ] || e2e_fail "head did not get its line"
done
[ "$(entries)" = "$before" ] || e2e_fail "a closed output wrote an error-log entry"

e2e_pass
