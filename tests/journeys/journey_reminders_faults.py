"""A reminder's places survive what goes wrong around them. A reminder in
Doing has its file turned to junk for one File > Refresh Tasks, then
restored and refreshed: its stored row is untouched throughout and the card
is back in Doing (the board offers no block for a reminder; a stored block
kept with the row is shown by the board tests). Then
the data folder runs full and the reminder is completed with
Ctrl+Shift+Return: the completion fails, the user is told, the card stays in
Doing; space freed and the application started again, the card is where its
file says (open, in Doing).

The data folder is a small tmpfs mounted for the journey; where no tmpfs can
be mounted, the reminders list folder is replaced by a file for the refused
completion instead (every write to the reminder fails the same way)."""

import os
import shutil
import subprocess

import journey
from journey import check, key, wait_for

TITLE, OTHER = "Water the ferns", "Buy stamps"
ROW = "SELECT * FROM taskPositions WHERE id = ?"
COLUMN = "SELECT id FROM columns WHERE name = ?"


def stored(j, task_id):
    rows = journey.database_rows(j.profile, ROW, (task_id,))
    return rows[0] if rows else None


def doing_id(j):
    return journey.database_rows(j.profile, COLUMN, ("Doing",))[0][0]


def mount_small_data_folder(j):
    """A 16 MB tmpfs over the profile's data folder, when one can be mounted."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", j.profile.data],
                            capture_output=True, text=True)
    if result.returncode != 0:
        j.note(f"no tmpfs: {result.stderr.strip()}")
        return False
    return True


def fill(folder):
    """Writes a file in ``folder`` until the filesystem is full."""
    path = os.path.join(folder, "filler")
    block = b"\0" * (1 << 16)
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(block)
        except OSError:
            pass
    return path


def run(j):
    mounted = mount_small_data_folder(j)
    try:
        faults(j, mounted)
    finally:
        if mounted:
            # The app quits while its data folder is still there; a copy that
            # does not is ended, so that the folder can go, and fails the journey.
            hung = []
            for app in j.apps:
                if app.running():
                    try:
                        app.quit()
                    except Exception as error:
                        hung.append(f"pid {app.pid} did not quit: {error}")
                        app.kill()
            subprocess.run(["umount", "-l", j.profile.data], capture_output=True)
            check(not hung, "\n".join(hung))


def faults(j, mounted):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    for title in (TITLE, OTHER):
        journey.quick_add(app, title, "Reminders")
        journey.wait_card_in(app, title, "To Do")
    journey.drag_card(app, TITLE, "Doing")
    path = journey.reminder_file(j.profile, TITLE)
    task_id = "reminder_" + open(path, encoding="utf-8").read().split("UID:", 1)[1].split()[0]
    wait_for(lambda: stored(j, task_id) and stored(j, task_id)[1] == doing_id(j),
             what=lambda: f"the reminder in Doing in the database (now {stored(j, task_id)})")
    row = stored(j, task_id)

    # Its file unreadable for one refresh: the card cannot be shown, its row stays.
    good = open(path, "rb").read()
    with open(path, "wb") as f:
        f.write(b"\x01\x02 not a calendar \xff")
    journey.menu_command(app, "File", "Refresh Tasks")
    wait_for(lambda: journey.card_titles(app) == [OTHER],
             what=lambda: f"only {OTHER!r} on the board (now {journey.card_titles(app)})")
    check(stored(j, task_id) == row, f"the unreadable reminder's row changed: {row} -> {stored(j, task_id)}")
    with open(path, "wb") as f:
        f.write(good)
    journey.menu_command(app, "File", "Refresh Tasks")
    journey.wait_card_in(app, TITLE, "Doing")
    check(stored(j, task_id)[1] == doing_id(j), f"the reminder's stored column: {stored(j, task_id)}")
    j.screenshot("restored")

    # A completion the folder cannot take.
    if mounted:
        filler = fill(j.profile.data)
        j.note("the data folder is full")
    else:
        # Set aside outside the store: any folder in it is a list.
        folder, aside = os.path.dirname(path), os.path.join(j.work, "list-aside")
        os.rename(folder, aside)
        with open(folder, "w") as f:
            f.write("not a folder")
        j.note("the reminders list folder is a file")
    journey.select_card(app, TITLE)
    key("ctrl+shift+Return")
    # The refused completion is told; on a full disk the board's own save of
    # the card's place may then fail and be told in the same toast after it.
    toast = app.find(contains="Could not ", showing=False)
    j.note("told: " + journey.name_of(toast))
    journey.wait_card_in(app, TITLE, "Doing")
    j.screenshot("refused")

    # Space freed; the application started again.
    if mounted:
        os.remove(filler)
    else:
        os.remove(folder)
        os.rename(aside, folder)
    app.quit()
    app = j.start()
    journey.wait_card_in(app, TITLE, "Doing")
    text = open(journey.reminder_file(j.profile, TITLE), encoding="utf-8").read()
    check("STATUS:NEEDS-ACTION" in text and "STATUS:COMPLETED" not in text, f"the reminder's file changed:\n{text}")
    check(stored(j, task_id)[1] == doing_id(j), f"the reminder's stored column: {stored(j, task_id)}")


if __name__ == "__main__":
    journey.main(run)
