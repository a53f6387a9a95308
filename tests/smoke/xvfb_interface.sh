#!/usr/bin/env bash
# The real interface in the real window under a virtual X display: the page
# the window shows is the built web interface (not the stand-in page of a
# build without it), its site data lives in the data folder, and a preference
# changed in the window's local storage survives a restart of the app.
#
# usage: xvfb_interface.sh APP_BINARY BRIDGE_REQUEST_TOOL [SCREENSHOT_DIR]
# Exit code 77 (skipped) when the app was built without the web interface.
set -euo pipefail

app="$1"
bridge_request="$2"
shots="${3:-$PWD}"

smoke_timeout=200
source "$(dirname "$0")/xvfb_common.sh"
data_dir="$XDG_DATA_HOME/com.tessaravine.app"

# The system browser as the app reaches it: xdg-open, recording its arguments.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s|' "\$#" "\$@" >>"$work/opened.txt"
echo >>"$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
opened() { grep -qxF -- "$1" "$work/opened.txt" 2>/dev/null; }

start_app() {
  "$app" >>"$work/out.txt" 2>>"$work/err.txt" &
  app_pid=$!
  wait_for 30 shown || fail "the window did not appear"
}

start_app
interface_loaded
page_is 'location.href.startsWith("tessaravine://app/")' true || fail "the page is not served from the app's scheme"
page_is 'typeof window.__TESSARAVINE__.invoke' '"function"' || fail "the page has no bridge"
# painted FILE: a screenshot that shows more than a flat page.
painted() { /usr/bin/import -window root "$1" && (( $(colours "$1") > 40 )); }
wait_for 20 painted "$work/interface.png" ||
  fail "the screenshot shows too little of an interface ($(colours "$work/interface.png") colours)"
cp "$work/interface.png" "$shots/xvfb_interface_light.png" 2>/dev/null || true

# Links that leave the app go to the system browser as one argument; the
# window stays on the interface, and a file (as a drop would load it) is
# never loaded.
page "window.open('https://example.org/a b?x=1&y=\$(id);', '_blank'), true" >/dev/null
wait_for 10 opened '1|https://example.org/a%20b?x=1&y=$(id);|' ||
  fail "window.open did not reach the system browser: $(cat "$work/opened.txt" 2>/dev/null)"
page '(() => { const a = document.createElement("a"); a.href = "https://example.org/blank"; a.target = "_blank";
  document.body.appendChild(a); a.click(); a.remove(); return true; })()' >/dev/null
wait_for 10 opened "1|https://example.org/blank|" || fail "a link to a new window did not reach the system browser"
page 'setTimeout(() => { location.href = "https://example.org/leave"; }, 0), true' >/dev/null
wait_for 10 opened "1|https://example.org/leave|" || fail "a link away did not reach the system browser"
page 'setTimeout(() => { location.href = "file:///etc/hostname"; }, 0), true' >/dev/null
page 'setTimeout(() => { location.href = "https://example.org/after-file"; }, 100), true' >/dev/null
wait_for 10 opened "1|https://example.org/after-file|" || fail "a link after the file address did not reach the browser"
page_is 'location.href.startsWith("tessaravine://app/")' true || fail "the window left the interface"
! grep -q "file:" "$work/opened.txt" || fail "a file address was opened"
page_is 'document.getElementById("root").childElementCount > 0' true || fail "the interface is gone"

# A right click reaches the page, and no context menu opens over it.
page '(window.smokeMenus = 0, window.addEventListener("contextmenu", () => { window.smokeMenus += 1; }), true)' >/dev/null
# The pointer rests where it will click and the page has stopped changing
# (hover styles, late data) before the picture to compare with is taken.
steady_screen() {
  /usr/bin/import -window root "$work/before-menu.png" && /usr/bin/import -window root "$work/steady.png" &&
    [[ "$(/usr/bin/compare -metric AE "$work/before-menu.png" "$work/steady.png" null: 2>&1 || true)" == 0 ]]
}
xdotool mousemove 300 300
wait_for 10 steady_screen || fail "the window kept changing before the right click"
xdotool click 3
wait_for 10 page_is 'window.smokeMenus' 1 || fail "the right click did not reach the page"
/usr/bin/import -window root "$work/after-menu.png"
menu="$(/usr/bin/compare -metric AE "$work/before-menu.png" "$work/after-menu.png" null: 2>&1 || true)"
[[ "$menu" == 0 ]] || fail "something opened on a right click (difference: $menu)"

# A preference changed in the window: the theme record the settings store
# keeps, plus a marker of our own. The page reloads and applies the theme.
marker="smoke-$RANDOM$RANDOM"
page "(() => {
  const record = JSON.parse(localStorage.getItem('tessaravine-settings') || '{\"state\":{},\"version\":0}');
  record.state.theme = 'dark';
  localStorage.setItem('tessaravine-settings', JSON.stringify(record));
  localStorage.setItem('tessaravine-smoke-marker', '$marker');
  setTimeout(() => location.reload(), 0);
  return true;
})()" >/dev/null || fail "the page did not take the preference"
wait_for 30 page_is 'document.documentElement.classList.contains("dark")' true ||
  fail "the interface did not apply the dark theme from its settings record"

# The site data is kept in the data folder, not in the web engine's own place.
wait_for 20 bash -c "[[ -n \"\$(find '$data_dir/webview' -type f 2>/dev/null | head -n 1)\" ]]" ||
  fail "no site data was written under $data_dir/webview"
[[ ! -e "$XDG_DATA_HOME/webkitgtk" ]] || fail "site data went to $XDG_DATA_HOME/webkitgtk"
# Written to disk by the web engine before the restart (values may be kept
# as UTF-16 text).
on_disk() {
  local utf16; utf16="$(printf '%s' "$marker" | sed 's/./&\\x00/g')"
  grep -rqaF "$marker" "$data_dir/webview" || LC_ALL=C grep -rqaP "$utf16" "$data_dir/webview"
}
wait_for 20 on_disk || fail "the local storage was not written under $data_dir/webview"

# Restart through the process service, as the interface does after an update.
restarted() { (( $(grep -c "Command bridge listening" "$work/out.txt") >= 2 )); }
"$bridge_request" "$TESSARAVINE_TEST_BRIDGE" '{"cmd":"plugin:process|restart","args":{}}' 3 >/dev/null || true
wait_for 30 restarted || fail "the app did not come back after the restart"
kill -0 "$app_pid" || fail "the restarted app is not running"
wait_for 30 shown || fail "the window did not appear after the restart"
wait_for 30 page_is 'document.getElementById("root") && document.getElementById("root").childElementCount > 0' true ||
  fail "the interface did not render after the restart"
page_is "localStorage.getItem('tessaravine-smoke-marker')" "\"$marker\"" || fail "the local storage was lost in the restart"
wait_for 20 page_is 'document.documentElement.classList.contains("dark")' true ||
  fail "the dark theme did not survive the restart"
wait_for 20 painted "$work/dark.png" || fail "the window shows too little after the restart"
# The class is set before the web engine repaints: on a busy machine the
# first screenshots can still show the light page.
difference() { /usr/bin/compare -metric AE "$work/interface.png" "$work/dark.png" null: 2>&1 || true; }
dark_shown() { painted "$work/dark.png" && [[ "$(difference)" =~ ^[0-9]+$ ]] && (( $(difference) > 10000 )); }
wait_for 20 dark_shown || fail "the dark theme does not show (difference: $(difference))"
cp "$work/dark.png" "$shots/xvfb_interface_dark.png" 2>/dev/null || true
echo "xvfb interface test: 1 passed, 0 failed"
