#!/usr/bin/env bash
# Installs the Debian packages (and the web front end's npm packages) that
# building and running need, and, unless --no-tests is given, those the tests
# need as well. Installs only what is missing; runs apt-get update at most once.
#
# usage: scripts/install-deps.sh [--no-tests]
# Installing packages needs root (sudo is used when it is there). Run through
# sudo, the npm packages are installed as the user who called sudo, so the
# tree holds nothing owned by root.
set -euo pipefail

with_tests=1
for arg in "$@"; do
  case "$arg" in
    --no-tests) with_tests=0 ;;
    *) echo "usage: $0 [--no-tests]" >&2; exit 2 ;;
  esac
done

# Building and running the application.
BUILD_RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config ca-certificates
  libssl-dev libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libgumbo-dev
  libicu-dev libfmt-dev libspdlog-dev libwxgtk-webview3.2-dev libarchive-dev zlib1g-dev
  nodejs npm
  xdg-utils
)

# The test suites, fuzzers, benchmarks and the checks of scripts/test.sh.
TEST_PACKAGES=(
  git
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-tidy clang-format
  xvfb xauth xdotool x11-utils imagemagick fonts-noto-cjk fonts-noto-color-emoji dbus-x11 at-spi2-core
  chromium
  wrk g++-mingw-w64-x86-64-posix trayer libx11-dev
  buku
)

PACKAGES=("${BUILD_RUN_PACKAGES[@]}")
((with_tests)) && PACKAGES+=("${TEST_PACKAGES[@]}")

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
    as_user=()
    if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
      as_user=(runuser -u "$SUDO_USER" -- env HOME="$(getent passwd "$SUDO_USER" | cut -d: -f6)")
    fi
    (cd "$root/web" && "${as_user[@]}" npm ci --no-audit --no-fund)
  fi
fi
