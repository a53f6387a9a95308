#!/bin/sh
# Dependencies run one way: shared/ below both programs, its models above no
# database layer, and the platform layer of the app below the shell around it.
# Usage: include_direction_test.sh <source root>
cd "$1" || exit 2
found=$(
  grep -rnE '#include "(app|native-host)/' shared
  grep -rnE '#include "shared/db/' shared/models
  grep -rnE '#include "app/' app/platform | grep -vE '#include "app/platform/'
)
if [ -n "$found" ]; then
  echo "Includes against the direction of the dependencies:"
  echo "$found"
  exit 1
fi
echo "include directions hold"
