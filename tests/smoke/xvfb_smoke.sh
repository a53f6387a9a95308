#!/usr/bin/env bash
# Smoke test of the windowed desktop app under a virtual X display: the
# window appears and shows the page, a notice reaches the page, a real close
# request only hides the window, a second start shows it again, and the
# tray menu's "Quit" ends the app with exit code 0.
#
# usage: xvfb_smoke.sh APP_BINARY CLOSE_REQUEST_HELPER
# Runs itself again inside xvfb-run; a tray host (trayer) stands in for the
# desktop panel so the tray icon can be clicked.
set -euo pipefail

app="$1"
close_request="$2"

if [[ -z "${TV_SMOKE_INSIDE:-}" ]]; then
  export TV_SMOKE_INSIDE=1
  exec timeout 180 xvfb-run -a -s "-screen 0 1400x1000x24 -nolisten tcp" "$0" "$@"
fi

work="$(mktemp -d)"
app_pid=""
tray_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$tray_pid" ]] && kill "$tray_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- app stdout" >&2; cat "$work/out.txt" >&2 || true
  echo "--- app stderr" >&2; tail -n 40 "$work/err.txt" >&2 || true
  exit 1
}

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" LANGUAGE=en_US
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

visible_window() { xdotool search --onlyvisible --name '^Tessaravine$' 2>/dev/null | head -n 1 || true; }
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local tries=$(( $1 * 5 )); shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.2; done
  return 1
}
shown() { [[ -n "$(visible_window)" ]]; }
hidden() { [[ -z "$(visible_window)" ]]; }
alive() { kill -0 "$app_pid" 2>/dev/null; }
colours() { /usr/bin/convert "$1" -format '%k' info:; }

trayer --edge top --align left --widthtype request --height 32 --SetDockType false >/dev/null 2>&1 &
tray_pid=$!
sleep 1

"$app" >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!

wait_for 30 shown || fail "the window did not appear"
window="$(visible_window)"
wait_for 20 grep -q "Socket server listening on port" "$work/out.txt" || fail "the notice listener did not start"
sleep 2  # let the page render

# The window shows the page: the screen is far from one flat colour.
/usr/bin/import -window root "$work/before.png"
n="$(colours "$work/before.png")"
(( n > 20 )) || fail "the screenshot is blank ($n colours)"

# A notice to the socket port reaches the page, which shows it.
exec 3<>/dev/tcp/127.0.0.1/19527
printf '{"type":"bookmark_added","timestamp":"2026-01-01T00:00:00Z"}' >&3
exec 3>&-
wait_for 10 grep -q "Received event from Native Host: bookmark_added" "$work/out.txt" || fail "the notice was not received"
sleep 1
/usr/bin/import -window root "$work/after.png"
changed="$(/usr/bin/compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)"
[[ "$changed" =~ ^[0-9]+$ ]] && (( changed > 0 )) || fail "the page did not show the event (difference: $changed)"

# A real close request hides the window and the process stays.
"$close_request" "$window"
wait_for 10 hidden || fail "the window is still shown after the close request"
sleep 0.5
alive || fail "the app ended on the close request"

# A second start hands over to the first, which shows its window again.
timeout 20 "$app" >"$work/second-out.txt" 2>"$work/second-err.txt" || fail "the second start exited with $?"
wait_for 10 shown || fail "the second start did not bring the window back"
alive || fail "the first instance ended"

# Quit from the tray menu: right-click the icon, pick the last item.
tray_icon_x=16 tray_icon_y=16
xdotool mousemove "$tray_icon_x" "$tray_icon_y" click 3
sleep 1
xdotool key Up Return
status=0
wait_for 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the app did not end from the tray menu"
wait "$app_pid" || status=$?
app_pid=""
(( status == 0 )) || fail "the app ended with exit code $status"
echo "xvfb smoke test: 1 passed, 0 failed"
