"""The reminders folder moved away while the application is closed (a drive
not mounted), then a start: the toast names the folder and says that its
reminders are hidden, their places kept, until it is back; Quick Add into
Reminders is refused naming the folder, not a permission; once the folder
is back, File > Refresh Tasks shows the card in the column it was left in."""

import os

import journey
from journey import check

TITLE = "Renew the passport"


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    # A task of the board's own, so that the board loads without the reminders.
    journey.quick_add(app, "Plan the week", "Plain Text")
    journey.wait_card_in(app, "Plan the week", "To Do")
    journey.quick_add(app, TITLE, "Reminders")
    journey.wait_card_in(app, TITLE, "To Do")
    journey.drag_card(app, TITLE, "Doing")
    journey.wait_card_in(app, TITLE, "Doing")
    app.quit()

    folder = j.profile.reminders
    aside = folder + "-unmounted"
    os.rename(folder, aside)
    app = j.start()
    toast = app.find(contains=f"The reminders folder {folder} is missing.", showing=False)
    check("Its reminders are hidden, and their places on the board are kept, until it is back"
          in journey.name_of(toast), f"the toast says: {journey.name_of(toast)}")
    j.screenshot("told")
    check(TITLE not in journey.card_titles(app), "the reminder's card is on the board")

    entry = journey.open_by_menu(app, ("File", "Quick Add Task"), "Quick Add Task")
    field = app.find("text", "Task input field", within=entry)
    app.focus("Quick Add Task")
    app.focus_object(field)
    journey.type_text("Call the embassy")
    app.press("push button", "Parse task and continue to confirmation", within=entry)
    confirm = app.window(name="Create Task")
    journey.choose_in_combo(app, app.find("combo box", within=confirm), "Reminders", "Create Task")
    app.press("push button", "Create Task", within=confirm)
    refused = app.find(contains=f"The reminders folder {folder} is missing. Put it back", within=confirm)
    check("ermission" not in journey.name_of(refused), f"the form says: {journey.name_of(refused)}")
    j.screenshot("quick add refused")
    app.press("push button", "Cancel", within=confirm)
    app.wait_gone(name="Create Task")
    # The line typed is offered again; it is put away too.
    app.press("push button", "Cancel task creation", within=entry)
    app.wait_gone(name="Quick Add Task")
    check(not os.path.exists(folder), "a folder was made in the missing one's place")

    os.rename(aside, folder)
    journey.menu_command(app, "File", "Refresh Tasks")
    journey.wait_card_in(app, TITLE, "Doing")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
