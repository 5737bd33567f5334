"""SIGKILL right after a move: after the restart the card is either where it
was moved to or where it was before, never lost and never doubled. Once
after a drag with the mouse, killed as soon as the log shows the drop's
move done (its write to the database queued, maybe not yet made), once
after a keyboard move."""

import os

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


def log_size(j):
    try:
        return os.path.getsize(j.profile.log_file)
    except OSError:
        return 0


def moved_in_log(j, title, since):
    """Whether the application's log, after byte ``since``, tells the move of
    ``title`` done: the board logs it right after queueing the write."""
    try:
        with open(j.profile.log_file, "rb") as f:
            f.seek(since)
            return f"MOVE COMPLETED: Task '{title}'".encode() in f.read()
    except OSError:
        return False


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    for title in TITLES:
        journey.quick_add(app, title, "Plain Text")
        journey.wait_card_in(app, title, "To Do")

    # A mouse drag, then SIGKILL the moment the drop's write is queued.
    since = log_size(j)
    journey.drag(journey.card(app, "Pay the rent"), journey.column_drop_area(app, "Doing"))
    wait_for(lambda: moved_in_log(j, "Pay the rent", since), what="the drop's move in the log", interval=0.005)
    app.kill()
    j.note("killed as the drop's move reached the log")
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
