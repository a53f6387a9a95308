#!/usr/bin/env bash
# Runs the examples the manual marks with "<!-- docs-check: NAME -->" against
# a fresh application without a display, so the documentation cannot drift
# from the program.
# usage: docs_examples_test.sh <tessaravine_app> <tv_bridge_request> <source root>
set -euo pipefail
app="$1" bridge_request="$2" root="$3"
source "$(dirname "$0")/../support/ports.sh"
require_free_ports 19527 19528

work="$(mktemp -d)"
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- app stderr" >&2; tail -n 30 "$work/err.txt" >&2 || true
  exit 1
}

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export TESSARAVINE_TEST_BRIDGE="$work/tv.sock"

"$app" >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
# The examples talk to 127.0.0.1:19528: only once this run's app holds it.
for _ in $(seq 150); do
  listens_on "$app_pid" 19528 && [[ -S "$TESSARAVINE_TEST_BRIDGE" ]] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the application exited"
  sleep 0.2
done
listens_on "$app_pid" 19528 || fail "$(port_taken_message 19528)"
curl -s -o /dev/null http://127.0.0.1:19528/ || fail "the application's HTTP server does not answer"

# block FILE NAME: the shell block that follows the marker, the socket and the
# bridge client pointed at this run's.
block() {
  awk -v name="$2" '
    $0 == "<!-- docs-check: " name " -->" { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$root/docs/$1" |
    sed -e "s|^SOCK=/tmp/tv.sock\$|SOCK=$TESSARAVINE_TEST_BRIDGE|" \
        -e "s|^REQ=build/tests/tv_bridge_request\$|REQ=$bridge_request|"
}

# run FILE NAME EXPECTED...: the block runs without an error and prints each expected text.
run() {
  local file="$1" name="$2" script output
  shift 2
  script="$(block "$file" "$name")"
  [[ -n "$script" ]] || fail "$file has no block marked $name"
  output="$(bash -euo pipefail -c "$script" 2>&1)" || fail "the $name example of $file failed:"$'\n'"$output"
  for expected in "$@"; do
    grep -qF -- "$expected" <<<"$output" || fail "the $name example of $file did not print $expected:"$'\n'"$output"
  done
  echo "docs/$file, $name: ok"
}

run api.md api '"title":"Reading"' '"name":"demo"' '{"deleted":1}'
run api.md api-errors '{"code":"NOT_FOUND","message":"Bookmark not found"}' '=> 404 application/json' \
  'missing field `isFolder`' '=> 422 text/plain' 'Failed to parse the request body as JSON' '=> 400 text/plain' \
  'Failed to deserialize query string: missing field `tag`' '=> 200 text/html' '=> 401'
run commands.md bridge '"title":"Docs"' '"url":"https://example.org/"' 'refused, as expected'
