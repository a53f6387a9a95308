#!/usr/bin/env bash
# Installs what is missing, builds the programs (no test suites) and starts
# the desktop application. Arguments go to the application ("--minimized").
#
# Only installing packages needs root. Through sudo, the packages are
# installed as root and everything else (the npm packages, the build, the
# application and its data, the browser host's manifests, the autostart
# entry) runs as the user who called sudo, so nothing in the tree or in that
# user's home ends up owned by root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
  "$root/scripts/install-deps.sh" --no-tests
  user_home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
  user_id="$(id -u "$SUDO_USER")"
  # The session the user called sudo from: the display, the session bus and
  # the runtime folder (which sudo does not pass on).
  session=(HOME="$user_home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" PATH="$PATH")
  for name in DISPLAY WAYLAND_DISPLAY XAUTHORITY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS LANG LANGUAGE LC_ALL \
              LC_MESSAGES XDG_DATA_HOME XDG_CONFIG_HOME TESSARAVINE_LOG BUILD_DIR BUILD_TYPE; do
    [[ -n "${!name:-}" ]] && session+=("$name=${!name}")
  done
  if [[ -z "${XDG_RUNTIME_DIR:-}" && -d "/run/user/$user_id" ]]; then
    session+=("XDG_RUNTIME_DIR=/run/user/$user_id")
    [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && -S "/run/user/$user_id/bus" ]] &&
      session+=("DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$user_id/bus")
  fi
  echo "run.sh: packages installed as root; building and running as $SUDO_USER"
  exec runuser -u "$SUDO_USER" -- env -i "${session[@]}" "$root/scripts/run.sh" "$@"
fi

if [[ $(id -u) -eq 0 ]]; then
  echo "run.sh: running as root itself (not through sudo): the application runs as root, and its data," \
    "the browser host's manifests and the autostart entry go to root's home ($HOME)." \
    "To run it as yourself, start scripts/run.sh as your user or through sudo."
fi

"$root/scripts/install-deps.sh" --no-tests
"$root/scripts/build.sh" --no-tests
exec "$build/app/tessaravine_app" "$@"
