#!/usr/bin/env bash
# The demo's private Dovecot, on a free loopback port with TLS and the generated
# demo mailbox, in DIR (made afresh on every start):
#   demo-server.sh start DIR   prints the TLS port; DIR/ca.crt is the demo CA
#   demo-server.sh stop DIR    stops the server by its pid (and its children)
# The account is "demo" with the password "demo"; nothing outside DIR is used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command=${1:?start or stop}
dir=${2:?directory}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

stop() {
  [ -f "$dir/dovecot.pid" ] || return 0
  local pid
  pid=$(cat "$dir/dovecot.pid")
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$dir/dovecot.pid"
}

write_config() {
  local port=$1 mail_user mail_group
  if [ "$(id -u)" -eq 0 ]; then
    mail_user=nobody  # Dovecot does not serve mail as root
    mail_group=$(id -gn nobody)
    chown -R "$mail_user:$mail_group" "$dir/mail"
  else
    mail_user=$(id -un)
    mail_group=$(id -gn)
  fi
  printf 'demo:{PLAIN}demo::::::\n' > "$dir/users"
  {
    echo "protocols = imap"
    echo "listen = 127.0.0.1"
    echo "base_dir = $dir/run"
    echo "state_dir = $dir/state"
    echo "log_path = $dir/dovecot.log"
    echo "ssl = required"
    echo "ssl_cert = <$dir/certs/server.crt"
    echo "ssl_key = <$dir/certs/server.key"
    echo "auth_mechanisms = plain login"
    echo "mail_location = maildir:$dir/mail"
    echo "passdb {"
    echo "  driver = passwd-file"
    echo "  args = scheme=PLAIN username_format=%u $dir/users"
    echo "}"
    echo "userdb {"
    echo "  driver = static"
    echo "  args = uid=$mail_user gid=$mail_group home=$dir/mail"
    echo "}"
    if [ "$(id -u)" -ne 0 ]; then
      # Everything runs as the calling user, without chroot.
      echo "default_login_user = $mail_user"
      echo "default_internal_user = $mail_user"
      echo "default_internal_group = $mail_group"
      echo "service anvil {"
      echo "  chroot ="
      echo "}"
    fi
    echo "service imap-login {"
    [ "$(id -u)" -eq 0 ] || echo "  chroot ="
    echo "  inet_listener imap {"
    echo "    port = 0"
    echo "  }"
    echo "  inet_listener imaps {"
    echo "    port = $port"
    echo "    ssl = yes"
    echo "  }"
    echo "}"
  } > "$dir/dovecot.conf"
}

start() {
  stop
  rm -rf "$dir"
  mkdir -p "$dir/run" "$dir/state" "$dir/mail"
  chmod 755 "$dir"
  bash "$here/../../tests/support/make-test-certs.sh" "$dir/certs" >/dev/null
  cp "$dir/certs/ca.crt" "$dir/ca.crt"
  python3 "$here/make-mailbox.py" "$dir/mail" >/dev/null
  local port
  port=$(free_port)
  write_config "$port"
  setsid /usr/sbin/dovecot -F -c "$dir/dovecot.conf" </dev/null >/dev/null 2>&1 &
  echo $! > "$dir/dovecot.pid"
  for _ in $(seq 200); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then
      echo "$port"
      return 0
    fi
    kill -0 "$(cat "$dir/dovecot.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "demo-server: Dovecot did not start; see $dir/dovecot.log" >&2
  stop
  return 1
}

case $command in
  start) start ;;
  stop) stop ;;
  *) echo "usage: demo-server.sh start|stop DIR" >&2; exit 64 ;;
esac
