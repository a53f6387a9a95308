#!/bin/sh
# The fetch of the database package: npm's own error and the way to build
# without the registry are shown, and a local tarball is used only when its
# SHA-512 is the pinned one.
# Usage: sqlcipher_fetch_test.sh <cmake> <cmake/SQLCipherFetch.cmake>
set -u
CMAKE=$1
SCRIPT=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

fetch() {  # extra -D arguments; output in $WORK/out, CMake's line wrapping undone
  "$CMAKE" -DSQLCIPHER_NPM_SPEC=@journeyapps/sqlcipher@6.0.0 -DSQLCIPHER_TARBALL_NAME=pkg.tgz \
    -DSQLCIPHER_TARBALL="$WORK/deps/pkg.tgz" "$@" -P "$SCRIPT" >"$WORK/raw" 2>&1
  rc=$?
  tr -s ' \n' '  ' <"$WORK/raw" >"$WORK/out"
  return $rc
}

printf 'package bytes' >"$WORK/good.tgz"
PINNED=$(sha512sum "$WORK/good.tgz" | cut -d' ' -f1)

# npm fails: its own words and the way out are in the error.
cat >"$WORK/npm" <<'NPM'
#!/bin/sh
echo "npm ERR! code ENOTFOUND" >&2
echo "npm ERR! request to https://registry.npmjs.org/ failed" >&2
exit 1
NPM
chmod +x "$WORK/npm"
if fetch -DSQLCIPHER_SHA512="$PINNED" -DNPM_EXECUTABLE="$WORK/npm"; then fail "a failed npm pack passed"; fi
grep -q "npm ERR! code ENOTFOUND" "$WORK/out" || fail "npm's error is not shown: $(cat "$WORK/out")"
grep -q "npm registry, which must be reachable" "$WORK/out" || fail "no word on the registry"
grep -q "TESSARAVINE_SQLCIPHER_TARBALL=/path/to/pkg.tgz" "$WORK/out" || fail "no word on the local tarball setting"

# A local copy with the pinned checksum is used.
if ! fetch -DSQLCIPHER_SHA512="$PINNED" -DTESSARAVINE_SQLCIPHER_TARBALL="$WORK/good.tgz"; then
  fail "a good local tarball was refused: $(cat "$WORK/out")"
fi
cmp -s "$WORK/good.tgz" "$WORK/deps/pkg.tgz" || fail "the local tarball was not copied"

# Any other file is refused and not kept.
printf 'other bytes' >"$WORK/bad.tgz"
if fetch -DSQLCIPHER_SHA512="$PINNED" -DTESSARAVINE_SQLCIPHER_TARBALL="$WORK/bad.tgz"; then fail "a wrong tarball passed"; fi
grep -q "checksum mismatch ($WORK/bad.tgz)" "$WORK/out" || fail "no checksum refusal: $(cat "$WORK/out")"
[ ! -e "$WORK/deps/pkg.tgz" ] || fail "the refused tarball was kept"

if fetch -DSQLCIPHER_SHA512="$PINNED" -DTESSARAVINE_SQLCIPHER_TARBALL="$WORK/none.tgz"; then fail "a missing file passed"; fi
grep -q "TESSARAVINE_SQLCIPHER_TARBALL names no file" "$WORK/out" || fail "no word on the missing file"

[ $failed -eq 0 ] && echo "all fetch checks passed"
exit $failed
