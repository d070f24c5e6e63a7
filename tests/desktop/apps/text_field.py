#!/usr/bin/python3
# A window with one text field holding TEXT, for the desktop tests: once the
# field has the focus, all of its text is selected and "focused" printed;
# then every text it comes to hold is printed on a line of its own.
#   text_field.py gtk3|qt6 TEXT
import sys

toolkit, text = sys.argv[1], sys.argv[2]


def say(line):
    print(line, flush=True)


if toolkit == "gtk3":
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    window = Gtk.Window(title="Field")
    field = Gtk.Entry()
    field.set_text(text)
    window.add(field)
    field.connect("changed", lambda entry: say(entry.get_text()))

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
