#!/usr/bin/env python3
"""Writes the demo mailbox: a maildir with a few hundred generated messages in
INBOX, a nested folder and a folder with a non-ASCII name. Plain text in
several charsets, HTML with a plain alternative, and attachments. A fixed
random seed gives the same folders, texts, dates and sizes every time.

Usage: make-mailbox.py MAILDIR
"""
import os
import random
import sys
from email.message import EmailMessage
from email.policy import SMTP
from email.utils import format_datetime, make_msgid
from datetime import datetime, timedelta, timezone

# Folder name on the server -> maildir++ directory ("." separated, modified UTF-7).
FOLDERS = {
    "INBOX": ("", 200),
    "Projects": (".Projects", 40),
    "Projects.2026": (".Projects.2026", 30),
    "Entwürfe": (".Entw&APw-rfe", 30),
}

PEOPLE = [
    ("Ann Archer", "ann@example.org"),
    ("Björn Åström", "bjorn@example.se"),
    ("Дарья Смирнова", "darya@example.ru"),
    ("山田 太郎", "taro@example.jp"),
    ("Chloé Dubois", "chloe@example.fr"),
    ("Zoë Müller", "zoe@example.de"),
]

# (subject, body, charset) in the languages and charsets real mail uses.
TEXTS = [
    ("Quarterly figures", "The figures for the quarter are attached.\nRegards", "us-ascii"),
    ("Café meeting on Friday", "Shall we meet at the café at 10?\nÀ bientôt", "iso-8859-1"),
    ("Grüße aus München", "Viele Grüße aus München - bis bald!", "iso-8859-15"),
    ("Отчёт за неделю", "Добрый день!\nОтчёт за неделю во вложении.", "koi8-r"),
    ("会議の予定", "来週の会議の予定をお送りします。", "iso-2022-jp"),
    ("Smörgåsbord at noon", "Välkommen! Lunch is at noon.", "utf-8"),
    ("Plans 🚀 for launch", "Launch checklist:\n- docs\n- release\n- party 🎉", "utf-8"),
]


def png_bytes(rng, size):
    """Bytes that start like a PNG file, the rest random."""
    return b"\x89PNG\r\n\x1a\n" + bytes(rng.getrandbits(8) for _ in range(size))


def make_message(rng, number, when):
    name, address = PEOPLE[number % len(PEOPLE)]
    subject, body, charset = TEXTS[number % len(TEXTS)]
    msg = EmailMessage(policy=SMTP)
    msg["From"] = f"{name} <{address}>"
    msg["To"] = "Demo User <demo@localhost>"
    if number % 5 == 0:
        msg["Cc"] = f"{PEOPLE[(number + 1) % len(PEOPLE)][0]} <{PEOPLE[(number + 1) % len(PEOPLE)][1]}>"
    msg["Subject"] = f"{subject} #{number}"
    msg["Date"] = format_datetime(when)
    msg["Message-ID"] = make_msgid(idstring=str(number), domain="demo.localhost")
    text = f"{body}\n\nMessage {number} of the demo mailbox.\n"
    kind = number % 4
    if kind == 0:
        msg.set_content(text, charset=charset)
    elif kind == 1:
        msg.set_content(text, charset=charset)
        html = "<html><body><p>" + text.replace("\n", "<br>") + "</p></body></html>"
        msg.add_alternative(html, subtype="html", charset="utf-8")
    elif kind == 2:
        msg.set_content(text, charset=charset)
        msg.add_attachment(png_bytes(rng, rng.randint(2_000, 60_000)), maintype="image", subtype="png",
                           filename=f"picture-{number}.png")
    else:
        msg.set_content(text, charset=charset)
        msg.add_attachment(f"Notes for message {number}\nÄÖÜ äöü\n".encode("utf-8"), maintype="text",
                           subtype="plain", filename=f"Notizen {number}.txt")
        msg.add_attachment(bytes(rng.getrandbits(8) for _ in range(rng.randint(500, 20_000))),
                           maintype="application", subtype="pdf", filename=f"report-{number}.pdf")
    return msg.as_bytes()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    maildir = sys.argv[1]
    rng = random.Random(2026)
    start = datetime(2025, 1, 6, 8, 30, tzinfo=timezone(timedelta(hours=1)))
    number = 0
    for folder, (directory, count) in FOLDERS.items():
        base = os.path.join(maildir, directory) if directory else maildir
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(base, sub), exist_ok=True)
        if directory:
            open(os.path.join(base, "maildirfolder"), "wb").close()
        for i in range(count):
            number += 1
            when = start + timedelta(hours=number * 31 + rng.randint(0, 30))
            data = make_message(rng, number, when)
            flags = "S" if number % 3 else ""
            name = f"{int(when.timestamp())}.M{number}P1.demo,S={len(data)}:2,{flags}"
            with open(os.path.join(base, "cur", name), "wb") as f:
                f.write(data)
    print(f"{number} messages in {len(FOLDERS)} folders")


if __name__ == "__main__":
    main()
