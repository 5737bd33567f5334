"""A reminders list folder moved away for one File > Refresh Tasks and
moved back for the next, on the demo board of three lanes by four columns
with a second list of reminders beside it. While the list is away its
cards leave the board but every stored place stays as it was; once it is
back, every card is in the column and lane it was in before, and nothing
stored has changed."""

import glob
import os
import shutil

import journey
from journey import check, wait_for

ERRANDS = ("Collect the parcel", "Return the library books")
PLACES = "SELECT id, columnId, swimLaneId, position, isBlocked FROM taskPositions ORDER BY id"

TODO = """BEGIN:VCALENDAR\r
VERSION:2.0\r
PRODID:-//Other//Client//EN\r
BEGIN:VTODO\r
UID:{uid}\r
SUMMARY:{title}\r
DTSTAMP:20250110T081500Z\r
STATUS:NEEDS-ACTION\r
END:VTODO\r
END:VCALENDAR\r
"""


def titles(lanes):
    return sorted(t for columns in lanes.values() for ts in columns.values() for t in ts)


def run(j):
    journey.seed_demo_profile(j)
    # A second list, as another client writes one.
    errands = os.path.join(j.profile.reminders, "errands")
    os.makedirs(errands)
    with open(os.path.join(errands, "displayname"), "w", encoding="utf-8") as f:
        f.write("Errands\n")
    for n, title in enumerate(ERRANDS):
        with open(os.path.join(errands, f"errand-{n}.ics"), "w", encoding="utf-8", newline="") as f:
            f.write(TODO.format(uid=f"errand-{n}", title=title))
    demo_list = next(folder for folder in glob.glob(f"{j.profile.reminders}/*")
                     if os.path.isdir(folder) and folder != errands)
    moved = [journey.reminder_file(j.profile, title) for title in ("Water the plants", "Pay the electricity bill")]
    check(all(os.path.dirname(path) == demo_list for path in moved), f"the demo reminders are not in {demo_list}")

    app = j.start()
    wait_for(lambda: set(ERRANDS) <= set(titles(journey.lanes_on_screen(app))) and
             len(titles(journey.lanes_on_screen(app))) >= 16,
             what=lambda: f"the demo board and the errands (now {journey.lanes_on_screen(app)})")
    before = journey.lanes_on_screen(app)
    stored = journey.database_rows(j.profile, PLACES)
    check(len([row for row in stored if row[0].startswith("reminder_")]) == 6, f"reminder rows: {stored}")
    gone_titles = {"Buy milk and bread", "Water the plants", "Pick up the dry cleaning", "Pay the electricity bill"}

    aside = os.path.join(j.work, "list-aside")
    shutil.move(demo_list, aside)
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: not gone_titles & set(titles(journey.lanes_on_screen(app))),
             what=lambda: f"the moved list's cards off the board (now {journey.lanes_on_screen(app)})")
    j.screenshot("list-away")
    wait_for(lambda: journey.database_rows(j.profile, PLACES) == stored,
             what=lambda: f"every stored place as it was:\n{stored}\n{journey.database_rows(j.profile, PLACES)}")
    after = journey.lanes_on_screen(app)
    check({lane: {c: [t for t in ts if t not in gone_titles] for c, ts in columns.items()}
           for lane, columns in before.items()} == after,
          f"the other cards moved while the list was away:\n{before}\n{after}")

    shutil.move(aside, demo_list)
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: journey.lanes_on_screen(app) == before,
             what=lambda: f"every card back in its column and lane:\n{before}\n{journey.lanes_on_screen(app)}")
    check(journey.database_rows(j.profile, PLACES) == stored,
          f"stored places changed:\n{stored}\n{journey.database_rows(j.profile, PLACES)}")
    j.screenshot("list-back")


if __name__ == "__main__":
    journey.main(run)
