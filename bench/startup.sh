#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time from exec to the main window mapped on the display, for the
# demo folder as it ships (catalogue and skin), the same without its skin,
# the demo with a 100,000-line catalogue, and a bare Qt WebEngine view showing
# about:blank, measured alternately in the same run. The bare view comes in
# both orders: shown first and loaded after ("peer", the floor the ratios are
# against), and loaded before it is shown ("loadfirst"), as Kadrix loads its
# news strip. xwaitmap times the window that stays mapped, so a window made
# anew right after its first map counts by its second.
#   xvfb-run -a -s '-screen 0 1280x1024x24' bench/startup.sh build/release [runs]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$root/demo" "$work/demo"
cp -r "$root/demo" "$work/noskin"
rm -rf "$work/noskin/DarkMetro"
cp -r "$root/demo" "$work/big"
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "Film numer %d (2000)=id%d\r\n", i, i }' >"$work/big/db.txt"

waitmap="$build/bench/xwaitmap"
cases=(peer loadfirst demo noskin big)
declare -A median
for c in "${cases[@]}"; do : >"$work/$c.t"; done
for ((i = 0; i < runs; i++)); do
  (cd "$work" && "$waitmap" 'Kadrix! peer' "$build/bench/minimal_webengine" show-first) >>"$work/peer.t"
  (cd "$work" && "$waitmap" 'Kadrix! peer' "$build/bench/minimal_webengine" load-first) >>"$work/loadfirst.t"
  for c in demo noskin big; do
    (cd "$work/$c" && "$waitmap" 'Kadrix!' "$build/app/kadrix") >>"$work/$c.t"
  done
done

# median, lower and upper quartile of one case's times
stats() { sort -n "$1" | awk '{ a[NR] = $1 } END { printf "%d %d %d", a[int((NR + 1) / 2)], a[int((NR + 3) / 4)], a[int((3 * NR + 3) / 4)] }'; }
echo "start-up to the window mapped, $runs alternating runs (ms): median [quartiles]"
for c in "${cases[@]}"; do
  read -r m q1 q3 <<<"$(stats "$work/$c.t")"
  printf '  %-9s %5d  [%d, %d]\n' "$c" "$m" "$q1" "$q3"
  median[$c]=$m
done
awk -v p="${median[peer]}" -v l="${median[loadfirst]}" -v d="${median[demo]}" -v n="${median[noskin]}" -v b="${median[big]}" 'BEGIN {
  printf "bare view loaded first / shown first = %.2f\n", l / p
  printf "demo with skin / bare view           = %.2f (target <= 1.1)\n", d / p
  printf "demo without skin / bare view        = %.2f\n", n / p
  printf "100,000 lines / demo                 = %.2f (target <= 1.1)\n", b / d
}'
