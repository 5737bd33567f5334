"""A second start while the application runs: the running window comes
forward, the second process exits by itself, and nothing is written twice."""

import re

import journey
from journey import check, wait_for


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, "Renew the passport", "Plain Text")
    journey.wait_card_in(app, "Renew the passport", "To Do")
    wait_for(lambda: journey.database_rows(j.profile, "SELECT columnId FROM taskPositions"),
             what="the card's place in the database")
    tasks_before = journey.database_rows(j.profile, "SELECT id, name FROM plainTextTasks")
    positions_before = journey.database_rows(j.profile, "SELECT id, columnId FROM taskPositions")

    second = journey.App(j, name="second")
    j.apps.append(second)
    code = second.wait_exit(journey.DEFAULT_TIMEOUT * 2)
    check(code == 0, f"the second copy exited with {code}:\n{second.log()}")
    # The running copy took the hand-over and raised its window. (Under Xvfb
    # there is no window manager to hand the keyboard focus over, so the
    # focus itself is not checked.)
    wait_for(lambda: "bringing the main window forward" in read(j.profile.log_file),
             what="the running copy to bring its window forward")
    check(app.running(), "the first copy ended")
    frame = app.find("frame", "Brevant")
    check(journey.is_showing(frame), "the main window is not showing")

    # Nothing written twice: the same tasks and places, one start in the log.
    check(journey.database_rows(j.profile, "SELECT id, name FROM plainTextTasks") == tasks_before,
          "the plain-text tasks changed")
    check(journey.database_rows(j.profile, "SELECT id, columnId FROM taskPositions") == positions_before,
          "the card positions changed")
    starts = len(re.findall(r"### Brevant v\S+ started", read(j.profile.log_file)))
    check(starts == 1, f"{starts} start banners in the log")
    journey.wait_card_in(app, "Renew the passport", "To Do")
    app.focus()


if __name__ == "__main__":
    journey.main(run)
