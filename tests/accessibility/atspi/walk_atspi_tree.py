#!/usr/bin/env python3
"""Walks the ward windows' accessibility tree over AT-SPI, as a screen reader does, and checks what
a nurse who cannot see the screen hears: names without access-key markers, the patient header read
with its captions, the phrase boxes with their region, the history grid's headers in words, values
out of range said in words, the chart in words, the dot size as a value, every preview button
reachable with Tab, and a refused sign-in announced as an alert."""
import re
import sys
import time

import pyatspi

APP_NAME = "ward-atspi-windows"
REFUSED = "The employee code or the password is not correct."
ACCESS_KEY = re.compile(r"&\S")

problems = []


def check(condition, message):
    if not condition:
        problems.append(message)
    return condition


class Missing(Exception):
    """Something a screen reader should find did not appear in time."""


def retry(what, attempt, timeout=60.0):
    """The registry and the program come up in their own time; D-Bus calls may fail until then."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            found = attempt()
            if found is not None:
                return found
        except Exception as error:  # the bus or the object is not ready yet
            last_error = error
        time.sleep(0.5)
    raise Missing(f"{what} did not appear (last error: {last_error})")


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP_NAME:
            return app
    return None


def walk(node):
    """Every object below `node`; the rows and cells of tables are data and are read as a table."""
    yield node
    if node.getRole() == pyatspi.ROLE_TABLE:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def window(app, title_start):
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and child.name.startswith(title_start):
            return child
    return None


def named(nodes, role, name):
    return [node for node in nodes if node.getRole() == role and node.name == name]


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def check_admission_record(app):
    record = retry("the admission record window", lambda: window(app, "Visual TAVELO - Admission Record"))
    nodes = list(walk(record))
    check(named(nodes, pyatspi.ROLE_PUSH_BUTTON, "Print Admission Record"), "no button \"Print Admission Record\"")

    for caption, value in [("Lastname", "Dela Cruz"), ("Firstname", "Juan"), ("Middlename", "Santos"),
                           ("Hospital No.", "H5001"), ("Age", "42"), ("Civil Status", "Married")]:
        found = named(nodes, pyatspi.ROLE_LABEL, f"{caption}: {value}")
        if check(found, f"no header value read as \"{caption}: {value}\""):
            check(caption in labelled_by(found[0]), f"\"{caption}: {value}\" is not labelled by its caption")
            check(found[0].getState().contains(pyatspi.STATE_FOCUSABLE), f"\"{caption}: {value}\" cannot be reached")
    check([n for n in nodes if n.getRole() == pyatspi.ROLE_LABEL and n.name.startswith("Room No.: ")],
          "no header value read as \"Room No.: ...\"")

    phrase = re.compile(r"^(Skin|Head /Neck|Thorax|Abdomen|Extremities|Lymp Nodes|Neuro Exam): \S")
    phrases = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_CHECK_BOX and phrase.match(n.name)]
    check(len(phrases) == 25, f"{len(phrases)} phrase check boxes named with their region, not 25: {phrases}")
    check("Skin: warm" in phrases and "Abdomen: soft" in phrases, "\"Skin: warm\" or \"Abdomen: soft\" missing")

    grids = named(nodes, pyatspi.ROLE_TABLE, "Vital signs history")
    if check(grids, "no table \"Vital signs history\""):
        table = grids[0].queryTable()
        headers = [table.getColumnHeader(c).name for c in range(table.nColumns) if table.getColumnHeader(c)]
        for spoken in ("Date and time", "Blood pressure", "Temperature", "By"):
            check(spoken in headers, f"history header \"{spoken}\" missing: {headers}")
        check(not {"TransDate", "NInitial", "IDnum"} & set(headers), f"column names read as headers: {headers}")
        described = {}
        for row in range(table.nRows):
            for column in range(table.nColumns):
                cell = table.getAccessibleAt(row, column)
                if cell is not None:
                    described[cell.name] = cell.description
        check(described.get("41.5", "").startswith("Out of range."), f"41.5 not said out of range: {described}")
        check(described.get("36.8") == "", f"36.8 said out of range: {described}")


def check_sign_in(app):
    dialog = retry("the sign-in window", lambda: window(app, "Hospital System - Sign In"))
    nodes = list(walk(dialog))
    boxes = [n for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)]
    check(len(boxes) == 2, f"{len(boxes)} boxes on the sign-in window, not 2")
    for box, text in zip(boxes, ("N0001", "wrong")):
        box.queryEditableText().setTextContents(text)
    buttons = named(nodes, pyatspi.ROLE_PUSH_BUTTON, "Sign In")
    if not check(buttons, "no button \"Sign In\""):
        return
    action = buttons[0].queryAction()
    action.doAction(0)

    def alert():
        for node in walk(dialog):
            if node.getRole() == pyatspi.ROLE_ALERT and node.name == REFUSED and \
                    node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        return None
    retry("the refused sign-in read as an alert", alert, timeout=20.0)


def check_diagram(app):
    diagram = retry("the diagram window", lambda: window(app, "Anatomical Diagram"))
    sliders = named(list(walk(diagram)), pyatspi.ROLE_SLIDER, "Dot size")
    if check(sliders, "no slider \"Dot size\" on the diagram"):
        value = sliders[0].queryValue()
        check(value.currentValue == 2 and value.minimumValue == 1 and value.maximumValue == 8,
              f"dot size {value.currentValue} of {value.minimumValue}..{value.maximumValue}, not 2 of 1..8")


def check_preview(app):
    preview = retry("the report preview", lambda: window(app, "Admission Record"))
    nodes = list(walk(preview))
    for name in ("Print", "Save as PDF"):
        buttons = named(nodes, pyatspi.ROLE_PUSH_BUTTON, name)
        if check(buttons, f"no preview button \"{name}\""):
            check(buttons[0].getState().contains(pyatspi.STATE_FOCUSABLE), f"preview button \"{name}\" takes no focus")


def check_chart(app):
    chart = retry("the chart window", lambda: window(app, "Vital Signs Chart"))
    views = [n for n in walk(chart) if n.name == "Vital signs chart"]
    if check(views, "no \"Vital signs chart\""):
        summary = views[0].description
        check(summary.startswith("2 readings from ") and "Out of range: Systolic 210 mmHg" in summary,
              f"the chart's text alternative says: {summary!r}")


def main():
    try:
        app = retry("the program on the accessibility bus", find_app)
        # Every window is registered before it is read.
        retry("all five windows", lambda: app if app.childCount >= 5 else None)
    except Missing as missing:
        print(f"FAIL: {missing}")
        return 1
    for window_check in (check_admission_record, check_sign_in, check_diagram, check_preview, check_chart):
        try:
            window_check(app)
        except Missing as missing:
            problems.append(str(missing))
    everything = []
    for index in range(app.childCount):
        everything += list(walk(app.getChildAtIndex(index)))
    for node in everything:
        check(not ACCESS_KEY.search(node.name or ""), f"access key read aloud: {node.name!r}")
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print(f"PASS: {len(everything)} objects read")
    return 0


if __name__ == "__main__":
    sys.exit(main())
