#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time from exec to the main window mapped on the display, for the
# demo folder as it ships (catalogue and skin), the same without its skin,
# the demo with a 100,000-line catalogue, and a bare Qt WebEngine view showing
# about:blank, measured alternately in the same run. The bare view comes in
# both orders: shown first and loaded after ("peer", the floor the ratios are
# against), and loaded before it is shown ("loadfirst"), as Kadrix loads its
# news strip. xwaitmap times the window that stays mapped, so a window made
# anew right after its first map counts by its second. Beside each wall time
# it gives the CPU time the main thread had used by that map, which a busy
# machine disturbs less.
# Given a second build (of another commit, say), it times that build's demo
# too in the same runs, as "other".
#   xvfb-run -a -s '-screen 0 1280x1024x24' bench/startup.sh build/release [runs [other-build]]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-15}
other=${3:+$(realpath "$3")}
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
[[ -n $other ]] && cases+=(other)
declare -A median cpu
for c in "${cases[@]}"; do : >"$work/$c.t"; done
for ((i = 0; i < runs; i++)); do
  (cd "$work" && "$waitmap" 'Kadrix! peer' "$build/bench/minimal_webengine" show-first) >>"$work/peer.t"
  (cd "$work" && "$waitmap" 'Kadrix! peer' "$build/bench/minimal_webengine" load-first) >>"$work/loadfirst.t"
  for c in demo noskin big; do
    (cd "$work/$c" && "$waitmap" 'Kadrix!' "$build/app/kadrix") >>"$work/$c.t"
  done
  if [[ -n $other ]]; then
    (cd "$work/demo" && "$waitmap" 'Kadrix!' "$other/app/kadrix") >>"$work/other.t"
  fi
done

# median, lower and upper quartile of column col of one case's runs
stats() { awk -v c="$2" '{ print $c }' "$1" | sort -n | awk '{ a[NR] = $1 } END { printf "%s %s %s", a[int((NR + 1) / 2)], a[int((NR + 3) / 4)], a[int((3 * NR + 3) / 4)] }'; }
echo "start-up to the window mapped, $runs alternating runs: median [quartiles]"
echo "             wall (ms)          main thread CPU (ms)"
for c in "${cases[@]}"; do
  read -r m q1 q3 <<<"$(stats "$work/$c.t" 1)"
  read -r cm cq1 cq3 <<<"$(stats "$work/$c.t" 2)"
  printf '  %-9s %5d  [%d, %d]  %7.1f  [%.1f, %.1f]\n' "$c" "$m" "$q1" "$q3" "$cm" "$cq1" "$cq3"
  median[$c]=$m
  cpu[$c]=$cm
done
awk -v p="${median[peer]}" -v l="${median[loadfirst]}" -v d="${median[demo]}" -v n="${median[noskin]}" -v b="${median[big]}" \
  -v cp="${cpu[peer]}" -v cd="${cpu[demo]}" -v cn="${cpu[noskin]}" -v cb="${cpu[big]}" 'BEGIN {
  printf "bare view loaded first / shown first = %.2f\n", l / p
  printf "demo with skin / bare view           = %.2f (target <= 1.1), CPU %.2f\n", d / p, cd / cp
  printf "demo without skin / bare view        = %.2f, CPU %.2f\n", n / p, cn / cp
  printf "100,000 lines / demo                 = %.2f (target <= 1.1), CPU %.2f\n", b / d, cb / cd
}'
if [[ -n $other ]]; then
  awk -v p="${median[peer]}" -v o="${median[other]}" -v d="${median[demo]}" -v cp="${cpu[peer]}" -v co="${cpu[other]}" \
    -v cd="${cpu[demo]}" 'BEGIN {
    printf "other build / bare view              = %.2f, CPU %.2f\n", o / p, co / cp
    printf "demo / other build                   = %.2f, CPU %.2f\n", d / o, cd / co
  }'
fi
