"""The reminders folder changed by another program while the application
runs: one reminder's file renamed, a new file written, another file deleted;
then File > Refresh Tasks. The board shows the new reminder, no longer the
deleted one, and the renamed one once, still in the column it was moved to;
the files are as the other program left them."""

import glob
import os

import journey
from journey import check, wait_for

KEPT, GONE, NEW = "Buy stamps", "Return the library books", "Feed the cat"

NEW_FILE = """BEGIN:VCALENDAR\r
VERSION:2.0\r
PRODID:-//Other//Client//EN\r
BEGIN:VTODO\r
UID:written-by-another-program@example.org\r
SUMMARY:{title}\r
DTSTAMP:20250110T081500Z\r
STATUS:NEEDS-ACTION\r
END:VTODO\r
END:VCALENDAR\r
"""


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    for title in (KEPT, GONE):
        journey.quick_add(app, title, "Reminders")
        journey.wait_card_in(app, title, "To Do")
    journey.drag_card(app, KEPT, "Doing")

    # Another program at work in the folder.
    kept = journey.reminder_file(j.profile, KEPT)
    renamed = os.path.join(os.path.dirname(kept), "renamed-by-another-program.ics")
    os.rename(kept, renamed)
    os.remove(journey.reminder_file(j.profile, GONE))
    with open(os.path.join(os.path.dirname(kept), "new-from-another-program.ics"), "w", encoding="utf-8",
              newline="") as f:
        f.write(NEW_FILE.format(title=NEW))

    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: journey.card_titles(app) == sorted([KEPT, NEW]),
             what=lambda: f"the folder's reminders on the board (now {journey.card_titles(app)})")
    journey.wait_card_in(app, KEPT, "Doing")
    journey.wait_card_in(app, NEW, "To Do")
    j.screenshot("refreshed")
    check(journey.reminder_file(j.profile, KEPT) == renamed, "the renamed file was moved again")
    check(not glob.glob(f"{j.profile.reminders}/**/*.ics.tmp", recursive=True), "a write was left half done")

    # The new reminder takes edits like the store's own.
    journey.drag_card(app, NEW, "Done")
    wait_for(lambda: "STATUS:COMPLETED" in open(journey.reminder_file(j.profile, NEW), encoding="utf-8").read(),
             what="the other program's reminder completed in its own file")


if __name__ == "__main__":
    journey.main(run)
