# Sourced by the comparison scripts after station.sh: the application as a listener has it after
# the first launch, beside the plain player, beside the plain player with one plain web view
# showing the same banner creative, and beside that player with plain web views for every page the
# application keeps in a web process of its own (the SDK's pages, the consent form, the preloaded
# full-screen creative): the floor of what its web processes cost. Each is measured as a whole
# process tree (the program and every process it started: the web engine's among them).
#
# listener_rounds ROUNDS WINDOW runs the four programs in turns, ROUNDS times, and writes one line
# a run to $work/app, $work/plain, $work/web and $work/floor:
#   cpu%  pss_mb  refresh_cpu_s  first_audio_s  shown_s  main_switches/s  all_switches/s
# cpu% is the tree's processor use over WINDOW seconds of steady playback, from 6 s after the
# banner's refresh (the creative's, for the plain web view); pss_mb the tree's proportional memory
# at its end; refresh_cpu_s the processor time of the refresh above that steady use; first_audio_s
# the time from exec to the first sound heard on the sound server ("-" without one); shown_s from
# exec to the banner's first showing. A run whose program ends early, or whose banner does not show
# and refresh, is refused: the script stops.

refresh_interval=60
shown_line="Banner ad loaded successfully"
creative_line="creative shown"
ticks_per_second=$(getconf CLK_TCK)

# The pids of `root` and of every process below it.
tree_pids() {
  ps -e -o pid=,ppid= | awk -v root="$1" '{parent[$1] = $2}
    END {for (p in parent) {q = p; while (q != root && (q in parent) && q > 1) q = parent[q]; if (q == root) print p}}'
}

# "pid ticks name" for each process of the tree: user and system time in clock ticks.
tree_ticks() {
  local p stat name
  for p in $(tree_pids "$1"); do
    stat=$(cat /proc/"$p"/stat 2>/dev/null) || continue
    name=${stat#*(}
    name=${name%%)*}
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo "$p $((${12} + ${13})) ${name// /_}"
  done
}

# The proportional set size of each process of the tree, "MB name pid", largest first.
pss_by_process() {
  local p
  for p in $(tree_pids "$1"); do
    awk -v p="$p" -v n="$(tr -d '\0' </proc/"$p"/comm 2>/dev/null | tr ' ' _)" \
      '$1 == "Pss:" {printf "  %6.1f MB  %s %s\n", $2 / 1024, n, p}' /proc/"$p"/smaps_rollup 2>/dev/null
  done | sort -rn
}

# Samples the tree's ticks twice a second into a file, as "time pid ticks" lines.
sample_tree() {
  local root=$1 out=$2 now
  while kill -0 "$root" 2>/dev/null; do
    now=$EPOCHREALTIME
    tree_ticks "$root" | sed "s/^/$now /" >>"$out"
    sleep 0.5
  done
}

# Processor seconds the sampled tree used between two times: each process's ticks at the last
# sample up to the end, less those at the last sample up to the start (none for a process that
# started after it).
seconds_between() {
  awk -v a="$2" -v b="$3" -v hz="$ticks_per_second" '
    $1 <= a {start[$2] = $3} $1 <= b {end[$2] = $3}
    END {for (p in end) sum += end[p] - start[p]; printf "%.3f\n", sum / hz}' "$1"
}

# The same by process, "seconds name pid", largest first.
seconds_by_process() {
  awk -v a="$2" -v b="$3" -v hz="$ticks_per_second" '
    $1 <= a {start[$2] = $3} $1 <= b {end[$2] = $3; name[$2] = $4}
    END {for (p in end) if (end[p] > start[p]) printf "  %6.2f s  %s %s\n", (end[p] - start[p]) / hz, name[p], p}' "$1" |
    sort -rn
}

# Waits until `text` is in `file` `count` times, while `pid` lives, for at most `limit` seconds;
# prints the time it happened.
wait_for_lines() {
  local file=$1 text=$2 count=$3 pid=$4 limit=$5 n
  local until=$((${EPOCHREALTIME%.*} + limit))
  while [ "${EPOCHREALTIME%.*}" -lt "$until" ] && kill -0 "$pid" 2>/dev/null; do
    n=$(grep -c -F "$text" "$file" 2>/dev/null || true)
    if [ "${n:-0}" -ge "$count" ]; then
      echo "$EPOCHREALTIME"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

sleep_until() {
  local left
  left=$(awk -v t="$1" -v now="$EPOCHREALTIME" 'BEGIN {d = t - now; print (d > 0 ? d : 0)}')
  sleep "$left"
}

# The first launch, as a listener makes it: the tracking question answered ("y"), the consent
# form's "Consent" chosen, and the banner shown. Its data folder, $work/listener, is where every
# measured run of the application starts from.
first_launch() {
  mkfifo "$work/keys"
  "$dir/app/sonvale" --terminal --no-open-urls --bundle "$work/bundle" --data "$work/listener" --seconds 300 \
    <"$work/keys" >"$work/first.out" 2>"$work/first.err" &
  local pid=$! key
  exec 7>"$work/keys"
  if ! wait_for_lines "$work/first.out" "to track" 1 "$pid" 120 >/dev/null; then
    echo "the first launch did not ask about tracking" >&2
    exit 1
  fi
  printf y >&7
  if ! wait_for_lines "$work/first.out" " Consent]" 1 "$pid" 120 >/dev/null; then
    echo "the first launch showed no consent form" >&2
    exit 1
  fi
  key=$(grep -o '\[[0-9] Consent\]' "$work/first.out" | tail -1 | cut -c2)
  printf '%s' "$key" >&7
  if ! wait_for_lines "$work/first.out" "$shown_line" 1 "$pid" 120 >/dev/null; then
    echo "the first launch showed no banner" >&2
    exit 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  exec 7>&-
}

# measure_run OUT SHOWN_LINE COMMAND...: one run (see the top), appended to OUT. SHOWN_LINE is
# what the program prints when its banner shows; empty for a program without one.
measure_run() {
  local out=$1 shown=$2
  shift 2
  local samples="$work/samples" heard="$work/heard" shown_at=- refreshed steady_start
  : >"$samples"
  : >"$work/refresh.processes"
  local listener=
  if [ -n "$sink_monitor" ]; then
    python3 "$top/bench/audio/first-sound.py" "$sink_monitor" 60 >"$heard" &
    listener=$!
    sleep 0.3
  fi
  local start=$EPOCHREALTIME
  "$@" </dev/null >"$work/program.out" 2>"$work/program.err" &
  local pid=$!
  sample_tree "$pid" "$samples" &
  local sampler=$!
  local first=$start refresh_cost=0
  if [ -n "$shown" ]; then
    if ! first=$(wait_for_lines "$work/program.out" "$shown" 1 "$pid" 120); then
      echo "$1: no banner shown; run refused" >&2
      exit 1
    fi
    shown_at=$(awk -v a="$first" -v s="$start" 'BEGIN {printf "%.2f", a - s}')
    if ! refreshed=$(wait_for_lines "$work/program.out" "$shown" 2 "$pid" $((refresh_interval + 90))); then
      echo "$1: the banner was not refreshed; run refused" >&2
      exit 1
    fi
  else
    refreshed=$(awk -v s="$start" 'BEGIN {printf "%.6f", s + 4}')
    sleep_until "$refreshed"
  fi
  steady_start=$(awk -v t="$refreshed" 'BEGIN {printf "%.6f", t + 6}')
  sleep_until "$steady_start"
  threads "$pid" >"$work/threads.before"
  sleep "$window"
  local steady_end=$EPOCHREALTIME
  threads "$pid" >"$work/threads.after"
  local pss
  pss_by_process "$pid" >"$work/pss.processes"
  pss=$(awk '{mb += $1} END {printf "%.1f\n", mb}' "$work/pss.processes")
  sleep 1  # one more sample past the window
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$1 ended before the window closed" >&2
    exit 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  wait "$sampler" 2>/dev/null || true
  if [ -n "$listener" ]; then
    kill "$listener" 2>/dev/null || true
    wait "$listener" 2>/dev/null || true
  fi
  local steady refresh_window audio=-
  steady=$(seconds_between "$samples" "$steady_start" "$steady_end")
  seconds_by_process "$samples" "$steady_start" "$steady_end" >"$work/steady.processes"
  if [ -n "$shown" ]; then
    # From just before the refresh timer fires to just after the refreshed banner shows.
    local from to
    from=$(awk -v t="$first" -v i="$refresh_interval" 'BEGIN {printf "%.6f", t + i - 2}')
    to=$(awk -v t="$refreshed" 'BEGIN {printf "%.6f", t + 4}')
    refresh_window=$(seconds_between "$samples" "$from" "$to")
    seconds_by_process "$samples" "$from" "$to" >"$work/refresh.processes"
    refresh_cost=$(awk -v r="$refresh_window" -v s="$steady" -v w="$window" -v a="$from" -v b="$to" \
      'BEGIN {printf "%.2f", r - s / w * (b - a)}')
  fi
  if [ -s "$heard" ] && [ "$(cat "$heard")" != none ]; then
    audio=$(awk -v h="$(cat "$heard")" -v s="$start" 'BEGIN {printf "%.2f", h - s}')
  fi
  join -j1 "$work/threads.before" "$work/threads.after" | awk -v w="$window" \
    '{v = ($6 - $3) / w; i = ($7 - $4) / w; if (v + i >= 0.5) printf "  %6.1f/s (%5.1f voluntary, %5.1f involuntary)  %s\n", v + i, v, i, $2}' |
    sort -rn >"$work/threads"
  local switches
  switches=$(rates "$pid" "$work/threads.before" "$work/threads.after")
  awk -v s="$steady" -v w="$window" -v p="$pss" -v r="$refresh_cost" -v a="$audio" -v b="$shown_at" -v sw="$switches" \
    'BEGIN {printf "%.1f %s %s %s %s %s\n", s / w * 100, p, r, a, b, sw}' >>"$out"
}

# One line per thread of `pid`: "tid name voluntary involuntary", read in one pass.
threads() {
  local pid=$1
  # A thread may end between the listing of the folder and the reading of its file.
  { grep -s -H -E '^(voluntary_ctxt_switches|nonvoluntary_ctxt_switches|Name):' /proc/"$pid"/task/*/status || true; } |
    awk -F'[/:]' '{t = $5; v = $0; sub(/^[^:]*:[^:]*:[ \t]*/, "", v)}
      $7 == "Name" {gsub(/ /, "_", v); name[t] = v}
      $7 == "voluntary_ctxt_switches" {vol[t] = v}
      $7 == "nonvoluntary_ctxt_switches" {inv[t] = v}
      END {for (t in vol) print t, (t in name ? name[t] : "?"), vol[t] + 0, inv[t] + 0}' | sort
}

# Switches a second of the main thread `pid` and of the whole process between two threads()
# listings: threads that started between them count whole, those that ended are lost.
rates() {
  awk -v main="$1" -v w="$window" 'NR == FNR {b[$1] = $3 + $4; next}
    {d = $3 + $4 - b[$1]; all += d; if ($1 == main) m = d}
    END {printf "%.1f %.1f\n", m / w, all / w}' "$2" "$3"
}

listener_rounds() {
  local rounds=$1
  window=$2
  first_launch
  : >"$work/app" && : >"$work/plain" && : >"$work/web" && : >"$work/floor"
  # The application's full-screen creative, as the devserver serves it.
  jq -r '.ads[0].ad.ad_html' "$top/devserver/fixtures/adserver/interstitial.json" >"$work/interstitial.html"
  local round
  for round in $(seq "$rounds"); do
    rm -rf "$work/data" && cp -a "$work/listener" "$work/data"
    measure_run "$work/app" "$shown_line" \
      "$dir/app/sonvale" --terminal --no-open-urls --bundle "$work/bundle" --data "$work/data" --seconds 600
    cp "$work/threads" "$work/app.threads"
    cp "$work/refresh.processes" "$work/app.refresh"
    cp "$work/steady.processes" "$work/app.steady"
    cp "$work/pss.processes" "$work/app.pss"
    measure_run "$work/plain" "" \
      "$dir/bench/audio/plain_stream_player" --url "$stream" --cacert "$ca" --seconds 600 --sink autoaudiosink
    cp "$work/threads" "$work/plain.threads"
    measure_run "$work/web" "$creative_line" \
      "$dir/bench/audio/plain_web_player" --url "$stream" --cacert "$ca" --seconds 600 --sink autoaudiosink \
      --creative "$creative" --base "$creative_base" --refresh "$refresh_interval"
    cp "$work/refresh.processes" "$work/web.refresh"
    cp "$work/steady.processes" "$work/web.steady"
    cp "$work/pss.processes" "$work/web.pss"
    measure_run "$work/floor" "$creative_line" \
      "$dir/bench/audio/plain_web_player" --url "$stream" --cacert "$ca" --seconds 600 --sink autoaudiosink \
      --creative "$creative" --base "$creative_base" --refresh "$refresh_interval" \
      --page "$http_base/mads/static/sdk/native/sdk-core-v40.html" --page "$http_base/consent/form/" \
      --page "file://$work/interstitial.html"
    cp "$work/pss.processes" "$work/floor.pss"
    echo "round $round (cpu% pss_mb refresh_cpu_s first_audio_s shown_s main/s all/s):"
    echo "  sonvale                      $(tail -1 "$work/app")"
    echo "  plain player                 $(tail -1 "$work/plain")"
    echo "  plain player with web view   $(tail -1 "$work/web")"
    echo "  plain player with four views $(tail -1 "$work/floor")"
  done
}

# The median of column `n` of `file`, "-" when it has no number.
median_of() {
  cut -d' ' -f"$2" "$1" | { grep -v '^-$' || true; } | sort -n |
    awk '{v[NR] = $1} END {if (!NR) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# "name: sonvale A  plain B (ratio)  plain with web view C (ratio)  with four views D (ratio)" for
# column `n`.
print_medians() {
  local name=$1 column=$2 unit=$3
  awk -v n="$name" -v u="$unit" -v a="$(median_of "$work/app" "$column")" -v p="$(median_of "$work/plain" "$column")" \
    -v w="$(median_of "$work/web" "$column")" -v f="$(median_of "$work/floor" "$column")" '
    function ratio(b) { return b + 0 > 0 ? sprintf("%.2f", a / b) : "-" }
    BEGIN {
      printf "median %-22s sonvale %7s%s  plain player %7s%s (ratio %s)  plain player with web view %7s%s (ratio %s)  with four views %7s%s (ratio %s)\n",
        n ":", a, u, p, u, ratio(p), w, u, ratio(w), f, u, ratio(f)}'
}
