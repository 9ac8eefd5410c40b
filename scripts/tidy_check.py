#!/usr/bin/env python3
# clang-tidy over the units changed since the baseline's commit, judged against the baseline.
"""Called by scripts/tidy.sh once the compilation database is there.

Which units are checked: every one whose source, or any project header it includes
(directly or through other headers), differs from the commit named on the baseline's
`base` line, committed or not. A change to the tidy configuration, to these scripts or to
the build files checks every unit, and so does a clone that lacks the base commit.

What fails: a warning or error beyond the baseline. The baseline counts the accepted
warnings of each file by check and message, without line numbers, so edits above a
warning do not disturb it; a file renamed since the base keeps its entries (git's rename
detection). `--record` runs every unit and writes the baseline anew, based on HEAD.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BASELINE = os.path.join(ROOT, ".ci", "tidy_baseline")
SOURCE_DIRS = ["app", "bench", "catalog", "config", "exec", "fuzz", "msg", "platform",
               "sound", "tests", "ui"]
# A change to one of these can change the warnings of any unit.
EVERYTHING_FILES = re.compile(r"^(\.clang-tidy|scripts/tidy\.sh|scripts/tidy_check\.py|"
                              r"(.*/)?CMakeLists\.txt|cmake/.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DIAGNOSTIC = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*?)(?: \[([^\]]+)\])?$")
HEADER = """\
# Accepted clang-tidy warnings: count, file, check and message, tab-separated, as
# scripts/tidy.sh reports them. A run fails on a warning beyond these. Written by
# `scripts/tidy.sh --record` from the tree of the commit on the base line; units changed
# since that commit are the ones scripts/tidy.sh checks.
"""


def git(*args, check=True):
    result = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.exit(f"tidy: git {' '.join(args)} failed: {result.stderr.strip()}")
    return result


def read_baseline():
    base, accepted = None, collections.Counter()
    if not os.path.exists(BASELINE):
        return base, accepted
    with open(BASELINE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("base "):
                base = line.split()[1]
                continue
            count, path, check, message = line.split("\t", 3)
            accepted[(path, check, message)] += int(count)
    return base, accepted


def write_baseline(base, warnings):
    counts = collections.Counter((w["path"], w["check"], w["message"]) for w in warnings)
    with open(BASELINE, "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write(f"base {base}\n")
        for (path, check, message), count in sorted(counts.items()):
            f.write(f"{count}\t{path}\t{check}\t{message}\n")


def changes_since(base):
    """The files that differ from `base` (new names) and the renames among them, or None."""
    if base is None or git("cat-file", "-e", f"{base}^{{commit}}", check=False).returncode:
        return None, {}
    changed, renamed = set(), {}
    for line in git("diff", "--name-status", "-M", base).stdout.splitlines():
        fields = line.split("\t")
        if fields[0].startswith("R"):
            renamed[fields[1]] = fields[2]
            changed.update(fields[1:3])
        else:
            changed.add(fields[-1])
    changed.update(git("ls-files", "--others", "--exclude-standard").stdout.splitlines())
    return changed, renamed


def project_files():
    listed = git("ls-files", "--cached", "--others", "--exclude-standard", "--", "*.cpp",
                 "*.h").stdout.splitlines()
    return [p for p in listed if os.path.exists(os.path.join(ROOT, p))]


def include_graph(files):
    """Each project file with the project headers it includes (by path from the root)."""
    known = set(files)
    graph = {}
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        targets = []
        for name in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if beside in known:
                targets.append(beside)
            elif os.path.normpath(name) in known:
                targets.append(os.path.normpath(name))
        graph[path] = targets
    return graph


def reaches(path, graph, changed, memo):
    """Whether `path` or a header it includes, at any depth, is among the changed files."""
    if path in memo:
        return memo[path]
    memo[path] = path in changed  # also ends include cycles
    if not memo[path]:
        memo[path] = any(reaches(h, graph, changed, memo) for h in graph.get(path, []))
    return memo[path]


def units(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = []
    for entry in entries:
        full = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(full, ROOT)
        if not relative.startswith("..") and relative not in found:
            found.append(relative)
    return sorted(found)


def run_one(tidy, build, unit):
    header_filter = "^" + re.escape(ROOT) + "/(" + "|".join(SOURCE_DIRS) + ")/"
    result = subprocess.run([tidy, "-p", build, "--quiet", f"--header-filter={header_filter}",
                             os.path.join(ROOT, unit)], capture_output=True, text=True)
    found, failed = [], []
    for line in result.stdout.splitlines():
        match = DIAGNOSTIC.match(line)
        if not match:
            continue
        path, row, column, level, message, check = match.groups()
        relative = os.path.relpath(path, ROOT)
        if relative.startswith(".."):
            continue
        found.append({"path": relative, "line": int(row), "column": int(column), "level": level,
                      "message": message, "check": check or "clang-diagnostic-error"})
    if result.returncode != 0 and not any(w["level"] == "error" for w in found):
        failed.append(f"{unit}: clang-tidy answered {result.returncode}: "
                      + (result.stderr.strip().splitlines() or ["(no output)"])[-1])
    return found, failed


def run_all(tidy, build, selected, jobs):
    seen, warnings, failures = set(), [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for found, failed in pool.map(lambda u: run_one(tidy, build, u), selected):
            failures.extend(failed)
            for w in found:
                key = (w["path"], w["line"], w["column"], w["check"], w["message"])
                if key not in seen:  # a header's warning comes once from every unit including it
                    seen.add(key)
                    warnings.append(w)
    warnings.sort(key=lambda w: (w["path"], w["line"], w["column"], w["check"]))
    return warnings, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="folder holding compile_commands.json")
    parser.add_argument("--all", action="store_true", help="check every unit")
    parser.add_argument("--record", action="store_true",
                        help="check every unit and write the baseline from the result")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()

    tidy = shutil.which("clang-tidy-14") or shutil.which("clang-tidy")
    if tidy is None:
        sys.exit("tidy: clang-tidy is not installed (scripts/setup.sh installs it)")
    build = os.path.abspath(args.build)
    base, accepted = read_baseline()
    all_units = units(build)

    changed, renamed = (None, {}) if args.all or args.record else changes_since(base)
    if changed is None:
        selected = all_units
        why = "every unit" if args.all or args.record else \
            f"every unit (base commit {base or '(none)'} is not in this clone)"
    elif any(EVERYTHING_FILES.match(p) for p in changed):
        selected = all_units
        why = "every unit (the tidy configuration or the build files changed)"
    else:
        graph, memo = include_graph(project_files()), {}
        selected = [u for u in all_units if reaches(u, graph, changed, memo)]
        why = f"the units changed since {base[:12]}"
    print(f"tidy: checking {len(selected)} of {len(all_units)} units: {why}", flush=True)

    warnings, failures = run_all(tidy, build, selected, args.jobs)
    for failure in failures:
        print(f"tidy: {failure}")

    if args.record:
        if failures or any(w["level"] == "error" for w in warnings):
            sys.exit("tidy: not recorded: some units could not be analysed")
        head = git("rev-parse", "HEAD").stdout.strip()
        write_baseline(head, warnings)
        print(f"tidy: recorded {len(warnings)} warnings in {os.path.relpath(BASELINE, ROOT)}, "
              f"based on {head[:12]}")
        return 0

    accepted = collections.Counter({(renamed.get(p, p), c, m): n
                                    for (p, c, m), n in accepted.items()})
    by_key = collections.defaultdict(list)
    for w in warnings:
        by_key[(w["path"], w["check"], w["message"])].append(w)
    shown, beyond = [], 0
    for key, found in by_key.items():
        allowed = 0 if found[0]["level"] == "error" else accepted.get(key, 0)
        if len(found) > allowed:
            # Which of several alike is the new one cannot be told apart: all are shown.
            beyond += len(found) - allowed
            shown.extend(found)
    shown.sort(key=lambda w: (w["path"], w["line"], w["column"]))
    for w in shown:
        print(f"{w['path']}:{w['line']}:{w['column']}: {w['level']}: {w['message']} [{w['check']}]")
    alike = ""
    if len(shown) > beyond:
        alike = f" (shown with the {len(shown) - beyond} accepted ones alike)"
    print(f"tidy: {len(warnings)} warnings in the checked units, {beyond} of them beyond the "
          f"baseline{alike}")
    if beyond or failures:
        print("tidy: fix the new warnings; a warning that must stay is accepted by running "
              "`scripts/tidy.sh --record` and committing .ci/tidy_baseline")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
