# Sourced by the test scripts that start the app on its fixed ports 19527
# (browser host notices) and 19528 (HTTP): a script talks only to the app it
# started, never to another program that holds one of those ports.

# listening_sockets PORT [PID]: the inodes of the TCP sockets listening on
# PORT, from the kernel's tables as PID (default: this shell) sees them.
# Nothing is sent to the port, nor a connection made.
listening_sockets() {
  local hex pid="${2:-self}"
  hex="$(printf '%04X' "$1")"
  cat "/proc/$pid/net/tcp" "/proc/$pid/net/tcp6" 2>/dev/null |
    awk -v hex="$hex" '$4 == "0A" { n = split($2, a, ":"); if (a[n] == hex) print $10 }'
}

port_taken_message() {
  echo "port taken: something else listens on 127.0.0.1:$1. These tests start the app on its fixed ports" \
       "19527 and 19528 and talk only to the app they started; stop the program holding the port" \
       "(a running Tessaravine?) or run the tests in a network namespace of their own (unshare -n)."
}

# require_free_ports PORT...: ends the script at once (exit 1) when another
# program listens on one of the ports.
require_free_ports() {
  local port
  for port in "$@"; do
    if [[ -n "$(listening_sockets "$port")" ]]; then
      echo "FAIL: $(port_taken_message "$port")" >&2
      exit 1
    fi
  done
}

# listens_on PID PORT: whether the process PID itself listens on PORT.
listens_on() {
  local inode fd
  for inode in $(listening_sockets "$2" "$1"); do
    for fd in /proc/"$1"/fd/*; do
      [[ "$(readlink "$fd" 2>/dev/null)" == "socket:[$inode]" ]] && return 0
    done
  done
  return 1
}

# stop_and_wait PID: asks the process to quit (SIGTERM, an orderly quit that
# takes a moment) and returns once it is gone, killing it after 20 s, so the
# next test finds its ports free.
stop_and_wait() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.2; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
