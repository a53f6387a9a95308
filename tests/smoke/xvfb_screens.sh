#!/usr/bin/env bash
# Every settings page and the bookmark screen in the real window, at the
# window's minimum size (800x600) and at 1280x800, light and dark, Chinese
# and English: a screenshot of each goes to SCREENSHOT_DIR, and at every
# size no page scrolls sideways, no control sticks out of its page or wraps
# its label, and drop-downs are drawn by the page (readable in both themes).
#
# usage: xvfb_screens.sh APP_BINARY BRIDGE_REQUEST_TOOL [SCREENSHOT_DIR]
# Exit code 77 (skipped) when the app was built without the web interface.
set -euo pipefail

app="$1"
bridge_request="$2"
shots="${3:-$PWD}/screens"

smoke_timeout=600
source "$(dirname "$0")/xvfb_common.sh"
mkdir -p "$shots"

"$app" >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
wait_for 30 shown || fail "the window did not appear"
interface_loaded
window="$(visible_window)"

# A few bookmarks, so the bookmark screen shows rows.
space="$("$bridge_request" "$TESSARAVINE_TEST_BRIDGE" '{"cmd":"get_default_space","args":{}}' 10 |
  sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"
for i in 1 2 3; do
  "$bridge_request" "$TESSARAVINE_TEST_BRIDGE" "{\"cmd\":\"create_bookmark\",\"args\":{\"spaceId\":\"$space\",
    \"request\":{\"title\":\"A bookmark with a rather long title number $i\",\"url\":\"https://example.org/$i\",
    \"isFolder\":false,\"tags\":[\"tag$i\"]}}}" 10 >/dev/null || fail "the bookmark was not made"
done

pages=(/ /settings/browser /settings/startup /settings/language /settings/ai /settings/backup /settings/import
  /settings/export /settings/legal /settings/support /settings/help /settings/about)

# Sideways overflow: the page itself, any scrolling area, any button or
# field past the right edge of the page, a button whose label wraps.
overflow_check='(() => {
  const width = document.documentElement.clientWidth;
  const found = [];
  if (document.documentElement.scrollWidth > width + 1) found.push("page " + document.documentElement.scrollWidth);
  for (const e of document.querySelectorAll("main, main *")) {
    const style = getComputedStyle(e);
    if ((style.overflowX === "auto" || style.overflowX === "scroll") && e.scrollWidth > e.clientWidth + 1)
      found.push("scrolls sideways: " + e.tagName + "." + e.className + " " + e.scrollWidth + ">" + e.clientWidth);
  }
  // Drop-downs drawn by the page: the box the web engine draws stays white in the dark theme.
  for (const e of document.querySelectorAll("select"))
    if (getComputedStyle(e).appearance !== "none") found.push("drop-down drawn by the web engine: " + e.id);
  for (const e of document.querySelectorAll("button, input, select, textarea, [role=radio]")) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (r.right > width + 1) found.push("past the edge: " + (e.getAttribute("aria-label") || e.textContent).slice(0, 40));
    if (e.tagName === "BUTTON" && getComputedStyle(e).whiteSpace !== "nowrap" && e.textContent.trim() &&
        !e.closest("[data-wraps]")) {
      const line = parseFloat(getComputedStyle(e).lineHeight) || 20;
      const text = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
      if (text && r.height > 2 * line + 20) found.push("wraps: " + e.textContent.trim().slice(0, 40));
    }
  }
  return found;
})()'

problems=""
for lang in en zh; do
  for theme in light dark; do
    page "(() => { const r = JSON.parse(localStorage.getItem('tessaravine-settings') || '{\"state\":{},\"version\":0}');
      r.state.language = '$lang'; r.state.theme = '$theme'; r.state.hasCompletedOnboarding = true;
      localStorage.setItem('tessaravine-settings', JSON.stringify(r)); setTimeout(() => location.reload(), 0); return true; })()" >/dev/null
    wait_for 30 page_is 'document.documentElement.lang' "\"$lang\"" || fail "no $lang interface"
    wait_for 30 page_is 'document.documentElement.classList.contains("dark")' "$([[ $theme == dark ]] && echo true || echo false)" ||
      fail "no $theme theme"
    for size in 800x600 1280x800; do
      xdotool windowsize "$window" "${size%x*}" "${size#*x}"
      wait_for 10 page_is 'window.innerWidth + "x" + window.innerHeight' "\"$size\"" ||
        fail "the window did not take the size $size ($(page 'window.innerWidth + "x" + window.innerHeight'))"
      for path in "${pages[@]}"; do
        page "(history.pushState({}, '', '$path'), dispatchEvent(new PopStateEvent('popstate')), true)" >/dev/null
        wait_for 10 page_is 'location.pathname' "\"$path\"" || fail "the page did not go to $path"
        sleep 1.2
        name="$(echo "${path#/}" | tr / _)"; name="${name:-bookmarks}"
        xdotool mousemove 0 0
        /usr/bin/import -window "$window" "$shots/${name}_${size}_${theme}_${lang}.png"
        found="$(page "$overflow_check")"
        [[ "$found" == "[]" ]] || problems+="$path $size $theme $lang: $found"$'\n'
      done
    done
  done
done
[[ -z "$problems" ]] || fail "pages that don't fit:"$'\n'"$problems"
echo "xvfb screens test: 1 passed, 0 failed"
