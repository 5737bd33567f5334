"""A card edited from the keyboard alone: select it with the arrows, F2,
type a new name, Return; the card and the plain-text table hold the new
name. Then block it, Tab to its blocked row, Return, type a reason, Return:
the card's spoken label carries the reason."""


import pyatspi

import journey
from journey import check, key, wait_for


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, "Draft the budget", "Plain Text")
    journey.wait_card_in(app, "Draft the budget", "To Do")

    # The keyboard selects the card: the board takes the keyboard, Down
    # selects its first card.
    app.focus()
    journey.select_card(app, "Draft the budget")
    key("Escape", "Escape")
    wait_for(lambda: not journey.has_state(journey.card(app, "Draft the budget"), pyatspi.STATE_SELECTED),
             what="nothing selected")
    key("Down")
    wait_for(lambda: journey.has_state(journey.card(app, "Draft the budget"), pyatspi.STATE_SELECTED),
             what="the card selected by the keyboard")

    # F2 opens the name's editor with the name selected; the typed name
    # replaces it and Return stores it.
    journey.rename_selected_card(app, "Draft the annual budget")
    journey.wait_card_in(app, "Draft the annual budget", "To Do")
    wait_for(lambda: journey.database_rows(j.profile, "SELECT name FROM plainTextTasks") ==
             [("Draft the annual budget",)], what="the new name in the plain-text table")
    j.screenshot("renamed")

    # Block it from its context menu (Block > Block, no reason yet).
    app.open_context_menu(journey.card(app, "Draft the annual budget"))
    key("Down", "Down", "Down", "Down", "Down", "Right", "Return")
    wait_for(lambda: journey.database_rows(j.profile, "SELECT isBlocked FROM taskPositions") == [(1,)],
             what="the card blocked")
    journey.select_card(app, "Draft the annual budget")

    # Tab walks the card's parts: name, status icon, blocked row.
    key("Tab", "Tab", "Tab")
    journey.give_block_reason(app, "Waiting for the figures")
    wait_for(lambda: journey.database_rows(j.profile, "SELECT blockReason FROM taskPositions") ==
             [("Waiting for the figures",)], what="the reason stored")
    j.screenshot("reason")
    key("Escape")
    wait_for(lambda: "Waiting for the figures" in journey.name_of(journey.card(app, "Draft the annual budget")),
             what="the card's spoken label with its reason")
    label = journey.name_of(journey.card(app, "Draft the annual budget"))
    check(label.startswith("Draft the annual budget"), f"the card's label names it first: {label!r}")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
