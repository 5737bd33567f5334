"""Filters as a keyboard user meets them under X: holding Space on a filter
row toggles it once and is heard once, though the X server repeats the key;
with that filter on, "Filter Out Completed Tasks" in the settings takes the
completed card off the open board and brings it back, the sidebar's count
with it."""

import time

import pyatspi

import journey
from journey import check, wait_for

DONE_TITLE = "Call the plumber"


def shown_count(app, bar):
    """The sidebar footer's "N tasks shown", as a number (None when hidden)."""
    found = journey.find_all_now(bar, contains="tasks shown")
    for acc in found:
        text = journey.name_of(acc) or journey.text_of(acc)
        if text.endswith("tasks shown"):
            return int(text.split()[0])
    return None


def run(j):
    journey.seed_demo_profile(j)
    app = j.start()
    events = journey.Notices()

    # One plain-text task completed by the keyboard: it goes to Done.
    journey.select_card(app, DONE_TITLE)
    journey.key("ctrl+shift+Return")
    journey.wait_card_in(app, DONE_TITLE, "Done")

    # The sidebar, and the focus on the Plain Text source row.
    app.focus()
    journey.key("ctrl+shift+f")
    bar = app.find(name="Filter tasks by tags, priority & task source")
    # The panel puts the focus in its tag search once it is open.
    search = app.find("text", within=bar)
    wait_for(lambda: journey.has_state(search, pyatspi.STATE_FOCUSED), what="the focus in the tag search")
    row = app.find("check box", "Add filter for Plain Text", within=bar)
    # Tab, as a keyboard user gets there.
    for _ in range(30):
        if journey.has_state(row, pyatspi.STATE_FOCUSED):
            break
        journey.key("Tab")
    wait_for(lambda: journey.has_state(row, pyatspi.STATE_FOCUSED), what="the focus on the Plain Text row")
    time.sleep(0.5)
    events.clear()

    # Held for two seconds: the server repeats it some thirty times.
    journey.xdotool("keydown", "space")
    time.sleep(2)
    journey.xdotool("keyup", "space")
    heard = events.listen(lambda h: any("filter for Plain Text" in t for t in h), "the filter's announcement")
    toggles = [t for t in heard if "filter for Plain Text" in t]
    check(toggles == ["Added filter for Plain Text"],
          f"holding Space was not heard as one toggle: {toggles} (heard: {heard})")
    app.find("check box", "Remove filter for Plain Text", within=bar)
    app.find(name="1 active", within=bar)
    j.note(f"held Space heard: {toggles}")
    j.screenshot("held-space")

    # With the filter on, the completed card is shown until the setting hides it.
    journey.wait_card_in(app, DONE_TITLE, "Done")
    with_done = wait_for(lambda: shown_count(app, bar), what="the sidebar's count of shown tasks")
    settings = journey.open_by_menu(app, ("Brevant", "Settings…"), "Settings")
    toggle = app.find("check box", "Filter Out Completed Tasks", within=settings)
    check(not journey.has_state(toggle, pyatspi.STATE_CHECKED), "Filter Out Completed Tasks starts on")
    for on in (True, False):
        app.activate(toggle)
        wait_for(lambda: journey.has_state(toggle, pyatspi.STATE_CHECKED) == on,
                 what=f"Filter Out Completed Tasks switched {'on' if on else 'off'}")
        if on:
            wait_for(lambda: journey.column_of(app, DONE_TITLE) == [],
                     what=lambda: f"{DONE_TITLE!r} off the board (now in {journey.column_of(app, DONE_TITLE)})")
            wait_for(lambda: shown_count(app, bar) == with_done - 1,
                     what=lambda: f"{with_done - 1} tasks shown (now {shown_count(app, bar)})")
            j.screenshot("completed-filtered-out")
        else:
            journey.wait_card_in(app, DONE_TITLE, "Done")
            wait_for(lambda: shown_count(app, bar) == with_done,
                     what=lambda: f"{with_done} tasks shown (now {shown_count(app, bar)})")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
