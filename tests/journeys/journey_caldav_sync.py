"""Reminders through a real CalDAV server: Radicale on 127.0.0.1 and the
reminders folder paired with it by vdirsyncer, as a user sets it up. Tasks
made on the server reach the board after a sync and a refresh; completions
(a weekly repeating one too: on the board at once the occurrence done in
Done and the series back in To Do), renames and priorities made on the board
reach the server with every other property kept; a server change reaches the
board; a series stored with an edited occurrence shows as its series; edits made while vdirsyncer syncs in a loop are all synced, with no
half-written or temporary file and no duplicate on either side; a list made
on the server becomes a list of the app.

Everything lives in the journey's temporary folder: the server's storage,
vdirsyncer's configuration and status, and the HOME and XDG folders both
tools see."""

import base64
import ctypes
import http.client
import os
import re
import select
import socket
import struct
import subprocess
import threading
import time
import xml.etree.ElementTree as ElementTree
from datetime import datetime, timedelta
from urllib.parse import quote, unquote

import journey
from journey import check, key, type_text, wait_for

USER = "journey"
DAV = "{DAV:}"
CALDAV = "{urn:ietf:params:xml:ns:caldav}"

# Properties every write moves on; any other difference is a change.
WRITE_STAMPS = {"LAST-MODIFIED", "DTSTAMP", "SEQUENCE"}


# --- iCalendar text --------------------------------------------------------------

def unfold(text):
    return re.sub(r"\r?\n[ \t]", "", text).replace("\r\n", "\n").split("\n")


def split_line(line):
    """(NAME, (parameters...), value) of one unfolded content line."""
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ":" and not quoted:
            head, value = line[:i], line[i + 1:]
            break
    else:
        raise ValueError(f"not a content line: {line!r}")
    pieces = re.findall(r'(?:[^;"]|"[^"]*")+', head)
    return pieces[0].upper(), tuple(sorted(pieces[1:])), value


def components(text):
    """{component name: [[(NAME, params, value), ...] per component]} of the
    top-level properties of each VCALENDAR, VTODO and VALARM."""
    found = {}
    stack = []
    lines = [line for line in unfold(text) if line.strip()]
    check(lines and lines[0].upper() == "BEGIN:VCALENDAR" and lines[-1].upper() == "END:VCALENDAR",
          f"not a whole iCalendar object:\n{text}")
    for line in lines:
        name, params, value = split_line(line)
        if name == "BEGIN":
            stack.append((value.upper(), []))
        elif name == "END":
            check(stack and stack[-1][0] == value.upper(), f"unbalanced {line!r} in:\n{text}")
            kind, properties = stack.pop()
            found.setdefault(kind, []).append(properties)
        else:
            check(stack, f"a property outside any component in:\n{text}")
            stack[-1][1].append((name, params, value))
    check(not stack, f"a component left open in:\n{text}")
    return found


def todo_of(text):
    """The properties of the task of an iCalendar object: its one VTODO, or
    the master of a series stored with its edited occurrences (VTODOs of the
    same UID with a RECURRENCE-ID)."""
    todos = components(text).get("VTODO", [])
    masters = [t for t in todos if value(t, "RECURRENCE-ID") is None]
    check(len(masters) == 1 and len({value(t, "UID") for t in todos}) == 1, f"{len(todos)} VTODOs in:\n{text}")
    return masters[0]


def value(properties, name):
    values = [v for n, _, v in properties if n == name]
    return values[0] if values else None


def differences(before, after):
    """The names of the properties that differ between two property lists."""
    def by_name(properties):
        grouped = {}
        for name, params, v in properties:
            grouped.setdefault(name, []).append((params, v))
        return {name: sorted(entries) for name, entries in grouped.items()}
    a, b = by_name(before), by_name(after)
    return {name for name in set(a) | set(b) if a.get(name) != b.get(name)}


def vtodo(uid, summary, extra=()):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Journey Phone//Reminders 1.0//EN", "BEGIN:VTODO",
             f"UID:{uid}", "DTSTAMP:20240105T090000Z", "CREATED:20240105T090000Z", f"SUMMARY:{summary}",
             "STATUS:NEEDS-ACTION", *extra, "END:VTODO", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


def day_text(day):
    return day.strftime("%Y%m%d")


# --- The CalDAV server -------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Radicale:
    """A Radicale server of the journey's own: a free port on 127.0.0.1,
    storage in the journey's folder, no authentication (any user name)."""

    def __init__(self, j):
        self.root = os.path.join(j.work, "radicale")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.port = free_port()
        self.log_path = os.path.join(self.root, "radicale.log")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            ["radicale", "--config", "", "--server-hosts", f"127.0.0.1:{self.port}",
             "--storage-filesystem-folder", os.path.join(self.root, "storage"),
             "--auth-type", "none", "--rights-type", "owner_only", "--logging-level", "warning"],
            env=env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT,
            preexec_fn=journey._prepare_child)
        wait_for(self._answers, what=f"Radicale on port {self.port}")
        self.url = f"http://127.0.0.1:{self.port}/"

    def _answers(self):
        check(self.process.poll() is None, f"Radicale exited: {self.log()}")
        try:
            return self.request("PROPFIND", f"/{USER}/", headers={"Depth": "0"})[0] == 207
        except OSError:
            return False

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")[-3000:]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self._log.close()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        all_headers = {"Authorization": "Basic " + base64.b64encode(f"{USER}:x".encode()).decode()}
        all_headers.update(headers or {})
        try:
            connection.request(method, path, body=body.encode() if isinstance(body, str) else body,
                               headers=all_headers)
            response = connection.getresponse()
            return response.status, response.read().decode("utf-8", "replace"), dict(response.getheaders())
        finally:
            connection.close()

    @staticmethod
    def collection_path(name):
        return f"/{USER}/{quote(name)}/"

    def make_calendar(self, name, title):
        """A calendar that holds VTODOs, as a phone's account makes one."""
        body = ('<?xml version="1.0" encoding="utf-8"?>'
                '<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>'
                f'<D:displayname>{title}</D:displayname>'
                '<C:supported-calendar-component-set><C:comp name="VTODO"/></C:supported-calendar-component-set>'
                '</D:prop></D:set></C:mkcalendar>')
        status, text, _ = self.request("MKCALENDAR", self.collection_path(name), body,
                                       {"Content-Type": "application/xml; charset=utf-8"})
        check(status == 201, f"MKCALENDAR {name!r}: {status} {text}")

    def put(self, calendar, file_name, text, etag=None):
        headers = {"Content-Type": "text/calendar; charset=utf-8"}
        headers["If-Match" if etag else "If-None-Match"] = etag or "*"
        status, body, _ = self.request("PUT", self.collection_path(calendar) + quote(file_name), text, headers)
        check(status in (201, 204), f"PUT {calendar}/{file_name}: {status} {body}")

    def get(self, href):
        status, text, headers = self.request("GET", href)
        check(status == 200, f"GET {href}: {status} {text}")
        return text, headers.get("ETag") or headers.get("Etag")

    def calendars(self):
        """{collection name: displayname} of the user's calendars."""
        body = ('<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>'
                '<D:displayname/><D:resourcetype/></D:prop></D:propfind>')
        status, text, _ = self.request("PROPFIND", f"/{USER}/", body, {"Depth": "1"})
        check(status == 207, f"PROPFIND: {status} {text}")
        found = {}
        for response in ElementTree.fromstring(text).iter(DAV + "response"):
            href = response.findtext(DAV + "href")
            if response.find(f".//{DAV}resourcetype/{CALDAV}calendar") is None:
                continue
            name = unquote(href.rstrip("/").rsplit("/", 1)[-1])
            found[name] = response.findtext(f".//{DAV}displayname") or name
        return found

    def items(self, calendar):
        """{href: iCalendar text} of a calendar, by a calendar-query REPORT."""
        body = ('<?xml version="1.0" encoding="utf-8"?>'
                '<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
                '<D:prop><D:getetag/><C:calendar-data/></D:prop>'
                '<C:filter><C:comp-filter name="VCALENDAR"/></C:filter></C:calendar-query>')
        status, text, _ = self.request("REPORT", self.collection_path(calendar), body,
                                       {"Depth": "1", "Content-Type": "application/xml; charset=utf-8"})
        check(status == 207, f"REPORT {calendar}: {status} {text}")
        found = {}
        for response in ElementTree.fromstring(text).iter(DAV + "response"):
            data = response.findtext(f".//{CALDAV}calendar-data")
            if data is not None:
                found[response.findtext(DAV + "href")] = data
        return found

    def todos(self):
        """[(calendar, href, properties of the VTODO)] of every calendar."""
        result = []
        for calendar in self.calendars():
            for href, text in self.items(calendar).items():
                result.append((calendar, href, todo_of(text)))
        return result

    def todo(self, summary):
        """(calendar, href, properties) of the one open-or-not VTODO of that summary."""
        found = [t for t in self.todos() if value(t[2], "SUMMARY") == summary]
        check(len(found) == 1, f"{len(found)} items named {summary!r} on the server")
        return found[0]


# --- vdirsyncer --------------------------------------------------------------------

class Vdirsyncer:
    """vdirsyncer with the configuration the README gives, its status and its
    HOME/XDG folders in the journey's folder."""

    def __init__(self, j, server):
        self.root = os.path.join(j.work, "vdirsyncer")
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        self.config = os.path.join(self.root, "config")
        with open(self.config, "w") as f:
            f.write(config_text(os.path.join(self.root, "status"), j.profile.reminders, server.url, USER))
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), VDIRSYNCER_CONFIG=self.config)
        self.runs = []

    def run(self, *args, answers=""):
        result = subprocess.run(["vdirsyncer", *args], env=self.env, input=answers, text=True,
                                capture_output=True, timeout=120)
        self.runs.append((args, result.returncode, result.stderr))
        check(result.returncode == 0, f"vdirsyncer {' '.join(args)} failed ({result.returncode}):\n"
                                      f"{result.stdout}{result.stderr}")
        return result.stderr

    def discover(self):
        # Answers yes to each "create it?" question: a list on one side only
        # is made on the other.
        return self.run("discover", answers="y\n" * 20)

    def sync(self):
        out = self.run("sync")
        self.run("metasync")
        return out


def config_text(status, folder, url, user):
    """The configuration the README's section shows, with this run's paths."""
    return f'''[general]
status_path = "{status}/"

[pair reminders]
a = "reminders_local"
b = "reminders_server"
collections = ["from a", "from b"]
metadata = ["displayname"]
conflict_resolution = "a wins"

[storage reminders_local]
type = "filesystem"
path = "{folder}/"
fileext = ".ics"

[storage reminders_server]
type = "caldav"
url = "{url}"
username = "{user}"
password = "x"
item_types = ["VTODO"]
'''


# --- Watching the reminders folder ---------------------------------------------

class FolderWatch:
    """Records, through inotify, every write into a file of a name vdirsyncer
    syncs (".ics"): such a file is only ever to appear whole, by a rename or
    a link, never be written in place where a sync could read half of it."""

    IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x2, 0x8, 0x80, 0x100

    def __init__(self, folders):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        check(self.fd >= 0, f"inotify_init1 failed: {ctypes.get_errno()}")
        self.folders = {}
        for folder in folders:
            wd = self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_MODIFY | self.IN_CLOSE_WRITE |
                                             self.IN_MOVED_TO | self.IN_CREATE)
            check(wd >= 0, f"inotify_add_watch {folder} failed: {ctypes.get_errno()}")
            self.folders[wd] = folder
        self.written_in_place = []
        self.arrived = 0
        self._stop = False
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        while not self._stop:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                continue
            offset = 0
            while offset + 16 <= len(data):
                wd, mask, _cookie, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
                offset += 16 + length
                if not name.endswith(".ics"):
                    continue
                if mask & (self.IN_MODIFY | self.IN_CLOSE_WRITE):
                    self.written_in_place.append(os.path.join(self.folders.get(wd, "?"), name))
                elif mask & (self.IN_MOVED_TO | self.IN_CREATE):
                    self.arrived += 1

    def stop(self):
        self._stop = True
        self._thread.join(timeout=5)
        os.close(self.fd)


# --- The board ------------------------------------------------------------------

def refresh(app):
    app.press("push button", "Refresh tasks")


def card_label(app, title):
    board = app.find(name="Kanban board")
    return journey.name_of(app.find("list item", predicate=lambda a: journey.is_card_of(journey.name_of(a), title),
                                    within=board, showing=False))


def local_files(j):
    """{path: text} of every reminder file of the app's folder."""
    found = {}
    for folder, _, files in os.walk(j.profile.reminders):
        for name in files:
            if name.endswith(".ics"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    found[os.path.join(folder, name)] = f.read()
    return found


def local_todos(j, summary):
    return [todo_of(text) for text in local_files(j).values() if value(todo_of(text), "SUMMARY") == summary]


def local_todo(j, summary):
    found = local_todos(j, summary)
    return found[0] if len(found) == 1 else None


def reveal(app, title):
    """Scrolls a card's list with the mouse wheel, as a user does, until the
    whole card is in view; returns the card."""
    board = app.find(name="Kanban board")
    for _ in range(30):
        item = app.find("list item", predicate=lambda a: journey.is_card_of(journey.name_of(a), title),
                        within=board, showing=False)
        view = item.parent
        x, y, w, h = journey.extents(item)
        vx, vy, vw, vh = journey.extents(view)
        if journey.is_showing(item) and y >= vy and y + h <= vy + vh:
            return item
        journey.move_to(vx + vw // 2, vy + vh // 2)
        journey.xdotool("click", 5 if y + h > vy + vh else 4)
        time.sleep(0.2)
    raise journey.JourneyFailure(f"{title!r} could not be scrolled into view")


PRIORITIES = [("None", None), ("Low", "8"), ("Medium", "5"), ("High", "2")]


def set_priority(app, title, row):
    """A row of Priority > (None, Low, Medium, High) in the card's context
    menu, by the keyboard (popup menus are not in the accessible tree):
    Open in Reminders, Priority >, Copy Task ID, ..."""
    reveal(app, title)
    journey.select_card(app, title)
    app.open_context_menu(reveal(app, title))
    key("Down", "Down", "Right", *["Down"] * row, "Return")
    wait_for(lambda: len(app.x_windows()) == 1, what="the context menu closed")


def rename(app, title, new_title):
    """Renames a card as a user does: select it, F2, type, Return."""
    reveal(app, title)
    journey.select_card(app, title)
    key("F2")
    time.sleep(1)  # the editor opens over the card's name
    key("ctrl+a")
    type_text(new_title)
    key("Return")
    journey.wait_card_in(app, new_title, "To Do")


# --- The journey -------------------------------------------------------------------

def run(j):
    server = Radicale(j)
    try:
        steps(j, server)
    finally:
        server.stop()


def steps(j, server):
    # 1. Two calendars for tasks on the server, one with a blank and accents.
    summer = "Liste d'été"
    server.make_calendar("errands", "Errands")
    server.make_calendar(summer, summer)

    # The app with Reminders on: its folder and first list exist.
    app = j.start()
    # The whole screen, so that every card of the journey is in view.
    window = app.main_window_id()
    journey.xdotool("windowmove", window, 0, 0)
    journey.xdotool("windowsize", window, 1600, 1000)
    journey.complete_first_run(app, ("Reminders Integration",))
    wait_for(lambda: os.path.isdir(j.profile.reminders), what="the reminders folder")

    # 2. vdirsyncer pairs the folder with the server, one collection per list.
    sync = Vdirsyncer(j, server)
    sync.discover()
    sync.sync()
    local_lists = {name: open(os.path.join(j.profile.reminders, name, "displayname"), encoding="utf-8").read().strip()
                   for name in os.listdir(j.profile.reminders)}
    check(local_lists.get("errands") == "Errands" and local_lists.get(summer) == summer,
          f"the server's calendars as lists of the folder: {local_lists}")
    check("Reminders" in server.calendars().values(), f"the app's own list on the server: {server.calendars()}")

    # 3. Tasks made on the server, as a phone makes them.
    today = datetime.now().date()
    unknown = ("X-PHONE-COLOR:#ff2d55", "CATEGORIES:home,weekend", "X-APPLE-SORT-ORDER:42")
    server.put("errands", "buy-milk.ics", vtodo("buy-milk@phone.example", "Buy milk", unknown))
    server.put("errands", "call-mom.ics", vtodo("call-mom@phone.example", "Call mom", unknown))
    server.put(summer, "pay-rent.ics", vtodo("pay-rent@phone.example", "Pay rent", unknown))
    server.put(summer, "water.ics", vtodo("water@phone.example", "Water the plants", unknown + (
        f"DTSTART;VALUE=DATE:{day_text(today)}", f"DUE;VALUE=DATE:{day_text(today)}", "RRULE:FREQ=WEEKLY")))
    created = {summary: server.todo(summary)[2]
               for summary in ("Buy milk", "Call mom", "Pay rent", "Water the plants")}
    sync.sync()
    refresh(app)
    for summary, list_title in (("Buy milk", "Errands"), ("Call mom", "Errands"), ("Pay rent", summer),
                                ("Water the plants", summer)):
        journey.wait_card_in(app, summary, "To Do")
        label = card_label(app, summary)
        check(f"project {list_title}" in label, f"{summary!r} is not shown in its list {list_title!r}: {label!r}")
    lane = app.find(contains="Swimlane: Default")
    check(lane is not None, "the board's default lane")
    j.screenshot("from-server")

    # 4. Changes on the board reach the server, and nothing else changes.
    reveal(app, "Buy milk")
    journey.drag_card(app, "Buy milk", "Done")
    set_priority(app, "Pay rent", 3)
    rename(app, "Pay rent", "Pay the rent")
    reveal(app, "Water the plants")
    # At once, with no refresh: the occurrence done in Done, the series
    # back in To Do, open and due a week later.
    labels = journey.complete_repeating_card(app, "Water the plants")
    next_week = today + timedelta(days=7)
    # The month's name is the locale's (CI runs in a German one); the day
    # and year tell the week.
    check(re.search(rf"\bdue \S+ {next_week.day}, {next_week.year}\b", labels["To Do"]),
          f"the series on the board, due {next_week}: {labels['To Do']!r}")
    wait_for(lambda: (value(local_todo(j, "Buy milk") or [], "STATUS") == "COMPLETED" and
                      value(local_todo(j, "Pay the rent") or [], "PRIORITY") == "2" and
                      len(local_todos(j, "Water the plants")) == 2),
             what="the board's changes in the reminders files")
    sync.sync()
    expected = {"Buy milk": ("Buy milk", {"STATUS", "COMPLETED", "PERCENT-COMPLETE"}),
                "Pay the rent": ("Pay rent", {"PRIORITY", "SUMMARY"})}
    for summary, (original, changed) in expected.items():
        _, _, now = server.todo(summary)
        changes = differences(created[original], now) - WRITE_STAMPS
        check(changes == changed, f"{summary!r} on the server changed {sorted(changes)}, expected {sorted(changed)}")
        for line in unknown:
            check(value(now, line.split(":")[0]) == line.split(":", 1)[1], f"{summary!r} lost {line!r}")
    check(value(server.todo("Pay the rent")[2], "PRIORITY") == "2", "the priority on the server")

    # The weekly reminder: the occurrence done as a completed copy of its own
    # (a new UID, no rule), the series moved on by a week, still open.
    waters = [t for t in server.todos() if value(t[2], "SUMMARY") == "Water the plants"]
    check(len(waters) == 2, f"the weekly reminder on the server: {len(waters)} items")
    series = [t[2] for t in waters if value(t[2], "UID") == "water@phone.example"]
    copies = [t[2] for t in waters if value(t[2], "UID") != "water@phone.example"]
    check(len(series) == 1 and len(copies) == 1, f"the series and its completed copy: {waters}")
    series, copy = series[0], copies[0]
    next_due = day_text(today + timedelta(days=7))
    check(value(series, "DUE") == next_due and value(series, "RRULE") == "FREQ=WEEKLY" and
          value(series, "STATUS") != "COMPLETED" and value(series, "COMPLETED") is None,
          f"the series after the completion: {series}")
    check(value(copy, "STATUS") == "COMPLETED" and value(copy, "COMPLETED") and value(copy, "RRULE") is None,
          f"the completed copy: {copy}")
    changes = differences(created["Water the plants"], series) - WRITE_STAMPS
    check(changes == {"DUE", "DTSTART"}, f"the series changed {sorted(changes)}, expected DUE and DTSTART")
    changes = differences(created["Water the plants"], copy) - WRITE_STAMPS
    check(changes == {"UID", "RRULE", "CREATED", "STATUS", "COMPLETED", "PERCENT-COMPLETE"},
          f"the completed copy changed {sorted(changes)}")

    # 5. A change on the server while the board shows the task.
    calendar, href, _ = server.todo("Call mom")
    text, etag = server.get(href)
    text = text.replace("SUMMARY:Call mom", "SUMMARY:Call mom tonight")
    server.put(calendar, unquote(href.rsplit("/", 1)[-1]), text, etag)
    sync.sync()
    refresh(app)
    journey.wait_card_in(app, "Call mom tonight", "To Do")
    check(not journey.column_of(app, "Call mom"), "the old name stayed on the board")

    # A weekly task with one occurrence edited on the phone, stored as some
    # clients do: the series and the edited occurrence in one file, one UID.
    bins_day = today + timedelta(days=2)
    bins = "\r\n".join([
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Journey Phone//Reminders 1.0//EN",
        "BEGIN:VTODO", "UID:bins@phone.example", "DTSTAMP:20240105T090000Z", "SUMMARY:Put the bins out",
        f"DTSTART;VALUE=DATE:{day_text(bins_day)}", f"DUE;VALUE=DATE:{day_text(bins_day)}", "RRULE:FREQ=WEEKLY",
        "STATUS:NEEDS-ACTION", "END:VTODO",
        "BEGIN:VTODO", "UID:bins@phone.example", "DTSTAMP:20240106T090000Z", "SUMMARY:Put the bins out (Tuesday)",
        f"RECURRENCE-ID;VALUE=DATE:{day_text(bins_day + timedelta(days=7))}",
        f"DUE;VALUE=DATE:{day_text(bins_day + timedelta(days=8))}", "STATUS:NEEDS-ACTION", "END:VTODO",
        "END:VCALENDAR"]) + "\r\n"
    server.put("errands", "bins.ics", bins)
    sync.sync()
    refresh(app)
    journey.wait_card_in(app, "Put the bins out", "To Do")
    check(not journey.column_of(app, "Put the bins out (Tuesday)"), "the edited occurrence shown as a task")
    bins_files = [text for text in local_files(j).values() if "bins@phone.example" in text]
    check(len(bins_files) == 1 and bins_files[0].count("BEGIN:VTODO") == 2 and "RECURRENCE-ID" in bins_files[0],
          f"the series with its edited occurrence in the folder: {bins_files}")

    # 6. Edits on the board while vdirsyncer syncs in a loop beside it.
    folders = [entry.path for entry in os.scandir(j.profile.reminders) if entry.is_dir()]
    watch = FolderWatch(folders)
    rounds = []
    problems = []

    def loop():
        for _ in range(20):
            try:
                started = time.monotonic()
                sync.run("sync")
                for _, href, todo in server.todos():
                    check(href.endswith(".ics") and value(todo, "UID") and value(todo, "SUMMARY") is not None,
                          f"an incomplete item {href} on the server: {todo}")
                rounds.append(time.monotonic() - started)
            except Exception as error:  # noqa: BLE001 - reported by the journey
                problems.append(error)
                return
    syncing = threading.Thread(target=loop, daemon=True)
    syncing.start()
    server.put("errands", "buy-bread.ics", vtodo("buy-bread@phone.example", "Buy bread", unknown))
    # Priorities set on the board, round and round, until the loop ends.
    edits = 0
    tasks = ["Call mom tonight", "Pay the rent"]
    current = {}
    while syncing.is_alive() or edits < 6:
        title = tasks[edits % 2]
        row = (edits // 2) % len(PRIORITIES)
        set_priority(app, title, row)
        current[title] = PRIORITIES[row][1]
        edits += 1
    syncing.join()
    watch.stop()
    check(not problems, f"a sync round failed: {problems}")
    check(not watch.written_in_place,
          f"reminder files written in place, where a sync could read them half-written: {watch.written_in_place}")
    wait_for(lambda: all(value(local_todo(j, title) or [], "PRIORITY") == priority or
                         (priority is None and value(local_todo(j, title) or [], "PRIORITY") in (None, "0"))
                         for title, priority in current.items()), what=f"the last priorities in the files: {current}")
    sync.sync()
    sync.sync()  # a second round finds nothing left to do
    server_todos = server.todos()
    uids = [value(t[2], "UID") for t in server_todos]
    check(len(uids) == len(set(uids)), f"a task twice on the server: {sorted(uids)}")
    local_uids = [value(todo_of(text), "UID") for text in local_files(j).values()]
    check(sorted(local_uids) == sorted(uids), f"the folder and the server differ: {sorted(local_uids)} / {sorted(uids)}")
    for title, priority in current.items():
        on_server = value(server.todo(title)[2], "PRIORITY")
        check(on_server == priority or (priority is None and on_server in (None, "0")),
              f"{title!r} has the priority {on_server} on the server, set last: {priority}")
    leftovers = [name for folder in folders for name in os.listdir(folder) if not name.endswith(".ics") and
                 name != "displayname"]
    check(not leftovers, f"files left in the reminders folder: {leftovers}")
    refresh(app)
    for title in current:
        journey.wait_card_in(app, title, "To Do")
    journey.wait_card_in(app, "Buy bread", "To Do")
    j.note(f"{len(rounds)} sync rounds ({min(rounds):.2f} to {max(rounds):.2f} s) beside {edits} priority changes, "
           f"{watch.arrived} files replaced whole")

    # 7. A list made on the server becomes a list of the app.
    server.make_calendar("groceries", "Groceries")
    server.put("groceries", "apples.ics", vtodo("apples@phone.example", "Buy apples"))
    sync.discover()
    sync.sync()
    refresh(app)
    journey.wait_card_in(app, "Buy apples", "To Do")
    check("project Groceries" in card_label(app, "Buy apples"), card_label(app, "Buy apples"))
    # New tasks can go into it from the board, and reach that calendar.
    journey.quick_add(app, "Buy pears [Groceries]", "Reminders")
    journey.wait_card_in(app, "Buy pears", "To Do")
    sync.sync()
    calendar, _, _ = server.todo("Buy pears")
    check(calendar == "groceries", f"the new task went to the calendar {calendar!r}")
    check(sorted(server.calendars().values()) == sorted(["Errands", summer, "Groceries", "Reminders"]),
          f"the server's calendars: {server.calendars()}")
    j.screenshot("synced")
    app.quit()


if __name__ == "__main__":
    journey.main(run)
