#!/usr/bin/env bash
# A person's journeys with the real window under a virtual X display:
# - the welcome screen is completed, the app quits from the tray and starts
#   again: the window opens on the collection (also after a restart of the
#   process, as after a restore);
# - a start with "--minimized" (the launch at login) keeps the window in the
#   tray with the API and the notice listener running, and a left click on
#   the tray icon brings the window back;
# - the page's confirm() and alert() are the application's own dialogs, in
#   the interface's language, gone once answered.
#
# usage: xvfb_journeys.sh APP_BINARY BRIDGE_REQUEST_TOOL [SCREENSHOT_DIR]
# Exit code 77 (skipped) when the app was built without the web interface.
set -euo pipefail

app="$1"
bridge_request="$2"
shots="${3:-$PWD}"

smoke_timeout=280
source "$(dirname "$0")/xvfb_common.sh"

start_tray_host
tray_icon_x=16 tray_icon_y=16

start_app() {  # start_app [ARGS...]: a fresh run of the app, its output appended
  echo "--- start $*" >>"$work/out.txt"
  "$app" "$@" >>"$work/out.txt" 2>>"$work/err.txt" &
  app_pid=$!
  local runs; runs="$(grep -c "^--- start" "$work/out.txt")"
  wait_for 30 bash -c "(( \$(grep -c 'Command bridge listening' '$work/out.txt') >= $runs ))" ||
    fail "the app did not start"
}
quit_from_tray() {
  xdotool mousemove "$tray_icon_x" "$tray_icon_y" click 3
  sleep 1
  xdotool key Up Return
  wait_for 15 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the app did not end from the tray menu"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  (( status == 0 )) || fail "the app ended with exit code $status"
}
# click_in_page SELECTOR-EXPRESSION: a real pointer click in the middle of the element.
click_in_page() {
  local at; at="$(page "(() => { const e = $1; if (!e) return null; const r = e.getBoundingClientRect();
    return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()")"
  [[ "$at" =~ ^\"([0-9]+)\ ([0-9]+)\"$ ]] || fail "no element to click for $1 ($at)"
  xdotool mousemove --window "$(visible_window)" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" click 1
}
# The collection: the main area shows the bookmark made below.
collection_shown() {
  page_is 'location.pathname' '"/"' &&
    page_is '(() => { const m = document.querySelector("main"); return !!m && m.textContent.includes("Journey bookmark"); })()' true
}
api_answers() {
  ( exec 3<>/dev/tcp/127.0.0.1/19528 &&
    printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:19528\r\nConnection: close\r\n\r\n' >&3 &&
    head -n 1 <&3 | grep -q ' 200 ' ) 2>/dev/null
}

# ---- First start: the welcome screen, completed with a click.
start_app
wait_for 30 shown || fail "the window did not appear"
interface_loaded
page_is 'location.href' '"tessaravine://app/"' || fail "the window did not open the home screen: $(page location.href)"
wait_for 20 page_is '!!document.querySelector("main h1")' true || fail "no welcome screen"
space="$("$bridge_request" "$TESSARAVINE_TEST_BRIDGE" '{"cmd":"get_default_space","args":{}}' 10 |
  sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
[[ -n "$space" ]] || fail "no default space"
"$bridge_request" "$TESSARAVINE_TEST_BRIDGE" "{\"cmd\":\"create_bookmark\",\"args\":{\"spaceId\":\"$space\",
  \"request\":{\"title\":\"Journey bookmark\",\"url\":\"https://example.org/journey\",\"isFolder\":false}}}" 10 >/dev/null ||
  fail "the bookmark was not made"
sleep 1
click_in_page '[...document.querySelectorAll("main button")].find((b) => b.textContent.includes("Get Started"))'
wait_for 20 collection_shown || fail "the welcome screen did not lead to the collection"

# ---- Quit, start again: the collection, not an empty main area.
quit_from_tray
start_app
wait_for 30 shown || fail "the window did not appear on the second start"
wait_for 30 collection_shown || fail "the second start shows no collection (at $(page location.href))"
/usr/bin/import -window root "$work/second-start.png"
cp "$work/second-start.png" "$shots/xvfb_journey_second_start.png" 2>/dev/null || true

# ---- A restart of the process (as after a restore) comes back to the collection.
runs="$(grep -c 'Command bridge listening' "$work/out.txt")"
"$bridge_request" "$TESSARAVINE_TEST_BRIDGE" '{"cmd":"plugin:process|restart","args":{}}' 3 >/dev/null || true
wait_for 30 bash -c "(( \$(grep -c 'Command bridge listening' '$work/out.txt') > $runs ))" ||
  fail "the app did not come back after the restart"
wait_for 30 shown || fail "the window did not appear after the restart"
wait_for 30 collection_shown || fail "the restart shows no collection (at $(page location.href))"

# ---- The page's confirm() and alert(): the application's dialogs.
window="$(visible_window)"
dialogs() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | while read -r w; do
  xdotool getwindowname "$w"; done; }
# (The list is read whole first: grep -q ending early would fail the pipe.)
dialog_up() { local list; list="$(dialogs)"; grep -qx 'Tessaravine' <<<"$list"; }
# answer_dialog KEY: the key pressed in the dialog, as a person would after it took the focus.
answer_dialog() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Tessaravine$' 2>/dev/null); do
    [[ "$w" == "$window" ]] && continue
    xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --clearmodifiers "$1"
    return 0
  done
  fail "no dialog to answer"
}
dialog_gone() { ! dialog_up; }
for lang in zh en; do
  page "(() => { const r = JSON.parse(localStorage.getItem('tessaravine-settings') || '{\"state\":{},\"version\":0}');
    r.state.language = '$lang'; localStorage.setItem('tessaravine-settings', JSON.stringify(r));
    setTimeout(() => location.reload(), 0); return true; })()" >/dev/null
  wait_for 30 page_is 'document.documentElement.lang' "\"$lang\"" || fail "the interface did not switch to $lang"
  wait_for 20 collection_shown || fail "the collection is gone after switching to $lang"
  page 'setTimeout(() => { window.smokeAnswer = window.confirm("Restore done. Restart now?"); }, 0), true' >/dev/null
  wait_for 10 dialog_up || fail "no dialog titled Tessaravine for confirm() ($(dialogs | tr '\n' '|'))"
  [[ "$(dialogs)" != *JavaScript* ]] || fail "the web engine's own dialog showed"
  sleep 1
  /usr/bin/import -window root "$work/confirm-$lang.png"
  cp "$work/confirm-$lang.png" "$shots/xvfb_journey_confirm_$lang.png" 2>/dev/null || true
  answer_dialog Escape
  wait_for 10 dialog_gone || fail "the confirm dialog stayed"
  wait_for 10 page_is 'window.smokeAnswer' false || fail "a dismissed confirm() did not answer false"
  page 'setTimeout(() => { window.smokeAnswer = window.confirm("Again?"); }, 0), true' >/dev/null
  wait_for 10 dialog_up || fail "no dialog for the second confirm()"
  sleep 0.5
  answer_dialog Return
  wait_for 10 dialog_gone || fail "the confirm dialog stayed after OK"
  wait_for 10 page_is 'window.smokeAnswer' true || fail "an accepted confirm() did not answer true"
  page 'setTimeout(() => { window.alert("Import failed: no file"); window.smokeAlerted = true; }, 0), true' >/dev/null
  wait_for 10 dialog_up || fail "no dialog for alert()"
  sleep 0.5
  answer_dialog Return
  wait_for 10 dialog_gone || fail "the alert dialog stayed"
  wait_for 10 page_is 'window.smokeAlerted' true || fail "the page did not go on after the alert"
done

# ---- Launch at login: "--minimized" with a display stays in the tray.
quit_from_tray
start_app --minimized
wait_for 20 grep -q "Started in minimized mode (to tray)" "$work/out.txt" || fail "no minimized start"
wait_for 20 grep -q "Socket server listening on port" "$work/out.txt" || fail "the notice listener did not start"
own_port 19528
wait_for 20 api_answers || fail "the HTTP API does not answer"
sleep 2
hidden || fail "the window shows after a minimized start"
alive || fail "the minimized app ended"

# ---- A left click on the tray icon brings the hidden window back.
xdotool mousemove "$tray_icon_x" "$tray_icon_y" click 1
wait_for 10 shown || fail "a left click on the tray icon did not show the window"
wait_for 30 collection_shown || fail "the window shown from the tray has no collection"
active="$(xdotool getactivewindow 2>/dev/null || true)"
[[ -z "$active" || "$active" == "$(visible_window)" ]] || fail "the window shown from the tray has no focus"

quit_from_tray
echo "xvfb journeys test: 1 passed, 0 failed"
