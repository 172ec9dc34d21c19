#!/usr/bin/env bash
# The demo of `make demo` without its window: the demo server starts with its
# generated mailbox, a settings file like the demo's reaches it over TLS under
# the demo CA, INBOX exports to the expected files, and stopping ends the server.
# Usage: demo_server_test.sh QUILLFERN_EXPORT WORKDIR
set -euo pipefail
command=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
server_script=$here/../../scripts/demo/demo-server.sh
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; bash "$server_script" stop "$work/server"; exit 1; }

port=$(bash "$server_script" start "$work/server")
pid=$(cat "$work/server/dovecot.pid")
printf '%s\r\n' "[Connection]" "Host=localhost" "Port=$port" "Login=demo" "Password=demo" "UseSSL=1" \
  "[General]" "MessageFileName=%INDEX%.eml" > "$work/Quillfern.ini"
export SSL_CERT_FILE=$work/server/ca.crt

folders=$("$command" --settings "$work/Quillfern.ini" --list-folders) || fail "listing folders"
for expected in $'INBOX\t200\t' $'Projects\t40\t' $'Projects.2026\t30\t' $'Entwürfe\t30\t'; do
  grep -qF "$expected" <<<"$folders" || fail "folder list lacks '$expected': $folders"
done

"$command" --settings "$work/Quillfern.ini" --folder INBOX --dir "$work/INBOX" --quiet || fail "exporting INBOX"
count=$(find "$work/INBOX" -name '*.eml' | wc -l)
[ "$count" -eq 200 ] || fail "$count files instead of 200"
[ -f "$work/INBOX/1.eml" ] && [ -f "$work/INBOX/200.eml" ] || fail "names 1.eml to 200.eml expected"
python3 - "$work/INBOX" <<'PY' || fail "exported files do not read back"
import email, email.policy, pathlib, sys
files = sorted(pathlib.Path(sys.argv[1]).glob("*.eml"))
attachments = 0
for path in files:
    data = path.read_bytes()
    # Message files as mail programs read them: no closing "." line, no doubled dots.
    assert not data.endswith(b"\r\n.\r\n"), path
    message = email.message_from_bytes(data, policy=email.policy.default)
    assert "#" in message["Subject"], path
    attachments += sum(1 for _ in message.iter_attachments())
assert attachments > 50, attachments
PY

bash "$server_script" stop "$work/server"
if kill -0 -- "-$pid" 2>/dev/null; then
  echo "FAIL: the demo server still runs after stopping" >&2
  exit 1
fi
echo "demo server: 4 folders listed, 200 INBOX messages exported, server stopped"
