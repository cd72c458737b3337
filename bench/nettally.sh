#!/usr/bin/env bash
# Measures how long nettally takes to report 1000 interfaces, against three
# references run in the same conditions:
#   floor              bench/line_floor.cpp, built here: reads /proc/net/dev
#                      whole and writes each interface's line in a write of
#                      its own, the least a per-line report can do;
#   cat /proc/net/dev  only the kernel producing its own text, in big writes;
#   ip -s -j link      iproute2's statistics as JSON.
# It makes a network namespace of its own (removed on exit) holding loopback
# and 1000 virtual interfaces that carry no traffic, then runs one hyperfine
# comparison inside it and prints the medians and the ratios nettally/floor
# and nettally/ip.
#
# Run as root (namespaces need it):
#   bench/nettally.sh [path-to-nettally]     default: build/linux/nettally
# Environment: RUNS (default 500) and WARMUP (default 50) hyperfine runs,
# SETTLE (default 10) seconds of quiet between the setup and the timing.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
nettally=$(realpath -m "${1:-$repo_root/build/linux/nettally}")
runs=${RUNS:-500}
warmup=${WARMUP:-50}
settle=${SETTLE:-10}
interfaces=1000

# Targets for the ratios of the medians.
target_vs_floor=1.10
target_vs_ip=0.4

die() { echo "nettally.sh: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "needs root to make a network namespace"
[[ -x $nettally ]] || die "no executable at $nettally (build it first)"
for tool in ip hyperfine python3 g++ taskset; do
    command -v "$tool" >/dev/null || die "$tool is missing (apt-get install iproute2 hyperfine python3 g++ util-linux)"
done

work=$(mktemp -d)
ns="nettally-bench-$$-$RANDOM"
cleanup() {
    ip netns delete "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
floor=$work/line_floor
g++ -std=c++20 -O2 -static -o "$floor" "$repo_root/bench/line_floor.cpp"
ip netns add "$ns"
in_ns() { ip netns exec "$ns" "$@"; }

# The first kind of inert interface the kernel offers: dummy, ifb, or a
# bridge with nothing attached. None is connected to anything.
kind=
for candidate in dummy ifb bridge; do
    if ip -n "$ns" link add probe0 type "$candidate" 2>/dev/null; then
        ip -n "$ns" link delete probe0
        kind=$candidate
        break
    fi
done
[[ -n $kind ]] || die "the kernel offers none of the interface kinds dummy, ifb, bridge"

{
    echo "link set lo up"
    for ((i = 0; i < interfaces; i++)); do echo "link add bench$i type $kind"; done
} >"$work/links"
ip -n "$ns" -batch "$work/links"

# Sanity: one line per interface, loopback included.
expected=$((interfaces + 1))
lines=$(in_ns "$nettally" | wc -l)
[[ $lines -eq $expected ]] || die "nettally printed $lines lines in the namespace, expected $expected"
floor_lines=$(in_ns "$floor" | wc -l)
[[ $floor_lines -eq $expected ]] || die "the floor printed $floor_lines lines in the namespace, expected $expected"
echo "namespace $ns: loopback + $interfaces $kind interfaces; nettally and the floor print $lines lines each"
echo

# -N: no shell between hyperfine and the command, so the shell's start-up is
# not part of every figure. hyperfine and every command it starts run on one
# processor (the last the script may use): the commands are timed one after
# another, and unpinned, each would meet whatever the scheduler and the
# other processors were doing in its own stretch of time.
cpus=$(taskset -pc $$) cpu=${cpus##*[ ,:-]}
echo "pinned to processor $cpu"
# Timed right after the setup (compiling the floor, making 1000 interfaces),
# the first command ran up to 30% slower here than the same command timed
# later; a pause before the timing lets that pass.
echo "settling for $settle s"
sleep "$settle"
in_ns taskset -c "$cpu" hyperfine -N --warmup "$warmup" --runs "$runs" \
    --export-json "$work/results.json" \
    --command-name nettally "$(printf '%q' "$nettally")" \
    --command-name floor "$(printf '%q' "$floor")" \
    --command-name cat 'cat /proc/net/dev' \
    --command-name ip 'ip -s -j link'

echo
python3 - "$work/results.json" "$target_vs_floor" "$target_vs_ip" <<'EOF'
import json, sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
median = {name: results[name]["median"] for name in ("nettally", "floor", "cat", "ip")}
for name, seconds in median.items():
    print(f"median {name:9} {seconds * 1e3:8.3f} ms")

def ratio(other, target):
    value = median["nettally"] / median[other]
    verdict = "target met" if value <= target else "target missed"
    print(f"nettally/{other:5} {value:6.3f}   (target <= {target}: {verdict})")

ratio("floor", float(sys.argv[2]))
ratio("ip", float(sys.argv[3]))
EOF
