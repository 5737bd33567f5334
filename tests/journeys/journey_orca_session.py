"""A real screen reader speaks every announcement of a session: Orca runs
on the journeys' at-spi bus (no speech, no braille) with its debug file, and
after the session its file must say it spoke each announcement.

Orca drops what it calls less important events when many arrive at once:
with more than 50 waiting it prunes the showing events of objects other than
the focus (an announcement is such an event), with more than 100 it ignores
them as they arrive. So each action of the session (a view switch, a dialog
opening, a board refresh, a rename, ...) must send few events: the events of
the kinds Orca listens to are counted per action on the bus, by kind, and
each action stays under a bound well below Orca's.
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import time

import pyatspi

import journey
from journey import check, wait_for

# The kinds of event Orca 43 listens to (its default script's listeners):
# the application's bridge sends these kinds while Orca runs.
ORCA_EVENTS = [
    "focus:", "object:property-change:accessible-name", "object:property-change:accessible-description",
    "object:text-caret-moved", "object:text-changed:delete", "object:text-changed:insert",
    "object:active-descendant-changed", "object:children-changed:add", "object:children-changed:remove",
    "object:state-changed:active", "object:state-changed:busy", "object:state-changed:focused",
    "object:state-changed:showing", "object:state-changed:checked", "object:state-changed:pressed",
    "object:state-changed:indeterminate", "object:state-changed:expanded", "object:state-changed:selected",
    "object:state-changed:sensitive", "object:text-attributes-changed", "object:text-selection-changed",
    "object:selection-changed", "object:property-change:accessible-value", "object:value-changed",
    "object:column-reordered", "object:row-reordered", "window:activate", "window:deactivate",
    "window:create", "window:destroy",
]
# Orca prunes at more than 50 events waiting; an action stays well below.
MOST_EVENTS = 30
# With BREVANT_JOURNEY_EVENT_SOURCES set, each action's events are listed by
# their kind and source too (slow: each source is asked its role and name).
DETAIL = bool(os.environ.get("BREVANT_JOURNEY_EVENT_SOURCES"))
TITLE = "Call the plumber"
RENAMED = "Call the plumber today"
NEW_TASK = "Buy stamps"


def other_orcas():
    """The Orca processes of this user (Orca looks for them the same way)."""
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


class Orca:
    """The screen reader, on this session's bus, writing what it does to its
    debug file (line by line, through its own customizations file)."""

    def __init__(self, j):
        check(shutil.which("orca"), "orca is missing (scripts/install-deps)")
        self.prefs = os.path.join(j.work, "orca")
        os.makedirs(self.prefs, exist_ok=True)
        with open(os.path.join(self.prefs, "orca-customizations.py"), "w") as f:
            f.write("from orca import debug\n"
                    "if debug.debugFile:\n"
                    "    debug.debugFile.reconfigure(line_buffering=True)\n")
        self.debug_file = os.path.join(j.out, f"{j.name}-orca-debug.out")
        # Orca speaks its role and state words in the language of its locale
        # ("Druckknopf" under CI's German one); the application's texts are
        # English, and the journeys read those words.
        env = dict(os.environ, HOME=j.profile.home, XDG_CONFIG_HOME=j.profile.config, NO_AT_BRIDGE="1",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("LANGUAGE", None)
        self.log = open(os.path.join(j.work, "orca.log"), "wb")
        # Orca starts only when no other Orca of this user runs: another run
        # of this journey finishes first. Two runs that waited together start
        # together, and the later Orca refuses: that run waits again.
        deadline = time.monotonic() + 300
        while True:
            wait_for(lambda: not other_orcas(), max(1, deadline - time.monotonic()),
                     "another Orca of this user to end", interval=1)
            self.process = subprocess.Popen(
                ["orca", "--disable", "speech", "--disable", "braille", "--user-prefs", self.prefs,
                 "--debug-file", self.debug_file],
                env=env, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            wait_for(lambda: self.process.poll() is not None or "Startup complete" in self.text(),
                     journey.DEFAULT_TIMEOUT * 2, "Orca to start")
            if self.process.poll() is None or not other_orcas() or time.monotonic() >= deadline:
                break
        self.text()  # says what Orca answered if it did not start

    def text(self):
        if self.process.poll() is not None:
            # Orca refuses to start beside another Orca of the same user (a
            # second run of this journey, or the user's own): its log says so.
            self.log.flush()
            with open(self.log.name, encoding="utf-8", errors="replace") as f:
                said = f.read().strip()[-400:]
            check(False, f"Orca exited with {self.process.returncode}: {said}")
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def spoken(self):
        """Every text Orca says it spoke, in order."""
        return re.findall(r"SPEECH OUTPUT: '(.*)'(?=\{| voice=|$)", self.text(), re.M)

    def pruned(self):
        """How often Orca found a flood and pruned its queue."""
        return len(re.findall(r"events pruned", self.text()))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class EventTally:
    """Counts the application's events of the kinds Orca listens to, by kind."""

    def __init__(self, app):
        self.pid = app.pid
        self.counts = collections.Counter()
        self.sources = collections.Counter()
        # The list items (cards) the application told renamed, with the name
        # each has as the event arrives (read then, as a screen reader does).
        self.item_names = []
        self._apps = {}
        for kind in ORCA_EVENTS:
            pyatspi.Registry.registerEventListener(self._on_event, kind)
        time.sleep(0.3)

    def _from_app(self, event):
        try:
            host = event.host_application
            key = hash(host)
            if key not in self._apps:
                self._apps[key] = host.get_process_id() == self.pid
            return self._apps[key]
        except Exception:
            return True  # a source gone already: the application's

    def _on_event(self, event):
        if self._from_app(event):
            kind = event.type
            # "object:state-changed:showing" and the like: the detail tells on or off.
            if kind.startswith("object:state-changed:"):
                kind += "=1" if event.detail1 else "=0"
            self.counts[kind] += 1
            if kind == "object:property-change:accessible-name":
                try:
                    if journey.role_name(event.source) == "list item":
                        self.item_names.append(journey.name_of(event.source))
                except Exception:
                    pass
            if DETAIL:
                self.sources[f"{kind} [{journey.role_name(event.source)}] {journey.name_of(event.source)[:40]!r}"] += 1

    def clear(self):
        self.counts.clear()
        self.sources.clear()
        self.item_names.clear()


def act(j, notices, tally, results, name, action, texts):
    """Runs one action of the session; waits until its announcements were
    heard on the bus and the events settled; keeps the count of its events."""
    notices.clear()
    tally.clear()
    action()
    notices.listen(lambda heard: all(t in heard for t in texts), f"the announcements of {name}", settle=2.0)
    counts = dict(tally.counts)
    total = sum(counts.values())
    results.append((name, total, counts))
    kinds = ", ".join(f"{k} {n}" for k, n in sorted(counts.items(), key=lambda kv: -kv[1]))
    j.note(f"{name}: {total} events ({kinds})")
    if DETAIL:
        j.note("\n    ".join(f"{n} x {source}" for source, n in tally.sources.most_common()))


def click_rail(app, mode):
    app.click(app.find("push button", mode, within=app.find(name="View modes")))


def run(j):
    journey.seed_demo_profile(j)
    orca = Orca(j)
    try:
        app = j.start()
        wait_for(lambda: journey.card(app, TITLE), what=f"the card {TITLE!r}")
        notices = journey.Notices()
        tally = EventTally(app)
        results = []
        spoken = []  # every announcement the session must have had spoken

        def step(name, action, texts):
            act(j, notices, tally, results, name, action, texts)
            spoken.extend(texts)

        app.focus()
        step("switch to Analyze", lambda: click_rail(app, "Analyze"),
             ["Switched to Analyze view", "Loading analytics data..."])
        step("switch to Optimize", lambda: click_rail(app, "Optimize"),
             ["Switched to Optimize view", "Analyzing task age data..."])
        step("switch to Prioritize", lambda: click_rail(app, "Prioritize"), ["Switched to Prioritize view"])

        # A task of the unsorted list that is not selected yet: a click makes it the selection.
        unsorted = app.find("list", "Unsorted tasks")
        app.click(app.find("list item", within=unsorted,
                           predicate=lambda item: "Currently selected" not in journey.description_of(item)))
        step("assign to Schedule", lambda: journey.menu_command(app, "Organize", "Assign to Schedule"),
             ["Assigned 1 task to Schedule"])
        step("switch to Visualize", lambda: click_rail(app, "Visualize"), ["Switched to Visualize view"])
        wait_for(lambda: journey.card(app, TITLE), what=f"the card {TITLE!r} again")

        journey.select_card(app, TITLE)
        step("refresh the board", lambda: app.click(app.find("push button", "Refresh tasks")),
             ["Refreshing tasks"])

        journey.select_card(app, TITLE)
        journey.key("F2")
        notices.listen(lambda heard: "Editing task name" in heard, "the rename's start", settle=0.5)
        journey.key("ctrl+a")
        journey.type_text(RENAMED)
        # A pause after typing, as a person makes: the screen reader echoes the keys.
        time.sleep(2)
        step("rename a card", lambda: journey.key("Return"), ["Task name updated"])
        wait_for(lambda: journey.card(app, RENAMED), what=f"the card renamed {RENAMED!r}")

        entry = journey.open_by_menu(app, ("File", "Quick Add Task"), "Quick Add Task")
        field = app.find("text", "Task input field", within=entry)
        app.focus("Quick Add Task")
        app.focus_object(field)
        journey.type_text(NEW_TASK)
        wait_for(lambda: journey.text_of(field).strip() == NEW_TASK, what="the typed task line")
        time.sleep(2)
        step("open the confirmation",
             lambda: app.press("push button", "Parse task and continue to confirmation", within=entry),
             ["Task parsed successfully. Opening confirmation screen."])
        confirm = app.window(name="Create Task")
        step("create the task", lambda: app.press("push button", "Create Task", within=confirm),
             [f"Task '{NEW_TASK}' created successfully"])
        wait_for(lambda: journey.card(app, NEW_TASK), what=f"the card {NEW_TASK!r}")

        settings = journey.open_by_menu(app, ("Brevant", "Settings\u2026"), "Settings")
        app.click(app.find("list item", "Columns category", within=settings))
        app.find(name="Column settings tab", within=settings)
        step("open the column editor", lambda: app.press("push button", "Add new column", within=settings),
             ["Opening add column dialog"])
        dialog = app.window(name="Add Column")
        app.press("push button", "Cancel", within=dialog)
        app.wait_gone("dialog", "Add Column")
        app.focus("Settings")
        journey.key("Escape")
        app.wait_gone(name="Settings")

        # The new card's spoken age grows with the minute clock: the card the
        # keyboard is on is told renamed at the clock's tick, or a screen
        # reader keeps speaking the age it first read.
        app.focus()
        journey.select_card(app, NEW_TASK)
        first_name = journey.name_of(journey.card(app, NEW_TASK))
        tally.clear()

        def renamed():
            notices.pump()
            return [n for n in tally.item_names if n.startswith(NEW_TASK) and n != first_name]
        new_name = wait_for(renamed, 75, what=f"the card {NEW_TASK!r} told renamed at the minute clock's tick "
                                              f"(it was {first_name!r})")[-1]
        # (Orca 43 presents no name change of a list item; the event renews the
        # name its at-spi cache holds, which it reads when it next speaks the card.)
        j.note(f"at the minute's tick the card was told renamed: {first_name!r} -> {new_name!r}")

        # Orca takes its time through its queue.
        def heard_all():
            said = orca.spoken()
            return all(any(t in s for s in said) for t in spoken)
        try:
            wait_for(heard_all, what="Orca to speak every announcement")
        except journey.JourneyFailure:
            said = orca.spoken()
            missed = [t for t in spoken if not any(t in s for s in said)]
            check(False, f"Orca did not speak {missed} (pruned its queue {orca.pruned()} times; "
                         f"spoke: {said})")
        j.note(f"Orca spoke all {len(spoken)} announcements; it pruned its queue {orca.pruned()} times")
        floods = [f"{name}: {total}" for name, total, _ in results if total >= MOST_EVENTS]
        check(not floods, f"actions sent {MOST_EVENTS} events or more: {floods}")
        j.screenshot("after-session")
    finally:
        orca.stop()


if __name__ == "__main__":
    journey.main(run)
