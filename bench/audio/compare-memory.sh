#!/usr/bin/env bash
# What the application costs a listener in memory: the proportional set size (PSS) summed over
# its whole process tree (the program and its web engine processes) after WINDOW seconds of steady
# playback, beside the plain GStreamer player on the same stream, beside that player with one
# plain web view showing the same banner creative (refreshed as often as the banner) and beside it
# with a plain web view for each page the application keeps in a process of its own: all against
# one devserver, alternating, ROUNDS times, the application as it is after the first launch
# (tracking answered, consent given, its banner shown and refreshed). Prints each round and the
# medians. See listener-runs.sh for how each is taken.
#
#   bench/audio/compare-memory.sh [BUILD_DIR] [ROUNDS] [WINDOW]
# BUILD_DIR is a bench build (default build/bench) with sonvale, devserver, plain_stream_player
# and plain_web_player. Without a display the script runs itself under xvfb-run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-3}

. "$top/bench/audio/station.sh"
. "$top/bench/audio/listener-runs.sh"

listener_rounds "$rounds" "${3:-20}"
print_medians "tree PSS" 2 " MB"
echo "PSS by process in the last round:"
echo " sonvale:" && cat "$work/app.pss"
echo " plain player with web view:" && cat "$work/web.pss"
echo " plain player with four web views:" && cat "$work/floor.pss"
