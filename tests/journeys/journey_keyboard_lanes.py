"""A keyboard and screen-reader user on a board of several lanes and some
four hundred cards, with Orca running on the journeys' at-spi bus.

- Tab reaches a lane's header, which Orca speaks with its state (expanded,
  then collapsed after Space); Ctrl+3 collapses the third lane and that is
  heard too. The focused header shows its ring (a screenshot).
- Escape in the board search clears it, and the rail's Analyze button
  (pressed as a screen reader presses it) switches to Analyze: each action
  sends fewer events than Orca's bound (see journey_orca_session), however
  many lanes, columns and cards the board has.
- With the window 1600 wide at 100 % zoom the columns fit, so the last one
  ends far from the board's scroll bar at the right edge: a card dragged
  onto that bar, held 1.5 s and released lands in the last column, Done.
"""

import time

import pyatspi

import journey
import journey_orca_session as session
from journey import check, wait_for

MORE_TASKS = 400
WIDTH, HEIGHT = 1600, 1000
LANE = "Work"
THIRD_LANE = "Home"
DRAGGED = "Call the plumber"


def focused_now(app):
    """The object the keyboard is on, as the application tells it."""
    found = []

    def visit(acc):
        if found or not journey.is_showing(acc):
            return
        if journey.has_state(acc, pyatspi.STATE_FOCUSED):
            found.append(acc)
        for child in journey.children(acc):
            visit(child)
    for window in app.windows():
        visit(window)
    return found[0] if found else None


def is_header_of(acc, lane):
    return acc is not None and journey.role_name(acc) == "heading" and \
        journey.name_of(acc).startswith(f"Swimlane: {lane} with ")


def tab_to_header(app, lane, presses=60):
    """Presses Tab until the keyboard is on the lane's header."""
    for _ in range(presses):
        journey.key("Tab")
        try:
            acc = wait_for(lambda: focused_now(app), 2, "the keyboard on something", interval=0.05)
        except journey.JourneyFailure:
            continue
        if is_header_of(acc, lane):
            return acc
    check(False, f"Tab never reached the header of the lane {lane!r}")


def resize_main_window(app, width, height):
    wid = app.main_window_id()
    journey.xdotool("windowmove", "--sync", wid, 0, 0)
    journey.xdotool("windowsize", "--sync", wid, width, height)
    board = app.find(name="Kanban board")
    wait_for(lambda: journey.extents(board)[0] + journey.extents(board)[2] >= width - 2,
             what=f"the board {width} wide (it is {journey.extents(board)})")


def drop_on_right_edge(j, app):
    """Drags a card onto the board's scroll bar at the window's right edge,
    at the height of its own lane's columns, holds 1.5 s and releases."""
    card = journey.card(app, DRAGGED)
    check(journey.column_of(app, DRAGGED) != ["Done"], f"{DRAGGED!r} is in Done already")
    x, y, w, h = journey.resting_extents(card)
    start = (x + w // 2, y + 8)
    end = (WIDTH - 6, y + 8)
    journey.move_to(*start)
    journey.xdotool("mousedown", 1)
    time.sleep(0.1)
    for i in range(1, 13):
        journey.xdotool("mousemove", start[0] + (end[0] - start[0]) * i // 12, start[1])
        time.sleep(0.05)
    journey.move_to(*end)
    time.sleep(1.5)
    journey.xdotool("mouseup", 1)


def run(j):
    journey.seed_demo_profile(j, more_tasks=MORE_TASKS)
    orca = session.Orca(j)
    try:
        app = j.start()
        wait_for(lambda: journey.card(app, DRAGGED), what=f"the card {DRAGGED!r}")
        resize_main_window(app, WIDTH, HEIGHT)
        notices = journey.Notices()
        tally = session.EventTally(app)
        results = []
        spoken = []

        def step(name, action, texts):
            session.act(j, notices, tally, results, name, action, texts)
            spoken.extend(texts)

        # The lane's header, by Tab: heard with its state, seen with its ring.
        app.focus()
        journey.key("Escape")
        header = tab_to_header(app, LANE)
        check(journey.has_state(header, pyatspi.STATE_EXPANDED), "the header of an open lane is not expanded")
        j.screenshot("lane-header-focused")
        step("collapse a lane from its header", lambda: journey.key("space"), [f"Swimlane {LANE} collapsed"])
        wait_for(lambda: journey.has_state(header, pyatspi.STATE_COLLAPSED), what="the header told collapsed")
        step("expand it again", lambda: journey.key("Return"), [f"Swimlane {LANE} expanded"])
        step("collapse the third lane by its number", lambda: journey.key("ctrl+3"),
             [f"Swimlane {THIRD_LANE} collapsed"])
        step("expand the third lane by its number", lambda: journey.key("ctrl+3"),
             [f"Swimlane {THIRD_LANE} expanded"])

        # The board search, cleared by Escape; then Analyze by its key.
        journey.menu_command(app, "Find", "Find\u2026")
        field = app.find("text", "Search tasks")
        app.focus()
        app.focus_object(field)
        journey.type_text("plumber")
        wait_for(lambda: journey.card_titles(app) == [DRAGGED],
                 what=f"only the match (now {journey.card_titles(app)[:5]})")
        time.sleep(2)
        step("clear the search with Escape", lambda: journey.key("Escape"), ["Cleared board search query"])
        wait_for(lambda: len(journey.card_titles(app)) > 1, what="the cards back after the search")
        # The rail's buttons pressed as a screen reader presses them: a key
        # chord's Alt, answered late by a busy Orca, can reach the menu bar
        # on its own and add its events to the count.
        def rail(mode):
            return lambda: app.activate(app.find("push button", mode, within=app.find(name="View modes")))
        step("switch to Analyze", rail("Analyze"), ["Switched to Analyze view", "Loading analytics data..."])
        step("switch to Visualize", rail("Visualize"), ["Switched to Visualize view"])
        wait_for(lambda: journey.card(app, DRAGGED), what=f"the card {DRAGGED!r} again")

        # The right edge at 100 % zoom.
        drop_on_right_edge(j, app)
        wait_for(lambda: journey.column_of(app, DRAGGED) == ["Done"],
                 what=f"{DRAGGED!r} in Done (it is in {journey.column_of(app, DRAGGED)!r})")
        j.screenshot("dropped-on-the-right-edge")

        def heard_all():
            said = orca.spoken()
            return all(any(t in s for s in said) for t in spoken)
        try:
            wait_for(heard_all, what="Orca to speak every announcement")
        except journey.JourneyFailure:
            said = orca.spoken()
            missed = [t for t in spoken if not any(t in s for s in said)]
            check(False, f"Orca did not speak {missed} (pruned its queue {orca.pruned()} times; spoke: {said})")
        said = orca.spoken()
        on_header = [s for s in said if f"Swimlane: {LANE} with " in s]
        check(any("expanded" in s for s in on_header),
              f"Orca did not speak the header of {LANE!r} with its state: {on_header}")
        j.note(f"Orca spoke the header as: {on_header[:3]}")
        floods = [f"{name}: {total}" for name, total, _ in results if total >= session.MOST_EVENTS]
        check(not floods, f"actions sent {session.MOST_EVENTS} events or more: {floods}")
    finally:
        orca.stop()


if __name__ == "__main__":
    journey.main(run)
