#!/usr/bin/env bash
# A large bookmark file imported through the real window under a virtual X
# display: while the import runs the window keeps answering (the page
# evaluates scripts, which the UI thread serves) and its progress moves from
# one screenshot to the next.
#
# usage: xvfb_import.sh APP_BINARY BRIDGE_REQUEST_TOOL [SCREENSHOT_DIR]
# Exit code 77 (skipped) when the app was built without the web interface.
set -euo pipefail

app="$1"
bridge_request="$2"
shots="${3:-$PWD}"

smoke_timeout=220
source "$(dirname "$0")/xvfb_common.sh"

# 600 folders of 1,000 bookmarks each.
file="$work/bookmarks.html"
awk 'BEGIN {
  print "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>"
  for (f = 0; f < 600; f++) {
    printf "<DT><H3>Folder %d</H3>\n<DL><p>\n", f
    for (b = 0; b < 1000; b++)
      printf "<DT><A HREF=\"https://site%d.example.org/page/%d\" ADD_DATE=\"1700000000\">Page %d of folder %d</A>\n", b, f, b, f
    print "</DL><p>"
  }
  print "</DL><p>"
}' >"$file"

"$app" >>"$work/out.txt" 2>>"$work/err.txt" &
app_pid=$!
wait_for 30 shown || fail "the window did not appear"
interface_loaded

# The import page, its file chosen through the (answered) dialog; the
# welcome shown on a first start is closed first.
button() { printf '[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "%s")' "$1"; }
if wait_for 10 page_is "!!$(button 'Get Started')" true; then page "$(button 'Get Started').click(), true" >/dev/null; fi
page 'history.pushState({}, "", "/settings/import"), dispatchEvent(new PopStateEvent("popstate")), true' >/dev/null
buttons='[location.pathname, ...[...document.querySelectorAll("button")].map((b) => b.textContent.trim())]'
wait_for 20 page_is "!!$(button 'Choose File')" true || fail "the import page did not open: $(page "$buttons")"
"$bridge_request" "$TESSARAVINE_TEST_BRIDGE" "{\"dialogs\":[\"$file\"]}" 10 >/dev/null ||
  fail "the dialog answer was not taken"
page "$(button 'Choose File').click(), true" >/dev/null
wait_for 20 page_is "!$(button 'Start Import').disabled" true || fail "the file was not chosen"
page "$(button 'Start Import').click(), true" >/dev/null

# While it runs: the progress text, read through the page (each read is
# served by the window's UI thread), and a screenshot whenever it changed.
# Each read's answer time is taken by the bridge client, from its request
# to the reply.
progress='(() => { const p = document.querySelector("[data-testid=import-progress]"); return p ? p.textContent : ""; })()'
seen=()
shot=0
answer_times="$work/answer_times.txt"
for ((i = 0; i < 2000; i++)); do
  text="$(TV_BRIDGE_ROUND_TRIP="$answer_times" page "$progress")" ||
    fail "the window stopped answering during the import"
  [[ "$text" == '""' ]] && (( ${#seen[@]} > 0 )) && break
  if [[ "$text" != '""' && ( ${#seen[@]} == 0 || "$text" != "${seen[-1]}" ) ]]; then
    seen+=("$text")
    if (( shot < 3 )); then
      /usr/bin/import -window root "$work/progress-$shot.png"
      cp "$work/progress-$shot.png" "$shots/xvfb_import_progress_$shot.png" 2>/dev/null || true
      shot=$((shot + 1))
    fi
  fi
  sleep 0.05
done
printf 'progress seen: %s\n' "${seen[@]}"
answers=($(cat "$answer_times"))
sorted=($(sort -n "$answer_times"))
count=${#sorted[@]}
p99=${sorted[$(( (count * 99 + 99) / 100 - 1 ))]}
echo "the window's answers during the import: ${count} probes, median ${sorted[$(( count / 2 ))]} ms," \
  "99th percentile $p99 ms, slowest ${sorted[-1]} ms"
echo "every answer (ms): ${answers[*]}"
(( ${#seen[@]} >= 2 )) || fail "the progress did not move while the window was watched (${#seen[@]} states seen)"
# The window answers most probes in a few milliseconds, 99 in 100 within a
# quarter of a second on a machine under moderate load; with eight cores
# each shared by ten busy threads (load 50-100) its slowest answers reached
# 0.3-1.1 s. The bound holds there and still catches a window that waits
# for the import: that stopped answering for seconds.
(( p99 <= 1500 )) || fail "the window answered 1 probe in 100 only after $p99 ms or more during the import"
wait_for 120 page_is "document.body.textContent.includes('600000')" true || fail "the import did not finish"
/usr/bin/import -window root "$work/done.png"
cp "$work/done.png" "$shots/xvfb_import_done.png" 2>/dev/null || true
echo "PASS: the window answered through the import and showed its progress moving"
