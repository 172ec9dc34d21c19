#!/usr/bin/env bash
# make demo: starts the demo server (a private Dovecot with a generated
# mailbox, TLS under a demo CA), writes a settings file beside a copy of the
# program that connects to it at start, and runs the program. Closing the
# program stops the server.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
demo=$root/build/demo
server=$demo/server
mkdir -p "$demo"
port=$(bash "$root/scripts/demo/demo-server.sh" start "$server")
trap 'bash "$root/scripts/demo/demo-server.sh" stop "$server"' EXIT

# The program keeps its settings and proposes exports beside its executable:
# a copy of its own keeps the demo apart from your build.
cp "$root/build/release/quillfern" "$demo/quillfern"
printf '%s\r\n' "[Connection]" "Host=localhost" "Port=$port" "Login=demo" "Password=demo" "UseSSL=1" \
  "[General]" "DefaultFolder=INBOX" "MessageFileName=%INDEX%.eml" "ConnectOnRun=1" > "$demo/Quillfern.ini"

echo "Demo server: localhost:$port over TLS, account demo / demo, 300 messages in 4 folders."
echo "Quillfern connects at start; press Export to write INBOX into $demo/INBOX."
echo "The server's certificate is signed by the demo CA $server/ca.crt; to reach the server"
echo "from another program while this one runs, give it that CA:"
echo "  SSL_CERT_FILE=$server/ca.crt make run"
echo "  SSL_CERT_FILE=$server/ca.crt build/release/quillfern-export --host localhost --port $port --tls --user demo --list-folders"
echo "Closing the window stops the server."
SSL_CERT_FILE=$server/ca.crt "$demo/quillfern" || [ $? -eq 3 ]
