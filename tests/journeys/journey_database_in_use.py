"""A start while another program holds the board database: the window comes
up at once and names the cause; when the other program lets go, the start
goes on by itself and the board loads with its cards."""

import time

import journey
from journey import check, wait_for


def run(j):
    # A board from an earlier start, with one card.
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, "Water the ferns", "Plain Text")
    journey.wait_card_in(app, "Water the ferns", "To Do")
    app.quit()

    # Exclusive locking mode: the start cannot even read it.
    holder = journey.hold_database(j.profile, exclusive_mode=True)
    try:
        started = time.monotonic()
        app = j.start()
        shown = time.monotonic() - started
        j.note(f"window shown after {shown:.1f} s with the database held")
        told = app.find("label", contains="in use by another program", timeout=journey.DEFAULT_TIMEOUT)
        check(journey.is_showing(told), "the cause is not shown")
        app.find("label", contains=j.profile.database)
        check(app.exists("push button", "Quit"), "no Quit button while waiting")
        j.screenshot("held")
        # Still waiting after many more tries: nothing gave up. The board
        # database's thread pauses 20 ms between tries to open it: 150 more
        # pauses are three seconds of the application's own waiting, however
        # slow the machine.
        journey.wait_paused_again(app, 150, "the application trying the held database 150 times more")
        check(app.running(), "the application ended while the database was held")
        check(app.exists("label", contains="in use by another program"), "the message went away while held")
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)

    # Released: the start goes on and the board loads.
    journey.wait_card_in(app, "Water the ferns", "To Do", timeout=journey.DEFAULT_TIMEOUT * 2)
    app.quit()


if __name__ == "__main__":
    journey.main(run)
