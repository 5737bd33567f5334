"""Renaming and deleting tasks: a plain-text task and a reminder renamed on
their cards (Tab to the name, Return, a new name, Return), each new name on
the board and in the task's own store (the database, the reminder's file);
then the plain-text task deleted from its context menu, gone from the board
and the database, and still gone after a restart."""

import glob

import journey
from journey import check, key, type_text, wait_for

PLAIN, PLAIN_NEW = "Call the bank", "Call the bank about the loan"
REMINDER, REMINDER_NEW = "Buy stamps", "Buy stamps and envelopes"


def summaries(j):
    found = []
    for path in glob.glob(f"{j.profile.reminders}/**/*.ics", recursive=True):
        with open(path, encoding="utf-8") as f:
            for line in f.read().replace("\r\n", "\n").replace("\n ", "").split("\n"):
                if line.startswith("SUMMARY"):
                    found.append(line.split(":", 1)[1])
    return sorted(found)


def plain_names(j):
    return sorted(name for (name,) in journey.database_rows(j.profile, "SELECT name FROM plainTextTasks"))


def rename(app, title, new_title):
    journey.select_card(app, title)
    key("Tab")  # the card's first part: its name
    key("Return")
    field = app.find("text", "Task name", within=app.find(name="Kanban board"))
    wait_for(lambda: journey.text_of(field) == title, what=f"the name field holding {title!r}")
    key("ctrl+a")
    type_text(new_title)
    key("Return")
    journey.card(app, new_title)
    wait_for(lambda: not journey.column_of(app, title), what=f"{title!r} gone from the board")


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    journey.quick_add(app, PLAIN, "Plain Text")
    journey.quick_add(app, REMINDER, "Reminders")
    for title in (PLAIN, REMINDER):
        journey.wait_card_in(app, title, "To Do")

    rename(app, PLAIN, PLAIN_NEW)
    wait_for(lambda: plain_names(j) == [PLAIN_NEW], what=f"the new name in the database (now {plain_names(j)})")
    rename(app, REMINDER, REMINDER_NEW)
    wait_for(lambda: summaries(j) == [REMINDER_NEW], what=f"the new name in the reminder's file (now {summaries(j)})")
    j.screenshot("renamed")

    # Delete Task is the last row of a plain-text card's menu.
    journey.select_card(app, PLAIN_NEW)
    app.open_context_menu(journey.card(app, PLAIN_NEW))
    key("Up", "Return")
    wait_for(lambda: not journey.column_of(app, PLAIN_NEW), what=f"{PLAIN_NEW!r} gone from the board")
    wait_for(lambda: plain_names(j) == [], what=f"the task gone from the database (now {plain_names(j)})")
    j.screenshot("deleted")

    app.quit()
    app = j.start()
    journey.wait_card_in(app, REMINDER_NEW, "To Do")
    check(not journey.column_of(app, PLAIN_NEW) and not journey.column_of(app, PLAIN),
          f"the deleted task came back: {journey.cards_by_column(app)}")
    check(summaries(j) == [REMINDER_NEW], f"the reminder's file after the restart: {summaries(j)}")


if __name__ == "__main__":
    journey.main(run)
