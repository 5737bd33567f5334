"""A settings change survives a restart: the WIP gauge switched on with a
higher maximum in Settings is on the toolbar again, at that maximum, after
the application quits and starts again, and Settings shows the same."""

import re

import journey
from journey import check, wait_for


def gauge(app):
    return app.find("progress bar", "Work in progress gauge", within=app.find("frame", "Brevant"))


def gauge_maximum(app):
    """The maximum threshold the toolbar gauge tells, or None."""
    found = re.search(r"Maximum threshold is (\d+)", journey.description_of(gauge(app)))
    return int(found.group(1)) if found else None


def open_gauge_settings(app):
    settings = journey.open_by_menu(app, ("Brevant", "Settings…"), "Settings")
    app.click(app.find("list item", "WIP Gauge category", within=settings))
    app.find(name="WIP Gauge settings tab", within=settings)
    return settings


def run(j):
    app = j.start()
    journey.complete_first_run(app)
    check(not app.exists("progress bar", "Work in progress gauge"), "the gauge is on before it was switched on")

    settings = open_gauge_settings(app)
    toggle = app.find("check box", "Enable WIP Pressure Gauge", within=settings)
    app.activate(toggle)
    wait_for(lambda: journey.has_state(toggle, journey.pyatspi.STATE_CHECKED), what="the gauge switched on")
    # The slider holds the threshold itself, in steps of five.
    value = app.find("slider", "Maximum Threshold", within=settings).queryValue()
    wait_for(lambda: gauge_maximum(app), what="the toolbar gauge telling its maximum")
    current = round(value.currentValue)
    check(current == gauge_maximum(app), f"the slider reads {current}, not the gauge's maximum {gauge_maximum(app)}")
    target = current + 5 if current + 5 <= value.maximumValue else current - 5
    value.currentValue = target
    wait_for(lambda: gauge_maximum(app) == target,
             what=f"the toolbar gauge at {target} ({journey.description_of(gauge(app))!r})")
    j.screenshot("changed")
    app.quit()

    app = j.start()
    wait_for(lambda: gauge_maximum(app) == target, what=f"the gauge back on at {target} after the restart")
    settings = open_gauge_settings(app)
    toggle = app.find("check box", "Enable WIP Pressure Gauge", within=settings)
    check(journey.has_state(toggle, journey.pyatspi.STATE_CHECKED), "Settings shows the gauge off after the restart")
    maximum = app.find("slider", "Maximum Threshold", within=settings).queryValue().currentValue
    check(round(maximum) == target, f"Settings shows the slider at {maximum}, not {target}")
    j.screenshot("after-restart")


if __name__ == "__main__":
    journey.main(run)
