#!/usr/bin/env bash
# End-to-end check of fibstorm.exe under Wine.
#
#   fibstorm_wine.sh path/to/fibstorm.exe
#
# Uses `wine` with whatever WINEPREFIX/WINEDEBUG the environment gives.
# Starts it with arguments and data on stdin, then checks: 5 s after its
# threads are there it still runs (each task is at full recursion depth
# within its first moments, so a stack too small for it would have crashed
# by then) with at least 101 threads, 100 of them computing, and has written
# nothing. Then SIGINT to the Wine process, which Wine turns into a
# CTRL_C_EVENT for the console program: exit status 2, nothing written.
# The program runs in a process group of its own; whatever is left of that
# group at the end is killed (Wine's shared services live outside it).
set -euo pipefail

[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 path/to/fibstorm.exe" >&2; exit 2; }
exe=$(realpath "$1")
source "$(dirname "$0")/lib.sh"  # fail, finish, make_tmp, wine_stderr_empty, sigint_exits_2 and the /proc probes alive, count_threads
require wine

pid=
cleanup() { [[ -z $pid ]] || kill -KILL -- "-$pid" 2>/dev/null || true; }
make_tmp

# Fails unless the program has written nothing, Wine's own messages aside.
check_silent() {
    [[ ! -s $tmp/out ]] || fail "$1: wrote to stdout: $(cat -v "$tmp/out")"
    wine_stderr_empty "$tmp/err" "$1"
}

set -m  # own process group, and SIGINT not ignored as it would be for a plain background job
wine "$exe" a b --help <<<"x" >"$tmp/out" 2>"$tmp/err" &
pid=$!  # /usr/bin/wine execs the loader, so this stays the program's process
set +m

echo "== still running 5 s after its tasks started, tasks computing, nothing written"
# Wine may first have to set up the prefix, which can take a while.
for ((i = 0; i < 600; i++)); do
    count_threads; (( nthreads < 101 )) && alive || break; sleep 0.2
done
sleep 5
if ! alive; then
    rc=0; wait "$pid" || rc=$?; pid=
    fail "ended on its own within 5 s, exit status $rc; stderr: $(cat -v "$tmp/err" | tail -5)"
    finish
fi
best=0
for ((i = 0; i < 5; i++)); do count_threads; (( nrunnable <= best )) || best=$nrunnable; sleep 0.2; done
echo "   $nthreads threads, up to $best runnable at once"
(( nthreads >= 101 )) || fail "$nthreads threads, expected at least 101 (main + 100 tasks)"
(( best >= 100 )) || fail "at most $best threads runnable at once, expected all 100 tasks"
check_silent "while running"

echo "== SIGINT (Ctrl+C): exit status 2, nothing written"
sigint_exits_2 || true  # if it still runs, it goes with its group on exit
check_silent "after SIGINT"
left=$(pgrep -g "$pid" || true)
if [[ -n $left ]]; then
    fail "processes left in its group (killed on exit): $(ps -o pid=,args= -p "${left//$'\n'/,}")"
else
    pid=
fi

finish
