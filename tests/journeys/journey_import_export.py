"""Import a markdown checkbox list, then export the board as text and compare
it with what went in: every line comes back once, with its check mark and
its tag. Then open the import sheet over another program's clipboard: a list
arrives in the preview, and 10 MB is refused while the window stays live."""

import contextlib
import shutil
import subprocess

import journey
from journey import check, wait_for

MARKDOWN = ["- [ ] Buy milk #errands", "- [x] Send the letter", "- [ ] Fix the bike #garage"]
TITLES = ["Buy milk", "Fix the bike", "Send the letter"]


def board_titles(app):
    return sorted(t for titles in journey.cards_by_column(app).values() for t in titles)


@contextlib.contextmanager
def clipboard_owner(data):
    """Another program (xclip) holding the clipboard with these bytes."""
    if not shutil.which("xclip"):
        raise journey.JourneyFailure("xclip is not installed (scripts/install-deps installs it)")
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner.stdin.write(data)
        owner.stdin.close()
        wait_for(lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                        capture_output=True, timeout=10).returncode == 0,
                 what="xclip holding the clipboard")
        yield
    finally:
        owner.kill()
        owner.wait()


def run(j):
    app = j.start()
    journey.complete_first_run(app)

    importer = journey.open_import_preview(app, MARKDOWN)
    preview = app.find("list", "Tasks to import", within=importer)
    wait_for(lambda: sorted(journey.name_of(a) for a in journey.find_all_now(preview, "list item")) ==
             ["Buy milk", "Fix the bike", "Send the letter, completed"], what="the three tasks in the preview")
    j.screenshot("import-preview")
    app.press("push button", "Import 3 Tasks", within=importer)
    app.find(contains="3 tasks have been imported")
    app.press("push button", "OK")
    app.wait_gone("dialog", "Import Tasks")
    wait_for(lambda: board_titles(app) == TITLES, what=f"the imported cards (now {board_titles(app)})")
    rows = journey.database_rows(j.profile, "SELECT name FROM plainTextTasks")
    check(sorted(r[0] for r in rows) == TITLES, f"plain-text tasks in the database: {rows}")

    exporter = journey.open_by_menu(app, ("Edit", "Export Tasks as Text"), "Export Tasks")
    text = app.find("text", "Export preview", within=exporter)
    wait_for(lambda: journey.text_of(text).strip(), what="the export preview")
    exported = [line for line in journey.text_of(text).splitlines() if line.strip()]
    j.note(f"exported: {exported}")
    check(sorted(exported) == sorted(MARKDOWN), f"the export differs from the import: {exported}")
    j.screenshot("export")
    app.press("push button", "Cancel", within=exporter)
    app.wait_gone("dialog", "Export Tasks")

    with clipboard_owner("- [ ] Water the plants #home\n- [ ] Call the bank\n".encode()):
        importer = journey.open_by_menu(app, ("Edit", "Import Tasks from Text"), "Import Tasks")
        preview = app.find("list", "Tasks to import", within=importer)
        wait_for(lambda: sorted(journey.name_of(a) for a in journey.find_all_now(preview, "list item")) ==
                 ["Call the bank", "Water the plants"], what="the clipboard's two tasks in the preview")
        app.press("push button", "Cancel", within=importer)
        app.wait_gone("dialog", "Import Tasks")

    with clipboard_owner(b"- [ ] " + b"a" * (10 * 1024 * 1024)):
        importer = journey.open_by_menu(app, ("Edit", "Import Tasks from Text"), "Import Tasks")
        app.find(contains="This text is too long to import", within=importer)
        j.screenshot("import-too-long")
        check(app.find("push button", "Paste from Clipboard", within=importer) is not None, "the Paste button")
        app.press("push button", "Cancel", within=importer)
        app.wait_gone("dialog", "Import Tasks")


if __name__ == "__main__":
    journey.main(run)
