# Sourced by the xvfb tests, before anything else they do: runs the script
# again inside xvfb-run (within $smoke_timeout seconds), then gives it a home
# of its own, the app's output in "$work/out.txt" and "$work/err.txt", and
# the helpers they share.
# The app's process id goes in app_pid, other helpers' in tray_pid; both are
# ended when the script exits. With $bridge_request set (the path of
# tv_bridge_request), the app serves its command bridge and page() runs
# expressions in the window's page.

# The app binds its fixed ports; with another program on them the test
# would drive that one: stop at once.
source "$(dirname "$0")/../support/ports.sh"
require_free_ports 19527 19528

# The display number is searched from a random start: other test runs on the
# machine look for a free one at the same time.
if [[ -z "${TV_SMOKE_INSIDE:-}" ]]; then
  export TV_SMOKE_INSIDE=1
  exec timeout "${smoke_timeout:-180}" xvfb-run -a -n "$((100 + RANDOM % 800))" \
    -s "-screen 0 1400x1000x24 -nolisten tcp" "$0" "$@"
fi

work="$(mktemp -d)"
app_pid=""
tray_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && stop_and_wait "$app_pid"
  [[ -n "$tray_pid" ]] && kill "$tray_pid" 2>/dev/null || true
  # The web engine's helpers outlive the app by a moment and may still be
  # writing their caches in the home folder.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && return 0; sleep 1; done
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
# own_port PORT: fails the test unless this run's app itself listens on PORT.
own_port() { wait_for 20 listens_on "$app_pid" "$1" || fail "$(port_taken_message "$1")"; }
colours() { /usr/bin/convert "$1" -format '%k' info:; }

export TESSARAVINE_TEST_BRIDGE="$work/runtime/bridge.sock"
# page EXPRESSION: its JSON value in the window's page (waits for the page).
page() { "$bridge_request" "$TESSARAVINE_TEST_BRIDGE" "$1" 20; }
page_is() { [[ "$(page "$1" 2>/dev/null)" == "$2" ]]; }

# interface_loaded: once the window is shown, waits for its page and for the
# interface to render into #root; a build without the web interface (the
# window shows the stand-in page) skips the test (exit 77).
interface_loaded() {
  wait_for 30 page_is 'document.readyState' '"complete"' || fail "the window's page did not load"
  if ! page_is 'document.getElementById("root") !== null' true; then
    echo "SKIP: this app was built without the web interface (the window shows the stand-in page)"
    exit 77
  fi
  wait_for 30 page_is 'document.getElementById("root").childElementCount > 0' true ||
    fail "the interface did not render into #root"
}

# start_tray_host: a tray host (trayer) at the top left stands in for the
# desktop panel, so the app's tray icon shows and can be clicked there.
start_tray_host() {
  trayer --edge top --align left --widthtype request --height 32 --SetDockType false >/dev/null 2>&1 &
  tray_pid=$!
  sleep 1
}
