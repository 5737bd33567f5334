"""The board's lanes managed from the board itself: open "Manage Swimlanes…"
from the View menu, add a lane, close the sheet with Done; the lane is on the
board, in the database, and still there after a restart."""

import journey
from journey import check, wait_for

SHEET = "Manage Swimlanes"
EDITOR = "Add Swimlane"


def lane_names(profile):
    return [name for (name,) in journey.database_rows(profile, "SELECT name FROM swimLanes ORDER BY position")]


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, "Call the bank", "Plain Text")
    journey.wait_card_in(app, "Call the bank", "To Do")

    sheet = journey.open_by_menu(app, ("View", "Manage Swimlanes…"), SHEET)
    j.screenshot("sheet-open")
    app.press("push button", "Add Swimlane", within=sheet)
    editor = app.window(name=EDITOR)
    field = app.find("text", "Swimlane Name", within=editor)
    app.type_into(field, "Errands", EDITOR)
    app.press("push button", "Save", within=editor)
    app.wait_gone("dialog", EDITOR)
    app.find("push button", "Edit swimlane Errands", within=sheet)
    j.screenshot("lane-in-sheet")

    app.press("push button", "Done", within=sheet)
    app.wait_gone("dialog", SHEET)
    board = app.find(name="Kanban board")
    app.find(contains="Swimlane: Errands", within=board)
    wait_for(lambda: "Errands" in lane_names(j.profile), what="the Errands lane in the database")
    j.screenshot("lane-on-board")

    app.quit()
    app = j.start()
    board = app.find(name="Kanban board")
    app.find(contains="Swimlane: Errands", within=board)
    journey.wait_card_in(app, "Call the bank", "To Do")
    check("Errands" in lane_names(j.profile), f"lanes after the restart: {lane_names(j.profile)}")
    j.screenshot("after-restart")


if __name__ == "__main__":
    journey.main(run)
