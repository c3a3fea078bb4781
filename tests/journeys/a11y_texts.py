"""Prints the texts a window shows, as the programs publish them to
assistive technologies (AT-SPI over the session's D-Bus): one line per
accessible object of each top-level window whose title matches the regular
expression in argv[1], "<depth> <role>\t<name>\t<text>".

Run with the Python that has the dbus module (Debian's python3-dbus); the
session's DBUS_SESSION_BUS_ADDRESS names the bus. Exits 2 when the
accessibility bus cannot be reached.
"""

import re
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
PROPERTIES = "org.freedesktop.DBus.Properties"
MAX_OBJECTS = 4000


def flat(text):
    """One line without tabs (a menu item's name holds its keys after a tab)."""
    return " ".join(text.replace("\t", " ").split())


def main():
    pattern = re.compile(sys.argv[1])
    try:
        session = dbus.SessionBus()
        address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
        bus = dbus.bus.BusConnection(str(address))
    except dbus.DBusException as e:
        print("no accessibility bus: %s" % e, file=sys.stderr)
        return 2
    seen = [0]

    def obj(ref):
        return bus.get_object(str(ref[0]), str(ref[1]), introspect=False)

    def name(o):
        return str(o.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES))

    def walk(o, depth):
        seen[0] += 1
        if seen[0] > MAX_OBJECTS:
            return
        try:
            role = str(o.GetRoleName(dbus_interface=ACCESSIBLE))
            label = name(o)
        except dbus.DBusException:
            return
        text = ""
        try:
            text = str(o.GetText(0, -1, dbus_interface=TEXT))
        except dbus.DBusException:
            pass
        print("%d %s\t%s\t%s" % (depth, role, flat(label), flat(text)))
        try:
            children = o.GetChildren(dbus_interface=ACCESSIBLE)
        except dbus.DBusException:
            return
        for ref in children:
            walk(obj(ref), depth + 1)

    root = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    for app_ref in root.GetChildren(dbus_interface=ACCESSIBLE):
        try:
            app = obj(app_ref)
            windows = app.GetChildren(dbus_interface=ACCESSIBLE)
        except dbus.DBusException:
            continue
        for win_ref in windows:
            win = obj(win_ref)
            try:
                title = name(win)
            except dbus.DBusException:
                continue
            if pattern.search(title):
                walk(win, 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
