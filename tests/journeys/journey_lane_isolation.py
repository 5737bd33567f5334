"""Lanes keep to themselves, on a board of three lanes (Default, Work, Home)
by four columns.

- A task sent to one lane (a new task, by its card's Move to Swimlane menu)
  appears in that lane alone, on screen and in its stored place.
- A card moved in one lane, to the next column and then up its new column,
  leaves the other lanes' cards where they were: the same cards in the same
  order on screen, the same stored places.
- Ctrl+click on a lane's header isolates it: its cards stay on screen, the
  other lanes shrink to strips without cards, and the way out is offered.
  A second Ctrl+click on that header, or the Exit Focus Mode button, ends
  it: every lane gets back the expanded flag it had before (a lane the user
  had collapsed stays collapsed), no lane's stored height changes, and no
  card moves."""

import glob

import journey
from journey import check, key, wait_for

LANES = ["Default", "Work", "Home"]
NEW = "Renew the passport"
PLACES = "SELECT id, columnId, swimLaneId, position FROM taskPositions ORDER BY id"
LANE_ROWS = "SELECT name, isExpanded, height FROM swimLanes ORDER BY position"


board_lanes = journey.board_lanes
lanes_on_screen = journey.lanes_on_screen


def lane_header(app, lane):
    return board_lanes(app)[lane][0]


def lanes_of(app, title):
    return [lane for lane, columns in lanes_on_screen(app).items()
            for titles in columns.values() for _ in range(titles.count(title))]


def showing_titles(app):
    return {lane: sorted(t for titles in columns.values() for t in titles)
            for lane, columns in lanes_on_screen(app, showing=True).items()}


def task_names(j):
    """{task id: name} of the plain-text table and the reminders' files."""
    names = dict(journey.database_rows(j.profile, "SELECT id, name FROM plainTextTasks"))
    for path in glob.glob(f"{j.profile.reminders}/**/*.ics", recursive=True):
        with open(path, encoding="utf-8") as f:
            fields = dict(line.split(":", 1) for line in f.read().replace("\r\n", "\n").replace("\n ", "").split("\n")
                          if ":" in line and line.split(":", 1)[0] in ("UID", "SUMMARY"))
        names["reminder_" + fields["UID"]] = fields["SUMMARY"]
    return names


def stored_lanes(j):
    """{lane: {column: [card titles by stored position]}} of the database."""
    lane_names = dict(journey.database_rows(j.profile, "SELECT id, name FROM swimLanes"))
    column_names = dict(journey.database_rows(j.profile, "SELECT id, name FROM columns"))
    names = task_names(j)
    result = {lane: {} for lane in lane_names.values()}
    for task_id, column, lane, _ in sorted(journey.database_rows(j.profile, PLACES), key=lambda r: r[3]):
        result[lane_names[lane]].setdefault(column_names[column], []).append(names.get(task_id, task_id))
    return result


def places_in(j, lanes):
    lane_ids = {name: i for i, name in journey.database_rows(j.profile, "SELECT id, name FROM swimLanes")}
    return [row for row in journey.database_rows(j.profile, PLACES) if row[2] in {lane_ids[n] for n in lanes}]


def demo_board(lanes):
    return sorted(lanes) == sorted(LANES) and sum(len(t) for c in lanes.values() for t in c.values()) >= 10


def without_empty(lanes):
    return {lane: {c: t for c, t in columns.items() if t} for lane, columns in lanes.items()}


def ctrl_click(acc):
    x, y = journey.center(acc)
    journey.move_to(x, y)
    journey.xdotool("keydown", "ctrl")
    journey.xdotool("click", 1)
    journey.xdotool("keyup", "ctrl")


def lane_height(header):
    """The on-screen height of a lane: its header's top to its resizer's bottom."""
    resizer = [c for c in journey.children(header.parent) if journey.role_name(c) == "slider"]
    top = journey.extents(header)[1]
    if not resizer or not journey.is_showing(resizer[0]):
        return journey.extents(header.parent)[3]
    x, y, w, h = journey.extents(resizer[0])
    return y + h - top


def run(j):
    journey.seed_demo_profile(j)
    app = j.start()
    wait_for(lambda: demo_board(lanes_on_screen(app)),
             what=lambda: f"three lanes with the demo cards (now {lanes_on_screen(app)})")
    check(without_empty(lanes_on_screen(app)) == without_empty(stored_lanes(j)),
          f"the board's lanes differ from the stored places:\n{lanes_on_screen(app)}\n{stored_lanes(j)}")

    # A new task sent to the Home lane: Move to Swimlane is the third row of
    # a plain-text card's menu, Home the third lane.
    journey.quick_add(app, NEW, "Plain Text")
    wait_for(lambda: lanes_of(app, NEW) == ["Default"], what=f"{NEW!r} in the default lane")
    before = places_in(j, ["Default", "Work"])
    journey.select_card(app, NEW)
    app.open_context_menu(journey.card(app, NEW))
    key("Down", "Down", "Down", "Right", "Down", "Down", "Return")
    wait_for(lambda: lanes_of(app, NEW) == ["Home"],
             what=lambda: f"{NEW!r} in the Home lane alone (now {lanes_of(app, NEW)})")
    wait_for(lambda: [c for c, titles in stored_lanes(j)["Home"].items() if NEW in titles] == ["To Do"],
             what=f"{NEW!r} stored in Home's To Do (now {stored_lanes(j)})")
    check(all(NEW not in t for lane in ("Default", "Work") for t in stored_lanes(j)[lane].values()),
          f"{NEW!r} also stored in another lane: {stored_lanes(j)}")
    new_id = next(i for i, n in task_names(j).items() if n == NEW)
    check([row for row in places_in(j, ["Default", "Work"]) if row[0] != new_id] ==
          [row for row in before if row[0] != new_id], "sending a card to Home moved cards of the other lanes")

    # A card moved in the Work lane: to the next column, then up that column.
    screen, stored = lanes_on_screen(app), places_in(j, ["Default", "Home"])
    work = screen["Work"]
    title = work["To Do"][0]
    journey.select_card(app, title)
    key("ctrl+bracketright")
    wait_for(lambda: lanes_on_screen(app)["Work"]["Doing"][-1:] == [title], what=f"{title!r} last in Work's Doing")
    journey.menu_command(app, "Organize", "Move Task Up")
    wait_for(lambda: lanes_on_screen(app)["Work"]["Doing"] == [*work["Doing"][:-1], title, work["Doing"][-1]],
             what=lambda: f"{title!r} one up in Work's Doing (now {lanes_on_screen(app)['Work']})")
    wait_for(lambda: stored_lanes(j)["Work"]["Doing"] == lanes_on_screen(app)["Work"]["Doing"],
             what=f"Work's Doing stored in its order (now {stored_lanes(j)['Work']})")
    after = lanes_on_screen(app)
    for lane in ("Default", "Home"):
        check(after[lane] == screen[lane], f"moving in Work changed {lane}:\n{screen[lane]}\n{after[lane]}")
    check(places_in(j, ["Default", "Home"]) == stored, "moving in Work changed stored places of the other lanes")

    # Isolation. The user collapses Default first (Ctrl+1); isolating Work
    # and ending it must leave Default collapsed and Home expanded.
    everything = showing_titles(app)
    places = journey.database_rows(j.profile, PLACES)
    app.focus()
    key("ctrl+1")
    wait_for(lambda: journey.database_rows(j.profile, LANE_ROWS)[0][1] == 0, what="Default stored collapsed")
    wait_for(lambda: not showing_titles(app)["Default"], what="Default's cards hidden")
    lanes_before = journey.database_rows(j.profile, LANE_ROWS)
    shown_before = showing_titles(app)
    heights = [row[2] for row in lanes_before]

    for lane, end in (("Work", "second ctrl+click"), ("Home", "Exit Focus Mode")):
        ctrl_click(lane_header(app, lane))
        exit_button = app.find("push button", "Exit Focus Mode")
        wait_for(lambda: {k: bool(v) for k, v in showing_titles(app).items()} ==
                 {name: name == lane for name in LANES},
                 what=lambda: f"{lane} alone with cards on screen (now {showing_titles(app)})")
        shown = showing_titles(app)[lane]
        check(shown == everything[lane], f"isolated {lane} shows {shown}, not {everything[lane]}")
        wait_for(lambda: [(n, e) for n, e, _ in journey.database_rows(j.profile, LANE_ROWS)] ==
                 [(n, int(n == lane)) for n in LANES], what=f"only {lane} stored expanded")
        drawn = {name: lane_height(header) for name, (header, _) in board_lanes(app).items()}
        check(all(drawn[name] < drawn[lane] / 3 for name in LANES if name != lane),
              f"the other lanes are no strips beside {lane}: {drawn}")
        if lane == "Work":
            j.screenshot("isolated-work")
        if end == "Exit Focus Mode":
            app.activate(exit_button)
        else:
            ctrl_click(lane_header(app, lane))
        app.wait_gone("push button", "Exit Focus Mode")
        wait_for(lambda: showing_titles(app) == shown_before,
                 what=lambda: f"the lanes as before after the {end} (now {showing_titles(app)})")
        wait_for(lambda: journey.database_rows(j.profile, LANE_ROWS) == lanes_before,
                 what=f"the lanes' stored flags as before after the {end} "
                      f"(now {journey.database_rows(j.profile, LANE_ROWS)})")
    check([row[2] for row in journey.database_rows(j.profile, LANE_ROWS)] == heights, "a lane's stored height changed")
    check(journey.database_rows(j.profile, PLACES) == places, "isolating lanes moved cards")

    key("ctrl+1")
    wait_for(lambda: showing_titles(app) == everything, what="every card back once Default is expanded")


if __name__ == "__main__":
    journey.main(run)
