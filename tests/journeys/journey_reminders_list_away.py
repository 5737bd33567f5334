"""A reminders list folder moved away for one File > Refresh Tasks and
moved back for the next, on the demo board of three lanes by four columns
with a second list of reminders beside it. While the list is away its
cards leave the board, the other cards keep their order, its reminders'
stored places stay exactly as they were and nothing stored is deleted;
once it is back, every card is in the column, lane and order it was in
before. (The board may number the places of a cell afresh meanwhile: only
the order those numbers give matters.)"""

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


def uids_in(folder):
    """The UIDs of the reminder files of a list folder."""
    found = set()
    for path in glob.glob(os.path.join(folder, "*.ics")):
        with open(path, encoding="utf-8", errors="replace") as f:
            found.update(line[4:].strip() for line in f.read().splitlines() if line.startswith("UID:"))
    return found


def settled_places(j, what):
    """{id: (column, lane, position, blocked)} of the board database, once
    two reads a second apart agree (the board writes after it shows)."""
    last = {}

    def agreed():
        nonlocal last
        now = {row[0]: row[1:] for row in journey.database_rows(j.profile, PLACES)}
        same = now == last
        last = now
        return same

    wait_for(agreed, what=what, interval=1.0)
    return last


def cells(places):
    """{(column, lane): [ids in the order of their places]}"""
    found = {}
    for task_id, (column, lane, position, _) in sorted(places.items(), key=lambda item: (item[1][2], item[0])):
        found.setdefault((column, lane), []).append(task_id)
    return found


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

    away_ids = {f"reminder_{uid}" for uid in uids_in(demo_list)}
    check(len(away_ids) == 4, f"the demo list's reminders: {away_ids}")

    app = j.start()
    wait_for(lambda: set(ERRANDS) <= set(titles(journey.lanes_on_screen(app))) and
             len(titles(journey.lanes_on_screen(app))) >= 16,
             what=lambda: f"the demo board and the errands (now {journey.lanes_on_screen(app)})")
    before = journey.lanes_on_screen(app)
    stored = settled_places(j, "the first start's places written")
    check(len([task_id for task_id in stored if task_id.startswith("reminder_")]) == 6, f"reminder rows: {stored}")
    check(away_ids <= set(stored), f"the demo list's reminders have no stored place: {stored}")
    gone_titles = {"Buy milk and bread", "Water the plants", "Pick up the dry cleaning", "Pay the electricity bill"}

    aside = os.path.join(j.work, "list-aside")
    shutil.move(demo_list, aside)
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: not gone_titles & set(titles(journey.lanes_on_screen(app))),
             what=lambda: f"the moved list's cards off the board (now {journey.lanes_on_screen(app)})")
    j.screenshot("list-away")
    after = journey.lanes_on_screen(app)
    check({lane: {c: [t for t in ts if t not in gone_titles] for c, ts in columns.items()}
           for lane, columns in before.items()} == after,
          f"the other cards moved while the list was away:\n{before}\n{after}")
    away = settled_places(j, "the places written while the list is away")
    check(set(away) == set(stored), f"stored places deleted while the list was away:\n{sorted(set(stored) - set(away))}")
    check({i: away[i] for i in away_ids} == {i: stored[i] for i in away_ids},
          f"the away list's places changed:\n{stored}\n{away}")

    shutil.move(aside, demo_list)
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: journey.lanes_on_screen(app) == before,
             what=lambda: f"every card back in its column, lane and order:\n{before}\n{journey.lanes_on_screen(app)}")
    back = settled_places(j, "the places written once the list is back")
    check(set(back) == set(stored), f"stored places deleted:\n{sorted(set(stored) - set(back))}")
    check(cells(back) == cells(stored), f"a stored place moved to another cell or order:\n{stored}\n{back}")
    check({i: back[i][3] for i in back} == {i: stored[i][3] for i in stored}, f"a block changed:\n{stored}\n{back}")
    j.screenshot("list-back")


if __name__ == "__main__":
    journey.main(run)
