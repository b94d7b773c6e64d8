#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small screen-reader stand-in for the accessibility end-to-end test.

  atspi_tree.py enable            switch the private AT-SPI bus on, as a screen reader does
  atspi_tree.py dump APP OUT      wait for APP's main window and write its tree to OUT
  atspi_tree.py find APP OUT ROLE NAME [TEXT]
                                  wait (bounded) until a node of ROLE and NAME is there
                                  (and its text holds TEXT); write the tree to OUT and
                                  print the node's centre on screen as "x y"
  atspi_tree.py watch SECONDS UNTIL COMMAND...
                                  run COMMAND and print, one a line, the text and name
                                  changes announced in the next SECONDS, as
                                  "EVENT role|name|text"; stops early after a line that
                                  holds UNTIL

Every wait is bounded; a missing node fails with the tree it saw.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

WAIT_SECONDS = 60
MAX_DEPTH = 40
MAX_NODES = 20000


def enable():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for prop in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", prop, GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, 5000, None)


def text_of(node):
    try:
        t = node.get_text_iface()
        if t is None:
            return None
        return t.get_text(0, t.get_character_count())
    except GLib.Error:
        return None


def walk(node, depth=0, out=None, counter=None):
    """Nodes as (depth, role, name, text, node), depth first."""
    if out is None:
        out, counter = [], [0]
    counter[0] += 1
    if node is None or depth > MAX_DEPTH or counter[0] > MAX_NODES:
        return out
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
    except GLib.Error:
        return out
    out.append((depth, role, name, text_of(node), node))
    try:
        n = node.get_child_count()
    except GLib.Error:
        n = 0
    for i in range(min(n, 2000)):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        walk(child, depth + 1, out, counter)
    return out


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def render(nodes):
    lines = []
    for depth, role, name, text, _ in nodes:
        line = "  " * depth + f"[{role}] \"{shown(name)}\""
        if text and text != name:
            t = shown(text)
            line += f" text=\"{t[:120]}{'...' if len(t) > 120 else ''}\""
        lines.append(line)
    return "\n".join(lines) + "\n"


def centre(node):
    ext = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


def wait_for(app_name, out, want):
    end = time.monotonic() + WAIT_SECONDS
    nodes = []
    while True:
        app = application(app_name)
        nodes = walk(app) if app is not None else []
        hit = want(nodes)
        if hit is not None or time.monotonic() > end:
            with open(out, "w", encoding="utf-8") as f:
                f.write(render(nodes))
            return hit, nodes
        time.sleep(0.5)


def shown(s):
    return s.replace("\n", "\\n")


def watch(seconds, until, command):
    seen = []

    def on_event(event):
        try:
            src = event.source
            text = text_of(src) or ""
            seen.append("%s %s|%s|%s" % (event.type, src.get_role_name(), shown(src.get_name() or ""),
                                         shown(text)))
        except GLib.Error:
            return
        if until in seen[-1]:
            Atspi.event_quit()

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:text-changed")
    listener.register("object:property-change:accessible-name")
    # Let the application hear that someone listens before anything changes.
    time.sleep(1)
    subprocess.run(command, check=True, timeout=30)
    GLib.timeout_add_seconds(seconds, lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    for line in seen:
        print(line)
    return 0


def main(argv):
    if argv[1:2] == ["watch"] and len(argv) > 4:
        return watch(int(argv[2]), argv[3], argv[4:])
    if argv[1:2] == ["enable"]:
        enable()
        return 0
    if argv[1:2] == ["dump"] and len(argv) == 4:
        hit, nodes = wait_for(argv[2], argv[3],
                              lambda ns: ns if any(r == "frame" for _, r, *_ in ns) else None)
        if hit is None:
            sys.stderr.write("no window of %s on the accessibility bus\n%s" % (argv[2], render(nodes)))
            return 1
        return 0
    if argv[1:2] == ["find"] and len(argv) in (6, 7):
        role, name = argv[4], argv[5]
        text = argv[6] if len(argv) == 7 else None

        def want(ns):
            for _, r, n, t, node in ns:
                if r == role and n == name and (text is None or (t is not None and text in t)):
                    return node
            return None

        node, nodes = wait_for(argv[2], argv[3], want)
        if node is None:
            sys.stderr.write("no [%s] \"%s\"%s in the tree of %s:\n%s" %
                             (role, name, "" if text is None else " holding \"%s\"" % text, argv[2],
                              render(nodes)))
            return 1
        x, y = centre(node)
        print(x, y)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
