#!/usr/bin/env python3
"""A stand-in OAuth 2.0 introspection endpoint for the sign-in tests.

Usage: oauth2_introspection.py PORT
Answers every POST with {"active": true, "username": ...} for the tokens
below and {"active": false} for any other (an expired one, say).
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

ACTIVE_TOKENS = {"good-token": "alice"}


class Introspection(BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("ascii", "replace"))
        token = form.get("token", [""])[0]
        if token in ACTIVE_TOKENS:
            answer = {"active": True, "username": ACTIVE_TOKENS[token]}
        else:
            answer = {"active": False}
        body = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


HTTPServer(("127.0.0.1", int(sys.argv[1])), Introspection).serve_forever()
