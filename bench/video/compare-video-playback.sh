#!/bin/bash
# Plays a 10 s 720p video (H.264 and AAC in MP4, made here with GStreamer's encoders) to its end
# with our player (play_video) and with gst-launch-1.0 playbin, each RUNS times, and prints for
# each: CPU seconds (user + system), peak memory (max RSS) and time to the first frame.
# playbin's first frame is when it reports the pipeline prerolled (its first frame is then at
# its sink). Both play the sound to the machine's output unless SONVALE_AUDIO_OUTPUT=silent,
# where both use a clock-synchronised fake sink.
#   bench/video/compare-video-playback.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: compare-video-playback.sh BUILD_DIR [RUNS]}
runs=${2:-3}
player=$build/bench/video/play_video
[ -x "$player" ] || { echo "build play_video first: scripts/build.sh bench play_video (BUILD_DIR build/bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
video=$work/clip-720p.mp4
gst-launch-1.0 -q videotestsrc num-buffers=300 pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 \
  ! x264enc speed-preset=veryfast bitrate=2000 ! mp4mux faststart=true name=mux ! filesink location="$video" \
  audiotestsrc num-buffers=431 ! audioconvert ! avenc_aac ! mux.
if [ "${SONVALE_AUDIO_OUTPUT:-}" = silent ]; then
  sinks=(audio-sink="fakesink sync=true" video-sink="fakesink sync=true")
else
  sinks=(video-sink="fakesink sync=true")
fi

# Runs a command under GNU time; prints "cpu-seconds max-rss-kb first-frame-ms".
measure() {
  local label=$1; shift
  local start out
  start=$(date +%s%N)
  out=$( { /usr/bin/time -f "TIME %U %S %M" "$@" 2>&1; } | while IFS= read -r line; do
      case $line in
        first-frame-ms*) echo "FIRST ${line#first-frame-ms }" ;;
        *PREROLLED*) echo "FIRST $(( ($(date +%s%N) - start) / 1000000 ))" ;;
        TIME*) echo "$line" ;;
      esac
    done)
  local user sys rss first
  read -r _ user sys rss < <(grep '^TIME' <<<"$out")
  first=$(grep '^FIRST' <<<"$out" | head -1 | cut -d' ' -f2)
  printf '%-8s cpu %6.2f s   max-rss %7d kB   first-frame %5s ms\n' "$label" "$(echo "$user + $sys" | bc)" "$rss" "${first:-?}"
}

for ((i = 1; i <= runs; i++)); do
  measure ours "$player" "$video"
  measure playbin gst-launch-1.0 playbin uri="file://$video" "${sinks[@]}"
done
