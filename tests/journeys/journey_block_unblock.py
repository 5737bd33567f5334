"""Block with a reason of one's own, then unblock, from the card's context
menu: the card says "blocked: <reason>" to a screen reader while blocked
and nothing of it after, and the database follows both steps; the block
survives a restart."""


import journey
from journey import check, key, wait_for

TITLE = "Call the bank"
REASON = "Waiting for the bank manager"
BLOCK = "SELECT isBlocked, blockReason FROM taskPositions"


def card_label(app):
    return journey.name_of(journey.card(app, TITLE))


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    journey.quick_add(app, TITLE, "Plain Text")
    journey.wait_card_in(app, TITLE, "To Do")
    check("blocked" not in card_label(app), f"a new card reads as blocked: {card_label(app)!r}")

    # Block > Block with Custom Reason... (the menu of an open plain-text
    # card: Mark Complete, Move to Column >, Copy Task Name, Export as Text,
    # Block >, Delete Task; popup menus are walked with the keyboard).
    journey.select_card(app, TITLE)
    app.open_context_menu(journey.card(app, TITLE))
    key("Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down", "Down")
    journey.give_block_reason(app, REASON)
    wait_for(lambda: journey.database_rows(j.profile, BLOCK) == [(1, REASON)],
             what=f"the card blocked with its reason in the database (now {journey.database_rows(j.profile, BLOCK)})")
    key("Escape")
    wait_for(lambda: len(app.x_windows()) == 1, what="the reason panel closed")
    wait_for(lambda: f"blocked: {REASON}" in card_label(app), what=f"the card read as blocked (now {card_label(app)!r})")
    j.screenshot("blocked")

    # The block is kept over a restart.
    app.quit()
    app = j.start()
    wait_for(lambda: f"blocked: {REASON}" in card_label(app),
             what=f"the card still blocked after a restart (now {card_label(app)!r})")

    # Unblock: the blocked card's menu has Unblock and Edit Block Reason
    # after Export as Text.
    journey.select_card(app, TITLE)
    app.open_context_menu(journey.card(app, TITLE))
    key("Down", "Down", "Down", "Down", "Down", "Return")
    wait_for(lambda: [row[0] for row in journey.database_rows(j.profile, BLOCK)] == [0],
             what=f"the card unblocked in the database (now {journey.database_rows(j.profile, BLOCK)})")
    wait_for(lambda: "blocked" not in card_label(app), what=f"the card no longer read as blocked ({card_label(app)!r})")
    j.screenshot("unblocked")


if __name__ == "__main__":
    journey.main(run)
