"""Every announcement reaches the screen reader exactly once, wherever the
keyboard is: with the focus nowhere (a failed update check's warning, told
after its progress window has gone), in a dialog that closes (the column
editor's "Dialog closing" and "Returning to previous view"), from the field
that a rename destroys ("Task name updated", "Editing cancelled"), on a click
in the view-mode rail that moves the focus ("Switched to Visualize view"),
in a popover that opens (the matrix's priority filter) and from the filter
sidebar's tag search ("Tag search cleared"); a quick export of the visible
tasks tells its count twice, as the export and the command each do.

What is heard is read off the real at-spi bus the way Orca takes it: an
object of role notification that becomes showing (see journey.Notices).
"""

import re
import threading
import time

import pyatspi

import journey
from journey import check, wait_for

TITLE = "Call the plumber"
RENAMED = "Call the plumber today"


class HeldFeed(journey.LocalFeed):
    """An update feed on 127.0.0.1 that answers 503 only once let go, so the
    check's progress window is surely up (and active) before it fails."""

    def __init__(self):
        self.release = threading.Event()
        super().__init__(self.answer)

    def answer(self, path):
        self.release.wait(60)
        return 503, b""

    @property
    def address(self):
        return self.url("/latest.json")

    def close(self):
        self.release.set()
        super().close()


def focus_nowhere(j, app, notices, feed):
    """The update check fails while its progress window has the keyboard:
    the window closes and the warning toast is told while no window of the
    application is active."""
    notices.clear()
    journey.menu_command(app, "Brevant", "Check for Updates\u2026")
    progress = app.window(name="Checking for Updates...")
    wait_for(lambda: journey.has_state(progress, pyatspi.STATE_ACTIVE), what="the progress window active")
    feed.release.set()
    warning = "Warning: Sorry, couldn't check for updates - please try later"
    notices.expect([warning], "the failed update check's warning")
    active = [journey.describe(w) for w in app.windows() if journey.has_state(w, pyatspi.STATE_ACTIVE)]
    check(not active, f"the update check's warning was told while a window was active: {active}")
    j.note("focus nowhere: the failed update check's warning heard once")


def closing_dialog(j, app, notices):
    """The column editor from the settings: Cancel tells its own words, then
    the dialog's close."""
    settings = journey.open_by_menu(app, ("Brevant", "Settings\u2026"), "Settings")
    app.click(app.find("list item", "Columns category", within=settings))
    app.find(name="Column settings tab", within=settings)
    app.press("push button", "Add new column", within=settings)
    dialog = app.window(name="Add Column")
    # The editor takes the keyboard a moment after it shows.
    field = app.find("text", "Column Name", within=dialog)
    wait_for(lambda: journey.has_state(field, pyatspi.STATE_FOCUSED), what="the focus in the column editor")
    # Its focus trap takes hold a moment after it shows (at the time the
    # field takes the focus): a dialog closed before that tells no close.
    time.sleep(0.5)
    notices.clear()
    app.press("push button", "Cancel", within=dialog)
    app.wait_gone("dialog", "Add Column")
    notices.expect(["Column edit dialog canceled", "Dialog closing", "Returning to previous view"],
                   "the column editor's close")
    app.focus("Settings")
    journey.key("Escape")
    app.wait_gone(name="Settings")
    j.note("closing dialog: the column editor's close heard once each")


def rename(j, app, notices):
    """F2 on a selected card opens the name's editor; Return takes the typed
    name, Escape leaves it: the editor goes with the words it said."""
    journey.select_card(app, TITLE)
    notices.clear()
    journey.key("F2")
    notices.expect(["Editing task name"], "the rename's start")
    journey.key("ctrl+a")
    journey.type_text(RENAMED)
    notices.clear()
    journey.key("Return")
    notices.expect(["Task name updated"], "the rename")
    wait_for(lambda: journey.card(app, RENAMED), what=f"the card renamed {RENAMED!r}")

    journey.select_card(app, RENAMED)
    notices.clear()
    journey.key("F2")
    notices.expect(["Editing task name"], "the second rename's start")
    journey.type_text("never kept")
    notices.clear()
    journey.key("Escape")
    notices.expect(["Editing cancelled"], "the cancelled rename")
    j.note("rename: updated and cancelled heard once each")


def rail_and_popover(j, app, notices):
    """A click on the rail switches the view; the matrix's filter popover
    tells its opening as the keyboard goes into it."""
    rail = app.find(name="View modes")
    app.focus()
    notices.clear()
    app.click(app.find("push button", "Prioritize", within=rail))
    notices.expect(["Switched to Prioritize view"], "the rail's switch to Prioritize")

    notices.clear()
    before = app.x_windows()
    app.click(app.find("push button", "Filter"))
    opened = "Priority filter opened. 0 of 5 filters selected."
    notices.expect([opened], "the filter popover's opening")
    journey.key("Escape")
    wait_for(lambda: app.x_windows() <= before, what="the filter popover closed")

    notices.clear()
    app.click(app.find("push button", "Visualize", within=rail))
    notices.expect(["Switched to Visualize view"], "the rail's switch to Visualize")
    app.find(name="Kanban board")
    j.note("rail and popover: heard once each")


def tag_search(j, app, notices):
    """The sidebar's tag search, typed into and cleared by its button."""
    journey.menu_command(app, "View", "Show Filter Sidebar")
    search = app.find("text", "Search tags")
    app.type_into(search, "er")
    clear = app.find("push button", "Clear search")
    notices.clear()
    app.click(clear)
    notices.expect(["Tag search cleared"], "the tag search's clearing")
    app.press("push button", "Close filter sidebar")
    j.note("tag search: its clearing heard once")


def quick_export(j, app, notices):
    """Quick Export Visible Tasks: the export tells its count and the command
    tells it again, twice in all."""
    notices.clear()
    journey.menu_command(app, "Edit", "Quick Export Visible Tasks")
    exported = re.compile(r"^Exported \d+ tasks to clipboard$")
    heard = notices.listen(lambda h: any(exported.match(t) for t in h), "the quick export's count")
    told = [t for t in heard if exported.match(t)]
    check(len(told) == 2 and told[0] == told[1], f"the quick export was not told twice: {heard}")
    j.note(f"quick export: {told[0]!r} heard twice")


def run(j):
    journey.seed_demo_profile(j)
    feed = HeldFeed()
    try:
        j.profile.set_preferences({"brevant_update_manifest_url": {"t": "text", "v": feed.address}})
        app = j.start()
        notices = journey.Notices()
        wait_for(lambda: journey.card(app, TITLE), what=f"the card {TITLE!r}")

        focus_nowhere(j, app, notices, feed)
        closing_dialog(j, app, notices)
        rename(j, app, notices)
        rail_and_popover(j, app, notices)
        tag_search(j, app, notices)
        quick_export(j, app, notices)
        j.screenshot("after-announcements")
        app.quit()
    finally:
        feed.close()


if __name__ == "__main__":
    journey.main(run)
