#!/usr/bin/env python3
"""Compiles every source of src, tests, bench and fuzz on its own (syntax
only), as a build with one unit per source and no precompiled header does,
so a source that compiles only inside its unity batch, or only with a header
the precompiled one brings, fails here.

    compile-alone.py [--jobs N] <compile_commands.json>...

Each file takes its compiler and flags from the first compile database that
names it (a build configured without unity batches or precompiled headers);
warnings are errors as in CI's other builds. Prints each source that fails,
with the compiler's first lines, and exits non-zero if one did."""

import argparse
import json
import os
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("src", "tests", "bench", "fuzz")


def syntax_only(arguments):
    """The compile command with no output: -c becomes -fsyntax-only, -o and
    the dependency file flags go, and -Werror is added where it is missing."""
    out, skip = [], 0
    for argument in arguments:
        if skip:
            skip -= 1
            continue
        if argument == "-o" or argument in ("-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if argument in ("-MD", "-MMD"):
            continue
        out.append("-fsyntax-only" if argument == "-c" else argument)
    if "-Werror" not in out:
        out.append("-Werror")
    return out


def sources(databases):
    """[(source relative to the root, arguments, directory)], one per source."""
    found = {}
    for database in databases:
        with open(database, encoding="utf-8") as f:
            for entry in json.load(f):
                path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
                relative = os.path.relpath(path, ROOT)
                if relative.split(os.sep)[0] not in FOLDERS or relative in found:
                    continue
                arguments = entry.get("arguments") or shlex.split(entry["command"])
                found[relative] = (syntax_only(arguments), entry["directory"])
    return [(relative, *found[relative]) for relative in sorted(found)]


def compile_one(job):
    relative, arguments, directory = job
    result = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
    return relative, result.returncode, (result.stdout + result.stderr).strip()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("databases", nargs="+")
    args = parser.parse_args(argv)
    jobs = sources(args.databases)
    if not jobs:
        print("compile-alone: the compile databases name no source of " + ", ".join(FOLDERS))
        return 1
    print(f"== compiling {len(jobs)} sources one by one, {args.jobs} at a time", flush=True)
    started = time.monotonic()
    failed = []
    with ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for relative, status, output in pool.map(compile_one, jobs):
            if status != 0:
                failed.append(relative)
                print(f"compile-alone: {relative} does not compile on its own:")
                print("\n".join(output.splitlines()[:30]), flush=True)
    print(f"== compile-alone: {len(jobs) - len(failed)} of {len(jobs)} sources compile on their own "
          f"({time.monotonic() - started:.0f} s)")
    if failed:
        print("compile-alone: FAILED: " + " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
