"""Tasks imported from a pasted list can be changed at once, with no refresh:
import three, drag one to Done and rename another with F2; the board database
holds both changes, and after a restart the board shows them."""

import journey
from journey import check, wait_for

MARKDOWN = ["- [ ] Audit alpha", "- [ ] Audit beta", "- [ ] Audit gamma"]


def stored(j):
    """{name: isComplete} of the plain-text table."""
    return dict(journey.database_rows(j.profile, "SELECT name, isComplete FROM plainTextTasks"))


def run(j):
    app = j.start()
    journey.complete_first_run(app)

    importer = journey.open_import_preview(app, MARKDOWN)
    app.press("push button", "Import 3 Tasks", within=importer)
    app.find(contains="3 tasks have been imported")
    app.press("push button", "OK")
    app.wait_gone("dialog", "Import Tasks")
    for title in ("Audit alpha", "Audit beta", "Audit gamma"):
        journey.wait_card_in(app, title, "To Do")

    # Completed by a drag: the card stays in Done and the table says so.
    journey.drag_card(app, "Audit alpha", "Done")
    wait_for(lambda: stored(j).get("Audit alpha") == 1, what=f"'Audit alpha' stored completed (now {stored(j)})")
    check(not app.exists(contains="Could not complete"), "the completion was refused")
    check(journey.column_of(app, "Audit alpha") == ["Done"], f"'Audit alpha' went back: {journey.cards_by_column(app)}")

    # Renamed with F2: the card and the table take the new name.
    journey.select_card(app, "Audit beta")
    journey.rename_selected_card(app, "Audit delta")
    journey.wait_card_in(app, "Audit delta", "To Do")
    wait_for(lambda: "Audit delta" in stored(j), what=f"the new name in the plain-text table (now {stored(j)})")
    check(not app.exists(contains="Unable to rename"), "the rename was refused")
    j.screenshot("changed")

    app.quit()
    app = j.start()
    journey.wait_card_in(app, "Audit alpha", "Done")
    journey.wait_card_in(app, "Audit delta", "To Do")
    journey.wait_card_in(app, "Audit gamma", "To Do")
    check(stored(j) == {"Audit alpha": 1, "Audit delta": 0, "Audit gamma": 0}, f"the plain-text table: {stored(j)}")
    j.screenshot("after-restart")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
