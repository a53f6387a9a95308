#!/usr/bin/env bash
# The browser host registration as a browser finds it: the app, started from
# the build output and from a tree made by `cmake --install`, writes a
# manifest into Google Chrome's and Chromium's per-user folders, and the host
# each manifest names exists and answers a ping. The installed tree holds
# both programs and the bookmark file reader side by side, a link in bin/, a
# desktop entry and the icon.
#
# usage: host_registration.sh BUILD_DIR
# Runs the app headless (no display); it binds the app's fixed ports.
set -euo pipefail

build="$1"
source "$(dirname "$0")/../support/ports.sh"
require_free_ports 19527 19528
work="$(mktemp -d)"
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && stop_and_wait "$app_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/err.txt" ]] && { echo "--- app stderr" >&2; tail -n 30 "$work/err.txt" >&2; }
  exit 1
}
unset DISPLAY WAYLAND_DISPLAY
wait_for() {  # wait_for SECONDS COMMAND...
  local tries=$(( $1 * 5 )); shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.2; done
  return 1
}

# A home of its own for each run: the manifests land in its config folder.
use_home() {
  export HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/.config" XDG_DATA_HOME="$work/$1/.local/share"
  export XDG_RUNTIME_DIR="$work/$1/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# run_and_register APP: starts the app until both manifests are written.
run_and_register() {
  : >"$work/err.txt"
  "$1" >"$work/out.txt" 2>"$work/err.txt" &
  app_pid=$!
  wait_for 30 bash -c "(( \$(grep -c 'Native Host 已注册' '$work/err.txt') >= 2 ))" ||
    fail "$1 did not register the host in both folders"
  ! grep -q "Native Host 注册失败" "$work/err.txt" || fail "the registration reported a failure"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# check_manifests EXPECTED_HOST: both browsers' manifests name a host that
# exists and answers a ping as the browser would start it.
check_manifests() {
  local browser manifest host reply
  for browser in google-chrome chromium; do
    manifest="$XDG_CONFIG_HOME/$browser/NativeMessagingHosts/com.tessaravine.native_host.json"
    [[ -f "$manifest" ]] || fail "no manifest at $manifest"
    host="$(sed -n 's/^  "path": "\(.*\)",$/\1/p' "$manifest")"
    [[ -n "$host" ]] || fail "the manifest names no path: $(cat "$manifest")"
    [[ "$host" == "$1" ]] || fail "$browser's manifest names $host, not $1"
    [[ -x "$host" ]] || fail "the host named by $browser's manifest is not an executable file: $host"
    grep -q '"chrome-extension://pcbnhakjmfgoedilpcbnhakjmfgoedil/"' "$manifest" || fail "wrong allowed origin"
    # One framed message (4-byte little-endian length) in, one out.
    reply="$(printf '\x11\x00\x00\x00{"action":"ping"}' |
      timeout 10 "$host" "chrome-extension://pcbnhakjmfgoedilpcbnhakjmfgoedil/" | tail -c +5)"
    [[ "$reply" == *'"pong"'* ]] || fail "the host named by $browser's manifest did not answer the ping: $reply"
  done
}

# ---- The build output, as scripts/run.sh starts it.
use_home build-home
run_and_register "$build/app/tessaravine_app"
check_manifests "$build/app/tessaravine_native_host"

# ---- An installed tree.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" || { cat "$work/install.txt" >&2; fail "cmake --install failed"; }
lib="$prefix/lib/tessaravine"
for file in tessaravine_app tessaravine_native_host tessaravine_bookmark_reader tessaravine_wx_ui.so; do
  [[ -f "$lib/$file" && ! -L "$lib/$file" ]] || fail "the installed tree has no $lib/$file"
done
[[ -L "$prefix/bin/tessaravine_app" && "$(readlink -f "$prefix/bin/tessaravine_app")" == "$(readlink -f "$lib/tessaravine_app")" ]] ||
  fail "no link to the app in $prefix/bin"
entry="$prefix/share/applications/com.tessaravine.app.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
grep -qxF "Exec=\"$lib/tessaravine_app\"" "$entry" || fail "the desktop entry does not start the installed app: $(cat "$entry")"
grep -qx "Icon=tessaravine" "$entry" || fail "the desktop entry names no icon"
cmp -s "$prefix/share/icons/hicolor/256x256/apps/tessaravine.png" "$(dirname "$0")/../../web/public/logo.png" ||
  fail "the installed icon is not the interface's logo"

use_home installed-home
run_and_register "$prefix/bin/tessaravine_app"
check_manifests "$lib/tessaravine_native_host"
echo "host registration test: 1 passed, 0 failed"
