"""Quick entry of three tasks with dates and tags (two into Plain Text, one
into Reminders), a plain-text card dragged to Doing and the Reminders card
to Done; after a restart every card is where it was and the Reminders task
is complete in its own iCalendar file."""

import glob

import journey
from journey import check, wait_for

TASKS = [
    ("Call the bank due tomorrow #finance", "Call the bank", "Plain Text"),
    ("Water the plants in 3 days #home", "Water the plants", "Plain Text"),
    ("Book the dentist due tomorrow #health in reminders", "Book the dentist", "Reminders"),
]


def ics_of(j, summary):
    """The contents of the reminders files whose summary is `summary`."""
    found = []
    for path in glob.glob(f"{j.profile.reminders}/**/*.ics", recursive=True):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if f"SUMMARY:{summary}\n" in text.replace("\r\n", "\n"):
            found.append(text)
    return found


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    for line, title, source in TASKS:
        journey.quick_add(app, line, source)
        journey.wait_card_in(app, title, "To Do")
    # Only the Reminders task went to the reminders folder, with its date.
    check(not ics_of(j, "Call the bank") and not ics_of(j, "Water the plants"),
          "a plain-text task was written to the reminders folder")
    dentist = ics_of(j, "Book the dentist")
    check(len(dentist) == 1, f"the Reminders task's files: {len(dentist)}")
    check("DUE" in dentist[0] and "STATUS:NEEDS-ACTION" in dentist[0], dentist[0])
    check("#health" in dentist[0], f"the Reminders task lost its tag: {dentist[0]}")
    # The plain-text tasks carry their due dates and tags.
    rows = dict((name, (due, tag, hashtags)) for name, due, tag, hashtags in journey.database_rows(
        j.profile, "SELECT name, dueDate, tagName, hashtags FROM plainTextTasks"))
    check(sorted(rows) == ["Call the bank", "Water the plants"], f"plain-text tasks: {rows}")
    for title, tag in (("Call the bank", "finance"), ("Water the plants", "home")):
        due, tag_name, hashtags = rows[title]
        check(due is not None, f"{title!r} has no due date")
        check(tag in f"{tag_name} {hashtags}", f"{title!r} lost its tag: {rows[title]}")
    j.screenshot("added")

    journey.drag_card(app, "Call the bank", "Doing")
    journey.drag_card(app, "Book the dentist", "Done")
    wait_for(lambda: any("STATUS:COMPLETED" in text for text in ics_of(j, "Book the dentist")),
             what="the Reminders task completed in its file")
    placed = journey.cards_by_column(app)
    j.note(f"before the restart: {placed}")
    app.quit()

    app, decision = j.start_and_decide_guide()
    check("showFirstRun = false" in decision, f"the guide is offered again with tasks on the board: {decision}")
    check(not app.exists(name="Welcome to Brevant"), "the guide came back with tasks on the board")
    for _, title, _ in TASKS:
        journey.card(app, title)
    wait_for(lambda: journey.cards_by_column(app) == placed,
             what=f"the cards where they were: {placed} (now {journey.cards_by_column(app)})")
    dentist = ics_of(j, "Book the dentist")
    check(len(dentist) == 1 and "STATUS:COMPLETED" in dentist[0], f"after the restart: {dentist}")


if __name__ == "__main__":
    journey.main(run)
