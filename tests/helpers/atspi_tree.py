#!/usr/bin/python3
"""Prints the accessible tree of one program as JSON, read through AT-SPI the
way a screen reader reads it (tests/lib/atspi.mjs runs it).

    atspi_tree.py APP_NAME [--max-nodes N] [--focus-only]

The environment says which buses: DISPLAY and DBUS_SESSION_BUS_ADDRESS of
the program (libatspi asks the session bus's org.a11y.Bus, or reads the
display's AT_SPI_BUS property, for the accessibility bus). Output:
{"apps": [names seen], "tree": node or null, "focused": path or null,
"truncated": bool}; a node is {"role", "name", "description", "states",
"attributes", "actions", "children"}, and "focused" is the list of child
indexes from the tree's root to the element whose state is "focused".
Hidden elements are there too ("showing" not among their states). With
--focus-only the walk reads only states and children, much faster, and
"tree" is just the focused node (its children left out), "focused" [] when
there is one.
"""

import json
import sys

import pyatspi


def state_names(accessible):
    states = accessible.getState().getStates()
    return sorted(pyatspi.stateToString(state) for state in states)


def action_names(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def attributes(accessible):
    try:
        return dict(accessible.get_attributes() or {})
    except Exception:  # noqa: BLE001 - an object that went away while read
        return {}


def details(accessible, states):
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": states,
        "attributes": attributes(accessible),
        "actions": action_names(accessible),
        "children": [],
    }


class Walker:
    def __init__(self, max_nodes, focus_only=False):
        self.left = max_nodes
        self.truncated = False
        self.focused = None
        self.focus_only = focus_only
        self.focused_node = None

    def node(self, accessible, path):
        if self.left <= 0:
            self.truncated = True
            return None
        self.left -= 1
        try:
            states = state_names(accessible)
            node = {"states": states, "children": []} if self.focus_only else details(accessible, states)
            count = accessible.childCount
            # The deepest one: its containers (the web view, the document)
            # say they are focused too.
            if "focused" in states:
                self.focused = path
                self.focused_node = details(accessible, states)
        except Exception:  # noqa: BLE001
            return None
        for index in range(count):
            try:
                child = accessible.getChildAtIndex(index)
            except Exception:  # noqa: BLE001
                continue
            if child is None:
                continue
            inner = self.node(child, path + [len(node["children"])])
            if inner is not None:
                node["children"].append(inner)
        return node


def main():
    name = sys.argv[1]
    max_nodes = int(sys.argv[sys.argv.index("--max-nodes") + 1]) if "--max-nodes" in sys.argv else 6000
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [app for app in desktop if app is not None]
    names = [app.name for app in apps]
    focus_only = "--focus-only" in sys.argv
    walker = Walker(max_nodes, focus_only)
    tree = None
    for app in apps:
        if app.name == name:
            app.clear_cache()
            tree = walker.node(app, [])
            break
    if focus_only:
        tree = walker.focused_node
        walker.focused = [] if tree else None
    json.dump({"apps": names, "tree": tree, "focused": walker.focused, "truncated": walker.truncated}, sys.stdout)


if __name__ == "__main__":
    main()
