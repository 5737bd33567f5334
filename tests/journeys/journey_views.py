"""The other views: Prioritize (cards put in quadrants, by a drag and by the
keyboard), Analyze (the completed task counted), Optimize (the open tasks by
age)."""

import journey
from journey import check, key, wait_for

QUADRANTS = {
    "Do Now": "Do Now quadrant. High priority and urgent",
    "Schedule": "Schedule quadrant. High priority but not urgent",
}


def quadrant_count(app, name):
    frame = app.find("frame", QUADRANTS[name])
    return journey.description_of(frame)


def run_action(acc, name):
    """Runs the action a screen reader is offered on `acc` by that name."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(name in names, f"{journey.name_of(acc)!r} offers no {name!r}: {names}")
    action.doAction(names.index(name))


def assignments(j):
    return dict(journey.database_rows(j.profile, "SELECT p.name, e.priority FROM eisenhowerAssignments e "
                                                 "JOIN plainTextTasks p ON p.id = e.id"))


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    for title in ("Call the bank", "Water the plants", "Pay the invoice"):
        journey.quick_add(app, f"{title} #chores", "Plain Text")
        journey.wait_card_in(app, title, "To Do")
    journey.drag_card(app, "Water the plants", "Done")

    # Prioritize: a drag into Do Now, the keyboard into Schedule.
    app.press("push button", "Prioritize")
    unsorted = app.find("list", "Unsorted tasks")
    bank = app.find("list item", contains="Task: Call the bank", within=unsorted)
    journey.drag(bank, app.find("frame", QUADRANTS["Do Now"]))
    wait_for(lambda: "Contains 1 task" in quadrant_count(app, "Do Now"),
             what=f"one task in Do Now ({quadrant_count(app, 'Do Now')})")
    invoice = app.find("list item", contains="Task: Pay the invoice", within=unsorted)
    app.focus()
    app.click(invoice)
    journey.menu_command(app, "Organize", "Assign to Schedule")
    wait_for(lambda: "Contains 1 task" in quadrant_count(app, "Schedule"),
             what=f"one task in Schedule ({quadrant_count(app, 'Schedule')})")
    wait_for(lambda: {k: v for k, v in assignments(j).items() if k != "Water the plants"} ==
             {"Call the bank": "doNow", "Pay the invoice": "schedule"},
             what=f"the quadrants in the database ({assignments(j)})")
    j.screenshot("prioritize")

    # The same through a screen reader's actions: a card's move, a quadrant's clear.
    run_action(app.find("list item", contains="Task: Pay the invoice"), "Move to Eliminate")
    wait_for(lambda: assignments(j).get("Pay the invoice") == "eliminate",
             what=f"the card's action in the database ({assignments(j)})")
    run_action(app.find("frame", QUADRANTS["Do Now"]), "Clear All Tasks from Do Now")
    wait_for(lambda: assignments(j).get("Call the bank") in (None, "unsorted"),
             what=f"the quadrant's action in the database ({assignments(j)})")

    # Analyze counts the completed task, and says so.
    notices = journey.Notices()
    app.press("push button", "Analyze")
    app.find(contains="Throughput chart")
    notices.listen(lambda heard: any("Analytics updated with 1 completed task" in t for t in heard),
                   "the analytics of one completed task", settle=0)
    j.screenshot("analyze")

    # Optimize shows the open tasks by age.
    app.press("push button", "Optimize")
    grid = app.find("list", contains="Tasks by age grid")
    wait_for(lambda: sorted(journey.name_of(a) for a in journey.find_all_now(grid, "list item")) ==
             ["Call the bank, age Today", "Pay the invoice, age Today"],
             what="the two open tasks with their ages (the completed one left out)")
    j.screenshot("optimize")


if __name__ == "__main__":
    journey.main(run)
