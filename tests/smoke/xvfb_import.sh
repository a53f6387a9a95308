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
progress='(() => { const p = document.querySelector("[data-testid=import-progress]"); return p ? p.textContent : ""; })()'
seen=()
shot=0
slowest=0
for ((i = 0; i < 2000; i++)); do
  asked=$(date +%s%N)
  text="$(page "$progress")" || fail "the window stopped answering during the import"
  took=$(( ($(date +%s%N) - asked) / 1000000 ))
  (( took > slowest )) && slowest=$took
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
echo "slowest answer of the window during the import: $slowest ms"
(( ${#seen[@]} >= 2 )) || fail "the progress did not move while the window was watched (${#seen[@]} states seen)"
# A bound on a stall, not a speed target: a window whose UI thread runs the
# import would not answer until it ended.
(( slowest < 5000 )) || fail "the window did not answer for $slowest ms during the import"
wait_for 120 page_is "document.body.textContent.includes('600000')" true || fail "the import did not finish"
/usr/bin/import -window root "$work/done.png"
cp "$work/done.png" "$shots/xvfb_import_done.png" 2>/dev/null || true
echo "PASS: the window answered through the import and showed its progress moving"
