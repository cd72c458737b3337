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
command -v wine >/dev/null || { echo "SKIP: wine not installed"; exit 77; }

failed=0
fail() { printf 'FAIL: %s\n' "$*"; failed=1; }
# Drops Wine's own messages from a stderr capture (see nettally_wine.sh).
program_stderr() {
    grep -avE '^(wine: |[0-9a-f]{4}:(fixme|err|warn|trace):|it looks like wine32 is missing|multiarch needs to be enabled|execute "dpkg --add-architecture|apt-get install wine32|as root, please execute)' "$1" || true
}

tmp=$(mktemp -d)
pid=
cleanup() {
    [[ -z $pid ]] || kill -KILL -- "-$pid" 2>/dev/null || true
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
check_silent() {
    [[ ! -s $tmp/out ]] || fail "$1: wrote to stdout: $(cat -v "$tmp/out")"
    [[ -z $(program_stderr "$tmp/err") ]] || fail "$1: wrote to stderr: $(program_stderr "$tmp/err" | cat -v)"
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
    echo "fibstorm_wine: FAILED"; exit 1
fi
best=0
for ((i = 0; i < 5; i++)); do count_threads; (( nrunnable <= best )) || best=$nrunnable; sleep 0.2; done
echo "   $nthreads threads, up to $best runnable at once"
(( nthreads >= 101 )) || fail "$nthreads threads, expected at least 101 (main + 100 tasks)"
(( best >= 100 )) || fail "at most $best threads runnable at once, expected all 100 tasks"
check_silent "while running"

echo "== SIGINT (Ctrl+C): exit status 2, nothing written"
kill -INT "$pid"
for ((i = 0; i < 100; i++)); do alive || break; sleep 0.1; done
if alive; then
    fail "still running 10 s after SIGINT"
else
    rc=0; wait "$pid" || rc=$?
    [[ $rc -eq 2 ]] || fail "exit status $rc after SIGINT, expected 2"
fi
check_silent "after SIGINT"
left=$(pgrep -g "$pid" || true)
if [[ -n $left ]]; then
    fail "processes left in its group (killed on exit): $(ps -o pid=,args= -p "${left//$'\n'/,}")"
else
    pid=
fi

if (( failed )); then echo "fibstorm_wine: FAILED"; exit 1; fi
echo "fibstorm_wine: all checks passed"
