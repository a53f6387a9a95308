#!/usr/bin/env bash
# Installs the build into a fresh prefix, then uninstalls it as the README
# says (every file install_manifest.txt lists, then the program's folder),
# and checks that nothing of the program is left in the prefix.
#
# usage: install_uninstall.sh BUILD_DIR
set -euo pipefail
build="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" || { cat "$work/install.txt" >&2; fail "cmake --install failed"; }
manifest="$build/install_manifest.txt"
[[ -s "$manifest" ]] || fail "no install_manifest.txt"

# Everything installed is listed: every file and link in the prefix.
installed="$(cd "$prefix" && find . \( -type f -o -type l \) | sed "s|^\.|$prefix|" | sort)"
listed="$(sort "$manifest")"
[[ "$installed" == "$listed" ]] ||
  fail "install_manifest.txt does not list what was installed:"$'\n'"$(diff <(echo "$listed") <(echo "$installed"))"
for wanted in bin/tessaravine_app share/applications/com.tessaravine.app.desktop lib/tessaravine/tessaravine_app \
  lib/tessaravine/tessaravine_bookmark_reader; do
  grep -qxF "$prefix/$wanted" "$manifest" || fail "install_manifest.txt does not list $wanted"
done

# The README's uninstall.
xargs -d '\n' rm -f <"$manifest"
rmdir "$prefix/lib/tessaravine"

left="$(find "$prefix" \( -type f -o -type l -o -iname '*tessaravine*' \))"
[[ -z "$left" ]] || fail "the uninstall left files of the program behind:"$'\n'"$left"
echo "install and uninstall test: 1 passed, 0 failed"
