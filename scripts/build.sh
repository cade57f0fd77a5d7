#!/usr/bin/env bash
# Configures and builds one flavour: `debug-asan` (tests, sanitizers), `debug-tsan` (tests under
# ThreadSanitizer), `release` (the demo) or `bench` (release with benchmarks). Targets after the flavour build only those (all without).
# Prints the build folder's path last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:?usage: build.sh debug-asan|debug-tsan|release|bench [target...]}
shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
dir="$top/build/$flavour"
jobs=${SONVALE_JOBS:-$(nproc)}
case "$flavour" in
  debug-asan) args=(-DCMAKE_BUILD_TYPE=Debug -DSONVALE_SANITIZE=ON -DSONVALE_TESTS=ON) ;;
  debug-tsan) args=(-DCMAKE_BUILD_TYPE=Debug -DSONVALE_TSAN=ON -DSONVALE_TESTS=ON) ;;
  release)    args=(-DCMAKE_BUILD_TYPE=Release -DSONVALE_TESTS=OFF) ;;
  bench)      args=(-DCMAKE_BUILD_TYPE=Release -DSONVALE_TESTS=OFF -DSONVALE_BENCH=ON) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
cmake -S "$top" -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
echo "$dir"
