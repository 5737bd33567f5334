#!/usr/bin/env python3
"""Runs every benchmark program of a build once, as a check that each one
still runs, not for its figures: the test build's programs (under
AddressSanitizer and UndefinedBehaviorSanitizer) in a smoke run
(BREVANT_BENCH_SMOKE: the least work that still takes each benchmark's path,
bench/BenchMain.h) on the offscreen platform, a few at a time, each bounded
in time. A program fails when it crashes, exits non-zero, runs past its
bound, prints a sanitizer's report, or leaves a benchmark it lists without a
measurement: no result, an error the benchmark set (SkipWithError), no
iteration or no time.

    bench-run.py [--jobs N] [--limit SECONDS] <build folder> [program ...]

The programs are <build>/bench/bench_* (or those named); each one's output
and results go to <build>/bench-run/<program>.{log,json}.
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

# What the sanitizers print when they find something, whether the process
# that found it stopped (the program) or not (a program it started).
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                     "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer")


def environment(home):
    env = dict(os.environ)
    env.update({
        "BREVANT_BENCH_SMOKE": "1",
        "QT_QPA_PLATFORM": "offscreen",
        "HOME": str(home),
        "XDG_RUNTIME_DIR": str(home / "runtime"),
        "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "detect_leaks=0"),
        "UBSAN_OPTIONS": env.get("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"),
    })
    # A display of the caller's would put bench_launch's windows on it.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def run(command, env, limit, log, listing=None):
    """(exit status or None when it ran past its bound, seconds) of a command
    run in a process group of its own, its output to log (its standard
    output alone to listing, when given)."""
    start = time.monotonic()
    with open(log, "wb") as out, open(listing or os.devnull, "wb") as names:
        stdout = names if listing else out
        stderr = out if listing else subprocess.STDOUT
        process = subprocess.Popen(command, stdout=stdout, stderr=stderr, env=env, start_new_session=True)
        try:
            status = process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = None
    return status, time.monotonic() - start


def listed(program, env, limit, log):
    """The names of the benchmarks a program runs, or None when it cannot
    say; what it printed besides goes to log."""
    names = log.with_suffix(".names")
    status, _ = run([str(program), "--benchmark_list_tests=true"], env, limit, log, names)
    if status != 0:
        return None
    return [line.strip() for line in names.read_text(errors="replace").splitlines() if line.strip()]


def check(program, out_dir, limit):
    """(program name, seconds, [failures])."""
    name = program.name
    log = out_dir / f"{name}.log"
    results = out_dir / f"{name}.json"
    results.unlink(missing_ok=True)
    with tempfile.TemporaryDirectory(prefix=f"{name}-") as home:
        home = pathlib.Path(home)
        (home / "runtime").mkdir(mode=0o700)
        env = environment(home)
        expected = listed(program, env, limit, out_dir / f"{name}.list")
        if expected is None:
            return name, 0.0, [f"listing its benchmarks failed (see {out_dir / (name + '.list')})"]
        # Written without a decimal point: the library reads the number in the
        # program's locale, and CI's (German) one has a decimal comma.
        status, seconds = run([str(program), "--benchmark_min_time=1e-3", f"--benchmark_out={results}",
                               "--benchmark_out_format=json"], env, limit, log)
    failures = []
    output = log.read_text(errors="replace")
    if status is None:
        failures.append(f"still running after {limit} s, stopped")
    elif status != 0:
        failures.append(f"exit status {status}" if status > 0 else f"killed by signal {-status}")
    reports = [line for line in output.splitlines() if any(r in line for r in SANITIZER_REPORTS)]
    if reports:
        failures.append("a sanitizer's report: " + reports[0].strip())
    if not expected:
        failures.append("it lists no benchmark")
    measured = {}
    if results.is_file():
        try:
            for entry in json.loads(results.read_text()).get("benchmarks", []):
                measured.setdefault(entry.get("run_name", entry.get("name")), []).append(entry)
        except ValueError as error:
            failures.append(f"its results are not readable: {error}")
    elif status == 0:
        failures.append("it wrote no results")
    for benchmark in expected:
        entries = measured.get(benchmark)
        if not entries:
            if status == 0:
                failures.append(f"{benchmark}: no result")
            continue
        for entry in entries:
            if entry.get("error_occurred"):
                failures.append(f"{benchmark}: an error: {entry.get('error_message', '')}")
            elif entry.get("iterations", 0) < 1:
                failures.append(f"{benchmark}: no iteration")
            elif not entry.get("real_time", 0) > 0 and not entry.get("cpu_time", 0) > 0:
                failures.append(f"{benchmark}: no time measured")
    return name, seconds, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--limit", type=float, default=float(os.environ.get("BREVANT_BENCH_LIMIT", 300)),
                        help="seconds each program may take (default 300, or $BREVANT_BENCH_LIMIT)")
    parser.add_argument("build")
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()

    bench = pathlib.Path(args.build) / "bench"
    if args.programs:
        programs = [bench / p for p in args.programs]
    else:
        programs = sorted(p for p in bench.glob("bench_*") if p.is_file() and os.access(p, os.X_OK))
    missing = [p for p in programs if not p.is_file()]
    if not programs or missing:
        print("bench-run: no benchmark program in " + str(bench) if not programs else
              "bench-run: not built: " + ", ".join(map(str, missing)), file=sys.stderr)
        return 1
    out_dir = pathlib.Path(args.build) / "bench-run"
    out_dir.mkdir(exist_ok=True)

    started = time.monotonic()
    failed = []
    print(f"== {len(programs)} benchmark programs, a smoke run each, {args.jobs} at a time, "
          f"{args.limit:.0f} s each at most", flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for name, seconds, failures in pool.map(lambda p: check(p, out_dir, args.limit), programs):
            if not failures:
                print(f"== {name} passed ({seconds:.1f} s)", flush=True)
                continue
            failed.append(name)
            print(f"== {name} FAILED ({seconds:.1f} s):", flush=True)
            for failure in failures:
                print(f"   {failure}")
            log = out_dir / f"{name}.log"
            if log.is_file():
                print(f"   the end of its output, {log}:")
                for line in log.read_text(errors="replace").splitlines()[-60:]:
                    print(f"   | {line}")
    print(f"== benchmarks: {len(programs)} programs in {time.monotonic() - started:.0f} s")
    if failed:
        print("bench-run: failed: " + " ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
