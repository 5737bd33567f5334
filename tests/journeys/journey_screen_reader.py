"""A screen reader's view: on every screen each control and each card has a
name on the at-spi bus, and the announcements of a move and of a completion
arrive as accessible events a screen reader hears, each exactly once. A
card's context menu opens without the mouse (the Menu key, Shift+F10, the
card's ShowMenu action), and the lane resizer reads out its height as a
value that assistive technology can increase.

Screens: the first-run guide and the empty board on a new profile; then, on a
profile with plain-text tasks on three lanes, the board with its cards, the
board search, the filter sidebar, Prioritize, Analyze, Optimize, quick entry
and its confirmation, the import and export sheets, every settings category
and the log viewer. A screenshot of each screen goes to the build folder.

Qt 6.4 has no announcement event: each announcement is an object of role
notification that becomes showing, named by its text, which Orca speaks
whatever has the focus (journey.Notices).
"""

import re
import subprocess
import time

import pyatspi
from gi.repository import GLib

import journey
from journey import check, wait_for

# Roles a user operates or reads as an item; each needs a name. Containers
# (fillers, panels, frames), labels and images are left out: a screen reader
# reads their content, not their name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
    "password text", "spin button", "slider", "list", "list item", "table", "table cell", "tree",
    "tree item", "tree table", "menu item", "check menu item", "radio menu item", "page tab",
    "page tab list", "link", "progress bar", "dial", "column header", "row header",
}
# Qt's scroll bars have no name anywhere in Qt; a screen reader says
# "vertical scroll bar" and its position, and the keyboard never lands on them.
EXEMPT_ROLES = {"scroll bar"}
WINDOW_ROLES = {"frame", "dialog", "window", "alert"}
# A name that is an icon's symbol name ("chevron.right") or file says nothing.
ICON_NAME = re.compile(r"^([a-z0-9]+(\.[a-z0-9]+)+|.*\.(svg|png))$")


def unnamed_controls(root):
    """Every showing control under ``root`` without a useful name, as text."""
    faults = []

    def visit(acc, trail):
        if not journey.is_showing(acc):
            return
        role = journey.role_name(acc)
        name = journey.name_of(acc).strip()
        if role in CONTROL_ROLES and role not in EXEMPT_ROLES:
            if not name:
                faults.append(f"[{role}] without a name, in {' > '.join(trail[-3:]) or 'the window'}")
            elif ICON_NAME.match(name):
                faults.append(f"[{role}] named only by an icon ({name!r}), in {' > '.join(trail[-3:])}")
            # A row of tabs or segments must offer them: its name alone does
            # not say what can be chosen nor which one is.
            if role == "page tab list" and not journey.children(acc):
                faults.append(f"[{role}] {name!r} without its choices, in {' > '.join(trail[-3:])}")
        next_trail = trail + [name] if name else trail
        for child in journey.children(acc):
            visit(child, next_trail)

    visit(root, [])
    return faults


class ScreenReader:
    """Walks the screens and collects what is wrong, instead of stopping at
    the first screen that has a fault."""

    def __init__(self, j):
        self.j = j
        self.faults = []
        self.screens = []

    def look(self, app, screen, windows=None):
        """Checks every showing window of the application (or those given)
        and keeps a screenshot of the screen."""
        time.sleep(0.5)  # let the screen finish laying itself out
        found = []
        for window in windows or [w for w in app.windows() if journey.is_showing(w)]:
            # A top-level window is announced by its role and title.
            if journey.role_name(window) not in WINDOW_ROLES or not journey.name_of(window).strip():
                found.append(f"the window {journey.describe(window)} is not a named window")
            found += unnamed_controls(window)
        self.screens.append(screen)
        self.j.note(f"{screen}: {len(found)} unnamed" + "".join(f"\n    {f}" for f in found))
        self.faults += [f"{screen}: {f}" for f in found]
        self.j.screenshot(re.sub(r"[^a-z0-9]+", "-", screen.lower()).strip("-"))

    def verdict(self):
        check(not self.faults, "controls without a name:\n  " + "\n  ".join(self.faults))


# --- Helpers on the application -------------------------------------------------

def board_cards(app):
    """(list name, card name) of every card in the board's column lists."""
    board = app.find(name="Kanban board")
    return [(journey.name_of(lst), journey.name_of(item))
            for lst in journey.find_all_now(board, "list", showing=True)
            for item in journey.children(lst) if journey.role_name(item) == "list item"]


def close_window(app, title, *buttons):
    """Closes a sheet by the first of its buttons that is there."""
    window = app.window(name=title)
    for button in buttons:
        found = journey.find_all_now(window, "push button", button, showing=True)
        if found:
            app.activate(found[0])
            app.wait_gone(name=title)
            return
    check(False, f"no {buttons} button in {title!r}")


# --- The journey ----------------------------------------------------------------

def first_run(j, reader):
    app = j.start()
    guide = app.window(name="Welcome to Brevant")
    reader.look(app, "first run welcome")
    app.press("push button", "Continue", within=guide)
    app.find("check box", "Plain Text Tasks", within=guide)
    reader.look(app, "first run sources")
    app.press("push button", "Continue", within=guide)
    app.find("push button", "Let's Go!", within=guide)
    reader.look(app, "first run ready")
    app.press("push button", "Let's Go!", within=guide)
    app.wait_gone(name="Welcome to Brevant")
    app.find(name="Kanban board")
    reader.look(app, "empty board")
    app.quit()


def screens(j, reader, app):
    # The board: every card is an element named by its spoken label, which
    # starts with the task's name and ends with its column.
    wait_for(lambda: len(board_cards(app)) >= 10, what="the demo board's cards")
    cards = board_cards(app)
    for column, name in cards:
        if "in column " + column not in name:
            reader.faults.append(f"board: the card {name!r} in {column!r} is not named by its spoken label")
    j.note(f"board: {len(cards)} cards, e.g. {cards[0][1]!r}")
    reader.look(app, "board")

    journey.menu_command(app, "Find", "Find\u2026")
    app.find("text", "Search tasks", within=app.find(name="Board search"))
    reader.look(app, "board search")
    app.press("push button", "Close board search")
    app.wait_gone(name="Board search")

    journey.menu_command(app, "View", "Show Filter Sidebar")
    app.find("push button", "Close filter sidebar")
    reader.look(app, "filter sidebar")
    app.press("push button", "Close filter sidebar")
    app.wait_gone("push button", "Close filter sidebar")

    for view, marker in (("Prioritize", ("list", "Unsorted tasks")),
                         ("Analyze", ("push button", "Refresh analytics data")),
                         ("Optimize", ("push button", "Refresh optimization data"))):
        journey.menu_command(app, "View", f"Switch to {view} View")
        app.find(*marker)
        reader.look(app, view.lower())
        if view == "Analyze":
            # A picker's chosen segment is heard: checked among its segments,
            # and named in the picker's description.
            picker = app.find("page tab list", "Time period for throughput analysis")
            chosen = [journey.name_of(s) for s in journey.children(picker)
                      if journey.has_state(s, pyatspi.STATE_CHECKED)]
            if len(chosen) != 1 or chosen[0].lower() not in journey.description_of(picker).lower():
                reader.faults.append(f"analyze: the period picker does not say its choice: checked {chosen}, "
                                     f"described {journey.description_of(picker)!r}")
    journey.menu_command(app, "View", "Switch to Visualize View")
    app.find(name="Kanban board")

    journey.menu_command(app, "File", "Quick Add Task")
    entry = app.window(name="Quick Add Task")
    reader.look(app, "quick entry", [entry])
    field = app.find("text", "Task input field", within=entry)
    app.focus("Quick Add Task")
    app.focus_object(field)
    journey.type_text("Post the parcel tomorrow #errands")
    wait_for(lambda: journey.text_of(field).strip(), what="the typed task line")
    app.press("push button", "Parse task and continue to confirmation", within=entry)
    confirm = app.window(name="Create Task")
    reader.look(app, "quick entry confirmation", [confirm])
    close_window(app, "Create Task", "Cancel")
    # Cancelling the confirmation goes back to the entry sheet.
    close_window(app, "Quick Add Task", "Cancel task creation")

    journey.menu_command(app, "Edit", "Import Tasks from Text")
    reader.look(app, "import sheet", [app.window(name="Import Tasks")])
    close_window(app, "Import Tasks", "Cancel", "Close")
    journey.menu_command(app, "Edit", "Export Tasks as Text")
    reader.look(app, "export sheet", [app.window(name="Export Tasks")])
    close_window(app, "Export Tasks", "Cancel", "Close")


def settings_screens(reader, app):
    # Last: the settings window stays open over the board.
    journey.menu_command(app, "Brevant", "Settings\u2026")
    settings = app.window(name="Settings")
    categories = app.find("list", "Settings categories", within=settings)
    names = [journey.name_of(c) for c in journey.children(categories)]
    check(names, "the settings window lists no categories")
    for name in names:
        item = app.find("list item", name, within=categories)
        app.focus("Settings")
        app.click(item)
        title = name.replace(" category", "")
        wait_for(lambda: journey.has_state(item, pyatspi.STATE_SELECTED) or
                 app.exists("filler", contains=title, within=settings), what=f"the {title} settings")
        reader.look(app, f"settings {title}", [settings])
    app.press("push button", "Open Log Viewer\u2026", within=settings)
    viewer = app.window(name="Log Viewer")
    reader.look(app, "log viewer", [viewer])
    close_window(app, "Log Viewer", "Close")


# What a card says of its completion animation, one of these for each.
ANIMATION_TEXTS = {"Task spins", "Task glows", "Task bursts into confetti", "Task checked off"}


def announcements(j, app, events):
    """A keyboard move and a completion by the keyboard, each announcement
    heard exactly once, in order, and nothing else heard: the move says
    "Task moved to <column> column"; the completion says the board's "Task
    marked complete", then the card's animation and "Task completed"."""
    app.focus()
    title = "Call the plumber"
    card = journey.card(app, title)
    column = next(c for c, n in board_cards(app) if journey.is_card_of(n, title))
    app.click(card)
    wait_for(lambda: journey.has_state(journey.card(app, title), pyatspi.STATE_SELECTED),
             what=f"{title!r} selected")
    events.clear()

    journey.key("ctrl+bracketright")
    heard = events.listen(lambda h: any(re.match(r"^Task moved to .+ column$", t) for t in h),
                          "the move's announcement")
    check(len(heard) == 1 and re.match(r"^Task moved to .+ column$", heard[0]),
          f"the move was not heard once and alone: {heard}")
    target = re.match(r"^Task moved to (.+) column$", heard[0]).group(1)
    check(target != column, f"the announcement names the old column {column!r}")
    wait_for(lambda: any(journey.is_card_of(n, title) and c == target for c, n in board_cards(app)),
             what=f"{title!r} in {target!r}")
    j.note(f"move heard: {heard}")

    events.clear()
    journey.key("ctrl+shift+Return")
    heard = events.listen(lambda h: "Task completed" in h, "the completion's announcements")
    check(len(heard) == 3 and heard[0] == "Task marked complete" and heard[1] in ANIMATION_TEXTS and
          heard[2] == "Task completed",
          f"the completion was not heard as its three announcements, once each: {heard}")
    j.note(f"completion heard: {heard}")
    wait_for(lambda: any(journey.is_card_of(n, title) and "completed" in n.lower() for _, n in board_cards(app)),
             what=f"{title!r} completed on the board")
    j.screenshot("after-completion")


def card_menu_by_keyboard(j, app):
    """A card's context menu without the mouse: the Menu key and Shift+F10 on
    the selected card, and the card's ShowMenu action, each open a menu over
    the card; Escape gives the keyboard back to the card."""
    title = "Write the quarterly report"
    journey.select_card(app, title)
    x, y, w, h = journey.extents(journey.card(app, title))

    def opens(action, how):
        before = app.x_windows()
        action()
        new = wait_for(lambda: app.x_windows() - before, what=f"a menu opened by {how}")
        geometry = subprocess.run(["xdotool", "getwindowgeometry", sorted(new)[0]], capture_output=True,
                                  text=True, timeout=10).stdout
        at = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
        check(at and x <= int(at.group(1)) <= x + w and y <= int(at.group(2)) <= y + h,
              f"the menu opened by {how} is not over the card ({geometry.strip()!r}, card at {(x, y, w, h)})")
        j.screenshot("card-menu-" + re.sub(r"[^a-z0-9]+", "-", how.lower()).strip("-"))
        journey.key("Escape")
        wait_for(lambda: not (app.x_windows() - before), what=f"the menu opened by {how} closed")
        wait_for(lambda: journey.has_state(journey.card(app, title), pyatspi.STATE_FOCUSED),
                 what=f"the keyboard back on {title!r} after {how}")

    opens(lambda: journey.key("Menu"), "the Menu key")
    opens(lambda: journey.key("shift+F10"), "Shift+F10")
    card = journey.card(app, title)
    action = card.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("ShowMenu" in names, f"the card offers no ShowMenu action: {names}")
    opens(lambda: action.doAction(names.index("ShowMenu")), "the ShowMenu action")
    j.note(f"card menu: opened by the Menu key, Shift+F10 and {names}")


def lane_height(j, app):
    """Each lane's resizer is named after its lane and reads out its height
    as a value, in bounds, and an Increase through assistive technology
    grows the stored lane by 25."""
    app.find("slider", contains="Swimlane height resizer")
    resizers = app.find_all("slider", contains="Swimlane height resizer")
    names = sorted(journey.name_of(r) for r in resizers)
    expected = sorted(f"Swimlane height resizer for {lane}" for lane in journey.board_lanes(app))
    check(names == expected, f"the resizers are named {names}, not after their lanes {expected}")
    resizer = resizers[0]
    value = resizer.queryValue()
    height = value.currentValue
    stored = sorted(h for (h,) in journey.database_rows(j.profile, "SELECT height FROM swimLanes"))
    check(height in stored, f"the resizer reads {height}, the lanes store {stored}")
    check((value.minimumValue, value.maximumValue, value.minimumIncrement) == (150.0, 800.0, 25.0),
          f"the resizer's bounds: {(value.minimumValue, value.maximumValue, value.minimumIncrement)}")
    changes = []
    listener = lambda event: changes.append(event.source)
    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-value")
    try:
        time.sleep(0.3)
        action = resizer.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Increase"))
        grown = min(height + 25, 800.0)
        wait_for(lambda: resizer.queryValue().currentValue == grown, what=f"the resizer at {grown}")
        context = GLib.MainContext.default()

        def told():
            while context.iteration(False):
                pass
            return changes
        wait_for(told, what="the resizer's value change on the bus")
        wait_for(lambda: grown in [h for (h,) in journey.database_rows(j.profile, "SELECT height FROM swimLanes")],
                 what=f"a lane stored at {grown}")
    finally:
        pyatspi.Registry.deregisterEventListener(listener, "object:property-change:accessible-value")
    j.note(f"lane height: read {height}, increased to {grown}")


def run(j):
    reader = ScreenReader(j)
    first_run(j, reader)

    journey.seed_demo_profile(j)
    app = j.start()
    # Listening from before the application's bridge came up, the bridge
    # may not know of the listener; so it starts once the application is there.
    events = journey.Notices()
    screens(j, reader, app)
    announcements(j, app, events)
    card_menu_by_keyboard(j, app)
    lane_height(j, app)
    settings_screens(reader, app)
    reader.verdict()
    j.note(f"{len(reader.screens)} screens checked")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
