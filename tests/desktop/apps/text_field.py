#!/usr/bin/python3
# A window with one text field holding TEXT, for the desktop tests and the
# benchmark: once the field has the focus, all of its text is selected and
# "focused" printed; then every text it comes to hold is printed on a line of
# its own. With "again" (GTK 3 only), each text other than TEXT is followed by
# TEXT selected anew and "ready", for the next paste.
#   text_field.py gtk3|qt6 TEXT [again]
import sys

toolkit, text = sys.argv[1], sys.argv[2]
again = len(sys.argv) > 3 and sys.argv[3] == "again"


def say(line):
    print(line, flush=True)


if toolkit == "gtk3":
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    from gi.repository import GLib

    window = Gtk.Window(title="Field")
    field = Gtk.Entry()
    field.set_text(text)
    window.add(field)

    def select_anew():
        field.set_text(text)
        field.select_region(0, -1)
        say("ready")
        return False

    def changed(entry):
        now = entry.get_text()
        say(now)
        if again and now not in ("", text):
            GLib.idle_add(select_anew)

    field.connect("changed", changed)

    def focused(*_):
        field.grab_focus()
        field.select_region(0, -1)
        say("focused")
        return False

    window.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
elif toolkit == "qt6":
    from PyQt6.QtCore import QTimer
    from PyQt6.QtWidgets import QApplication, QLineEdit, QVBoxLayout, QWidget

    app = QApplication(sys.argv)
    window = QWidget()
    window.setWindowTitle("Field")
    field = QLineEdit(text)
    QVBoxLayout(window).addWidget(field)
    field.textChanged.connect(say)
    window.show()

    def focused():
        if not window.isActiveWindow():
            QTimer.singleShot(100, focused)
            return
        field.setFocus()
        field.selectAll()
        say("focused")

    QTimer.singleShot(100, focused)
    app.exec()
