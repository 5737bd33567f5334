"""A settings change survives a restart: the WIP gauge switched on with a
higher maximum in Settings is on the toolbar again, at that maximum, after
the application quits and starts again, and Settings shows the same."""

import journey
from journey import check, wait_for


def gauge(app):
    return app.find("progress bar", "Work in progress gauge", within=app.find("frame", "Brevant"))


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
    value = app.find("slider", "Maximum Threshold", within=settings).queryValue()
    target = value.currentValue + 5
    value.currentValue = target
    wait_for(lambda: f"Maximum threshold is {target:.0f}" in journey.description_of(gauge(app)),
             what=f"the toolbar gauge at {target:.0f} ({journey.description_of(gauge(app))!r})")
    j.screenshot("changed")
    app.quit()

    app = j.start()
    wait_for(lambda: f"Maximum threshold is {target:.0f}" in journey.description_of(gauge(app)),
             what=f"the gauge back on at {target:.0f} after the restart")
    settings = open_gauge_settings(app)
    toggle = app.find("check box", "Enable WIP Pressure Gauge", within=settings)
    check(journey.has_state(toggle, journey.pyatspi.STATE_CHECKED), "Settings shows the gauge off after the restart")
    maximum = app.find("slider", "Maximum Threshold", within=settings).queryValue().currentValue
    check(maximum == target, f"Settings shows the maximum {maximum}, not {target}")
    j.screenshot("after-restart")


if __name__ == "__main__":
    journey.main(run)
