"""A quit while another program holds the board database and a move waits
for it: the window stays and says what the quit waits for; a second start
meanwhile says the first is finishing its save; Quit Now ends the process
at once and keeps the move beside the database; the next start writes it,
and the card is where it was moved. The session's end (SIGTERM) with a
move waiting is a quit that keeps the move the same way."""

import os
import signal
import time

import journey
from journey import check, wait_for

TITLE = "Water the ferns"


def run(j):
    app = journey.first_plain_card(j, TITLE)
    kept = journey.kept_places(j.profile)

    # Another program's BEGIN EXCLUSIVE beside the running application.
    holder = journey.hold_database(j.profile)
    try:
        journey.select_card(app, TITLE)
        journey.key("ctrl+bracketright")
        wait_for(lambda: journey.column_of(app, TITLE) == ["Doing"], what="the move on screen")

        # Ctrl+Q: the window stays and says what the quit waits for.
        app.focus()
        journey.key("ctrl+q")
        told = app.find("label", contains="is in use by another program", timeout=journey.DEFAULT_TIMEOUT)
        check(journey.is_showing(told), "the cause is not shown")
        check(j.profile.database in journey.name_of(told) + journey.text_of(told), "the database is not named")
        check(app.exists("push button", "Wait"), "no Wait button")
        check(app.exists("push button", "Quit Now"), "no Quit Now button")
        check(journey.is_showing(app.find("frame", "Brevant")), "the main window vanished")
        j.screenshot("quit-waits")

        # A second start meanwhile says the first is finishing its save.
        second = journey.App(j, name="second")
        j.apps.append(second)
        said = second.find("label", contains="finishing its save", timeout=journey.DEFAULT_TIMEOUT * 2)
        check(journey.is_showing(said), "the second start's message is not shown")
        j.screenshot("second-start")
        second.press("push button", "OK")
        code = second.wait_exit(journey.DEFAULT_TIMEOUT)
        check(code == 0, f"the second copy exited with {code}:\n{second.log()}")
        check(app.running(), "the first copy ended")

        # Quit Now: the process ends while the database is still held.
        started = time.monotonic()
        app.press("push button", "Quit Now")
        code = app.wait_exit(journey.DEFAULT_TIMEOUT)
        j.note(f"ended {time.monotonic() - started:.1f} s after Quit Now, the database still held")
        check(code == 0, f"the application exited with {code}")
        check(holder.poll() is None, "the other program let go before the quit ended")
        check(os.path.exists(kept), "the move was not kept beside the database")
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)

    # The next start writes the kept move before it places the cards.
    app = j.start()
    journey.wait_card_in(app, TITLE, "Doing")
    check(not os.path.exists(kept), "the kept places were not written at the start")

    # The session ends (SIGTERM, as at logout) while a move waits for the
    # lock: the quit's path, without asking, ends the process within seconds
    # and keeps the move.
    holder = journey.hold_database(j.profile)
    try:
        journey.select_card(app, TITLE)
        journey.key("ctrl+bracketleft")
        wait_for(lambda: journey.column_of(app, TITLE) == ["To Do"], what="the move back on screen")
        started = time.monotonic()
        os.kill(app.pid, signal.SIGTERM)
        code = app.wait_exit(journey.DEFAULT_TIMEOUT)
        j.note(f"ended {time.monotonic() - started:.1f} s after SIGTERM, the database still held")
        check(code == 0, f"the application exited with {code} on SIGTERM")
        check(holder.poll() is None, "the other program let go before the quit ended")
        check(os.path.exists(kept), "the move was not kept beside the database at SIGTERM")
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)

    journey.next_start_writes_kept_places(j, TITLE, "To Do", "at SIGTERM")


if __name__ == "__main__":
    journey.main(run)
