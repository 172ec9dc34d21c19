#!/usr/bin/env python3
"""A second IMAP client for the tests: reads what the server holds without
changing it, or changes it the way another mail program would.

  imap_check.py HOST PORT USER PASSWORD_FILE flags FOLDER
      one line per message: "UID FLAGS", flags as the export's name letters
      (A answered, F flagged, R deleted, D draft, S seen; \\Recent left out)
  imap_check.py HOST PORT USER PASSWORD_FILE recreate FOLDER COUNT
      deletes the folder, creates it again (a new UIDVALIDITY) and appends
      COUNT small messages
"""
import imaplib
import pathlib
import re
import sys

LETTERS = [("\\Answered", "A"), ("\\Flagged", "F"), ("\\Deleted", "R"), ("\\Draft", "D"), ("\\Seen", "S")]


def connect(host, port, user, password_file):
    m = imaplib.IMAP4(host, int(port))
    m.login(user, pathlib.Path(password_file).read_text().strip())
    return m


def flags(m, folder):
    typ, _ = m.select(folder, readonly=True)
    assert typ == "OK", typ
    typ, data = m.fetch("1:*", "(UID FLAGS)")
    assert typ == "OK", typ
    for line in data:
        text = line.decode()
        uid = re.search(r"UID (\d+)", text).group(1)
        held = re.search(r"FLAGS \(([^)]*)\)", text).group(1).split()
        letters = "".join(letter for flag, letter in LETTERS if flag in held)
        print(uid, letters or "-")


def recreate(m, folder, count):
    m.delete(folder)
    typ, data = m.create(folder)
    assert typ == "OK", data
    for i in range(1, int(count) + 1):
        text = f"Subject: again {i}\r\nDate: Wed, 2 Dec 2026 10:00:00 +0000\r\n\r\nbody {i}\r\n"
        typ, data = m.append(folder, None, None, text.encode())
        assert typ == "OK", data


def main():
    host, port, user, password_file, action, *rest = sys.argv[1:]
    m = connect(host, port, user, password_file)
    {"flags": flags, "recreate": recreate}[action](m, *rest)
    m.logout()


main()
