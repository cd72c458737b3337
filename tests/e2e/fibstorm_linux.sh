#!/usr/bin/env bash
# End-to-end check of fibstorm on Linux.
#
#   fibstorm_linux.sh path/to/fibstorm
#
# Starts it with arguments and data on stdin, then checks: it comes to 101
# threads (main + 100 tasks), all 100 tasks are computing (runnable) and the
# process burns CPU; after a few seconds it still runs and has written
# nothing; SIGINT ends it with exit status 2, still without output.
set -euo pipefail

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 path/to/fibstorm" >&2; exit 2; }
bin=$(realpath "$1")

failed=0
fail() { printf 'FAIL: %s\n' "$*"; failed=1; }

tmp=$(mktemp -d)
pid=
cleanup() {
    [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# With 100 busy threads next door this shell gets little CPU, so the probes
# below read /proc with builtins only, no child processes.
shopt -s nullglob
# Sets stat to the fields after "pid (comm)" of a /proc stat file: state first,
# utime and stime at 11 and 12; empty once the task is gone.
read_stat() { local s=; { read -r s <"$1"; } 2>/dev/null || true; read -r -a stat <<<"${s##*) }"; }
alive() { read_stat "/proc/$pid/stat"; [[ ${stat[0]:-Z} != Z ]]; }
# Sets nthreads, and nrunnable to those running or waiting for a CPU.
count_threads() {
    local t=(/proc/"$pid"/task/*) f
    nthreads=${#t[@]} nrunnable=0
    for f in "${t[@]}"; do read_stat "$f/stat"; [[ ${stat[0]:-} != R ]] || nrunnable=$((nrunnable + 1)); done
}
# Total user+system CPU time of the process, in clock ticks.
cpu_ticks() { read_stat "/proc/$pid/stat"; ticks=$((stat[11] + stat[12])); }
written() { wc -c <"$tmp/out"; wc -c <"$tmp/err"; }

set -m  # like a shell at a terminal: the program's SIGINT is not ignored
"$bin" a b --help <<<"x" >"$tmp/out" 2>"$tmp/err" &
pid=$!
set +m

echo "== start-up: 101 threads (main + 100 tasks)"
for ((i = 0; i < 50; i++)); do count_threads; (( nthreads < 101 )) || break; sleep 0.2; done
[[ $nthreads -eq 101 ]] || fail "$nthreads threads after start-up, expected 101"

echo "== tasks compute: 100 runnable threads, CPU time grows"
cpu_ticks; ticks0=$ticks
best=0
for ((i = 0; i < 10; i++)); do  # the most seen at once in a few samples
    count_threads; (( nrunnable <= best )) || best=$nrunnable
    sleep 0.3
done
(( best >= 100 )) || fail "at most $best threads runnable at once, expected all 100 tasks"
cpu_ticks
(( ticks > ticks0 )) || fail "no CPU time used in 3 s ($ticks0 -> $ticks ticks)"
echo "   CPU time $ticks0 -> $ticks ticks, up to $best threads runnable"

echo "== still running, still 101 threads, nothing written"
alive || fail "fibstorm ended on its own"
count_threads
[[ $nthreads -eq 101 ]] || fail "$nthreads threads, expected 101"
[[ $(written) == $'0\n0' ]] || fail "wrote something: stdout '$(cat -v "$tmp/out")', stderr '$(cat -v "$tmp/err")'"

echo "== SIGINT: exit status 2, nothing written"
kill -INT "$pid"
for ((i = 0; i < 100; i++)); do alive || break; sleep 0.1; done
if alive; then
    fail "still running 10 s after SIGINT"
else
    rc=0; wait "$pid" || rc=$?; pid=
    [[ $rc -eq 2 ]] || fail "exit status $rc after SIGINT, expected 2"
fi
[[ $(written) == $'0\n0' ]] || fail "wrote something: stdout '$(cat -v "$tmp/out")', stderr '$(cat -v "$tmp/err")'"

if (( failed )); then echo "fibstorm_linux: FAILED"; exit 1; fi
echo "fibstorm_linux: all checks passed"
