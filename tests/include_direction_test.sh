#!/bin/sh
# Dependencies run one way: shared/ below both programs, its models above no
# database layer; in the app, the platform layer at the bottom, the runtime
# state of app/core/ above it, the features (commands, api, ai, backup, ...)
# above that, and the shell, which starts the process and wires everything,
# at the top: no folder but the shell (and the entry point) includes it.
# Usage: include_direction_test.sh <source root>
cd "$1" || exit 2
found=$(
  grep -rnE '#include "(app|native-host)/' shared
  grep -rnE '#include "shared/db/' shared/models
  grep -rnE '#include "app/' app/platform | grep -vE '#include "app/platform/'
  grep -rnE '#include "app/' app/core | grep -vE '#include "app/(core|platform)/'
  grep -rnE '#include "app/shell/' app | grep -vE '^app/(shell/|main\.cpp:)'
)
if [ -n "$found" ]; then
  echo "Includes against the direction of the dependencies:"
  echo "$found"
  exit 1
fi
echo "include directions hold"
