#!/usr/bin/env python3
"""Lists every test that skipped, with its reason, from the result files the
test binaries wrote (GTEST_OUTPUT=xml:<folder>/), one folder per build.

    skips.py <results-folder>...

A folder without results fails the listing: a stage that ran no tests must
not read as a run without skips."""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def skips_in(folder):
    """(binary, test, reason) of each skipped test, and the count of tests."""
    found, count = [], 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml"):
            continue
        # A binary that runs part of itself as a child writes a second file,
        # named with "_1" (GoogleTest never writes over a result file).
        binary = re.sub(r"_[0-9]+$", "", name[:-len(".xml")])
        try:
            tree = ElementTree.parse(os.path.join(folder, name))
        except ElementTree.ParseError as error:
            found.append((binary, "(result file)", f"unreadable: {error}"))
            continue
        for case in tree.iter("testcase"):
            count += 1
            skipped = case.find("skipped")
            if skipped is None and case.get("result") != "skipped":
                continue
            reason = (skipped.get("message") if skipped is not None else "") or ""
            # GoogleTest puts the file and line before the text given to GTEST_SKIP.
            reason = reason.split("\n", 1)[1] if "\n" in reason else reason
            found.append((binary, f"{case.get('classname')}.{case.get('name')}",
                          reason.strip() or "(no reason given)"))
    return found, count


def main(folders):
    status = 0
    print("== skipped tests")
    for folder in folders:
        if not os.path.isdir(folder) or not any(n.endswith(".xml") for n in os.listdir(folder)):
            print(f"{folder}: no test results (did its test stage run?)")
            status = 1
            continue
        found, count = skips_in(folder)
        print(f"{folder}: {len(found)} of {count} tests skipped")
        for binary, test, reason in found:
            print(f"  {binary}  {test}: {reason}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
