"""The X server goes away while scripts of the task manager's runner hang
(one of them ignoring the request to end): the process ends within seconds,
as after a quit, and no script it started outlives it."""

import os
import time

import journey
from journey import check, wait_for


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def run(j):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    runner = os.path.join(root, "fixtures", "omnifocus", "fake-runner.sh")
    control = os.path.join(j.work, "runner")
    os.makedirs(control)
    # The permission probe (the first call) answers yes; every later script
    # hangs and ignores SIGTERM.
    for name, text in (("mode.1", "answer"), ("stdout.1", "PermissionCheckOK\n"), ("mode", "ignore-term")):
        with open(os.path.join(control, name), "w") as f:
            f.write(text)
    j.profile.set_preferences({
        "isOmniFocusEnabled": {"t": "bool", "v": True},
        "omniFocusScriptRunnerPath": {"t": "text", "v": runner},
    })
    os.environ["FAKE_RUNNER_DIR"] = control

    with journey.OwnDisplay() as display:
        app = j.start()
        wait_for(lambda: [n for n in os.listdir(control) if n.startswith("pid.")], what="a hanging script")
        app.display_taken = True
        started = time.monotonic()
        display.take_away()
        code = app.wait_exit(journey.DEFAULT_TIMEOUT)
        j.note(f"ended with {code} {time.monotonic() - started:.1f} s after the display went")
        check(code == 1, f"the application exited with {code} when its display went")

    pids = []
    for name in sorted(os.listdir(control)):
        if name.startswith("pid."):
            with open(os.path.join(control, name)) as f:
                pids.append(int(f.read().strip()))
    survivors = [pid for pid in pids if alive(pid)]
    for pid in survivors:
        os.kill(pid, 9)
    check(not survivors, f"{len(survivors)} of {len(pids)} hanging scripts outlived the application")
    check(journey.log_lines(j.profile, "Ending the running scripts"),
          "the log does not say the running scripts were ended")


if __name__ == "__main__":
    journey.main(run)
