#!/usr/bin/env bash
# Smoke test of the windowed desktop app under a virtual X display: the
# window appears and shows the page, a notice reaches the page, a real close
# request only hides the window, a second start shows it again, and the
# tray menu's "Quit" ends the app with exit code 0.
#
# usage: xvfb_smoke.sh APP_BINARY CLOSE_REQUEST_HELPER BRIDGE_REQUEST_TOOL
# Runs itself again inside xvfb-run; a tray host (trayer) stands in for the
# desktop panel so the tray icon can be clicked.
set -euo pipefail

app="$1"
close_request="$2"
bridge_request="$3"

smoke_timeout=180
source "$(dirname "$0")/xvfb_common.sh"

start_tray_host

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

# A notice to the socket port reaches the page's listeners.
page 'window.__TESSARAVINE__.listen("native-host-event", (e) => { window.smokeNotices = (window.smokeNotices || []).concat([e.payload.type]); }).then(() => true)' >/dev/null ||
  fail "the page's bridge did not take a listener"
own_port 19527
exec 3<>/dev/tcp/127.0.0.1/19527
printf '{"type":"bookmark_added","timestamp":"2026-01-01T00:00:00Z"}' >&3
exec 3>&-
wait_for 10 grep -q "Received event from Native Host: bookmark_added" "$work/out.txt" || fail "the notice was not received"
wait_for 10 page_is 'window.smokeNotices' '["bookmark_added"]' || fail "the page did not get the notice"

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
