# Sourced by the comparison scripts: starts the devserver in a temporary folder ($work), removed
# with it on exit, and sets up a bundle pointing at it. Expects $dir, the bench build. Sets
# $work, $http_base, $tls_base, $ca (the development CA), $stream (the station's stream URL) and
# $creative (the devserver's banner creative as a page, for the plain web view, whose base
# address is $creative_base). The consent service takes everyone as in the EEA, as `./run` has it.
# When a sound server can be started, the programs play into a private one with a null output
# ($sink_monitor is its monitor), so that their sound can be heard by its samples.
# The programs open web views: without a display, the calling script runs again under xvfb-run.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sonvale-station.XXXXXX")
devserver_pid=
sound_pid=
cleanup() {
  [ -n "$devserver_pid" ] && kill "$devserver_pid" 2>/dev/null && wait "$devserver_pid" 2>/dev/null
  [ -n "$sound_pid" ] && kill "$sound_pid" 2>/dev/null && wait "$sound_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$dir/devserver/devserver" --port 0 --tls-port 0 --everyone-in-eea >"$work/devserver.out" 2>"$work/devserver.log" &
devserver_pid=$!
for _ in $(seq 100); do
  grep -q '^devserver listening on ' "$work/devserver.out" 2>/dev/null && break
  sleep 0.1
done
http_base=$(sed -n 's/^devserver listening on \(http:[^ ]*\) .*$/\1/p' "$work/devserver.out")
tls_base=$(sed -n 's/^devserver listening on [^ ]* \(https:[^ ]*\)$/\1/p' "$work/devserver.out")
[ -n "$tls_base" ] || { echo "the devserver did not start" >&2; exit 1; }
host=${tls_base#https://}
cp -r "$dir/devserver/development-bundle" "$work/bundle"
sed -E -i "s/(\"[A-Za-z]+Host\"[[:space:]]*:[[:space:]]*)\"[^\"]*\"/\1\"$host\"/" "$work/bundle/Info.plist"
ca="$work/bundle/certs/dev-ca.pem"
curl -fsS --cacert "$ca" "$tls_base/lumo-app-ios/config.json" -o "$work/bundle/config.json"
stream=$(sed -n 's/.*"streamURL"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$work/bundle/config.json")

creative="$work/creative.html"
creative_base="$tls_base/mads/creatives/"
jq -r '.ads[0].ad.ad_html' "$top/devserver/fixtures/adserver/banner.json" |
  sed -e "s|{{BASE_URL}}|$tls_base|g" -e 's|{{REQUEST_ID}}|plain|g' >"$creative"

sink_monitor=
if command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
  mkdir -p "$work/sound"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit --disable-shm \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/sound/native" \
    -L "module-null-sink sink_name=listener" >"$work/sound/log" 2>&1 &
  sound_pid=$!
  export PULSE_SERVER="unix:$work/sound/native"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 && sink_monitor=listener.monitor
fi
