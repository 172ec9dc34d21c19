#!/bin/bash
# Checks the user units with systemd-analyze: the configured service (its
# ExecStart pointed at the program just built) and the timer, as an instance.
# Usage: verify_units.sh SERVICE TIMER PROGRAM WATCH-SERVICE
set -u
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed, so the unit files cannot be checked here"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
sed "s#^ExecStart=[^ ]*#ExecStart=$3#" "$1" > "$dir/quillfern-export@test.service"
cp "$2" "$dir/quillfern-export@test.timer"
sed "s#^ExecStart=[^ ]*#ExecStart=$3#" "$4" > "$dir/quillfern-watch@test.service"
out=$(cd "$dir" && XDG_RUNTIME_DIR="$dir/run" systemd-analyze --user verify \
  ./quillfern-export@test.service ./quillfern-export@test.timer ./quillfern-watch@test.service 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$out" ]; then
  echo "systemd-analyze verify found faults (status $status):"
  echo "$out"
  exit 1
fi
grep -q -- '--account test --all-folders --only-new' <(sed 's/%i/test/' "$dir/quillfern-export@test.service") || {
  echo "the service does not run the account's export"
  exit 1
}
echo "the unit files verify"
