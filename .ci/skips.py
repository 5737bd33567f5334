#!/usr/bin/env python3
"""Lists every test that skipped, with its reason, from the result files the
test binaries wrote (GTEST_OUTPUT=xml:<folder>/), one folder per build.

    skips.py [--expected FILE] <results-folder>...

The folder sits in its build (<build>/test-results), whose CTest list names
every test binary. The listing fails when a binary wrote no result file or
an unreadable one (a binary that crashed or never ran must not read as one
that passed), when a binary ran no test at all, and when a test skipped or
was disabled (a DISABLED_ name) that the expected list (by default
.ci/expected-skips beside this file) does not name: a test that skipped for
want of a tool, a display or a setting has checked nothing."""

import argparse
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def expected_skips(path):
    """{(binary, test): reason} from the expected list: one skip a line,
    "<binary> <Suite.Test> <reason>", with # comments and blank lines."""
    expected = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) < 3:
                raise ValueError(f"{path}:{number}: want '<binary> <Suite.Test> <reason>', got {line!r}")
            expected[(parts[0], parts[1])] = parts[2]
    return expected


def test_binaries(build):
    """(binaries, unbuilt): the names of the test binaries the build's CTest
    list runs, and the tests whose binary CTest cannot find."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    tests = json.loads(listing).get("tests", [])
    binaries = sorted({os.path.basename(test["command"][0]) for test in tests if test.get("command")})
    return binaries, sorted(test.get("name", "?") for test in tests if not test.get("command"))


def results_in(folder, expected):
    """(results, unreadable): results maps each binary to its (test, skip
    reason or None) pairs, a disabled test among the skips; unreadable lists
    (file, error)."""
    results, unreadable = {}, []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml"):
            continue
        # A binary that runs part of itself as a child gets a file from each
        # child too, named with "_1" and so on (GoogleTest never writes over a
        # result file), so the names alone do not tell whose run a file is.
        binary = re.sub(r"_[0-9]+$", "", name[:-len(".xml")])
        # A suite that runs as a CTest entry of its own writes
        # <binary>.<suite>.xml (tests/CMakeLists.txt).
        binary = binary.split(".", 1)[0]
        try:
            tree = ElementTree.parse(os.path.join(folder, name))
        except (ElementTree.ParseError, OSError) as error:
            unreadable.append((name, str(error)))
            continue
        if tree.getroot().tag != "testsuites":
            unreadable.append((name, f"not a GoogleTest result (root <{tree.getroot().tag}>)"))
            continue
        names = [f"{case.get('classname')}.{case.get('name')}" for case in tree.iter("testcase")]
        # A child's file holds only its child half, one of the expected skips
        # of the binary's own run: it does not stand for that run, which may
        # have crashed after starting the child.
        if names and all((binary, test) in expected for test in names):
            continue
        cases = results.setdefault(binary, [])
        for case in tree.iter("testcase"):
            test = f"{case.get('classname')}.{case.get('name')}"
            # GoogleTest reports a disabled test as not run; a test the
            # filter left out it does not report at all.
            if case.get("status") == "notrun":
                cases.append((test, "disabled (a DISABLED_ name)"))
                continue
            skipped = case.find("skipped")
            if skipped is None and case.get("result") != "skipped":
                cases.append((test, None))
                continue
            reason = (skipped.get("message") if skipped is not None else "") or ""
            # GoogleTest puts the file and line before the text given to GTEST_SKIP.
            reason = reason.split("\n", 1)[1] if "\n" in reason else reason
            cases.append((test, reason.strip() or "(no reason given)"))
    return results, unreadable


def check_folder(folder, expected):
    """Prints the folder's skips and problems; returns whether it passes."""
    if not os.path.isdir(folder):
        print(f"{folder}: no such folder (did its test stage run?)")
        return False
    build = os.path.dirname(os.path.abspath(folder))
    try:
        binaries, unbuilt = test_binaries(build)
    except (OSError, subprocess.CalledProcessError, ValueError) as error:
        print(f"{folder}: cannot list the tests of {build}: {error}")
        return False
    if not binaries and not unbuilt:
        print(f"{folder}: the build {build} registers no tests")
        return False
    results, unreadable = results_in(folder, expected)
    ok = not unbuilt
    for name in unbuilt:
        print(f"{folder}: MISSING binary of the test {name} (not built?)")
    for name, error in unreadable:
        print(f"{folder}: UNREADABLE result file {name}: {error}")
        ok = False
    for binary in binaries:
        if binary not in results:
            print(f"{folder}: MISSING result file of {binary} (did it crash or not run?)")
            ok = False
        elif all(reason is not None for _, reason in results[binary]):
            print(f"{folder}: NO TEST RAN in {binary} ({len(results[binary])} skipped or disabled)")
            ok = False
    skipped = [(binary, test, reason) for binary, cases in sorted(results.items())
               for test, reason in cases if reason is not None]
    count = sum(len(cases) for cases in results.values())
    print(f"{folder}: {len(skipped)} of {count} tests skipped, in {len(results)} of "
          f"{len(binaries) + len(unbuilt)} binaries")
    for binary, test, reason in skipped:
        known = (binary, test) in expected
        print(f"  {binary}  {test}: {reason}" + ("" if known else "   <- NOT AN EXPECTED SKIP"))
        ok = ok and known
    return ok


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--expected", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "expected-skips"))
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args(argv)
    try:
        expected = expected_skips(args.expected)
    except (OSError, ValueError) as error:
        print(f"skips: the expected list cannot be read: {error}")
        return 1
    print("== skipped tests")
    status = 0
    for folder in args.folders:
        if not check_folder(folder, expected):
            status = 1
    if status:
        print(f"skips: FAILED: a result is missing or unreadable, a binary ran no test, or a test skipped or "
              f"was disabled that {args.expected} does not expect (add it there with its reason only if it must "
              "skip on every run)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
