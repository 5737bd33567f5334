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
before H.

The same holds for H itself: its text begins with the headers further down
its chain, so H can be precompiled on top of the nearest of them that is
precompiled too (where the chains of several groups meet), up to
MOST_LAYERS layers. Sources
whose commands differ only by include folders that do not exist (each
target's folder for generated code, in a tree configured but not built)
find the same files, so they share too."""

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
# The most precompiled headers one source reads, one on top of another.
# clang 16 reads such a chain wrongly now and then (it loses a macro of the
# C++ library, or crashes), and a wrong reading could hide a fault as well
# as invent one, so each header is precompiled from its text alone.
MOST_LAYERS = 1
# Fewer sources than this behind one header do not repay precompiling it.
SMALLEST_GROUP = 3
# GCC's flags that clang does not know.
GCC_ONLY = ("-Wno-subobject-linkage",)
# A precompiled header also instantiates the templates its header's own
# code uses, as the header compiled alone does at its end, so the sources
# on top of it do not each instantiate them again. A header whose
# instantiations fail does not precompile, and its sources and its own unit
# then read it from its text (see Compiler.precompile).
PRECOMPILE_FLAGS = ["-fpch-instantiate-templates"]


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


def sharing_key(flags, directory):
    """What decides how a header reads under a compile command: the command
    without the include folders that do not exist. Such a folder finds
    nothing, and each target of a configured but unbuilt tree names one of
    its own (for generated code), so sources of different targets with the
    same definitions share their headers precompiled."""
    kept, skip = [], False
    for index, flag in enumerate(flags):
        if skip:
            skip = False
            continue
        for prefix in ("-I", "-isystem", "-iquote", "-idirafter"):
            if flag == prefix and index + 1 < len(flags):
                folder, skip = flags[index + 1], True
            elif flag.startswith(prefix) and len(flag) > len(prefix):
                folder = flag[len(prefix):]
            else:
                continue
            if os.path.isdir(os.path.join(directory, folder)):
                kept.extend(flags[index:index + 2] if skip else [flag])
            break
        else:
            kept.append(flag)
    return (tuple(kept), directory)


def plan(jobs, compiler):
    """({source: its group}, {group: the group it is precompiled on, or
    None}). A group is a guarded header under one sharing key; a source's
    group is the nearest header of its chain shared by at least
    SMALLEST_GROUP sources. A group's header begins, through its own chain,
    with the headers further down that chain, so it is precompiled on top
    of the nearest of them that is a group too, or that two groups share:
    each header of a chain is parsed once for all the sources that begin
    with it, and each source still reads exactly its own text."""
    defaults = default_include_dirs(compiler)
    chains, per_source, counts = Chains(), {}, collections.Counter()
    for relative, path, flags, directory in jobs:
        quote, angle = search_dirs(flags, directory, defaults)
        key = sharing_key(flags, directory)
        per_source[relative] = (key, chains.chain(path, quote, angle))
        counts.update((key, header) for header in per_source[relative][1])
    chosen, below = {}, {}
    for relative, (key, chain) in per_source.items():
        for index, header in enumerate(chain):
            if counts[(key, header)] >= SMALLEST_GROUP:
                chosen[relative] = (key, header)
                below[(key, header)] = [(key, deeper) for deeper in chain[index + 1:]]
                break
    # A header serves the groups it is or is below; one further down that
    # serves more of them (where chains meet) is a base of its own, and one
    # that serves the same groups would only add a layer.
    serves = collections.Counter(group for top, deeper in below.items() for group in [top] + deeper)
    parents, pending = {}, list(below)
    while pending:
        group = pending.pop()
        if group in parents:
            continue
        parents[group] = next((deeper for deeper in below[group] if serves[deeper] > serves[group]), None)
        if parents[group] is not None and parents[group] not in below:
            below[parents[group]] = below[group][below[group].index(parents[group]) + 1:]
            pending.append(parents[group])
    # A group that would lie deeper than MOST_LAYERS is precompiled on a
    # base further down instead (or from its text), whose header its text
    # begins with all the same.
    depths = {}

    def depth(group):
        if group not in depths:
            while parents[group] is not None and depth(parents[group]) >= MOST_LAYERS:
                parents[group] = parents[parents[group]]
            depths[group] = 1 + (depth(parents[group]) if parents[group] is not None else 0)
        return depths[group]

    for group in parents:
        depth(group)
    # A base that no group lies on any more serves nothing.
    used = set(chosen.values())
    while True:
        bases = set(parents.values())
        idle = [group for group in parents if group not in used and group not in bases]
        if not idle:
            return chosen, parents
        for group in idle:
            del parents[group]


# ---- Compiling

def run(arguments, directory):
    result = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


class Group:
    """One header precompiled for the sources that begin with it, on top of
    its parent's: a file to delete once nothing reads it (its sources are
    done and the headers precompiled on it are deleted)."""

    def __init__(self, key, header, parent):
        self.key, self.header, self.parent = key, header, parent
        self.members, self.children = [], []
        self.pch = None  # this group's file once precompiled
        self.users = 0

    def base(self):
        """The nearest precompiled file this group's sources can start from."""
        group = self
        while group is not None and group.pch is None:
            group = group.parent
        return group.pch if group else None


class Compiler:
    """Runs the sources on a few threads, the longest first as far as their
    size tells. A group's header is precompiled when a thread is free and
    nothing precompiled already waits, depth first, so only a few
    precompiled headers exist at a time."""

    def __init__(self, jobs, chosen, parents, workers, scratch):
        self.workers, self.scratch = max(1, workers), scratch
        self.condition = threading.Condition()
        self.ready = collections.deque()  # (job, its group or None)
        self.groups = collections.deque()
        self.precompiling = 0
        self.results = []
        groups = {}

        def group_of(node):
            if node not in groups:
                parent = parents.get(node)
                groups[node] = Group(*node, group_of(parent) if parent else None)
                if groups[node].parent:
                    groups[node].parent.children.append(groups[node])
            return groups[node]

        for job in sorted(jobs, key=lambda job: -os.path.getsize(os.path.join(ROOT, job[0]))):
            if job[0] in chosen:
                group_of(chosen[job[0]]).members.append(job)
            else:
                self.ready.append((job, None))
        for group in groups.values():
            group.users = len(group.members) + len(group.children)
            if group.parent is None:
                self.groups.append(group)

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
                    task, argument = self.compile, self.ready.popleft()
                elif self.groups:
                    task, argument = self.precompile, self.groups.popleft()
                    self.precompiling += 1
                else:
                    return
            task(argument)

    def precompile(self, group):
        header = group.header
        # The command of one of the sources it serves: the others differ
        # from it only by folders that do not exist.
        _, _, flags, directory = next(member for each in self.below(group) for member in each.members)
        name = hashlib.sha1(repr((group.key, header)).encode()).hexdigest()[:16]
        wrapper = os.path.join(self.scratch, name + ".h")
        with open(wrapper, "w", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        base = group.parent.base() if group.parent else None
        status, _ = run(list(flags) + (["-include-pch", base] if base else []) + PRECOMPILE_FLAGS
                        + ["-x", "c++-header", wrapper, "-o", wrapper + ".pch"], directory)
        # A header that does not precompile fails its sources on their own,
        # where the error is reported against each of them; they start from
        # the precompiled header below it instead.
        with self.condition:
            group.pch = wrapper + ".pch" if status == 0 else None
            self.precompiling -= 1
            self.ready.extendleft((job, group) for job in reversed(group.members))
            self.groups.extendleft(reversed(group.children))
            self.condition.notify_all()

    @staticmethod
    def below(group):
        """The group and every group precompiled on top of it."""
        yield group
        for child in group.children:
            yield from Compiler.below(child)

    def release(self, group):
        """Called with the condition held when a source or a precompiled
        header on top of this group no longer needs its file."""
        while group is not None:
            group.users -= 1
            if group.users:
                return
            if group.pch:
                os.remove(group.pch)
            group = group.parent

    def compile(self, task):
        (relative, path, flags, directory), group = task
        pch = group.base() if group else None
        arguments = list(flags) + ["-fsyntax-only", path]
        status, output = run(arguments[:-2] + ["-include-pch", pch] + arguments[-2:] if pch else arguments, directory)
        if status != 0 and pch:
            # Only the source's own text decides that it fails, never the
            # reading of a precompiled header (which clang may get wrong).
            status, output = run(arguments, directory)
            if status == 0:
                print(f"compile-alone: {relative} compiles on its own, though not with its precompiled header",
                      flush=True)
        with self.condition:
            self.results.append((relative, status, output))
            if group:
                self.release(group)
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
        chosen, parents = ({}, {}) if args.no_precompile else plan(jobs, args.compiler)
        headers = len(parents)
        print(f"== compiling {len(jobs)} sources and headers one by one ({len(units)} headers), {args.jobs} at a "
              f"time; {len(chosen)} of them begin with one of {headers} shared headers, precompiled", flush=True)
        results = Compiler(jobs, chosen, parents, args.jobs, scratch).start()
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
