"""First run: the guide from its welcome screen, choosing Plain Text and
Reminders as sources, and the empty board it leaves behind; the guide is not
offered again on the next start."""

import os

import journey
from journey import check, wait_for


def run(j):
    app = j.start()
    guide = app.window(name="Welcome to Brevant")
    app.find("label", contains="Welcome to Brevant", within=guide)
    j.screenshot("welcome")
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"),
                               on_sources_screen=lambda _: j.screenshot("sources"))

    # The empty board: its placeholder, the three columns behind it, no cards.
    app.find(name="Your board is empty.")
    wait_for(lambda: journey.cards_by_column(app) == {"To Do": [], "Doing": [], "Done": []},
             what="an empty board of three columns")
    check(journey.cards_by_column(app) == {"To Do": [], "Doing": [], "Done": []},
          f"cards on a new board: {journey.cards_by_column(app)}")
    prefs = j.profile.preferences()
    for source in ("isPlainTextEnabled", "isRemindersEnabled"):
        check(prefs.get(source, {}).get("v") is True, f"{source} after the guide: {prefs.get(source)}")
    check(prefs.get("isOmniFocusEnabled", {}).get("v") is not True, "OmniFocus was not chosen")
    check(os.path.isdir(j.profile.reminders), "choosing Reminders made its folder")
    app.quit()

    # A finished guide does not return because the board is still empty:
    # the next start goes straight to the board, the chosen sources kept.
    app, decision = j.start_and_decide_guide()
    app.find(name="Your board is empty.")
    check("showFirstRun = false" in decision, f"the finished guide is offered again: {decision}")
    check(not app.exists(name="Welcome to Brevant"), "the finished guide came back")
    prefs = j.profile.preferences()
    for source in ("isPlainTextEnabled", "isRemindersEnabled"):
        check(prefs.get(source, {}).get("v") is True, f"{source} after a restart: {prefs.get(source)}")


if __name__ == "__main__":
    journey.main(run)
