"""The board's tools on a few cards: block a task with a reason (its context
menu), filter by tag, search, task focus mode, zoom in and out, isolate a
lane."""

import base64
import json

import journey
from journey import check, key, type_text, wait_for

TASKS = [
    ("Call the bank due tomorrow #finance", "Call the bank"),
    ("Pay the invoice #finance", "Pay the invoice"),
    ("Water the plants #home", "Water the plants"),
]


def visible_titles(app):
    return sorted(t for titles in journey.cards_by_column(app).values() for t in titles)


def zoom_level(j):
    raw = j.profile.preferences().get("appConfiguration", {}).get("v", "")
    try:
        return json.loads(base64.b64decode(raw)).get("zoomLevel")
    except ValueError:
        return None


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    for line, title in TASKS:
        journey.quick_add(app, line, "Plain Text")
        journey.wait_card_in(app, title, "To Do")
    everything = sorted(title for _, title in TASKS)

    # Block with a reason from the card's context menu (keyboard in the menu).
    journey.select_card(app, "Call the bank")
    app.open_context_menu(journey.card(app, "Call the bank"))
    # The menu of an open plain-text card: Mark Complete, Move to Column >,
    # Copy Task Name, Export as Text, Block > (Block, two set reasons, Block
    # with Custom Reason...), Delete Task. Popup menus are not in the
    # accessible tree, so the keyboard walks it.
    key("Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down", "Down")
    journey.give_block_reason(app, "Waiting for the bank manager")
    wait_for(lambda: journey.database_rows(
        j.profile, "SELECT blockReason FROM taskPositions WHERE isBlocked = 1") == [("Waiting for the bank manager",)],
        what="the card blocked with its reason in the database")
    j.screenshot("blocked")
    key("Escape")
    wait_for(lambda: len(app.x_windows()) == 1, what="the reason panel closed")

    # Filter by tag from the filter sidebar.
    journey.menu_command(app, "View", "Show Filter Sidebar")
    tag = app.find("check box", "Add filter for finance")
    app.activate(tag)
    wait_for(lambda: visible_titles(app) == ["Call the bank", "Pay the invoice"],
             what=f"only the finance cards (now {visible_titles(app)})")
    j.screenshot("filtered")
    app.press("push button", "Clear all active filters")
    wait_for(lambda: visible_titles(app) == everything, what="every card back")

    # Search: the board keeps only the matching card.
    journey.menu_command(app, "Find", "Find…")
    field = app.find("text", "Search tasks")
    app.focus()
    app.focus_object(field)
    type_text("invoice")
    wait_for(lambda: visible_titles(app) == ["Pay the invoice"], what=f"only the match (now {visible_titles(app)})")
    j.screenshot("search")
    app.press("push button", "Close board search")
    app.press("push button", "Clear board search query")
    wait_for(lambda: visible_titles(app) == everything, what="every card back after the search")
    journey.menu_command(app, "View", "Show Filter Sidebar")  # it toggles
    app.wait_gone("push button", "Close filter sidebar")

    # Task focus mode: the other cards are dimmed (painted), the toolbar's
    # focus button turns into the way out.
    journey.select_card(app, "Water the plants")
    other = journey.card(app, "Pay the invoice")
    plain_look = journey.region_of(other)
    journey.menu_command(app, "View", "Toggle Task Focus Mode")
    wait_for(lambda: journey.region_of(other) != plain_look, what="the other cards dimmed")
    j.screenshot("task-focus")
    journey.menu_command(app, "View", "Toggle Task Focus Mode")
    wait_for(lambda: journey.region_of(other) == plain_look, what="the other cards plain again")

    # Zoom in and out: the cards grow and shrink back; the level is kept.
    height = journey.extents(journey.card(app, "Pay the invoice"))[3]
    level = zoom_level(j)
    journey.menu_command(app, "View", "Zoom In")
    journey.menu_command(app, "View", "Zoom In")
    wait_for(lambda: journey.extents(journey.card(app, "Pay the invoice"))[3] > height, what="bigger cards")
    wait_for(lambda: (zoom_level(j) or 0) > (level or 1), what=f"a larger zoom level kept (now {zoom_level(j)})")
    j.screenshot("zoomed-in")
    journey.menu_command(app, "View", "Zoom Out")
    journey.menu_command(app, "View", "Zoom Out")
    wait_for(lambda: journey.extents(journey.card(app, "Pay the invoice"))[3] == height, what="cards back to their size")
    wait_for(lambda: zoom_level(j) == level, what=f"the zoom level back to {level} (now {zoom_level(j)})")

    # Isolate the lane (Ctrl+click on its header), then show every lane again.
    header = app.find(contains="Swimlane: Default")
    x, y = journey.center(header)
    journey.move_to(x, y)
    journey.xdotool("keydown", "ctrl")
    journey.xdotool("click", 1)
    journey.xdotool("keyup", "ctrl")
    exit_isolation = app.find("push button", "Exit Focus Mode")
    j.screenshot("lane-isolated")
    app.activate(exit_isolation)
    app.wait_gone("push button", "Exit Focus Mode")
    check(visible_titles(app) == everything, f"cards after the lane isolation: {visible_titles(app)}")
    # The blocked card kept its reason through all of it.
    check(journey.database_rows(j.profile, "SELECT blockReason FROM taskPositions WHERE isBlocked = 1") ==
          [("Waiting for the bank manager",)], "the block reason changed")


if __name__ == "__main__":
    journey.main(run)
