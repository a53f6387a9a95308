#!/bin/sh
# Every C++ source of the project is laid out as .clang-format says; a file
# that is not fails the test with the lines clang-format would change.
# Usage: cpp_format_test.sh <source root>
cd "$1" || exit 2
format="$(command -v clang-format || command -v clang-format-14)"
if [ -z "$format" ]; then
  echo "clang-format is not installed"
  exit 1
fi
find app bench fuzz native-host shared tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 "$format" --dry-run -Werror || {
  echo "Not laid out as .clang-format says: run clang-format -i on the files above"
  exit 1
}
echo "every C++ source is laid out as .clang-format says"
