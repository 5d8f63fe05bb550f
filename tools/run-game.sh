#!/usr/bin/env bash
# Installs what is missing, builds, generates the sample media and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$root/build"
if [ -x "$root/build/tools/make_media" ]; then
  "$root/build/tools/make_media" "$root/media"
fi
# The game reads "../media" beside its working folder.
cd "$root/build"
if [ -z "${DISPLAY:-}" ]; then
  echo "run-game: no display, starting the game under a virtual X server"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./trakvolt
fi
exec ./trakvolt
