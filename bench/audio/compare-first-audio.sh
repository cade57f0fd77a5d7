#!/usr/bin/env bash
# Time from exec to the first sound on the output, the application at the terminal beside the
# plain GStreamer player's whole start, on one devserver's station, in turns, ROUNDS times; both
# play to a null output of a sound server of the script's own, whose monitor first_sound records.
# Prints each round and the medians, and each program's longest silence after its first sound
# (a run that falls silent while it plays is a fault, not a slow start).
#
#   bench/audio/compare-first-audio.sh [BUILD_DIR] [ROUNDS] [SECONDS]
# BUILD_DIR is a bench build (default build/bench). The application holds its launch screen for
# 1.8 s before it builds the main screen and its player, and the player waits one second before
# it starts the stream, by design: its floor is the plain player's start plus
# those 2.8 s (and the moment the launch screen takes to appear).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-10}
seconds=${3:-8}

. "$top/bench/audio/station.sh"

# The sound server, in the station's folder; it ends with the script.
sound="$work/sound"
mkdir -p "$sound"
chmod 700 "$sound"
cat >"$sound/server.pa" <<PA
load-module module-null-sink sink_name=listener
load-module module-native-protocol-unix socket=$sound/native auth-anonymous=1
set-default-sink listener
PA
env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$sound" XDG_RUNTIME_DIR="$sound" \
  pulseaudio -n -F "$sound/server.pa" --exit-idle-time=-1 --start --log-target=stderr 2>/dev/null
stop_sound() { env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$sound" XDG_RUNTIME_DIR="$sound" pulseaudio --kill 2>/dev/null || true; }
trap 'stop_sound; cleanup' EXIT
export PULSE_SERVER="unix:$sound/native"

listen() { "$dir/bench/audio/first_sound" --monitor listener.monitor --seconds "$seconds" -- "$@" </dev/null 2>>"$work/programs.err"; }

mkdir -p "$work/data"
: >"$work/app" && : >"$work/plain"
for round in $(seq "$rounds"); do
  listen "$dir/app/sonvale" --terminal --no-open-urls --bundle "$work/bundle" --data "$work/data" \
    --seconds $((seconds + 5)) >>"$work/app"
  listen "$dir/bench/audio/plain_stream_player" --url "$stream" --cacert "$ca" --seconds $((seconds + 5)) \
    --sink autoaudiosink >>"$work/plain"
  echo "round $round: sonvale $(tail -1 "$work/app")  plain $(tail -1 "$work/plain")"
done
for program in app plain; do
  if grep -q 'first-sound none' "$work/$program"; then
    echo "$program: a round without any sound" >&2
    exit 1
  fi
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
app=$(awk '{print $2}' "$work/app" | median)
plain=$(awk '{print $2}' "$work/plain" | median)
awk -v a="$app" -v p="$plain" \
  'BEGIN {printf "median exec to first sound: sonvale %.3f s  plain GStreamer %.3f s  beyond plain + 2.8 s %.3f s\n", a, p, a - p - 2.8}'
worst() { awk '{if ($4 > m) m = $4} END {printf "%.3f", m}' "$1"; }
echo "longest silence after the first sound: sonvale $(worst "$work/app") s  plain GStreamer $(worst "$work/plain") s"
