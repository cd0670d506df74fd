#!/usr/bin/python3
"""Prints the VARN app's accessibility tree as a screen reader sees it, and checks it: every
push button, text field, spin box, list item and dialog has a name, and every push button offers
the press action.
Optionally presses the button with a given name first (to reach another screen), and checks that
the showing push buttons are only those named (a modal pop-up leaves nothing behind it in reach).
Usage: a11y-tree.py [--press NAME]... [--expect-only NAME,NAME...]  Exit 1 when a check fails."""
import sys
import time

import pyatspi

CHECKED_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON,
                 pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_DIALOG}


def find_app(name="varn", tries=50):
    for _ in range(tries):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower() in (name, "varn"):
                return app
        time.sleep(0.2)
    return None


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, node))
    for child in node:
        if child is not None:
            walk(child, depth + 1, out)
    return out


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(app, name):
    for _, node in walk(app):
        # Hidden screens keep their buttons in the tree: only the one a user sees is pressed.
        if (node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name
                and node.getState().contains(pyatspi.STATE_SHOWING)):
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    return True
    return False


def main(argv):
    app = find_app()
    if app is None:
        print("the app is not on the accessibility bus")
        return 1
    presses = [argv[i + 1] for i, a in enumerate(argv) if a == "--press"]
    only = [argv[i + 1].split(",") for i, a in enumerate(argv) if a == "--expect-only"]
    allowed = set(only[-1]) if only else None
    for name in presses:
        if not press(app, name):
            print(f"no button named {name!r} to press")
            return 1
        time.sleep(1.0)
    failures = 0
    for depth, node in walk(app):
        role = node.getRoleName()
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        if not showing:
            continue  # hidden screens are not what a user hears
        acts = actions(node)
        state = node.getState()
        enabled = state.contains(pyatspi.STATE_ENABLED) and state.contains(pyatspi.STATE_SENSITIVE)
        print(f"{'  ' * depth}{role}: {node.name!r} {acts if acts else ''}"
              f"{'' if enabled else ' (disabled)'}")
        if node.getRole() in CHECKED_ROLES and showing:
            if not node.name:
                print(f"{'  ' * depth}  ^ FAIL: no accessible name")
                failures += 1
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and "Press" not in acts:
                print(f"{'  ' * depth}  ^ FAIL: no press action")
                failures += 1
            if (allowed is not None and node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                    and node.name not in allowed):
                print(f"{'  ' * depth}  ^ FAIL: in reach behind a modal pop-up")
                failures += 1
    print(f"{failures} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
