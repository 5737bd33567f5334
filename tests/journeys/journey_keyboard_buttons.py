"""A keyboard user with a screen reader (Orca on the journeys' at-spi bus):
Return presses the focused button in every window and sheet (the guide's
"Continue", the export sheet's "Cancel", the settings' "Reset Guide"), and
the view-mode rail is one kind of button to Orca throughout, the chosen
mode marked selected, whichever mode is chosen."""

import pyatspi

import journey
from journey import check, wait_for
from journey_orca_session import Orca

RAIL = ("Visualize", "Prioritize", "Analyze", "Optimize")


def return_on(app, acc, window_name=None):
    """Gives the object the keyboard and presses Return, as a keyboard user does."""
    app.focus(window_name)
    app.focus_object(acc)
    wait_for(lambda: journey.has_state(acc, pyatspi.STATE_FOCUSED), what=f"the focus on {journey.describe(acc)}")
    journey.key("Return")


def rail_buttons(app):
    rail = app.find(name="View modes")
    return {mode: app.find(name=mode, within=rail) for mode in RAIL}


def check_rail(app, chosen):
    """Every rail button a push button, only the chosen one selected."""
    def settled():
        buttons = rail_buttons(app)
        return all(journey.has_state(b, pyatspi.STATE_SELECTED) == (mode == chosen) for mode, b in buttons.items())
    wait_for(settled, what=f"only {chosen} marked selected on the rail")
    for mode, button in rail_buttons(app).items():
        check(journey.role_name(button) == "push button", f"the rail's {mode} is a {journey.role_name(button)}")
        check(not journey.has_state(button, pyatspi.STATE_CHECKABLE), f"the rail's {mode} is checkable")


def run(j):
    orca = Orca(j)
    try:
        app = j.start()
        guide = app.window(name="Welcome to Brevant")
        # The guide's first page: Return on the focused "Continue" goes on.
        return_on(app, app.find("push button", "Continue", within=guide), "Welcome to Brevant")
        card = app.find("check box", "Plain Text Tasks", within=guide)
        wait_for(lambda: journey.has_state(card, pyatspi.STATE_ENABLED), what="Plain Text Tasks to become available")
        if not journey.has_state(card, pyatspi.STATE_CHECKED):
            app.activate(card)
        wait_for(lambda: journey.has_state(card, pyatspi.STATE_CHECKED), what="Plain Text Tasks chosen")
        return_on(app, app.find("push button", "Continue", within=guide), "Welcome to Brevant")
        return_on(app, app.find("push button", "Let's Go!", within=guide), "Welcome to Brevant")
        app.wait_gone(name="Welcome to Brevant")
        journey.quick_add(app, "Water the plants")

        # The rail, by keyboard: each button is a push button before, while
        # and after it is chosen.
        notices = journey.Notices()
        check_rail(app, "Visualize")
        for mode in ("Analyze", "Prioritize", "Visualize"):
            notices.clear()
            return_on(app, rail_buttons(app)[mode])
            notices.listen(lambda heard, m=mode: f"Switched to {m} view" in heard, f"the switch to {mode}")
            check_rail(app, mode)
        j.screenshot("rail")

        # The export sheet: Return on the focused "Cancel" closes it.
        exporter = journey.open_by_menu(app, ("Edit", "Export Tasks as Text"), "Export Tasks")
        return_on(app, app.find("push button", "Cancel", within=exporter), "Export Tasks")
        app.wait_gone("dialog", "Export Tasks")

        # Settings: Return on the focused "Reset Guide" resets the guide.
        check(j.profile.preferences().get("brevant_first_run_completed", {}).get("v") is True,
              "the guide is marked done after it ran")
        settings = journey.open_by_menu(app, ("Brevant", "Settings\u2026"), "Settings")
        app.click(app.find("list item", "General category", within=settings))
        return_on(app, app.find("push button", "Reset Guide", within=settings), "Settings")
        wait_for(lambda: j.profile.preferences().get("brevant_first_run_completed", {}).get("v") is False,
                 what="the guide reset by Return")
        app.focus("Settings")
        journey.key("Escape")
        app.wait_gone(name="Settings")

        # What Orca said of the rail: a push button each time, never a check box.
        def rail_speech():
            return [s for s in orca.spoken() if any(s.startswith(mode) for mode in RAIL)]
        said = wait_for(lambda: [s for s in rail_speech() if "push button" in s],
                        what=lambda: f"Orca to speak the rail (it spoke {orca.spoken()[-20:]})")
        check(not [s for s in rail_speech() if "check box" in s],
              f"Orca spoke a rail button as a check box: {rail_speech()}")
        j.note(f"Orca on the rail: {said}")
    finally:
        orca.stop()


if __name__ == "__main__":
    journey.main(run)
