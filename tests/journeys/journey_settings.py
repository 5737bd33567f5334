"""Settings: add a column and a swimlane (both reach the board and its
database), switch the WIP gauge on and change its maximum (the toolbar's
gauge follows), open the log viewer on the application's own log."""

import journey
from journey import check, wait_for


TABS = {"Columns": "Column settings tab", "Swimlanes": "Swimlane settings tab",
        "WIP Gauge": "WIP Gauge settings tab", "Logging": "Logging settings tab"}


def category(app, settings, name):
    app.click(app.find("list item", f"{name} category", within=settings))
    app.find(name=TABS[name], within=settings)


def fill_and_save(app, dialog_name, field_name, text):
    dialog = app.window(name=dialog_name)
    field = app.find("text", field_name, within=dialog)
    app.type_into(field, text, dialog_name)
    app.press("push button", "Save", within=dialog)
    app.wait_gone("dialog", dialog_name)


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, "Call the bank", "Plain Text")
    journey.wait_card_in(app, "Call the bank", "To Do")
    settings = journey.open_by_menu(app, ("Brevant", "Settings…"), "Settings")

    # A column.
    category(app, settings, "Columns")
    app.press("push button", "Add new column", within=settings)
    fill_and_save(app, "Add Column", "Column Name", "Review")
    app.find("list item", "Column Review", within=settings)
    wait_for(lambda: "Review" in journey.cards_by_column(app), what="the Review column on the board")
    wait_for(lambda: ("Review",) in journey.database_rows(j.profile, "SELECT name FROM columns"),
             what="the Review column in the database")
    j.screenshot("column-added")

    # A swimlane.
    category(app, settings, "Swimlanes")
    app.press("push button", "Add new swimlane", within=settings)
    fill_and_save(app, "Add Swimlane", "Swimlane Name", "Errands")
    app.find("list item", contains="Errands", within=settings)
    board = app.find(name="Kanban board")
    app.find(contains="Swimlane: Errands", within=board)
    wait_for(lambda: ("Errands",) in journey.database_rows(j.profile, "SELECT name FROM swimLanes"),
             what="the Errands lane in the database")
    j.screenshot("lane-added")

    # The WIP gauge: on, and a higher maximum.
    category(app, settings, "WIP Gauge")
    toggle = app.find("check box", "Enable WIP Pressure Gauge", within=settings)
    app.activate(toggle)
    wait_for(lambda: journey.has_state(toggle, journey.pyatspi.STATE_CHECKED), what="the gauge switched on")
    gauge = app.find("progress bar", "Work in progress gauge", within=app.find("frame", "Brevant"))
    maximum = app.find("slider", "Maximum Threshold", within=settings)
    value = maximum.queryValue()
    target = value.currentValue + 10  # two steps of five
    value.currentValue = target
    wait_for(lambda: value.currentValue == target, what="the maximum moved")
    wait_for(lambda: "Maximum threshold is 40" in journey.description_of(gauge),
             what=f"the toolbar gauge at the new maximum ({journey.description_of(gauge)!r})")
    j.screenshot("wip-gauge")

    # The log viewer shows the application's log.
    category(app, settings, "Logging")
    app.press("push button", "Open Log Viewer…", within=settings)
    viewer = app.window(name="Log Viewer")
    text = app.find("text", "Log text", within=viewer)
    wait_for(lambda: "Brevant v" in journey.text_of(text) and "started" in journey.text_of(text),
             what="the start of this run in the log viewer")
    j.screenshot("log-viewer")


if __name__ == "__main__":
    journey.main(run)
