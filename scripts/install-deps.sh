#!/usr/bin/env bash
# Installs the Debian packages (and the web front end's npm packages) that
# building, running and testing need. Installs only what is missing; runs
# apt-get update at most once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libssl-dev libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libgumbo-dev
  libicu-dev libfmt-dev libspdlog-dev libwxgtk-webview3.2-dev libarchive-dev
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-tidy
  nodejs npm
  xvfb xauth xdotool imagemagick fonts-noto-cjk fonts-noto-color-emoji dbus-x11 at-spi2-core
  chromium
  wrk g++-mingw-w64-x86-64-posix trayer libx11-dev
  buku
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

# node and npm may come from outside Debian on some machines; keep those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ -f "$root/web/package-lock.json" ]]; then
  stamp="$root/web/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$root/web/package-lock.json" -nt "$stamp" ]]; then
    (cd "$root/web" && npm ci --no-audit --no-fund)
  fi
fi
