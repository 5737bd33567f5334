"""The X server goes away (the display closes, an ssh -X drops) while
another program holds the board database and a move waits for it: the
process ends within seconds, the move is kept beside the database, and the
next start, once the database is free, shows the card where it was moved."""

import os
import time

import journey
from journey import check, wait_for

TITLE = "Oil the hinges"


def run(j):
    journey.first_plain_card(j, TITLE).quit()
    kept = journey.kept_places(j.profile)

    with journey.OwnDisplay() as display:
        app = j.start()
        journey.wait_card_in(app, TITLE, "To Do")
        holder = journey.hold_database(j.profile)
        try:
            journey.select_card(app, TITLE)
            journey.key("ctrl+bracketright")
            wait_for(lambda: journey.column_of(app, TITLE) == ["Doing"], what="the move on screen")
            # The move's write waits for the lock before the display goes.
            wait_for(lambda: journey.log_lines(j.profile, f"MOVE COMPLETED: Task '{TITLE}'"),
                     what="the move's write queued")
            app.display_taken = True
            started = time.monotonic()
            display.take_away()
            code = app.wait_exit(journey.DEFAULT_TIMEOUT)
            j.note(f"ended with {code} {time.monotonic() - started:.1f} s after the display went, "
                   "the database still held")
            check(code == 1, f"the application exited with {code} when its display went")
            check(holder.poll() is None, "the other program let go before the application ended")
            check(os.path.exists(kept), "the move was not kept beside the database when the display went")
        finally:
            holder.stdin.close()
            holder.wait(timeout=30)

    journey.next_start_writes_kept_places(j, TITLE, "Doing", "when the display went")


if __name__ == "__main__":
    journey.main(run)
