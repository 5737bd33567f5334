"""A weekly reminder written by todoman, completed on the board: the
reminders folder then holds the occurrence as a completed reminder of its
own and the series open again a week later, and todoman lists the series as
open with its new due date."""

import datetime
import glob
import json
import os
import re
import subprocess

import journey
from journey import check, wait_for

TITLE = "Water the plants"


def todoman(j, *args, porcelain=True):
    """Runs todoman on the profile's reminders folder, with its own
    configuration in the profile (never the real home)."""
    env = j.profile.environment()
    command = ["todoman", "--porcelain", *args] if porcelain else ["todoman", "--color", "never", *args]
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"todoman {args}: {result.stderr}")
    return result.stdout


def reminder_files(j):
    """{file name: unfolded content} of every reminder of the list."""
    files = {}
    for path in sorted(glob.glob(os.path.join(j.profile.reminders, "chores", "*.ics"))):
        with open(path, encoding="utf-8") as f:
            files[os.path.basename(path)] = f.read().replace("\r\n", "\n").replace("\n ", "")
    return files


def prop(text, name):
    match = re.search(rf"^{name}[;:].*$", text, re.MULTILINE)
    return match.group(0) if match else None


def stamp(line):
    """The date and time of a DUE line, as written (its zone aside)."""
    return datetime.datetime.strptime(line.split(":")[-1].rstrip("Z"), "%Y%m%dT%H%M%S")


def run(j):
    lists = j.profile.reminders
    os.makedirs(os.path.join(lists, "chores"))
    with open(os.path.join(lists, "chores", "displayname"), "w") as f:
        f.write("Chores\n")
    config = os.path.join(j.profile.config, "todoman")
    os.makedirs(config)
    with open(os.path.join(config, "config.py"), "w") as f:
        f.write(f'path = "{lists}/*"\n'
                'date_format = "%Y-%m-%d"\ntime_format = "%H:%M"\n'
                f'default_list = "Chores"\ncache_path = "{j.profile.cache}/todoman.sqlite3"\n')

    # todoman writes the reminder; a weekly rule is added to it as a
    # calendar server would hand it over.
    due = datetime.datetime.now().replace(hour=9, minute=0, second=0, microsecond=0) + datetime.timedelta(days=1)
    # The porcelain formatter reads dates as timestamps; the plain one reads
    # the configured format.
    todoman(j, "new", "--list", "Chores", "--due", due.strftime("%Y-%m-%d %H:%M"), TITLE, porcelain=False)
    (name, text), = reminder_files(j).items()
    path = os.path.join(lists, "chores", name)
    with open(path, "rb") as f:
        raw = f.read()
    with open(path, "wb") as f:
        f.write(raw.replace(b"END:VTODO", b"RRULE:FREQ=WEEKLY\r\nEND:VTODO", 1))
    series_due = prop(text, "DUE")
    check(series_due is not None, f"todoman wrote no due date: {text}")

    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    journey.wait_card_in(app, TITLE, "To Do")
    labels = journey.complete_repeating_card(app, TITLE)
    j.note(f"cards after the completion: {labels}")

    def settled():
        files = reminder_files(j)
        return files if len(files) == 2 else None
    files = wait_for(settled, what="the completed copy beside the series")
    series = files.pop(name)
    (copy_name, copy), = files.items()
    j.note(f"series:\n{series}\ncopy {copy_name}:\n{copy}")
    # The copy: the occurrence done, on its own.
    check("STATUS:COMPLETED" in copy and prop(copy, "COMPLETED"), f"the copy is not completed: {copy}")
    check(prop(copy, "RRULE") is None and prop(copy, "RELATED-TO") is None, f"the copy still repeats: {copy}")
    check(prop(copy, "UID") != prop(series, "UID"), "the copy kept the series' UID")
    check(prop(copy, "DUE") == series_due, f"the copy's due date moved: {prop(copy, 'DUE')}")
    # The series: open, a week later, still weekly.
    check("STATUS:NEEDS-ACTION" in series and prop(series, "COMPLETED") is None, f"the series is done: {series}")
    check(prop(series, "RRULE") == "RRULE:FREQ=WEEKLY", f"the series' rule: {prop(series, 'RRULE')}")
    week_later = due + datetime.timedelta(days=7)
    moved = stamp(prop(series, "DUE")) - stamp(series_due)
    # Same kind of value (UTC time, zoned time or date); a VALUE=DATE-TIME
    # parameter that only restates the default may go.
    def form(line):
        return ("VALUE=DATE:" in line, "TZID=" in line, line.endswith("Z"))
    check(moved == datetime.timedelta(days=7) and form(prop(series, "DUE")) == form(series_due),
          f"the series is due {prop(series, 'DUE')}, a week after {series_due}?")
    j.screenshot("completed")
    app.quit()

    # todoman reads both: the series open and due a week later, the copy done.
    listed = todoman(j, "list", "--status", "ANY")
    j.note(f"todoman list --status ANY: {listed}")
    todos = json.loads(listed)
    open_ones = [t for t in todos if t["summary"] == TITLE and not t["completed"]]
    done_ones = [t for t in todos if t["summary"] == TITLE and t["completed"]]
    check(len(open_ones) == 1 and len(done_ones) == 1, f"todoman lists {todos}")
    open_due = datetime.datetime.fromtimestamp(open_ones[0]["due"])
    check(open_due.date() == week_later.date(), f"todoman has the series due {open_due}")
    # Its own listing shows open tasks only: the series, repeating.
    listing = todoman(j, "list", porcelain=False)
    j.note(f"todoman list: {listing}")
    check(f"\u27f3{TITLE}" in listing and listing.count(TITLE) == 1, f"todoman list: {listing}")


if __name__ == "__main__":
    journey.main(run)
