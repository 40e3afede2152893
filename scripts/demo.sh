#!/usr/bin/env bash
# The main job end to end: installs missing packages, builds, then runs
# `velmora demo`. It plays a release engineer and a player: packs the demo game
# (demo/) as release 1.0.0 into the app's packaged folder and as a signed
# release 1.0.1 with a new script and config, serves 1.0.1 on a free loopback
# port, and runs the app on a fresh data folder: the Update scene copies the
# packaged files, asks the server, downloads and verifies the new data files and
# enters the Main scene, whose Enter loads the downloaded script. The script
# opens its lobby view, counts frames, reads its config, gets the click of its play button (clicked
# through a timed input file) and
# a native message, and quits; a summary of every step ends the output.
# Extra arguments go to `velmora demo` (for example --work DIR to keep the files).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build_release.sh --target velmora
exec build/release/app/velmora demo "$@" < /dev/null
