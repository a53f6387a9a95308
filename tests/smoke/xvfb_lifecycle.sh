#!/usr/bin/env bash
# The window's life where desktops differ, under a virtual X display with no
# tray host (as on a desktop without a system tray):
# - closing the window quits the app in order (exit code 0, the database
#   closed, its write-ahead log checkpointed) instead of hiding it for good;
# - "--minimized" starts with the window minimised, reachable, not hidden;
# - the page's process killed with SIGKILL: the page is loaded again; after
#   three deaths within a minute the window says so and loads it again only
#   when asked ("Try Again");
# - a restart of the process leaves no <defunct> child behind;
# - SIGTERM (windowed) and SIGINT (headless) quit in order, as the tray's Quit.
#
# usage: xvfb_lifecycle.sh APP_BINARY BRIDGE_REQUEST_TOOL CLOSE_REQUEST_HELPER [SCREENSHOT_DIR]
# Exit code 77 (skipped) when the app was built without the web interface.
set -euo pipefail

app="$1"
bridge_request="$2"
close_request="$3"
shots="${4:-$PWD}"

smoke_timeout=420
source "$(dirname "$0")/xvfb_common.sh"

db="$XDG_DATA_HOME/com.tessaravine.app/tessaravine.db"

bridge_starts() { local n; n="$(grep -c 'Command bridge listening' "$work/out.txt" 2>/dev/null)"; echo "${n:-0}"; }
# started_since N: the command bridge has started more than N times.
started_since() { (( $(bridge_starts) > $1 )); }
start_app() {  # start_app [ARGS...]: a fresh run of the app, its output appended
  local before; before="$(bridge_starts)"
  echo "--- start $*" >>"$work/out.txt"
  "$app" "$@" >>"$work/out.txt" 2>>"$work/err.txt" &
  app_pid=$!
  wait_for 30 started_since "$before" || fail "the app did not start"
}
bridge() { "$bridge_request" "$TESSARAVINE_TEST_BRIDGE" "$1" 10; }
# A write, so the database has a write-ahead log to checkpoint at the quit.
write_something() {
  local space
  space="$(bridge '{"cmd":"get_default_space","args":{}}' | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
  [[ -n "$space" ]] || fail "no default space"
  bridge "{\"cmd\":\"create_bookmark\",\"args\":{\"spaceId\":\"$space\",
    \"request\":{\"title\":\"Lifecycle $RANDOM\",\"url\":\"https://example.org/$RANDOM\",\"isFolder\":false}}}" >/dev/null ||
    fail "the bookmark was not made"
}
# expect_clean_quit WHAT: the app ends by itself with code 0 and closed its database.
expect_clean_quit() {
  wait_for 20 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the app did not end after $1"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  (( status == 0 )) || fail "the app ended with exit code $status after $1"
  [[ "$(tail -n 1 "$work/out.txt")" == "Database closed" ]] || fail "the database was not closed after $1"
  local wal=0
  [[ -e "$db-wal" ]] && wal="$(stat -c %s "$db-wal")"
  (( wal < 65536 )) || fail "the write-ahead log was left at $wal bytes after $1"
}
page_process() { ps --ppid "$app_pid" -o pid=,comm= | awk '$2 ~ /^WebKitWebProces/ { print $1 }' | head -n 1; }
page_answers() { page_is '1 + 1' 2; }

# ---- No tray host: the app says closing will quit.
start_app
wait_for 30 shown || fail "the window did not appear"
interface_loaded
wait_for 10 grep -q "No system tray is available" "$work/err.txt" || fail "the app did not notice there is no tray"

# ---- The page's process killed: the page comes back within 10 seconds.
kill_page_process() {
  local pid; pid="$(page_process)"
  [[ -n "$pid" ]] || fail "no page process to kill"
  kill -KILL "$pid"
  wait_for 10 bash -c "! kill -0 $pid 2>/dev/null || [[ \$(ps -o stat= -p $pid) == Z* ]]" || true
}
kill_page_process
wait_for 10 page_answers || fail "the page did not answer within 10 s of its process being killed"
grep -q "page process ended (it crashed): loading the interface again" "$work/err.txt" ||
  fail "the log does not say the page was loaded again"
interface_loaded

# ---- Three deaths within a minute: the window says so and waits to be asked.
kill_page_process
wait_for 10 page_answers || fail "the page did not come back after the second kill"
kill_page_process
wait_for 10 grep -q "3 times within a minute" "$work/err.txt" || fail "the window did not give up after three deaths"
sleep 2
! page_answers 2>/dev/null || fail "the page was loaded again after the third death"
/usr/bin/import -window root "$work/gave-up.png"
cp "$work/gave-up.png" "$shots/xvfb_lifecycle_page_gave_up.png" 2>/dev/null || true
(( $(colours "$work/gave-up.png") > 2 )) || fail "the window shows nothing after giving up"
window="$(visible_window)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers Return
wait_for 15 page_answers || fail "\"Try Again\" did not load the page again"
interface_loaded

# ---- A restart of the process (as "Restart now" after a restore): no zombie.
old_children="$(ps --ppid "$app_pid" -o pid= | tr -d ' ' | tr '\n' ' ')"
[[ -n "$old_children" ]] || fail "the window has no helper processes"
before="$(bridge_starts)"
bridge '{"cmd":"plugin:process|restart","args":{}}' >/dev/null 2>&1 || true
wait_for 30 started_since "$before" || fail "the app did not come back after the restart"
wait_for 30 shown || fail "the window did not appear after the restart"
interface_loaded
gone() { local pid; for pid in $old_children; do kill -0 "$pid" 2>/dev/null && return 1; done; return 0; }
wait_for 20 gone || fail "the old program's helpers are still there: $(ps -o pid=,stat=,comm= -p ${old_children// /,})"
zombies="$(ps --ppid "$app_pid" -o pid=,stat=,comm= | awk '$2 ~ /^Z/')"
[[ -z "$zombies" ]] || fail "<defunct> children after the restart: $zombies"

# ---- Without a tray, closing the window quits in order.
write_something
"$close_request" "$(visible_window)"
expect_clean_quit "the window was closed"

# ---- "--minimized" without a tray: a minimised window, brought back by a second start.
start_app --minimized
wait_for 20 grep -q "Started in minimized mode (no tray" "$work/out.txt" || fail "no minimised start"
window="$(xdotool search --name '^Tessaravine$' 2>/dev/null | head -n 1 || true)"
[[ -n "$window" ]] || fail "no window after a minimised start"
xprop -id "$window" WM_HINTS | grep -q "Initial state is Iconic State" ||
  fail "the window was not asked to start minimised: $(xprop -id "$window" WM_HINTS)"
timeout 20 "$app" >"$work/second-out.txt" 2>"$work/second-err.txt" || fail "the second start exited with $?"
wait_for 10 shown || fail "a second start did not bring the minimised window back"

# ---- SIGTERM (a logout) quits in order.
write_something
kill -TERM "$app_pid"
expect_clean_quit "SIGTERM"
grep -q "Received SIGTERM: quitting" "$work/err.txt" || fail "the log does not say why the app quit"

# ---- Headless, SIGINT quits in order too.
unset DISPLAY
start_app
write_something
kill -INT "$app_pid"
expect_clean_quit "SIGINT without a display"
echo "xvfb lifecycle test: 1 passed, 0 failed"
