#!/usr/bin/env bash
# Takes a picture of the components (lamps in every state, the animation playing) into
# BUILD/artifacts/components.png.  Usage: tests/components/screenshot.sh [BUILD]
# BUILD is a Windows build folder (default build/win64) holding components_demo.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
demo=$(find "$build" -name components_demo.exe | head -n1)
[ -n "$demo" ] || { echo "screenshot: components_demo.exe not built in $build" >&2; exit 1; }
mkdir -p "$build/artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/with-display" "$build/wineprefix" bash -c '
  set -u
  root=$1 demo=$2 work=$3 out=$4
  "$root/scripts/wine-run" "$demo" "Z:$work/ready" "Z:$work/quit" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
  [ -e "$work/ready" ] || { echo "screenshot: the demo window did not come up" >&2; kill $pid; exit 1; }
  import -window root "$out"
  touch "$work/quit"
  wait $pid
' _ "$root" "$demo" "$work" "$build/artifacts/components.png"
echo "screenshot: $build/artifacts/components.png"
