#!/usr/bin/env bash
# Start-up time to the main window shown: Kadrix with the demo catalogue,
# Kadrix with a 100,000-line catalogue, and a minimal Qt WebEngine program
# showing one view, measured alternately in the same run.
#   xvfb-run -a -s '-screen 0 1280x1024x24' bench/startup.sh build/release [runs]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/demo" "$work/big"
cp "$root/demo/db.txt" "$work/demo/"
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "Film numer %d (2000)=id%d\r\n", i, i }' >"$work/big/db.txt"

# Milliseconds from exec to a visible window whose title matches $2.
time_to_window() {
  local dir=$1 title=$2
  shift 2
  local start end pid
  start=$(date +%s%N)
  (cd "$dir" && exec "$@") >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "$title" >/dev/null
  end=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

: >"$work/peer" ; : >"$work/demo.t" ; : >"$work/big.t"
for ((i = 0; i < runs; i++)); do
  time_to_window "$work" '^Kadrix! peer$' "$build/bench/minimal_webengine" >>"$work/peer"
  time_to_window "$work/demo" '^Kadrix!$' "$build/app/kadrix" >>"$work/demo.t"
  time_to_window "$work/big" '^Kadrix!$' "$build/app/kadrix" >>"$work/big.t"
done

peer=$(median <"$work/peer")
demo=$(median <"$work/demo.t")
big=$(median <"$work/big.t")
echo "median start-up over $runs runs (ms): peer $peer, kadrix demo $demo, kadrix 100000 lines $big"
awk -v p="$peer" -v d="$demo" -v b="$big" 'BEGIN {
  printf "kadrix demo / peer = %.2f (target <= 1.5)\n", d / p
  printf "kadrix 100000 / kadrix demo = %.2f (target <= 1.2)\n", b / d
}'
