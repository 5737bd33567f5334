"""Renaming and deleting tasks of both sources the application keeps itself.

A plain-text task and a reminder are renamed on their cards with F2; each new
name is on the board and in the task's own store (the plain-text table of the
board database, the reminder's iCalendar file, whose other lines stay as
they were). Then the plain-text task is deleted from its context menu: gone
from the board, from the plain-text table and from the stored places. A
reminder has no deletion in the application; it is deleted as the reminders
service's other clients do it, by removing its file, and after Refresh Tasks
its card and its stored place are gone too (its list keeps a reminder done
long ago: a list that reads empty keeps its stored places, as a sync tool
may be replacing it). Both stay gone over a restart."""

import glob
import os

import journey
from journey import check, key, type_text, wait_for

PLAIN, PLAIN_NEW = "Call the bank", "Call the bank about the loan"
REMINDER, REMINDER_NEW = "Buy stamps", "Buy stamps and envelopes"
KEPT = "Water the plants"
# Added by another client while the application is closed: on the board
# after the restart, it shows that the reminders have been read again.
ADDED = "Post the parcel"


def unfolded_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().replace("\r\n", "\n").replace("\n ", "").split("\n")


def reminder_files(j):
    """{summary: file} of the reminders folder's files."""
    found = {}
    for path in glob.glob(f"{j.profile.reminders}/**/*.ics", recursive=True):
        for line in unfolded_lines(path):
            if line.startswith("SUMMARY"):
                found[line.split(":", 1)[1]] = path
    return found


def plain_names(j):
    return sorted(name for (name,) in journey.database_rows(j.profile, "SELECT name FROM plainTextTasks"))


def stored_place_ids(j):
    return {task_id for (task_id,) in journey.database_rows(j.profile, "SELECT id FROM taskPositions")}


def board_titles(app):
    return sorted(t for titles in journey.cards_by_column(app).values() for t in titles)


def rename(app, title, new_title):
    """F2 on the selected card opens the editor over its name with the name
    selected; the typed name replaces it and Return keeps it."""
    journey.select_card(app, title)
    journey.focus_lands_on("text", lambda: key("F2"), f"the name editor of {title!r}")
    key("ctrl+a")
    type_text(new_title)
    key("Return")
    wait_for(lambda: journey.column_of(app, new_title) == ["To Do"] and not journey.column_of(app, title),
             what=f"{new_title!r} in place of {title!r} on the board (now {journey.cards_by_column(app)})")


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    journey.quick_add(app, PLAIN, "Plain Text")
    journey.quick_add(app, REMINDER, "Reminders")
    journey.quick_add(app, KEPT, "Plain Text")
    for title in (PLAIN, REMINDER, KEPT):
        journey.wait_card_in(app, title, "To Do")
    wait_for(lambda: REMINDER in reminder_files(j), what="the reminder's file")
    reminder_file = reminder_files(j)[REMINDER]
    before = [line for line in unfolded_lines(reminder_file) if not line.startswith(("SUMMARY", "DTSTAMP",
                                                                                     "LAST-MODIFIED", "SEQUENCE"))]
    plain_id = {name: task_id for task_id, name in journey.database_rows(
        j.profile, "SELECT id, name FROM plainTextTasks")}[PLAIN]
    reminder_ids = {i for i in stored_place_ids(j) if i.startswith("reminder_")}
    check(len(reminder_ids) == 1, f"stored places of reminders: {reminder_ids}")

    # Renames, each in its own store.
    rename(app, PLAIN, PLAIN_NEW)
    wait_for(lambda: plain_names(j) == sorted([PLAIN_NEW, KEPT]),
             what=f"the new name in the plain-text table (now {plain_names(j)})")
    rename(app, REMINDER, REMINDER_NEW)
    wait_for(lambda: sorted(reminder_files(j)) == [REMINDER_NEW],
             what=f"the new name in the reminder's file (now {sorted(reminder_files(j))})")
    check(reminder_files(j)[REMINDER_NEW] == reminder_file, "the renamed reminder moved to another file")
    after = [line for line in unfolded_lines(reminder_file) if not line.startswith(("SUMMARY", "DTSTAMP",
                                                                                    "LAST-MODIFIED", "SEQUENCE"))]
    check(after == before, f"renaming changed more of the reminder's file than its name:\n{before}\n{after}")
    label = journey.name_of(journey.card(app, REMINDER_NEW))
    check(journey.is_card_of(label, REMINDER_NEW), f"the reminder's card reads {label!r}")
    j.screenshot("renamed")

    # The plain-text task deleted: Delete Task is the last row of its menu.
    journey.select_card(app, PLAIN_NEW)
    app.open_context_menu(journey.card(app, PLAIN_NEW))
    key("Up", "Return")
    wait_for(lambda: board_titles(app) == sorted([REMINDER_NEW, KEPT]),
             what=f"{PLAIN_NEW!r} gone from the board (now {board_titles(app)})")
    wait_for(lambda: plain_names(j) == [KEPT], what=f"the task gone from the plain-text table (now {plain_names(j)})")
    wait_for(lambda: plain_id not in stored_place_ids(j), what="the task's stored place gone")

    # The reminder deleted as another client of the folder does it.
    with open(os.path.join(os.path.dirname(reminder_file), "done-long-ago.ics"), "w", encoding="utf-8") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//journey//EN\r\nBEGIN:VTODO\r\n"
                "UID:done-long-ago\r\nDTSTAMP:20200101T000000Z\r\nSUMMARY:Posted the letter\r\n"
                "STATUS:COMPLETED\r\nCOMPLETED:20200101T000000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
    os.remove(reminder_file)
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: board_titles(app) == [KEPT], what=f"the reminder gone from the board (now {board_titles(app)})")
    wait_for(lambda: not reminder_ids & stored_place_ids(j), what="the reminder's stored place gone")
    j.screenshot("deleted")

    app.quit()
    with open(os.path.join(os.path.dirname(reminder_file), "added-meanwhile.ics"), "w", encoding="utf-8") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//journey//EN\r\nBEGIN:VTODO\r\n"
                f"UID:added-meanwhile\r\nDTSTAMP:20200101T000000Z\r\nSUMMARY:{ADDED}\r\n"
                "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
    app = j.start()
    journey.wait_card_in(app, KEPT, "To Do")
    journey.wait_card_in(app, ADDED, "To Do")
    check(board_titles(app) == sorted([KEPT, ADDED]),
          f"a deleted task came back after a restart: {journey.cards_by_column(app)}")
    check(plain_names(j) == [KEPT], f"the plain-text table after the restart: {plain_names(j)}")
    check(set(reminder_files(j)) == {"Posted the letter", ADDED}, f"a reminder's file came back: {reminder_files(j)}")


if __name__ == "__main__":
    journey.main(run)
