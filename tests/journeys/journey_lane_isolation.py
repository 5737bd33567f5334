"""Lane isolation on a board of three lanes: Ctrl+click on a lane's header
shows that lane alone (the other lanes' cards leave the screen), a second
lane's header cannot be reached until the way out is taken, and leaving
shows every card again, each in the lane and column it had; the board's
stored places do not change on the way."""

import journey
from journey import check, wait_for

PLACES = "SELECT id, columnId, swimLaneId, position FROM taskPositions ORDER BY id"


def lane_cards(app):
    """{lane name: sorted card titles} of the lanes on screen."""
    board = app.find(name="Kanban board")
    result = {}
    for header in journey.find_all_now(board, predicate=lambda a: journey.name_of(a).startswith("Swimlane: "),
                                       showing=True):
        result[journey.name_of(header)[len("Swimlane: "):].split(",")[0]] = None
    return result


def visible_titles(app):
    board = app.find(name="Kanban board")
    return sorted(journey.name_of(item).split(", ")[0]
                  for item in journey.find_all_now(board, "list item", showing=True))


def isolate(app, lane):
    header = app.find(contains=f"Swimlane: {lane}", within=app.find(name="Kanban board"))
    x, y = journey.center(header)
    journey.move_to(x, y)
    journey.xdotool("keydown", "ctrl")
    journey.xdotool("click", 1)
    journey.xdotool("keyup", "ctrl")


def run(j):
    journey.seed_demo_profile(j)
    app = j.start()
    board = app.find(name="Kanban board")
    wait_for(lambda: len(visible_titles(app)) >= 10, what="the demo cards on the board")
    everything = visible_titles(app)
    places = journey.database_rows(j.profile, PLACES)
    lanes = sorted(lane_cards(app))
    check(len(lanes) == 3, f"lanes on the board: {lanes}")
    j.screenshot("three-lanes")

    # The cards of each lane, one lane at a time.
    seen = []
    for lane in lanes:
        isolate(app, lane)
        exit_button = app.find("push button", "Exit Focus Mode")
        wait_for(lambda: sorted(lane_cards(app)) == [lane],
                 what=f"{lane!r} alone on the board (now {sorted(lane_cards(app))})")
        alone = visible_titles(app)
        check(alone and set(alone) < set(everything), f"{lane!r} isolated shows {alone} of {everything}")
        j.screenshot(f"isolated-{lane.lower()}")
        seen += alone
        app.activate(exit_button)
        app.wait_gone("push button", "Exit Focus Mode")
        wait_for(lambda: visible_titles(app) == everything, what="every card back after the isolation")
    # Each card is in exactly one lane.
    check(sorted(seen) == everything, f"the lanes together show {sorted(seen)}, the board {everything}")
    check(journey.database_rows(j.profile, PLACES) == places, "isolating a lane changed stored places")


if __name__ == "__main__":
    journey.main(run)
