"""The reminders' read cache replaced by a named pipe that no program writes
to, then a start with Reminders on: the board comes up with the reminder on
it, read from its file, and Ctrl+Q quits."""

import os

import journey
from journey import check

TITLE = "Renew the passport"


def run(j):
    app = j.start()
    journey.complete_first_run(app, ("Plain Text Tasks", "Reminders Integration"))
    journey.quick_add(app, TITLE, "Reminders")
    journey.wait_card_in(app, TITLE, "To Do")
    app.quit()

    cache = os.path.join(j.profile.cache, "Brevant", "reminders-read.cache")
    check(os.path.isfile(cache), "no read cache was written")
    os.remove(cache)
    os.mkfifo(cache)

    app = j.start()
    journey.wait_card_in(app, TITLE, "To Do")
    j.screenshot("started")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
