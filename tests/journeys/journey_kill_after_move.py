"""SIGKILL right after a move: after the restart the card is either where it
was moved to or where it was before, never lost and never doubled. Once
after a drag with the mouse, once after a keyboard move."""

import journey
from journey import check, wait_for

TITLES = ["Pay the rent", "Sort the mail", "Mend the fence"]


def settled(app):
    """Waits for the board to show every card, and returns {title: column}."""
    wait_for(lambda: sorted(t for ts in journey.cards_by_column(app).values() for t in ts) == sorted(TITLES),
             what=f"all of {TITLES} on the board (now {journey.cards_by_column(app)})")
    return {title: journey.column_of(app, title)[0] for title in TITLES}


def check_after_kill(j, title, before, after):
    app = j.start()
    places = settled(app)
    for other in TITLES:
        check(len(journey.column_of(app, other)) == 1, f"{other!r} doubled or lost: {journey.cards_by_column(app)}")
    check(places[title] in (before, after), f"{title!r} in {places[title]!r}, neither {before!r} nor {after!r}")
    rows = journey.database_rows(j.profile, "SELECT name, COUNT(*) FROM plainTextTasks GROUP BY name")
    check(sorted(rows) == sorted((t, 1) for t in TITLES), f"plain-text tasks in the database: {rows}")
    j.note(f"after the kill {title!r} was in {places[title]!r}")
    return app


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    for title in TITLES:
        journey.quick_add(app, title, "Plain Text")
        journey.wait_card_in(app, title, "To Do")

    # A mouse drag, then SIGKILL at once.
    journey.drag(journey.card(app, "Pay the rent"), journey.column_drop_area(app, "Doing"))
    app.kill()
    app = check_after_kill(j, "Pay the rent", "To Do", "Doing")

    # A keyboard move (Ctrl+] moves the selected card to the next column).
    before = journey.column_of(app, "Sort the mail")[0]
    journey.select_card(app, "Sort the mail")
    journey.key("ctrl+bracketright")
    wait_for(lambda: journey.column_of(app, "Sort the mail") == ["Doing"], what="the keyboard move on screen")
    app.kill()
    app = check_after_kill(j, "Sort the mail", before, "Doing")


if __name__ == "__main__":
    journey.main(run)
