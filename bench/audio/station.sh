# Sourced by the comparison scripts: starts the devserver in a temporary folder ($work), removed
# with it on exit, and sets up a bundle pointing at it. Expects $dir, the bench build. Sets
# $work, $http_base, $tls_base, $ca (the development CA) and $stream (the station's stream URL).
# The programs open web views: without a display, the calling script runs again under xvfb-run.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sonvale-station.XXXXXX")
devserver_pid=
cleanup() {
  [ -n "$devserver_pid" ] && kill "$devserver_pid" 2>/dev/null && wait "$devserver_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$dir/devserver/devserver" --port 0 --tls-port 0 >"$work/devserver.out" 2>"$work/devserver.log" &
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
