# Pieces the end-to-end scripts share; each of them sources this file:
#   source "$(dirname "$0")/lib.sh"
# It sets variables for the scripts and reads their $tmp and $pid:
# shellcheck shell=bash disable=SC2034,SC2154

failed=0
# Reports a failed check; the script goes on and its verdict comes from finish.
fail() { printf 'FAIL: %s\n' "$*"; failed=1; }
# Succeeds when running under CI (CI set, as CI sets it): there every check
# must run, and one that cannot is a failure rather than a skip.
in_ci() { [[ -n ${CI:-} && ${CI} != false ]]; }
# Ends the script as skipped (exit status 77) for the reason given; under CI
# it fails instead (exit status 1).
skip() {
    local name=${0##*/}
    if in_ci; then printf 'FAIL: %s: %s (CI is set: a skipped test is a failure)\n' "${name%.sh}" "$*"; exit 1; fi
    printf 'SKIP: %s: %s\n' "${name%.sh}" "$*"; exit 77
}
# One check that cannot run here: a note, or under CI a failure; the script goes on.
skip_check() {
    if in_ci; then fail "$* (CI is set: a skipped check is a failure)"; else echo "note: $*; skipped"; fi
}
# The first kind of inert interface that ip can add in the namespace $1
# (dummy, ifb, or a bridge with nothing attached; none carries traffic), or
# nothing when the kernel offers none of them.
inert_link_kind() {
    local k
    for k in dummy ifb bridge; do
        if ip -n "$1" link add name probe0 type "$k" 2>/dev/null; then
            ip -n "$1" link del probe0
            echo "$k"
            return
        fi
    done
}
# Skips the script unless every command named is installed.
require() { local c; for c; do command -v "$c" >/dev/null || skip "$c not installed"; done; }
# Ends the script with its verdict: "<script>: FAILED" and exit 1 if any check failed.
finish() {
    local name=${0##*/}; name=${name%.sh}
    if (( failed )); then echo "$name: FAILED"; exit 1; fi
    echo "$name: all checks passed"
}

# Makes the scratch directory $tmp; on exit runs the script's cleanup(), if it has one, then removes it.
make_tmp() {
    tmp=$(mktemp -d)
    trap 'if declare -F cleanup >/dev/null; then cleanup; fi; rm -rf "$tmp"' EXIT
    trap 'exit 1' INT TERM HUP
}

# Fails ("$2: stderr not empty") unless stderr capture $1 holds only Wine's own lines ("wine: ...", "0123:fixme:...", the wine32 hint).
wine_stderr_empty() {
    local own
    own=$(grep -avE '^(wine: |[0-9a-f]{4}:(fixme|err|warn|trace):|it looks like wine32 is missing|multiarch needs to be enabled|execute "dpkg --add-architecture|apt-get install wine32|as root, please execute)' "$1" || true)
    [[ -z $own ]] || fail "$2: stderr not empty: $(cat -v <<<"$own")"
}

# The ways stdout can fail: a pipe whose reader is gone, closed, a full device.
failing_stdouts=(no-reader closed full)
# Runs the command after $1 with stdout failing that way; sets rc to its exit status.
run_failing_stdout() {
    local target=$1 w rw; shift
    rc=0
    case $target in
        no-reader)  # the only reader of the fifo is gone before the command starts
            [[ -p $tmp/fifo ]] || mkfifo "$tmp/fifo"
            exec {rw}<>"$tmp/fifo" {w}>"$tmp/fifo" {rw}<&-
            "$@" 1>&"$w" || rc=$?
            exec {w}>&- ;;
        closed) "$@" >&- || rc=$? ;;
        full)   "$@" >/dev/full || rc=$? ;;
    esac
}

# Probes of the process $pid. With 100 busy threads next door the shell gets
# little CPU, so they read /proc with builtins only, no child processes.

# Sets stat to the fields after "(comm)" of a /proc stat file (state 0, utime 11, stime 12); empty if gone.
read_stat() { local s=; { read -r s <"$1"; } 2>/dev/null || true; read -r -a stat <<<"${s##*) }"; }
# Succeeds while $pid exists and is not a zombie.
alive() { read_stat "/proc/$pid/stat"; [[ ${stat[0]:-Z} != Z ]]; }
# Sends SIGINT to $pid; fails unless it ends within 10 s with exit status 2, and returns 1 while it still runs.
sigint_exits_2() {
    local i
    kill -INT "$pid"
    for ((i = 0; i < 100; i++)); do alive || break; sleep 0.1; done
    if alive; then fail "still running 10 s after SIGINT"; return 1; fi
    rc=0; wait "$pid" || rc=$?
    [[ $rc -eq 2 ]] || fail "exit status $rc after SIGINT, expected 2"
}
# Sets nthreads, and nrunnable to those running or waiting for a CPU.
count_threads() {
    local t=(/proc/"$pid"/task/*) f
    [[ -e ${t[0]} ]] || t=()  # the pattern itself: the process is gone
    nthreads=${#t[@]} nrunnable=0
    for f in "${t[@]}"; do read_stat "$f/stat"; [[ ${stat[0]:-} != R ]] || nrunnable=$((nrunnable + 1)); done
}
