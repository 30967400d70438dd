#!/usr/bin/env bash
# Installs what the build and the tests need and is missing: Debian packages, then the
# npm packages of the interface and of the local backend. Safe to run again; does nothing
# when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config clang-format curl
  # fuzz/: clang with libFuzzer
  clang-14 libclang-rt-14-dev
  libwebkitgtk-6.0-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libicu-dev libsimdjson-dev
  xvfb xauth chromium iproute2 x11-utils
  # colour emoji in interface labels (the theme buttons), never drawn as boxes
  fonts-noto-color-emoji
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
if [ ! -d backend/node_modules ] || [ backend/package-lock.json -nt backend/node_modules/.package-lock.json ]; then
  (cd backend && npm ci --no-audit --no-fund)
fi
