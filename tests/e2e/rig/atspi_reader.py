"""Reads the accessibility tree for the end-to-end rig, as a screen reader
does (libatspi through its GObject bindings, as pyatspi and Orca use it).

Started by accessibility.AccessibilityBus in a process of its own, so that
libatspi's one connection per process belongs to one bus, and its main loop
can record events while the test waits. One JSON request per line on standard
input, one JSON answer per line on standard output. Accessibles are named by
handles (small integers) that stay valid for the reader's life.
"""

import json
import os
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

objects = []
handles = {}
events = []


def handle(accessible):
    if accessible is None:
        return None
    if accessible not in handles:
        handles[accessible] = len(objects)
        objects.append(accessible)
    return handles[accessible]


def accessible(number):
    if not isinstance(number, int) or not 0 <= number < len(objects):
        raise ValueError("no accessible %r" % (number,))
    return objects[number]


def fresh(item):
    # Read what the application says now, not what libatspi remembered.
    item.clear_cache()
    return item


def states(item):
    return sorted(state.value_nick for state in fresh(item).get_state_set().get_states())


def info(item):
    fresh(item)
    try:
        identifier = item.get_accessible_id()
    except (AttributeError, GLib.Error):
        identifier = None
    return {
        "name": item.get_name(),
        "role": item.get_role_name(),
        "description": item.get_description(),
        "states": states(item),
        "child_count": item.get_child_count(),
        "interfaces": list(item.get_interfaces()),
        "pid": item.get_process_id(),
        "id": identifier or "",
        "attributes": dict(item.get_attributes() or {}),
    }


def children(item):
    fresh(item)
    return [item.get_child_at_index(index) for index in range(item.get_child_count())]


def matches(item, role, name, pattern, required):
    if role is not None and item.get_role_name() != role:
        return False
    if name is not None and item.get_name() != name:
        return False
    if pattern is not None and not re.search(pattern, item.get_name() or ""):
        return False
    return not required or set(required) <= set(states(item))


def find(root, role=None, name=None, pattern=None, states=None, limit=None, depth=64):
    """Depth-first, the root included."""
    found = []

    def walk(item, level):
        if item is None or (limit and len(found) >= limit):
            return
        try:
            if matches(item, role, name, pattern, states):
                found.append(handle(item))
            if level < depth:
                for child in children(item):
                    walk(child, level + 1)
        except GLib.Error:
            pass    # the item went away meanwhile

    walk(accessible(root), 0)
    return found


def value(item):
    if "Value" not in item.get_interfaces():
        return None
    answer = {"current": Atspi.Value.get_current_value(item), "minimum": Atspi.Value.get_minimum_value(item),
              "maximum": Atspi.Value.get_maximum_value(item),
              "increment": Atspi.Value.get_minimum_increment(item), "text": None}
    reader = getattr(Atspi.Value, "get_text", None)     # libatspi 2.46 and later
    if reader:
        try:
            answer["text"] = reader(item)
        except GLib.Error:
            pass
    return answer


def text(item):
    if "Text" not in item.get_interfaces():
        return None
    return Atspi.Text.get_text(item, 0, Atspi.Text.get_character_count(item))


def actions(item):
    if "Action" not in item.get_interfaces():
        return []
    return [Atspi.Action.get_action_name(item, index) for index in range(Atspi.Action.get_n_actions(item))]


def do_action(item, name):
    names = actions(item)
    if name not in names:
        raise ValueError("no action %r among %r" % (name, names))
    return Atspi.Action.do_action(item, names.index(name))


def relations(item):
    found = {}
    for relation in item.get_relation_set() or []:
        kind = relation.get_relation_type().value_nick
        found.setdefault(kind, []).extend(handle(relation.get_target(index))
                                          for index in range(relation.get_n_targets()))
    return found


def extents(item, coords):
    kind = {"screen": Atspi.CoordType.SCREEN, "window": Atspi.CoordType.WINDOW}[coords]
    rect = Atspi.Component.get_extents(item, kind)
    return [rect.x, rect.y, rect.width, rect.height]


def applications():
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None:
            try:
                found.append({"handle": handle(application), "name": application.get_name(),
                              "pid": application.get_process_id()})
            except GLib.Error:
                pass
    return found


OPERATIONS = {
    "applications": lambda: applications(),
    "info": lambda item: info(accessible(item)),
    "children": lambda item: [handle(child) for child in children(accessible(item))],
    "parent": lambda item: handle(fresh(accessible(item)).get_parent()),
    "find": lambda root, **criteria: find(root, **criteria),
    "text": lambda item: text(accessible(item)),
    "set_text": lambda item, value: Atspi.EditableText.set_text_contents(accessible(item), value),
    "value": lambda item: value(accessible(item)),
    "set_value": lambda item, value: Atspi.Value.set_current_value(accessible(item), value),
    "actions": lambda item: actions(accessible(item)),
    "do_action": lambda item, name: do_action(accessible(item), name),
    "relations": lambda item: relations(accessible(item)),
    "extents": lambda item, coords="screen": extents(accessible(item), coords),
    "grab_focus": lambda item: Atspi.Component.grab_focus(accessible(item)),
    "events": lambda since=0: events[since:],
}


def on_event(event):
    record = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2, "time": time.monotonic(),
              "source": None, "name": None, "role": None, "data": None}
    try:
        record["source"] = handle(event.source)
        record["name"] = event.source.get_name()
        record["role"] = event.source.get_role_name()
    except GLib.Error:
        pass
    data = event.any_data
    if isinstance(data, Atspi.Accessible):
        record["data"] = {"handle": handle(data)}
    elif isinstance(data, (str, int, float, bool)):
        record["data"] = data
    events.append(record)


def answer(line):
    request = json.loads(line)
    try:
        operation = OPERATIONS[request.pop("op")]
        reply = {"result": operation(**request.get("args", {}))}
    except Exception as error:  # noqa: BLE001 - every failure goes back to the test
        reply = {"error": "%s: %s" % (type(error).__name__, error)}
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()


def main():
    Atspi.init()
    Atspi.set_timeout(5000, 15000)
    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:", "window:", "focus:"):
        listener.register(kind)
    loop = GLib.MainLoop()
    pending = bytearray()

    def on_input(fd, condition):
        chunk = os.read(fd, 65536)
        if not chunk:
            loop.quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            answer(line.decode())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    sys.stdout.write(json.dumps({"ready": True}) + "\n")
    sys.stdout.flush()
    loop.run()


if __name__ == "__main__":
    main()
