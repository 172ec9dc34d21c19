#!/usr/bin/env python3
"""Checks exported message files against the messages they came from with an
independent reader, python3's email package: for every pair ORIGINAL EXPORTED
given on the command line, both must give the same decoded subject,
addresses, text and attachment bytes, and the same parts in the same places
with the same types, dispositions and file names. An exported file is read as the message
itself (RFC 5322), as mail programs read it, and must not end with a "." line;
with --message-file-originals the originals are in message-file form
(dot-stuffed, closed by a "." line), otherwise they are messages too. Prints
each difference; exits 1 when there is one."""
import email
import email.policy
import email.utils
import sys


def message_file_bytes(path):
    lines = open(path, 'rb').read().split(b'\r\n')
    out = []
    for line in lines:
        if line == b'.':
            break
        out.append(line[1:] if line.startswith(b'.') else line)
    return b'\r\n'.join(out)


def message_bytes(path):
    return open(path, 'rb').read()


def text_of(part):
    text = part.get_content()
    return text.replace('\r\n', '\n').rstrip('\n')


def summary(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    texts, attachments, structure = [], [], []
    for part in msg.walk():
        structure.append((part.get_content_type(), part.get_content_disposition(), part.get_filename()))
        if part.is_multipart():
            continue
        if part.get_content_maintype() == 'text' and not part.is_attachment():
            texts.append((part.get_content_type(), text_of(part)))
        else:
            attachments.append((part.get_content_type(), part.get_filename(), part.get_payload(decode=True)))
    return {
        'subject': str(msg['subject']),
        'from': email.utils.getaddresses([str(v) for v in msg.get_all('from', [])]),
        'to': email.utils.getaddresses([str(v) for v in msg.get_all('to', [])]),
        'texts': texts,
        'attachments': attachments,
        'structure': structure,
    }


def main(args):
    read_original = message_bytes
    if args and args[0] == '--message-file-originals':
        read_original = message_file_bytes
        args = args[1:]
    failed = False
    for original, exported in zip(args[0::2], args[1::2]):
        exported_bytes = message_bytes(exported)
        if exported_bytes.endswith(b'\r\n.\r\n') or exported_bytes == b'.\r\n':
            failed = True
            print(f'{exported}: ends with a "." line')
        a, b = summary(read_original(original)), summary(exported_bytes)
        for key in a:
            if a[key] != b[key]:
                failed = True
                print(f'{exported}: {key} differs:\n  original {a[key]!r:.300}\n  exported {b[key]!r:.300}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
