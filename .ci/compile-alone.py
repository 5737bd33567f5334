#!/usr/bin/env python3
"""Compiles every source of src, tests, bench and fuzz on its own (syntax
only), as a build with one unit per source and no precompiled header does,
so a source that compiles only inside its unity batch, or only with a header
a precompiled one brings, fails here. Every header of those folders is
compiled as a unit of its own too (a one-line source that includes it, with
the flags of a source that includes it): a header must include what it uses,
and what it instantiates must be complete by its own end, not only by the
end of the sources that happen to include it after other headers.

    compile-alone.py [--jobs N] [--compiler clang++-16] <compile_commands.json>...

Each file takes its flags from the first compile database that names it (a
build configured without unity batches or precompiled headers) and is
compiled with clang; warnings are errors as in CI's other builds. Prints each
source that fails, with the compiler's first lines, and exits non-zero if one
did.

Most of a source's cost is the headers at its top, and many sources share
them. A source whose text begins, through a chain of first includes, with a
guarded header H (the source's first include is A, A's first is B, ... down
to H, with nothing but comments, `#pragma once` or an include guard before
each of those includes) reads exactly as H followed by the rest of the
source: H is the first thing the compiler sees either way, and when the
chain reaches H again its guard skips it. So such sources are compiled with
H precompiled once for all sources of the same flags that begin with it,
and what each one compiles on its own is unchanged. A chain stops at any
other directive, so nothing conditional, no macro and no other header comes
before H."""

import argparse
import collections
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("src", "tests", "bench", "fuzz")
# Fewer sources than this behind one header do not repay precompiling it.
SMALLEST_GROUP = 3
# GCC's flags that clang does not know.
GCC_ONLY = ("-Wno-subobject-linkage",)


def syntax_only(arguments, compiler):
    """The compile command with no output and no source: the compiler becomes
    clang, -c goes (the caller adds -fsyntax-only and the source), -o and the
    dependency file flags go, and -Werror is added where it is missing."""
    out, skip = [compiler], 0
    for argument in arguments[1:]:
        if skip:
            skip -= 1
            continue
        if argument in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if argument in ("-MD", "-MMD") or argument in GCC_ONLY:
            continue
        out.append(argument)
    if "-Werror" not in out:
        out.append("-Werror")
    return out


def sources(databases, compiler):
    """[(source relative to the root, its absolute path, flags, directory)],
    one per source."""
    found = {}
    for database in databases:
        with open(database, encoding="utf-8") as f:
            for entry in json.load(f):
                path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
                relative = os.path.relpath(path, ROOT)
                if relative.split(os.sep)[0] not in FOLDERS or relative in found:
                    continue
                arguments = entry.get("arguments") or shlex.split(entry["command"])
                found[relative] = (path, syntax_only(arguments, compiler), entry["directory"])
    return [(relative, *found[relative]) for relative in sorted(found)]


# ---- Each header as a unit of its own

HEADER_SUFFIXES = (".h", ".hpp")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def header_units(jobs, compiler, scratch):
    """[(header relative to the root, a one-line source including it, flags,
    directory)] for every header of FOLDERS: the flags of the first source
    that includes it by a quoted include, else of a source in its folder or
    the nearest folder above with one."""
    defaults = default_include_dirs(compiler)
    includer, beside = {}, {}
    for relative, path, flags, directory in jobs:
        beside.setdefault(os.path.dirname(path), (flags, directory))
        quote, _ = search_dirs(flags, directory, defaults)
        with open(path, encoding="utf-8", errors="replace") as f:
            names = QUOTED_INCLUDE.findall(f.read())
        for name in names:
            for folder in [os.path.dirname(path)] + quote:
                candidate = os.path.realpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    includer.setdefault(candidate, (flags, directory))
                    break
    units = []
    os.makedirs(os.path.join(scratch, "headers"), exist_ok=True)
    for top in FOLDERS:
        for folder, _, files in sorted(os.walk(os.path.join(ROOT, top))):
            for name in sorted(files):
                if not name.endswith(HEADER_SUFFIXES):
                    continue
                header = os.path.realpath(os.path.join(folder, name))
                found, above = includer.get(header), os.path.realpath(folder)
                while found is None and above.startswith(ROOT + os.sep):
                    found, above = beside.get(above), os.path.dirname(above)
                if found is None:
                    continue
                relative = os.path.relpath(header, ROOT)
                unit = os.path.join(scratch, "headers", relative.replace(os.sep, "__") + ".cpp")
                with open(unit, "w", encoding="utf-8") as f:
                    f.write(f'#include "{header}"\n')
                units.append((relative, unit, found[0], found[1]))
    return units


# ---- Where a source's text begins

COMMENTS = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*?)\s*$")
INCLUDE = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)$')


def default_include_dirs(compiler):
    """The compiler's own search list for <...> includes."""
    result = subprocess.run([compiler, "-xc++", "-E", "-v", "-"], input="", capture_output=True, text=True)
    dirs, inside = [], False
    for line in result.stderr.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


def search_dirs(flags, directory, defaults):
    """(quote dirs, angle dirs) of a compile command, in the compiler's order."""
    quote, angle, system = [], [], []
    pending = None
    for flag in flags:
        if pending is not None:
            pending.append(os.path.realpath(os.path.join(directory, flag)))
            pending = None
            continue
        for prefix, target in (("-iquote", quote), ("-isystem", system), ("-I", angle)):
            if flag == prefix:
                pending = target
                break
            if flag.startswith(prefix):
                target.append(os.path.realpath(os.path.join(directory, flag[len(prefix):])))
                break
    # A -isystem folder that is also a default one keeps its default place.
    system = [d for d in system if d not in defaults]
    angle = angle + system + defaults
    return quote + angle, angle


class Header:
    """What the top of one file says: its first include (or None when
    anything else comes before it) and whether a guard keeps a second
    inclusion from reading it again."""

    def __init__(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = COMMENTS.sub(" ", f.read().replace("\\\n", ""))
        lines = [line for line in text.splitlines() if line.strip()]
        self.first_include, self.guarded = None, False
        guard = None
        for index, line in enumerate(lines):
            match = DIRECTIVE.match(line)
            if not match:
                return
            name, rest = match.groups()
            if name == "pragma" and rest == "once":
                self.guarded = True
            elif name == "ifndef" and guard is None and index + 1 < len(lines) \
                    and re.fullmatch(r"\s*#\s*define\s+" + re.escape(rest) + r"\s*", lines[index + 1]) \
                    and DIRECTIVE.match(lines[-1]) and DIRECTIVE.match(lines[-1]).group(1) == "endif":
                guard = rest
                self.guarded = True
            elif name == "define" and guard is not None and rest == guard:
                continue
            elif name == "include":
                self.first_include = INCLUDE.match(rest)
                return
            else:
                return


class Chains:
    """The guarded headers a source's text begins with, nearest first."""

    def __init__(self):
        self.headers = {}

    def header(self, path):
        if path not in self.headers:
            try:
                self.headers[path] = Header(path)
            except OSError:
                self.headers[path] = None
        return self.headers[path]

    def chain(self, path, quote, angle):
        found, seen = [], {path}
        current = self.header(path)
        while current is not None and current.first_include is not None:
            quoted, bracketed = current.first_include.groups()
            name = quoted or bracketed
            dirs = ([os.path.dirname(path)] + quote) if quoted else angle
            candidates = [os.path.realpath(os.path.join(d, name)) for d in dirs]
            path = next((c for c in candidates if os.path.isfile(c)), None)
            if path is None or path in seen:
                break
            seen.add(path)
            current = self.header(path)
            if current is None or not current.guarded:
                # Unguarded files (Qt's forwarding headers) are passed through.
                continue
            found.append(path)
        return found


def plan(jobs, compiler):
    """{source: header to precompile for it}, each header shared by at least
    SMALLEST_GROUP sources of the same flags, the nearest such one."""
    defaults = default_include_dirs(compiler)
    chains, per_source, counts = Chains(), {}, {}
    for relative, path, flags, directory in jobs:
        quote, angle = search_dirs(flags, directory, defaults)
        key = (tuple(flags), directory)
        per_source[relative] = (key, chains.chain(path, quote, angle))
        for header in per_source[relative][1]:
            counts[(key, header)] = counts.get((key, header), 0) + 1
    chosen = {}
    for relative, (key, chain) in per_source.items():
        for header in chain:
            if counts[(key, header)] >= SMALLEST_GROUP:
                chosen[relative] = (key, header)
                break
    return chosen


# ---- Compiling

def run(arguments, directory):
    result = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


class Compiler:
    """Runs the sources on a few threads. A group's header is precompiled
    when a thread is free and nothing precompiled already waits, so only a
    few precompiled headers exist at a time; each is deleted once its
    sources are done."""

    def __init__(self, jobs, chosen, workers, scratch):
        self.workers, self.scratch = max(1, workers), scratch
        self.condition = threading.Condition()
        self.ready = collections.deque()  # (job, precompiled header or None, its group's count)
        self.groups = collections.deque()
        self.precompiling = 0
        self.results = []
        grouped = {}
        for job in jobs:
            grouped.setdefault(chosen.get(job[0]), []).append(job)
        for group, members in grouped.items():
            if group is None:
                self.ready.extend((job, None, None) for job in members)
            else:
                self.groups.append((group, members))

    def start(self):
        threads = [threading.Thread(target=self.work) for _ in range(self.workers)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return self.results

    def work(self):
        while True:
            with self.condition:
                while not self.ready and not self.groups and self.precompiling:
                    self.condition.wait()
                if self.ready:
                    task = ("compile", self.ready.popleft())
                elif self.groups:
                    task = ("precompile", self.groups.popleft())
                    self.precompiling += 1
                else:
                    return
            if task[0] == "compile":
                self.compile(*task[1])
            else:
                self.precompile(*task[1])

    def precompile(self, group, members):
        (flags, directory), header = group
        name = hashlib.sha1(repr(group).encode()).hexdigest()[:16]
        wrapper = os.path.join(self.scratch, name + ".h")
        with open(wrapper, "w", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        status, _ = run(list(flags) + ["-x", "c++-header", wrapper, "-o", wrapper + ".pch"], directory)
        # A header that does not precompile fails its sources on their own,
        # where the error is reported against each of them.
        pch = wrapper + ".pch" if status == 0 else None
        count = [len(members)]
        with self.condition:
            self.precompiling -= 1
            self.ready.extendleft((job, pch, count) for job in reversed(members))
            self.condition.notify_all()

    def compile(self, job, pch, count):
        relative, path, flags, directory = job
        arguments = list(flags) + (["-include-pch", pch] if pch else []) + ["-fsyntax-only", path]
        status, output = run(arguments, directory)
        with self.condition:
            self.results.append((relative, status, output))
            if count is not None:
                count[0] -= 1
                if count[0] == 0 and pch:
                    os.remove(pch)
            if status != 0:
                print(f"compile-alone: {relative} does not compile on its own:")
                print("\n".join(output.splitlines()[:30]), flush=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--compiler", default="clang++-16")
    parser.add_argument("--no-precompile", action="store_true",
                        help="compile every source from its first line (slower, the same verdicts)")
    parser.add_argument("--only", metavar="REGEX",
                        help="compile only the sources and headers whose path (from the root) matches")
    parser.add_argument("databases", nargs="+")
    args = parser.parse_args(argv)
    jobs = sources(args.databases, args.compiler)
    if not jobs:
        print("compile-alone: the compile databases name no source of " + ", ".join(FOLDERS))
        return 1
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="compile-alone-")
    try:
        units = header_units(jobs, args.compiler, scratch)
        jobs = jobs + units
        if args.only:
            jobs = [job for job in jobs if re.search(args.only, job[0])]
        chosen = {} if args.no_precompile else plan(jobs, args.compiler)
        headers = len(set(chosen.values()))
        print(f"== compiling {len(jobs)} sources and headers one by one ({len(units)} headers), {args.jobs} at a "
              f"time; {len(chosen)} of them begin with one of {headers} shared headers, precompiled", flush=True)
        results = Compiler(jobs, chosen, args.jobs, scratch).start()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    failed = sorted(relative for relative, status, _ in results if status != 0)
    print(f"== compile-alone: {len(jobs) - len(failed)} of {len(jobs)} sources and headers compile on their own "
          f"({time.monotonic() - started:.0f} s)")
    if failed:
        print("compile-alone: FAILED: " + " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
