"""A preferences file that is a named pipe: the app neither waits on it nor
replaces it; the window appears and says that the preferences were not read,
and the first-run guide does not come back over the board kept from before."""

import os
import stat

import journey
from journey import check


def run(j):
    # A returning user: the guide was done and the board exists.
    app = j.start()
    journey.complete_first_run(app)
    app.quit()

    path = j.profile.preferences_path
    os.remove(path)
    os.mkfifo(path)

    app = j.start()
    notice = app.window(name="Preferences Not Read")
    app.find("label", contains="could not read its preferences", within=notice)
    app.find("label", contains="is a named pipe, not a regular file", within=notice)
    j.screenshot("notice")
    app.press("push button", "OK", within=notice)
    app.wait_gone("label", contains="could not read its preferences")
    check(not app.exists(contains="Welcome to Brevant"), "the first-run guide came back")
    app.quit()
    check(stat.S_ISFIFO(os.lstat(path).st_mode), "the named pipe was replaced")


if __name__ == "__main__":
    journey.main(run)
