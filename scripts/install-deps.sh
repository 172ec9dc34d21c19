#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillfern need.
# Idempotent: does nothing when every package is already installed, and refreshes
# the package lists only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  libssl-dev openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dovecot-imapd mailutils-imap4d
  python3
)
case "${1:-}" in
  --with-desktop) packages+=(xvfb xauth imagemagick) ;;
  --with-bench) packages+=(libgmime-3.0-dev isync) ;;  # benchmarks set GMime and mbsync beside ours
  --with-fuzz) packages+=(clang libclang-rt-14-dev) ;;  # libFuzzer
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
