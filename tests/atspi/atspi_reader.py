#!/usr/bin/python3
"""Reads one application as a screen reader does: through the AT-SPI registry of the session, never through
the application's own toolkit. Started by the tests with the application's process id; answers one JSON line
for each line it is given:

  tree     the application's windows that are showing, each object with its role, name, description, states, value,
           text, actions and children (hidden objects are left out with their children); a combo box also with
           the names of the choices its list offers, shown or not
  window P the window at the path P as "tree" reads it, alone (null when it is not showing)
  events   the events heard since the last "events" (focus, state, children, value, name, selection), after
           a round trip to the application so that every event it sent before is in; a child added with the
           index at which its parent holds it when the event is heard
  quit     ends the reader

The first line it prints is {"ready": true} once the application is found and the listeners are in place.
Warnings of the AT-SPI library (an event with an invalid signature, say) go to standard error, which the
tests read too.

Started with --listen, it is a running screen reader instead: it keeps the AT-SPI library's own cache of
names, descriptions, roles and states (the library's default, kept true only by the events the application
sends), and learns of the application only from its events. Like a reader that looks at whatever an event
tells it of, it reads the source of every event it hears (and the child an event adds) from that cache, so
that what it holds was learnt when the event came. It answers:

  heard    the events heard since the last "heard", each with what the listener says of its source then:
           role, name and description from the cache, and the value an event carried
  recall   every object it has heard of, with what its cache holds of it now (role, name, description, and
           whether it has the focus)
  quit     ends the listener
"""
import json
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The per-interface getters are what the library of Debian 12 offers; newer ones call them deprecated.
warnings.simplefilter("ignore", DeprecationWarning)

EVENT_TYPES = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:state-changed:checked",
    "object:state-changed:expanded",
    "object:children-changed",
    "object:property-change:accessible-value",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:value-changed",
    "object:selection-changed",
    "object:text-changed",
    "object:active-descendant-changed",
    "window:activate",
]
# What a running screen reader listens to beyond the census's events: a window's activation and its changes,
# and any property of an object that changes (its parent when it is made).
LISTENER_EVENT_TYPES = [
    "window:deactivate",
    "window:create",
    "object:property-change",
    "object:state-changed",
]
STATES = ["focused", "focusable", "selected", "selectable", "checked", "checkable", "expanded", "expandable",
          "editable", "enabled", "sensitive", "showing", "visible", "active", "modal", "multi-line"]
MAX_DEPTH = 60
QUIET = 0.08
WAIT_LIMIT = 1.0
MAX_TEXT = 200
MAX_CHOICES = 100

pid = int([argument for argument in sys.argv[1:] if not argument.startswith("--")][0])
app = None
heard = []
last_heard = 0.0


def out(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def state_names(acc):
    try:
        states = acc.get_state_set()
    except GLib.Error:
        return []
    return [name for name in STATES if states.contains(getattr(Atspi.StateType, name.upper().replace("-", "_")))]


def identity(acc):
    """The object as the tests name it: its D-Bus path, role and name."""
    if acc is None:
        return None
    try:
        return {"path": acc.path, "role": acc.get_role_name(), "name": acc.get_name()}
    except GLib.Error:
        return {"path": getattr(acc, "path", ""), "role": "(gone)", "name": ""}


def describe(acc, depth=0):
    node = identity(acc)
    node["states"] = state_names(acc)
    try:
        node["description"] = acc.get_description()
    except GLib.Error:
        pass
    if "showing" not in node["states"] and depth > 1:
        return None
    try:
        value = acc.get_value_iface()
        if value is not None:
            node["value"] = value.get_current_value()
    except GLib.Error:
        pass
    try:
        text = acc.get_text_iface()
        if text is not None:
            node["text"] = text.get_text(0, min(text.get_character_count(), MAX_TEXT))
    except GLib.Error:
        pass
    try:
        action = acc.get_action_iface()
        if action is not None:
            node["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
    except GLib.Error:
        pass
    if node["role"] == "combo box":
        node["choices"] = choices(acc)
    children = []
    if depth < MAX_DEPTH:
        try:
            count = acc.get_child_count()
        except GLib.Error:
            count = 0
        for i in range(count):
            try:
                child = acc.get_child_at_index(i)
            except GLib.Error:
                continue
            if child is None:
                continue
            described = describe(child, depth + 1)
            if described is not None:
                children.append(described)
    node["children"] = children
    return node


def choices(combo):
    """The names of the items of a combo box's list (its children's children), shown or not."""
    names = []
    try:
        for i in range(combo.get_child_count()):
            holder = combo.get_child_at_index(i)
            if holder is None:
                continue
            for j in range(min(holder.get_child_count(), MAX_CHOICES)):
                item = holder.get_child_at_index(j)
                if item is not None:
                    names.append(item.get_name())
    except GLib.Error:
        pass
    return names


def find_application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(i)
        try:
            if candidate is not None and candidate.get_process_id() == pid:
                return candidate
        except GLib.Error:
            continue
    return None


def on_event(event):
    global last_heard
    last_heard = time.monotonic()
    entry = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2,
             "source": identity(event.source)}
    if isinstance(event.any_data, Atspi.Accessible):
        entry["child"] = identity(event.any_data)
        # Where the parent holds the child added, asked of the application as the event arrives: a listener
        # that keeps the tree inserts the child at the event's index.
        if event.type.startswith("object:children-changed:add"):
            try:
                entry["child"]["index"] = event.any_data.get_index_in_parent()
            except GLib.Error:
                pass
    heard.append(entry)


def said(acc):
    """What the listener says of an object: its role, name, description and whether it has the focus, as its
    cache holds them."""
    if acc is None:
        return None
    try:
        return {"path": acc.path, "role": acc.get_role_name(), "name": acc.get_name(),
                "description": acc.get_description(),
                "focused": acc.get_state_set().contains(Atspi.StateType.FOCUSED)}
    except GLib.Error:
        return {"path": getattr(acc, "path", ""), "role": "(gone)", "name": "", "description": "", "focused": False}


def on_heard(event):
    """An event as a running screen reader takes it: what it says of the source (and of a child added) is
    read at once, from the cache that the events before it kept."""
    global last_heard
    last_heard = time.monotonic()
    entry = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2, "source": said(event.source)}
    known[event.source.path] = event.source
    if isinstance(event.any_data, Atspi.Accessible):
        entry["child"] = said(event.any_data)
        known[event.any_data.path] = event.any_data
    elif isinstance(event.any_data, (int, float, str)) and not isinstance(event.any_data, bool):
        entry["data"] = event.any_data
    heard.append(entry)


def answer_recall():
    objects = []
    for acc in known.values():
        objects.append(said(acc))
    out({"recall": objects})


def answer_events():
    # The round trip brings in what the application sent before it; the idle call runs after the events
    # already queued have been handed out.
    try:
        app.get_child_count()
    except GLib.Error:
        pass

    asked = time.monotonic()

    # Events the library still has to hand out come within a moment: the answer waits until none came for
    # QUIET seconds (at most WAIT_LIMIT).
    def flush():
        global heard
        now = time.monotonic()
        if now - max(asked, last_heard) < QUIET and now - asked < WAIT_LIMIT:
            return True
        out({"events": heard})
        heard = []
        return False

    GLib.timeout_add(20, flush)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        stop()
        return False
    command = line.strip()
    if listening and command not in ("heard", "recall", "quit"):
        out({"error": "a listener answers heard, recall and quit, not " + command})
    elif command == "heard":
        answer_events()
    elif command == "recall":
        answer_recall()
    elif command == "tree":
        windows = []
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is None:
                continue
            described = describe(window, 1)
            if described is not None and "showing" in described["states"]:
                windows.append(described)
        out({"tree": windows})
    elif command.startswith("window "):
        wanted = command[len("window "):]
        found = None
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is not None and window.path == wanted:
                described = describe(window, 1)
                if described is not None and "showing" in described["states"]:
                    found = described
        out({"window": found})
    elif command == "events":
        answer_events()
    elif command == "quit":
        stop()
        return False
    else:
        out({"error": "unknown command " + command})
    return True


def stop():
    if listening:
        Atspi.event_quit()
    else:
        loop.quit()


listening = "--listen" in sys.argv[1:]
known = {}
Atspi.init()
# A question the application does not answer within the library's default (0.8 s) would read as an object
# gone; on a busy machine the answer comes later. An object really gone is told at once.
Atspi.set_timeout(30000, 30000)
deadline = time.monotonic() + 30
while app is None and time.monotonic() < deadline:
    app = find_application()
    if app is None:
        time.sleep(0.05)
if app is None:
    out({"error": "application %d not on the accessibility bus" % pid})
    sys.exit(1)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  on_input)
if listening:
    # The library's cache is in use only under its own main loop, as a screen reader runs it.
    listener = Atspi.EventListener.new(on_heard)
    for event_type in EVENT_TYPES + LISTENER_EVENT_TYPES:
        listener.register(event_type)
    out({"ready": True})
    Atspi.event_main()
else:
    # Read every property afresh from the application, as a tree census must; the listeners below tell which
    # changes the application announces.
    app.set_cache_mask(Atspi.Cache.NONE)
    listener = Atspi.EventListener.new(on_event)
    for event_type in EVENT_TYPES:
        listener.register(event_type)
    loop = GLib.MainLoop()
    out({"ready": True})
    loop.run()
