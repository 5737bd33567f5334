"""The update check against a feed of the distributor's choosing (here a
local server, named by the manifest-address preference): "Check for
Updates…" shows the update-available window for a newer version, then the
up-to-date window once the feed offers nothing newer."""

import json

import journey
from journey import check, wait_for


class Feed(journey.LocalFeed):
    """A manifest on 127.0.0.1 whose version the journey changes."""

    def __init__(self):
        self.version = "999.0.0"
        self.requests = []
        super().__init__(self.answer)

    def answer(self, path):
        self.requests.append(path)
        body = json.dumps({"latest": {"version": self.version, "build": 1, "filename": "brevant.tar.gz",
                                      "publishedAt": "2026-12-01"}}).encode()
        return 200 if path == "/feed/latest.json" else 404, body

    @property
    def address(self):
        return self.url("/feed/latest.json")


def check_now(app, window_name, button):
    """Runs "Check for Updates…" and waits for the window that answers;
    closes it with its button."""
    journey.menu_command(app, "Brevant", "Check for Updates…")
    window = app.window(name=window_name)
    return window, lambda: (app.press("push button", button, within=window), app.wait_gone(name=window_name))


def run(j):
    feed = Feed()
    try:
        j.profile.set_preferences({"brevant_update_manifest_url": {"t": "text", "v": feed.address}})
        app = j.start()
        journey.complete_first_run(app)

        window, close = check_now(app, "Update Available", "Not Now")
        app.find(contains="999.0.0", within=window)
        j.screenshot("update-available")
        close()

        feed.version = "0.0.1"
        window, close = check_now(app, "Brevant is Up to Date!", "OK")
        j.screenshot("up-to-date")
        close()
        check(feed.requests == ["/feed/latest.json"] * 2, f"the feed was asked {feed.requests}")
        app.quit()
    finally:
        feed.close()


if __name__ == "__main__":
    journey.main(run)
