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
source "$(dirname "$0")/lib.sh"  # fail, finish, make_tmp, sigint_exits_2 and the /proc probes alive, count_threads, read_stat

pid=
cleanup() { [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null || true; }
make_tmp

# Total user+system CPU time of the process, in clock ticks (builtins only, as the probes).
cpu_ticks() { read_stat "/proc/$pid/stat"; ticks=$((stat[11] + stat[12])); }
# Fails unless the program has written nothing at all.
check_silent() {
    [[ ! -s $tmp/out && ! -s $tmp/err ]] ||
        fail "$1: wrote something: stdout '$(cat -v "$tmp/out")', stderr '$(cat -v "$tmp/err")'"
}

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
check_silent "while running"

echo "== SIGINT: exit status 2, nothing written"
sigint_exits_2 && pid=  # ended and waited for: nothing left to kill
check_silent "after SIGINT"

finish
