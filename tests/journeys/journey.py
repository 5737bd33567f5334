"""A small library for the journey tests: it starts the real application on
a fresh profile under the X server and at-spi bus that scripts/journeys set
up, finds its controls through the accessibility interface, drives it with
synthesized input (xdotool) and keeps screenshots.

A journey is a Python file that defines ``run(j)`` and ends with
``journey.main(run)``; ``j`` is a :class:`Journey`.  Every wait polls with a
deadline, so a hung application fails the journey instead of hanging it.
When ``run`` returns, every copy still running quits as a user quits it;
a copy that exited with a failure, did not quit when told to, or printed
a sanitizer report or a Qt assertion, fails the journey. A copy the journey
ended by a signal on purpose (``App.kill``) answers for its output only:
its next start is the one that must quit cleanly.
"""

import glob
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import pyatspi

# libatspi gives an application 0.8 s to answer a call by default: on a busy
# machine (two cores beside the builds) the application's main thread can be
# later than that without anything being wrong, and the call fails with "Did
# not receive a reply". A hung application still fails the journey's waits.
pyatspi.setTimeout(10000, 15000)

# Generous: CI may be a busy 2-core machine.
DEFAULT_TIMEOUT = float(os.environ.get("BREVANT_JOURNEY_TIMEOUT", "20"))
POLL = 0.1


class JourneyFailure(AssertionError):
    pass


# What a sanitized build or a failed Qt assertion prints: the application
# may go on (or exit 0) after some of them, so its output is read for them.
_REPORT = re.compile(r"ERROR: AddressSanitizer|runtime error:|\bASSERT: \"|\bASSERT failure in ")


# Each warning the application prints goes out as "qt-warning[<category>] "
# (the pattern is set in the profile's environment), so a warning of Qt's
# own (the uncategorised ones of its classes, and its "qt." categories) is
# told from the program's own records: it is a fault, as in the test
# binaries (tests/support/TestMain.cpp), and fails the journey.
QT_MESSAGE_PATTERN = ("%{if-warning}qt-warning[%{category}] %{endif}"
                      "%{if-critical}qt-critical[%{category}] %{endif}%{message}")
_QT_WARNING = re.compile(r"^qt-(?:warning|critical)\[(default|qt\.[^\]]*)\] (.*)$", re.M)
# Warnings of Qt's that are no fault of the application, each with the reason.
TOLERATED_QT_WARNINGS = [
    # The machines the journeys run on have no sound device or server: the
    # sound module then plays nothing, as it does for a user without one.
    (re.compile(r"^No audio device detected$"), "no sound device on the machine"),
    (re.compile(r"^PulseAudioService: pa_context_connect\(\) failed$"), "no sound server on the machine"),
    # A screen reader that answers a key event late (Orca busy, or stopped at
    # the journey's end): the bridge then hands the key to the application
    # itself, so no key is lost.
    (re.compile(r"^QSpiApplication::keyEventError "), "a screen reader's late answer to a key event"),
]


# What Qt says as it ends the process whose X server went away.
_DISPLAY_BROKE = re.compile(r"\] The X11 connection broke\b")


def qt_warnings_in(text):
    """Every warning of Qt's own in ``text`` that is not tolerated."""
    return [match.group(0) for match in _QT_WARNING.finditer(text)
            if not any(pattern.search(match.group(2)) for pattern, _reason in TOLERATED_QT_WARNINGS)]


def reports_in(text, context=12):
    """The lines of ``text`` from each sanitizer report or Qt assertion on,
    a few lines of each; empty if there is none."""
    lines = text.splitlines()
    found = []
    for i, line in enumerate(lines):
        if _REPORT.search(line):
            found.append("\n".join(lines[i:i + context]))
    return found


def wait_for(condition, timeout=DEFAULT_TIMEOUT, what="a condition", interval=POLL):
    """Polls ``condition`` until it returns something truthy and returns that;
    raises JourneyFailure after ``timeout`` seconds. ``what`` may be a
    function, asked only then (for a message that reads the state then)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # a stale accessible, a dying process
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            if callable(what):
                try:
                    what = what()
                except Exception as error:
                    what = f"a condition (its description failed: {error!r})"
            raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


# --- Accessible objects -------------------------------------------------------

def role_name(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def name_of(acc):
    try:
        return acc.name or ""
    except Exception:
        return ""


def description_of(acc):
    try:
        return acc.description or ""
    except Exception:
        return ""


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    result = []
    for i in range(max(0, min(count, 5000))):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def walk(acc, depth=0, max_depth=60):
    """Yields (accessible, depth) for ``acc`` and everything below it."""
    yield acc, depth
    if depth >= max_depth:
        return
    for child in children(acc):
        yield from walk(child, depth + 1, max_depth)


def states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def has_state(acc, state):
    s = states(acc)
    return bool(s and s.contains(state))


def is_showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING)


def _matches(acc, role, name, contains, predicate):
    if role is not None and role_name(acc) != role:
        return False
    n = name_of(acc)
    if name is not None and n != name:
        return False
    if contains is not None and contains.lower() not in n.lower():
        return False
    if predicate is not None and not predicate(acc):
        return False
    return True


def find_all_now(root, role=None, name=None, contains=None, predicate=None, showing=False):
    """Every object under ``root`` (at this moment) with the given role name
    (as AT-SPI spells it, e.g. "push button"), exact name, or name part."""
    found = []
    for acc, _ in walk(root):
        if _matches(acc, role, name, contains, predicate) and (not showing or is_showing(acc)):
            found.append(acc)
    return found


def extents(acc):
    """(x, y, width, height) on the screen."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def center(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2


def resting_extents(acc, timeout=DEFAULT_TIMEOUT):
    """The object's extents once it has come to rest: a panel sliding in or a
    lane growing moves what it holds for a moment."""
    last = [extents(acc)]

    def still():
        now = extents(acc)
        if now == last[0]:
            return now
        last[0] = now
        return None

    return wait_for(still, timeout=timeout, what=f"{describe(acc)} to come to rest")


def visible_part(acc, rect):
    """The part of ``rect`` (x, y, width, height) that every ancestor of
    ``acc`` shows: a card scrolled half out of its board shows only its top.
    The whole of it when no part is shown."""
    x, y, w, h = rect
    left, top, right, bottom = x, y, x + w, y + h
    parent = acc.parent
    while parent is not None:
        try:
            if parent.getRole() == pyatspi.ROLE_APPLICATION:
                break
            px, py, pw, ph = extents(parent)
        except Exception:
            break
        if pw > 0 and ph > 0:
            left, top = max(left, px), max(top, py)
            right, bottom = min(right, px + pw), min(bottom, py + ph)
        parent = parent.parent
    if right <= left or bottom <= top:
        return rect
    return left, top, right - left, bottom - top


def text_of(acc):
    """The text of an editable or static text object, else its name."""
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return name_of(acc)


def describe(acc):
    return f"[{role_name(acc)}] {name_of(acc)!r}" + (f" ({description_of(acc)!r})" if description_of(acc) else "")


def dump(root, max_depth=40):
    """The accessible tree under ``root`` as indented text."""
    lines = []
    for acc, depth in walk(root, max_depth=max_depth):
        extra = ""
        if is_showing(acc):
            extra = " showing"
        lines.append("  " * depth + describe(acc) + extra)
    return "\n".join(lines)


# --- Input ----------------------------------------------------------------------

def xdotool(*args, timeout=10):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=timeout,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def key(*combos):
    """Presses each key combination (xdotool names, e.g. "ctrl+n", "Return")."""
    for combo in combos:
        xdotool("key", "--clearmodifiers", combo)
        time.sleep(0.05)


def type_text(text):
    xdotool("type", "--delay", "20", "--clearmodifiers", text, timeout=30 + len(text) * 0.1)


def mouse_location():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                         timeout=10).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def move_to(x, y):
    """Moves the pointer and waits until the server has it there (xdotool's
    own --sync waits forever when the pointer is there already)."""
    xdotool("mousemove", x, y)
    wait_for(lambda: mouse_location() == (x, y), 5, f"the pointer at {x},{y}", interval=0.02)


def click_at(x, y, button=1):
    move_to(x, y)
    xdotool("click", button)


def drag_points(start, end, steps=12):
    """Presses the left button at ``start``, moves in steps to ``end`` and
    releases there."""
    (x0, y0), (x1, y1) = start, end
    move_to(x0, y0)
    xdotool("mousedown", 1)
    time.sleep(0.1)
    for i in range(1, steps + 1):
        xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.03)
    move_to(x1, y1)
    time.sleep(0.2)
    xdotool("mouseup", 1)


def drag(source, target):
    """Drags from the middle of one accessible object to the middle of
    another by their screen extents."""
    drag_points(center(source), center(target))


# --- Screenshots ----------------------------------------------------------------

def screenshot(path, windows=()):
    """The whole screen as a PNG, from xwd. Windows listed by X id (bottom
    first) are painted in from their own contents: under Xvfb the server
    leaves dialogs and menus of another visual out of the root window's
    image."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    width, height, rgb = _xwd_rgb(subprocess.run(["xwd", "-root", "-silent"], check=True, timeout=30,
                                                 capture_output=True).stdout)
    rgb = bytearray(rgb)
    for window in windows:
        try:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], check=True,
                                      timeout=10, capture_output=True, text=True).stdout
            place = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            x, y = int(place["X"]), int(place["Y"])
            w, h, pixels = _xwd_rgb(subprocess.run(["xwd", "-id", str(window), "-silent"], check=True,
                                                   timeout=30, capture_output=True).stdout)
        except Exception:
            continue  # the window went away meanwhile
        for row in range(max(0, -y), min(h, height - y)):
            left, right = max(0, -x), min(w, width - x)
            if right <= left:
                break
            target = ((y + row) * width + x + left) * 3
            rgb[target:target + (right - left) * 3] = pixels[(row * w + left) * 3:(row * w + right) * 3]
    _write_png(width, height, bytes(rgb), path)
    return path


def screen_region(x, y, width, height):
    """The RGB bytes of a rectangle of the screen, row by row (for checks on
    what is only painted, such as dimmed cards)."""
    import struct
    data = subprocess.run(["xwd", "-root", "-silent"], check=True, timeout=30, capture_output=True).stdout
    h = struct.unpack(">25I", data[:100])
    header_size, screen_width, screen_height = h[0], h[4], h[5]
    bpp, bpl, ncolors = h[11], h[12], h[19]
    step = bpp // 8
    pixels = data[header_size + ncolors * 12:]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(screen_width, x + width), min(screen_height, y + height)
    rows = bytearray()
    for row in range(y0, y1):
        rows += pixels[row * bpl + x0 * step:row * bpl + x1 * step]
    return bytes(rows)


def region_of(acc):
    """What is painted over an accessible object's extents now."""
    return screen_region(*extents(acc))


def _xwd_rgb(data):
    """(width, height, RGB bytes) of an XWD image as xwd writes a TrueColor
    screen or window of 24 or 32 bits a pixel."""
    import struct
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
    masks = h[14:17]
    if bpp not in (24, 32):
        raise JourneyFailure(f"unsupported XWD depth {bpp}")
    step = bpp // 8
    pixels = data[header_size + ncolors * 12:]

    def byte_index(mask):
        # Where the mask's byte sits inside one pixel, as stored.
        for i in range(step):
            if mask == 0xff << (8 * i):
                return i if byte_order == 0 else step - 1 - i
        raise JourneyFailure(f"unsupported XWD colour mask {mask:#x}")
    red, green, blue = (byte_index(m) for m in masks)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        line = pixels[y * bpl:y * bpl + width * step]
        row = slice(y * width * 3, (y + 1) * width * 3)
        part = bytearray(width * 3)
        part[0::3] = line[red::step]
        part[1::3] = line[green::step]
        part[2::3] = line[blue::step]
        rgb[row] = part
    return width, height, bytes(rgb)


def _write_png(width, height, rgb, path):
    import struct
    import zlib
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        rows += rgb[y * width * 3:(y + 1) * width * 3]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def _xwd_to_png(data, path):
    width, height, rgb = _xwd_rgb(data)
    _write_png(width, height, rgb, path)


# --- The profile and the application ------------------------------------------

class Profile:
    """A fresh set of home and XDG folders; nothing touches the real home."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.config = os.path.join(root, "config")
        self.data = os.path.join(root, "data")
        self.cache = os.path.join(root, "cache")
        self.runtime = os.path.join(root, "runtime")
        for folder in (self.home, self.config, self.data, self.cache):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        # No automatic update check reaches the network; debug lines in the log.
        self.set_preferences({
            "brevant_check_updates_on_startup": {"t": "bool", "v": False},
            "brevant.fileLogLevel": {"t": "int", "v": "4"},
        })

    @property
    def preferences_path(self):
        return os.path.join(self.config, "Brevant", "Brevant.json")

    def preferences(self):
        try:
            with open(self.preferences_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def set_preferences(self, values):
        prefs = self.preferences()
        prefs.update(values)
        os.makedirs(os.path.dirname(self.preferences_path), exist_ok=True)
        with open(self.preferences_path, "w") as f:
            json.dump(prefs, f)

    @property
    def database(self):
        return os.path.join(self.data, "Brevant", "taskPositions.sqlite")

    @property
    def reminders(self):
        return os.path.join(self.data, "Brevant", "Reminders")

    @property
    def log_file(self):
        return os.path.join(self.data, "net.maelbrook.apps.Brevant", "logs", "brevant.log")

    def environment(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_STYLE_OVERRIDE": "Fusion",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "QT_MESSAGE_PATTERN": QT_MESSAGE_PATTERN,
        })
        return env


def _prepare_child():
    # The application goes when its journey goes, however the journey ends.
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass
    # A crash leaves a core dump in the run's own folder, for its backtrace.
    try:
        import resource
        _, hard = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
    except Exception:
        pass


class App:
    """One run of the application binary on a profile."""

    def __init__(self, journey, args=(), name="app"):
        self.journey = journey
        self.profile = journey.profile
        journey.runs += 1
        self.log_path = os.path.join(journey.work, f"{name}-{journey.runs}.log")
        self.cwd = os.path.join(journey.work, f"{name}-{journey.runs}.cwd")
        os.makedirs(self.cwd, exist_ok=True)
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([journey.binary, *args], env=self.profile.environment(), cwd=self.cwd,
                                        stdout=self._log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, preexec_fn=_prepare_child)
        self.pid = self.process.pid
        self._root = None
        # Set when the journey itself ended the process by a signal: its exit
        # status is then no finding.
        self.ended_by_signal = False
        # Set when the process did not end when told to quit: a finding
        # however it is ended afterwards.
        self.hung_at_quit = None
        # Set when the journey took the process's X server away: Qt then
        # says the connection broke and the process ends with 1, which is
        # no finding (the journey checks how it ended itself).
        self.display_taken = False

    # The process

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise JourneyFailure(f"the application (pid {self.pid}) did not exit within {timeout:.0f} s")

    def quit(self, timeout=DEFAULT_TIMEOUT * 2):
        """Quits through the window's own menu command (Ctrl+Q) and waits for
        the process to end by itself; the exit code must be 0."""
        if not self.running():
            return self.process.returncode
        self.focus()
        key("ctrl+q")
        try:
            code = self.wait_exit(timeout)
        except JourneyFailure as error:
            self.hung_at_quit = str(error)
            raise
        self._log.close()
        check(code == 0, f"the application exited with {code} (log: {self.log_path})")
        return code

    def stop(self, timeout=DEFAULT_TIMEOUT):
        """Ends the process with SIGTERM, then SIGKILL if it lingers."""
        if self.running():
            self.ended_by_signal = True
            self.process.terminate()
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.kill()
        self._log.close()

    def kill(self):
        """SIGKILL: the process gets no chance to tidy up."""
        if self.running():
            self.ended_by_signal = True
            os.kill(self.pid, signal.SIGKILL)
            self.process.wait(timeout=30)
        self._log.close()

    def findings(self):
        """What went wrong in this run beyond the journey's own checks: a
        quit it did not follow, an exit status other than 0 (unless the
        journey ended it by a signal) and every sanitizer report, Qt
        assertion or warning of Qt's own in its output."""
        found = []
        if self.hung_at_quit:
            found.append(f"pid {self.pid} did not quit: {self.hung_at_quit}")
        code = self.process.poll()
        if code is None:
            found.append(f"pid {self.pid} is still running")
        elif code != 0 and not self.ended_by_signal and not (self.display_taken and code == 1):
            found.append(f"pid {self.pid} exited with {code}")
        log = self.log()
        found += [f"pid {self.pid} printed:\n{report}" for report in reports_in(log)]
        found += [f"pid {self.pid} printed a warning of Qt's: {line}" for line in qt_warnings_in(log)
                  if not (self.display_taken and _DISPLAY_BROKE.search(line))]
        return found

    def crash_report(self):
        """For a run that ended by a signal: the backtrace of its core dump
        (all threads) when gdb and a core are there, else why there is none."""
        code = self.process.poll()
        if code is None or code >= 0:
            return None
        cores = sorted(glob.glob(os.path.join(self.cwd, "core*")), key=os.path.getmtime)
        if not cores:
            try:
                with open("/proc/sys/kernel/core_pattern") as f:
                    pattern = f.read().strip()
            except OSError:
                pattern = "unknown"
            return f"ended by signal {-code}; no core dump in {self.cwd} (core_pattern: {pattern})"
        if not shutil.which("gdb"):
            return f"ended by signal {-code}; core dump {cores[-1]}, but gdb is not installed"
        try:
            out = subprocess.run(["gdb", "-batch", "-nx", "-ex", "bt 40", "-ex", "thread apply all bt 12",
                                  self.journey.binary, cores[-1]], capture_output=True, text=True,
                                 timeout=180).stdout
        except Exception as error:
            return f"ended by signal {-code}; gdb failed on {cores[-1]}: {error!r}"
        lines = [line for line in out.splitlines() if line.startswith(("#", "Thread ", "Program terminated"))]
        return f"ended by signal {-code}; backtrace:\n" + "\n".join(lines)

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    # The accessible tree

    def root(self, timeout=DEFAULT_TIMEOUT):
        """This process's application object on the at-spi bus."""
        def lookup():
            if not self.running():
                raise JourneyFailure(f"the application exited ({self.process.returncode}):\n{self.log()[-3000:]}")
            desktop = pyatspi.Registry.getDesktop(0)
            # A registration the cached list missed shows after a refetch.
            try:
                desktop.clear_cache()
            except Exception:
                pass
            for app in children(desktop):
                try:
                    if app.get_process_id() == self.pid:
                        return app
                except Exception:
                    continue
            return None
        if self._root is None:
            try:
                self._root = wait_for(lookup, max(timeout, 60), f"the application (pid {self.pid}) on the at-spi bus")
            except JourneyFailure as failure:
                if not self.running():
                    raise JourneyFailure(f"the application exited ({self.process.returncode}):\n{self.log()[-3000:]}")
                raise failure
        return self._root

    def windows(self):
        return [w for w in children(self.root())]

    def window(self, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        """A top-level window (or dialog) by exact name or name part."""
        def lookup():
            for w in self.windows():
                if _matches(w, None, name, contains, None) and is_showing(w):
                    return w
            return None
        return wait_for(lookup, timeout, f"a window named {name or contains!r}")

    def find(self, role=None, name=None, contains=None, predicate=None, within=None,
             timeout=DEFAULT_TIMEOUT, showing=True):
        """The first object under ``within`` (default: every window) matching
        the role, name or name part and predicate, polling until it appears."""
        def lookup():
            if not self.running():
                raise JourneyFailure(f"the application exited ({self.process.returncode}):\n{self.log()[-3000:]}")
            roots = [within] if within is not None else self.windows()
            for r in roots:
                found = find_all_now(r, role, name, contains, predicate, showing)
                if found:
                    return found[0]
            return None
        what = " ".join(p for p in (role and f"role {role!r}", name and f"name {name!r}",
                                     contains and f"name containing {contains!r}") if p)
        return wait_for(lookup, timeout, what or "an object")

    def find_all(self, role=None, name=None, contains=None, predicate=None, within=None, showing=True):
        roots = [within] if within is not None else self.windows()
        found = []
        for r in roots:
            found += find_all_now(r, role, name, contains, predicate, showing)
        return found

    def exists(self, role=None, name=None, contains=None, predicate=None, within=None, showing=True):
        return bool(self.find_all(role, name, contains, predicate, within, showing))

    def wait_gone(self, role=None, name=None, contains=None, predicate=None, within=None,
                  timeout=DEFAULT_TIMEOUT):
        wait_for(lambda: not self.exists(role, name, contains, predicate, within), timeout,
                 f"{name or contains or role!r} to go away")

    def dump(self):
        return dump(self.root())

    # Acting on objects

    def activate(self, acc):
        """Runs the object's default action (press, click, toggle)."""
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for preferred in ("press", "Press", "click", "toggle", "Toggle", "activate", "SetFocus"):
            if preferred in names:
                action.doAction(names.index(preferred))
                return
        check(action.nActions > 0, f"{describe(acc)} has no action")
        action.doAction(0)

    def press(self, role=None, name=None, contains=None, within=None, timeout=DEFAULT_TIMEOUT):
        """Finds a control and runs its default action."""
        acc = self.find(role, name, contains, within=within, timeout=timeout)
        self.activate(acc)
        return acc

    def click(self, acc, button=1):
        """A real mouse click in the middle of the object's visible part, once
        it is at rest."""
        x, y, w, h = visible_part(acc, resting_extents(acc))
        click_at(x + w // 2, y + h // 2, button)

    def focus_object(self, acc):
        acc.queryComponent().grabFocus()

    def set_text(self, acc, text):
        """Replaces an editable text's content through the accessible text
        interface, or else by focusing it and typing."""
        try:
            acc.queryEditableText().setTextContents(text)
            return
        except Exception:
            pass
        self.focus_object(acc)
        key("ctrl+a")
        type_text(text)

    def type_into(self, acc, text, window_name=None):
        """Types into a text field as a user does: its window gets the
        keyboard, the field the focus, its text is selected and replaced."""
        self.focus(window_name)
        self.focus_object(acc)
        wait_for(lambda: has_state(acc, pyatspi.STATE_FOCUSED), what=f"the focus in {describe(acc)}")
        key("ctrl+a")
        type_text(text)
        wait_for(lambda: text_of(acc) == text, what=f"{text!r} typed into {describe(acc)}")

    def main_window_id(self, timeout=DEFAULT_TIMEOUT):
        def lookup():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name", "^Brevant$"],
                                 capture_output=True, text=True, timeout=10).stdout.split()
            return out[0] if out else None
        return wait_for(lookup, timeout, "the application's window")

    def x_windows(self):
        """The X ids of this process's mapped windows (popup menus included,
        which the accessible tree leaves out)."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True, timeout=10).stdout.split()
        return set(out)

    def open_context_menu(self, acc):
        """Right-clicks an object and waits until a new window (its menu)
        is mapped; returns that window's X id. Drive the menu with keys."""
        before = self.x_windows()
        self.click(acc, button=3)
        new = wait_for(lambda: self.x_windows() - before, what=f"a context menu over {describe(acc)}")
        time.sleep(0.2)
        return sorted(new)[0]

    def focus(self, window_name=None):
        """Gives keyboard focus to the application's window (there is no
        window manager under the journeys' Xvfb)."""
        # The window whose title is exactly that one: a name search is a
        # pattern, and the settings window or a sheet can match it too.
        title = window_name or "Brevant"

        def lookup():
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                 capture_output=True, text=True, timeout=10).stdout.split()
            for wid in ids:
                name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True,
                                      timeout=10).stdout.strip()
                if name == title:
                    return wid
            return None
        wid = wait_for(lookup, what=f"the window {title!r} on the X server")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- Steps on Brevant's own screens --------------------------------------------

def complete_first_run(app, sources=("Plain Text Tasks",), on_sources_screen=None):
    """Walks the first-run guide: Continue, choose the sources (by their
    cards' names: "Plain Text Tasks", "Reminders Integration"), Continue,
    Let's Go!, and waits for the guide to close."""
    guide = app.window(name="Welcome to Brevant")
    app.press("push button", "Continue", within=guide)
    for source in sources:
        card = app.find("check box", source, within=guide)
        # A card can be chosen once its source's check has run.
        wait_for(lambda: has_state(card, pyatspi.STATE_ENABLED) and
                 "Unavailable" not in description_of(card), what=f"{source} to become available")
        if not has_state(card, pyatspi.STATE_CHECKED):
            app.activate(card)
        wait_for(lambda: has_state(card, pyatspi.STATE_CHECKED), what=f"{source} to be chosen")
    if on_sources_screen:
        on_sources_screen(guide)
    app.press("push button", "Continue", within=guide)
    app.press("push button", "Let's Go!", within=guide)
    app.wait_gone(name="Welcome to Brevant")


def menu_command(app, *path):
    """Runs a command of the main window's menu bar by its path, e.g.
    ("File", "Quick Add Task"), through its accessible action (no keyboard
    focus needed)."""
    frame = app.find("frame", "Brevant")
    bar = app.find("menu bar", within=frame)
    node = bar
    for step in path[:-1]:
        node = app.find("menu item", step, within=node, showing=False)
    item = app.find("menu item", path[-1], within=node, showing=False)
    check(has_state(item, pyatspi.STATE_ENABLED), f"the menu command {' > '.join(path)} is disabled")
    app.activate(item)


def open_by_menu(app, path, window_name, attempts=4):
    """Runs a menu command that opens a window or sheet and returns the
    window. Right after the guide or a load the board may take the command
    too early to open it; it is given again while no such window is there."""
    for attempt in range(attempts):
        menu_command(app, *path)
        try:
            return app.window(name=window_name, timeout=5 if attempt < attempts - 1 else DEFAULT_TIMEOUT)
        except JourneyFailure:
            if attempt == attempts - 1:
                raise


def choose_in_combo(app, combo, item, window_name):
    """Picks an item of a closed combo box as a keyboard user does: opens
    its list, walks it and presses Return (so the choice counts as the
    user's)."""
    if name_of(combo) == item:
        return
    names = [name_of(a) for a in find_all_now(combo, "list item")]
    check(item in names, f"{item!r} is not offered in {describe(combo)}: {names}")
    app.focus(window_name)
    app.activate(combo)
    time.sleep(0.3)
    key("Home")
    for _ in range(names.index(item)):
        key("Down")
    key("Return")
    wait_for(lambda: name_of(combo) == item, what=f"{item!r} chosen in {describe(combo)}")


def quick_add(app, text, source=None):
    """Adds a task through Quick Add (Ctrl+N): types the line, continues to
    the confirmation, picks the source by its name in the picker ("Plain
    Text", "Reminders") and creates it."""
    entry = open_by_menu(app, ("File", "Quick Add Task"), "Quick Add Task")
    field = app.find("text", "Task input field", within=entry)
    app.focus("Quick Add Task")
    app.focus_object(field)
    type_text(text)
    wait_for(lambda: text_of(field).strip() == text, what="the typed task line")
    app.press("push button", "Parse task and continue to confirmation", within=entry)
    confirm = app.window(name="Create Task")
    if source:
        choose_in_combo(app, app.find("combo box", within=confirm), source, "Create Task")
    app.press("push button", "Create Task", within=confirm)
    app.wait_gone(name="Create Task")


def open_import_preview(app, lines):
    """Opens the import sheet from the Edit menu, enters the checkbox lines
    and shows their preview; returns the sheet."""
    importer = open_by_menu(app, ("Edit", "Import Tasks from Text"), "Import Tasks")
    app.set_text(app.find("text", "Task input area", within=importer), "\n".join(lines) + "\n")
    app.press("push button", "Preview", within=importer)
    return importer


def rename_selected_card(app, name):
    """F2 opens the selected card's name editor, which a screen reader finds
    focused; the typed name replaces the old one and Return stores it."""
    key("F2")
    field = app.find("text", "Task name")
    check(has_state(field, pyatspi.STATE_FOCUSED), "the name's editor has the focus")
    key("ctrl+a")
    type_text(name)
    key("Return")


def column_list(app, column, timeout=DEFAULT_TIMEOUT):
    """The list of cards of a board column (in the first lane that has it),
    shown or not (an empty column shows a placeholder instead)."""
    return app.find("list", column, showing=False, timeout=timeout,
                    within=app.find(name="Kanban board", timeout=timeout))


def column_drop_area(app, column):
    """The area of a column's cell that takes dropped cards."""
    return column_list(app, column).parent


def is_card_of(name, title):
    """A card's spoken label starts with its task's title, followed by its
    dates, column and state after a comma."""
    return name == title or name.startswith(title + ", ")


def card(app, title, timeout=DEFAULT_TIMEOUT):
    """A card on the board by its title."""
    return app.find("list item", predicate=lambda a: is_card_of(name_of(a), title), timeout=timeout,
                    within=app.find(name="Kanban board", timeout=timeout))


def cards_by_column(app):
    """{column name: [card titles]} for the board's card lists as they are
    now (several lanes add up). A card's title is its spoken label up to the
    first comma: the journeys' task titles hold none."""
    board = app.find(name="Kanban board")
    result = {}
    for lst in find_all_now(board, "list"):
        titles = [name_of(item).split(", ")[0] for item in children(lst) if role_name(item) == "list item"]
        result.setdefault(name_of(lst), []).extend(titles)
    return result


def board_lanes(app, showing=False):
    """{lane: (its header, {column: [card titles in order]})} in one walk of
    the board (each step is a call to the application): a lane's header
    comes before the column lists of its lane. With ``showing``, only cards
    on screen count."""
    result = {}
    lane = None

    def visit(acc):
        nonlocal lane
        role = role_name(acc)
        if role == "list item":
            return
        name = name_of(acc)
        if role == "heading" and name.startswith("Swimlane: "):
            # A lane's header: a heading, expanded or collapsed as its lane is.
            lane = name[len("Swimlane: "):].split(" with ")[0]
            result[lane] = (acc, {})
            return
        if role != "filler" and role != "list" or name.startswith(("Filter tasks by", "column header for")):
            return  # neither a lane nor a list of cards: the filter sidebar, column headers, labels
        if role == "list" and lane is not None:
            # The items of a hidden list still say they are showing.
            on_screen = not showing or is_showing(acc)
            result[lane][1][name] = [
                name_of(item).split(", ")[0] for item in children(acc)
                if on_screen and (not showing or is_showing(item))]
            return
        for child in children(acc):
            visit(child)

    visit(app.find(name="Kanban board"))
    return result


def lanes_on_screen(app, showing=False):
    """{lane: {column: [card titles in order]}}."""
    return {lane: columns for lane, (_, columns) in board_lanes(app, showing).items()}


def column_of(app, title):
    """The columns where a card of that title is now (one, if nothing is doubled)."""
    return [column for column, titles in cards_by_column(app).items() for _ in range(titles.count(title))]


def card_titles(app):
    """Every card title on the board, sorted (several lanes add up)."""
    return sorted(t for ts in cards_by_column(app).values() for t in ts)


def reminder_file(profile, summary):
    """The one reminder file of the profile's reminders folder with that SUMMARY."""
    found = []
    for path in glob.glob(f"{profile.reminders}/**/*.ics", recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            if f"SUMMARY:{summary}\n" in f.read().replace("\r\n", "\n"):
                found.append(path)
    check(len(found) == 1, f"files of {summary!r}: {found}")
    return found[0]


def wait_card_in(app, title, column, timeout=DEFAULT_TIMEOUT):
    wait_for(lambda: column_of(app, title) == [column], timeout,
             f"{title!r} in {column!r} alone (now in {column_of(app, title)})")


def drag_card(app, title, column):
    """Drags a card by the mouse onto a column and waits until it is there."""
    drag(card(app, title), column_drop_area(app, column))
    wait_card_in(app, title, column)


def complete_repeating_card(app, title):
    """Drags the card of a repeating task onto Done: at once, with no
    refresh, the occurrence done is a completed card there and the series is
    back in To Do, open. Returns the spoken labels of the two cards."""
    drag(card(app, title), column_drop_area(app, "Done"))
    wait_for(lambda: sorted(column_of(app, title)) == ["Done", "To Do"],
             what=f"{title!r} done in Done and open again in To Do (now in {column_of(app, title)})")
    labels = {}
    for column in ("Done", "To Do"):
        labels[column] = name_of(app.find("list item", predicate=lambda a: is_card_of(name_of(a), title),
                                          within=column_list(app, column), showing=False))
    check(labels["Done"].startswith(title + ", completed,"), f"the occurrence done: {labels['Done']!r}")
    check("completed" not in labels["To Do"], f"the series: {labels['To Do']!r}")
    return labels


_HOLDER = """
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
if sys.argv[2] == "exclusive":
    db.execute("PRAGMA locking_mode=EXCLUSIVE")
db.execute("BEGIN EXCLUSIVE")
db.execute("CREATE TABLE IF NOT EXISTS heldByAnotherProgram (x)")
print("held", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
db.close()
"""


def hold_database(profile, exclusive_mode=False):
    """Another program holding the board database, as the sqlite3 shell's
    BEGIN EXCLUSIVE does (in exclusive locking mode, readers are kept out
    too), until the returned process's standard input is closed."""
    holder = subprocess.Popen([sys.executable, "-c", _HOLDER, profile.database,
                               "exclusive" if exclusive_mode else "normal"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "held", "the other program could not take the database")
    return holder


class OwnDisplay:
    """An X server of the journey's own (Xvfb), which it can take away from
    the applications on it, as a display that closes or an ssh -X that drops
    does. While entered, DISPLAY names it: the applications started then, and
    every xdotool and xwd call, use it; leaving puts the run's display back."""

    def __init__(self):
        self.process = None
        self.name = None
        self._previous = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        # -displayfd: the server takes a free number itself and writes it back.
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=_prepare_child)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        check(number.isdigit(), "Xvfb did not start on a display of its own")
        self.name = f":{number}"
        self._previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.name
        return self

    def take_away(self):
        """Kills the X server at once, as a server that dies does."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)

    def __exit__(self, *_):
        if self._previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self._previous
        self.take_away()


def first_plain_card(j, title):
    """A first run's board with one plain-text card in To Do, its place in the
    database; returns the running application."""
    app = j.start()
    complete_first_run(app)
    quick_add(app, title, "Plain Text")
    wait_card_in(app, title, "To Do")
    wait_for(lambda: database_rows(j.profile, "SELECT columnId FROM taskPositions"),
             what="the card's place in the database")
    return app


def kept_places(profile):
    """Where a quit that cannot write keeps the places beside the database."""
    return os.path.join(os.path.dirname(profile.database), "taskPositions.unsaved-places.json")


def next_start_writes_kept_places(j, title, column, when):
    """The next start writes the places kept beside the database (``when``
    names the ending that kept them) before it places the cards: the card
    shows in ``column`` and keeps one stored place."""
    app = j.start()
    wait_card_in(app, title, column)
    check(not os.path.exists(kept_places(j.profile)), f"the places kept {when} were not written at the start")
    app.quit()
    rows = database_rows(j.profile, "SELECT COUNT(*) FROM taskPositions p JOIN plainTextTasks t "
                                    "ON t.id = p.id WHERE t.name = ?", (title,))
    check(rows == [(1,)], f"the card's stored places: {rows}")


def database_rows(profile, sql, params=()):
    """Rows of a query on the board database, read-only (the application may
    be running)."""
    import sqlite3
    connection = sqlite3.connect(f"file:{profile.database}?mode=ro", uri=True, timeout=10)
    try:
        return connection.execute(sql, params).fetchall()
    finally:
        connection.close()


def log_lines(profile, needle):
    """The lines of the profile's log file that hold ``needle``, oldest
    first (every run on the profile writes to the one file)."""
    try:
        with open(profile.log_file, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if needle in line]
    except OSError:
        return []


# nanosleep and clock_nanosleep on x86_64.
_SLEEP_CALLS = {"35", "230"}


def _pausing_threads(pid):
    """{thread id: its voluntary context switches} of the process's threads
    that are pausing now (asleep in nanosleep): a thread that pauses between
    tries counts its tries in those switches, one a pause."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as f:
                if f.read().split()[0] not in _SLEEP_CALLS:
                    continue
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        found[tid] = int(line.split()[1])
        except (OSError, IndexError):
            pass
    return found


def wait_paused_again(app, pauses, what):
    """Waits until a thread of the application that pauses between tries
    (the board database's busy handler, say) has paused ``pauses`` more
    times and is pausing still: a sign of the application's own progress,
    which a fixed sleep on a slow machine is not."""
    start = wait_for(lambda: _pausing_threads(app.pid), what=f"a thread of pid {app.pid} pausing between tries")

    def paused_enough():
        now = _pausing_threads(app.pid)
        return any(tid in start and count >= start[tid] + pauses for tid, count in now.items())
    wait_for(paused_enough, timeout=DEFAULT_TIMEOUT + pauses * 0.1, what=what, interval=0.05)


def give_block_reason(app, reason):
    """Return on a blocked card's part or menu item opens the block reason
    panel (a window of its own); types the reason and saves it."""
    before = app.x_windows()
    key("Return")
    wait_for(lambda: app.x_windows() - before, what="the block reason panel")
    time.sleep(0.4)
    type_text(reason)
    key("Return")


def focus_lands_on(role, action, what):
    """Runs ``action`` and waits until the keyboard focus lands on an object
    of ``role`` (as AT-SPI spells it), told by the focus event: also for an
    object the accessible tree leaves out, such as the editor over a card's
    name inside its list."""
    from gi.repository import GLib
    landed = []

    def on_focus(event):
        try:
            if event.detail1 and role_name(event.source) == role:
                landed.append(event.source)
        except Exception:
            pass
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    context = GLib.MainContext.default()

    def arrived():
        while context.iteration(False):
            pass
        return landed
    try:
        # The application's bridge hears of a new listener through the bus.
        time.sleep(0.3)
        action()
        return wait_for(arrived, what=what, interval=0.02)
    finally:
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")


class LocalFeed:
    """An update feed on 127.0.0.1: ``answer(path)`` gives the status and
    body of each GET, on the server's own thread."""

    def __init__(self, answer):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                status, body = answer(self.path)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Notices:
    """What a screen reader speaks of the application's announcements. Qt 6.4
    has no announcement event: each announcement is an object of role
    notification, named by its text, that becomes showing; Orca speaks such
    an object on its object:state-changed:showing event, whatever has the
    focus. Each event is kept with the name its object had when it arrived,
    read at once as a screen reader does.

    Start listening once the application is on the bus: a bridge that came
    up later may not know of the listener.

    What a check counted stays watched after it: a text heard again before
    the next :meth:`clear`, or before the journey ends, is a repeat the
    check missed and fails the journey then, however late it came."""

    # Every listener of the journey, for the watch at its end.
    live = []

    def __init__(self):
        from gi.repository import GLib
        self.events = []
        # The texts the last check counted, and how many were heard then.
        self._counted = {}
        Notices.live.append(self)
        self._context = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(self._on_event, "object:state-changed:showing")
        # The application's bridge hears of a new listener through the bus.
        time.sleep(0.3)

    def _on_event(self, event):
        if not event.detail1:
            return
        try:
            if role_name(event.source) == "notification":
                self.events.append(name_of(event.source))
        except Exception:
            pass

    def pump(self):
        while self._context.iteration(False):
            pass

    def clear(self):
        """Forgets what was heard; first fails if a text the last check
        counted was heard again since."""
        self.check_no_repeats()
        self.events.clear()

    def check_no_repeats(self):
        self.pump()
        again = {t: self.events.count(t) - n for t, n in self._counted.items() if self.events.count(t) > n}
        self._counted = {}
        check(not again, f"heard again after its check: {again} (heard: {self.events})")

    def heard(self):
        """Every announcement spoken since the last clear, in order."""
        self.pump()
        return list(self.events)

    def listen(self, until, what, settle=2.0):
        """Reads every event as it arrives until ``until(heard)`` holds, then
        for ``settle`` seconds more, so a repeat is in the answer; answers
        everything heard. A repeat that comes later still fails at the next
        :meth:`clear` or at the journey's end."""
        wait_for(lambda: until(self.heard()), what=lambda: f"{what} (heard so far: {self.events})", interval=0.02)
        end = time.monotonic() + settle
        while time.monotonic() < end:
            self.pump()
            time.sleep(0.02)
        heard = self.heard()
        self._counted = {t: heard.count(t) for t in heard}
        return heard

    def expect(self, texts, what, settle=2.0):
        """Listens until every text of ``texts`` was heard; checks that each
        was heard exactly once and in that order. Answers all heard."""
        heard = self.listen(lambda h: all(t in h for t in texts), what, settle)
        counts = {t: heard.count(t) for t in texts}
        check(all(n == 1 for n in counts.values()), f"{what}: not each heard once: {counts} (heard: {heard})")
        order = [t for t in heard if t in texts]
        check(order == list(texts), f"{what}: heard out of order: {order}")
        return heard


def select_card(app, title):
    """Selects a card with a mouse click, as a keyboard move needs."""
    app.focus()
    # Near the card's top edge: its middle may hold a part with a click of
    # its own (the blocked row opens the block reason).
    x, y, w, h = extents(card(app, title))
    click_at(x + w // 2, y + 6)
    # The toolbar's Task Focus button is enabled while one card is selected.
    focus_button = app.find("push button", "Task Focus")
    wait_for(lambda: has_state(card(app, title), pyatspi.STATE_SELECTED) or
             has_state(focus_button, pyatspi.STATE_ENABLED), what=f"{title!r} selected")


def seed_demo_profile(j, more_tasks=0):
    """A new profile with plain-text and reminders tasks on three lanes by
    four columns, made by the build's demo-profile seeder; ``more_tasks``
    adds that many plain-text tasks."""
    seeder = os.path.join(os.path.dirname(os.path.dirname(j.binary)), "tests", "brevant_demo_profile")
    check(os.access(seeder, os.X_OK), f"{seeder} is not built")
    j.profile = Profile(os.path.join(j.work, "demo-profile"))
    env = j.profile.environment()
    env["QT_QPA_PLATFORM"] = "offscreen"
    args = [seeder] + (["--tasks", str(more_tasks)] if more_tasks else [])
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, f"the demo profile seeder failed: {result.stderr[-2000:]}")
    reports = reports_in(result.stdout + result.stderr)
    check(not reports, "the demo profile seeder printed:\n" + "\n".join(reports))


class Journey:
    """What a journey's ``run`` gets: its profile, its output folder, the
    binary, and helpers to start the application."""

    def __init__(self, name):
        self.name = name
        self.binary = os.environ.get("BREVANT_BINARY") or _default_binary()
        self.out = os.environ.get("BREVANT_JOURNEY_OUT") or os.path.join(os.getcwd(), "journeys")
        os.makedirs(self.out, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix=f"brevant-journey-{name}-")
        self.profile = Profile(os.path.join(self.work, "profile"))
        self.apps = []
        self.runs = 0
        # CI names the zone its runs must be in (BREVANT_EXPECT_TZ); the
        # application takes this environment.
        expected = os.environ.get("BREVANT_EXPECT_TZ")
        check(not expected or (os.environ.get("TZ") == expected and
                               os.path.isfile(os.path.join("/usr/share/zoneinfo", expected))),
              f"the zone did not take effect: TZ={os.environ.get('TZ')}, expected {expected}")
        # The at-spi bus and its registry are up before any application
        # starts, so every start registers at once.
        pyatspi.Registry.getDesktop(0)

    def start(self, args=(), wait_window=True, name="app"):
        """Starts the binary on this journey's profile and waits until its
        application is on the at-spi bus and it shows a window."""
        app = App(self, args, name)
        self.apps.append(app)
        if wait_window:
            app.root()
            wait_for(lambda: any(is_showing(w) for w in app.windows()), DEFAULT_TIMEOUT * 2,
                     "the application's first window")
            app.focus()
        return app

    def start_and_decide_guide(self, **kwargs):
        """Starts the binary (as :meth:`start`) and waits until it has decided
        whether to offer the first-run guide: it decides after its window is
        up and logs the decision, and a guide it decided on is open by then.
        Answers the app and the decision's log line."""
        decided = len(log_lines(self.profile, "showFirstRun = "))
        app = self.start(**kwargs)
        decision = wait_for(lambda: log_lines(self.profile, "showFirstRun = ")[decided:],
                            what="the decision on the guide in the log")[0]
        return app, decision

    def screenshot(self, label):
        """A PNG of the screen with every window of the running applications
        (main windows first), kept in the output folder."""
        windows = []
        for app in self.apps:
            if app.running():
                try:
                    main = set(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name",
                                               "^Brevant$"], capture_output=True, text=True, timeout=10).stdout.split())
                    windows += sorted(main) + sorted(app.x_windows() - main)
                except Exception:
                    pass
        return screenshot(os.path.join(self.out, f"{self.name}-{label}.png"), windows)

    def note(self, message):
        print(f"[{self.name}] {message}", flush=True)

    def finish(self):
        """Every journey ends as a user ends the application: each copy still
        running quits through its own menu command (the last started first)
        and must exit 0. Then no copy may have exited with a failure it was
        not ended with, nor printed a sanitizer report or a Qt assertion,
        and neither may the file log of any profile; nor may a listener have
        heard a counted announcement again (:class:`Notices`)."""
        found = []
        for notices in Notices.live:
            try:
                notices.check_no_repeats()
            except JourneyFailure as error:
                found.append(str(error))
        for app in reversed(self.apps):
            if app.running():
                try:
                    app.quit()
                except Exception as error:
                    # An exit status or a hang is told below, with the others.
                    if app.running():
                        if not app.hung_at_quit:
                            found.append(f"pid {app.pid} did not quit: {error}")
                        app.kill()
        for app in self.apps:
            found += app.findings()
        for log_file in sorted({app.profile.log_file for app in self.apps}):
            try:
                with open(log_file, encoding="utf-8", errors="replace") as f:
                    found += [f"{log_file} holds:\n{report}" for report in reports_in(f.read())]
            except OSError:
                pass
        check(not found, "after the journey:\n" + "\n".join(found))

    def cleanup(self):
        for app in self.apps:
            try:
                app.kill()
            except Exception:
                pass
        if os.environ.get("BREVANT_JOURNEY_KEEP"):
            self.note(f"kept {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def _default_binary():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.environ.get("BREVANT_BUILD_DIR") or os.path.join(root, "build-tests")
    return os.path.join(build, "src", "brevant")


def main(run):
    """Runs one journey: ``run(j)``; keeps a screenshot of the end state,
    quits every running copy and reads how each one ended
    (:meth:`Journey.finish`), keeps on failure the accessible tree and the
    application's log, and exits non-zero if it failed."""
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    if name.startswith("journey_"):
        name = name[len("journey_"):]

    def stop(signum, _frame):
        raise JourneyFailure(f"stopped by signal {signum}")
    signal.signal(signal.SIGTERM, stop)
    j = Journey(name)
    ok = False
    try:
        try:
            run(j)
            ok = True
        except Exception:
            traceback.print_exc()
        try:
            j.note("end state: " + j.screenshot("end"))
        except Exception as error:
            j.note(f"no screenshot: {error!r}")
        if ok:
            try:
                j.finish()
            except Exception:
                traceback.print_exc()
                ok = False
        if not ok:
            for app in j.apps:
                if app.running():
                    try:
                        with open(os.path.join(j.out, f"{j.name}-tree.txt"), "w") as f:
                            f.write(app.dump())
                    except Exception:
                        pass
                j.note(f"log of pid {app.pid}:\n{app.log()[-4000:]}")
                report = app.crash_report()
                if report:
                    with open(os.path.join(j.out, f"{j.name}-crash-{app.pid}.txt"), "w") as f:
                        f.write(report + "\n")
                    # The crashing thread's frames come first; the other threads are in the file.
                    j.note(f"pid {app.pid} {report.split(chr(10) + 'Thread ')[0]}")
    finally:
        j.cleanup()
    j.note("passed" if ok else "FAILED")
    # scripts/journeys-session names a file for this to leave behind when the
    # journey ran and passed: a journey file that never calls main() exits 0
    # too, having run nothing.
    done = os.environ.get("BREVANT_JOURNEY_DONE")
    if ok and done:
        with open(done, "w") as f:
            f.write(name + "\n")
    sys.exit(0 if ok else 1)
