#!/usr/bin/env bash
# Measures how well fibstorm uses the machine while it runs for some seconds:
#   - time from start until all 100 tasks have run on a processor;
#   - busy processors over available ones, from the process's processor time
#     over a window that opens once all tasks run;
#   - peak resident memory (VmHWM);
#   - task threads, and how evenly processor time is shared among them;
#   - processor time of the main thread, which only waits;
#   - the exit status after SIGINT (Ctrl+C), which should be 2.
# Then, for comparison, the same busy fraction and memory for
# `stress-ng --cpu N` over the same number of seconds.
#
# Run:
#   bench/fibstorm.sh [seconds] [path-to-fibstorm]
#       defaults: 10 seconds, build/linux/fibstorm
#   bench/fibstorm.sh --wine [seconds] [path-to-fibstorm.exe]
#       the Windows build under Wine; default build/windows/fibstorm.exe.
#       WINEPREFIX defaults to /tmp/wine-bench (made on first use).
# The machine should be otherwise idle: other load lowers every figure.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
under_wine=0
if [[ ${1-} == --wine ]]; then
    under_wine=1
    shift
fi
seconds=${1:-10}
if ((under_wine)); then
    program=$(realpath -m "${2:-$repo_root/build/windows/fibstorm.exe}")
else
    program=$(realpath -m "${2:-$repo_root/build/linux/fibstorm}")
fi

tasks=100                  # the number of tasks fibstorm starts
target_busy=0.97           # busy processors over available, at least
target_rss_mib=40          # peak resident memory, at most
target_main_ms=10          # main thread's processor time: about nothing (one clock tick)

die() { echo "fibstorm.sh: $*" >&2; exit 1; }

[[ $seconds =~ ^[0-9]+$ && $seconds -ge 2 ]] || die "seconds must be a whole number, at least 2"
[[ -f $program ]] || die "no program at $program (build it first)"
command -v stress-ng >/dev/null || die "stress-ng is missing (apt-get install stress-ng)"
if ((under_wine)); then
    command -v wine >/dev/null || die "wine is missing (apt-get install wine)"
    export WINEPREFIX=${WINEPREFIX:-/tmp/wine-bench}
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES-mscoree,mshtml=}
    export DISPLAY=${DISPLAY-}
fi

cpus=$(nproc)              # processors this process may run on
clock_ticks=$(getconf CLK_TCK)

# --- reading /proc without starting processes, so polling stays fast ---

# Sets now_us to the wall clock in microseconds.
now_us() {
    local t=$EPOCHREALTIME
    now_us=$((10#${t/[.,]/}))
}

# Sets ticks to utime + stime, in clock ticks, from the stat file $1 of a
# process (all its threads) or of one thread. Fails if the file is gone.
read_ticks() {
    local line fields
    { read -r line <"$1"; } 2>/dev/null || return 1
    line=${line##*) } # the name in parentheses may hold blanks and parentheses
    read -ra fields <<<"$line"
    ticks=$((fields[11] + fields[12])) # fields 14 and 15 of the file
}

# Sets run_ns to the processor time in nanoseconds that thread $1/task/$2 has
# had so far; where the kernel keeps no schedstat, to its clock ticks.
read_run() {
    if { read -r run_ns _ <"$1/task/$2/schedstat"; } 2>/dev/null; then return 0; fi
    read_ticks "$1/task/$2/stat" || return 1
    run_ns=$((ticks * 1000000000 / clock_ticks))
}

# Sets value to field $2 of /proc/$1/status, without its unit.
read_status() {
    local key rest
    value=
    while read -r key rest; do
        if [[ $key == "$2:" ]]; then
            value=${rest%% *}
            return 0
        fi
    done <"/proc/$1/status"
    return 1
}

# Sets started to the number of threads of process $1, other than the main
# one, that have had processor time.
count_started() {
    local dir tid
    started=0
    for dir in "/proc/$1/task/"*; do
        tid=${dir##*/}
        [[ $tid == "$1" ]] && continue
        read_run "/proc/$1" "$tid" || continue
        ((run_ns > 0)) && started=$((started + 1))
    done
    return 0
}

# Sets sum_ticks to the processor time of all processes listed in $@.
sum_ticks() {
    local pid
    sum_ticks=0
    for pid; do
        read_ticks "/proc/$pid/stat" && sum_ticks=$((sum_ticks + ticks))
    done
    return 0
}

# Sets machine_busy and machine_steal to the clock ticks all processors of the
# machine have spent running something, and lost to the host, since boot.
read_machine() {
    local user nice system irq softirq steal
    # cpu user nice system idle iowait irq softirq steal ...
    read -r _ user nice system _ _ irq softirq steal _ </proc/stat
    machine_busy=$((user + nice + system + irq + softirq))
    machine_steal=$steal
}

# Sleeps until the wall clock reaches $1 microseconds.
sleep_until() {
    now_us
    (($1 > now_us)) || return 0
    sleep "$(awk -v us=$(($1 - now_us)) 'BEGIN { printf "%.6f", us / 1e6 }')"
}

# --- printing ---

# verdict VALUE OP TARGET: "target met" or "target missed".
verdict() {
    if awk -v v="$1" -v t="$3" -v op="$2" 'BEGIN { exit !(op == "<=" ? v <= t : v >= t) }'; then
        echo "target met"
    else
        echo "target missed"
    fi
}

# line LABEL VALUE [NOTE]
line() { printf '  %-42s %-20s %s\n' "$1" "$2" "${3-}"; }

# busy_fraction TICKS MICROSECONDS: processor time over wall time x processors.
# Process and machine counters are rounded apart, so a difference of them
# can come out a little below zero: that shows as 0.
busy_fraction() {
    awk -v t="$1" -v us="$2" -v hz="$clock_ticks" -v n="$cpus" \
        'BEGIN { f = t / hz / (us / 1e6 * n); printf "%.3f", (f > 0 ? f : 0) }'
}
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# measure_window END_US PID...: from now until the wall clock reaches END_US,
# sets busy to the processor time of the processes PID... over wall time x
# processors, others to the same for everything else on the machine, stolen
# to the time the host took from this machine, and window_s to the seconds.
measure_window() {
    local end_us=$1 start_us machine_start steal_start ticks_start ticks_used
    shift
    read_machine
    machine_start=$machine_busy steal_start=$machine_steal
    sum_ticks "$@"
    ticks_start=$sum_ticks
    now_us
    start_us=$now_us
    sleep_until "$end_us"
    read_machine
    sum_ticks "$@"
    now_us
    ticks_used=$((sum_ticks - ticks_start))
    busy=$(busy_fraction "$ticks_used" $((now_us - start_us)))
    others=$(busy_fraction $((machine_busy - machine_start - ticks_used)) $((now_us - start_us)))
    stolen=$(busy_fraction $((machine_steal - steal_start)) $((now_us - start_us)))
    window_s=$(awk -v us=$((now_us - start_us)) 'BEGIN { printf "%.2f", us / 1e6 }')
}

# --- cleanup: end whatever this script started and left running ---

started_pids=()
cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill -0 "$pid" 2>/dev/null || continue
        kill -INT "$pid" 2>/dev/null || true
        sleep 0.5
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# --- fibstorm ---

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$cpus processors available, load average before the run: $load"

if ((under_wine)); then
    # Make or update the prefix and start the Wine server before timing anything.
    wine cmd /c exit >/dev/null 2>&1 || die "wine cannot run cmd in $WINEPREFIX"
    label="fibstorm under Wine ($program)"
else
    label="fibstorm ($program)"
fi

# A script's background jobs would start with SIGINT ignored; the program
# must see it as it would at a terminal.
now_us
start_us=$now_us
if ((under_wine)); then
    env --default-signal=INT wine "$program" &
else
    env --default-signal=INT "$program" &
fi
launched=$!
started_pids+=("$launched")
deadline_us=$((start_us + seconds * 1000000))

pid=$launched
if ((under_wine)); then
    # The wine launcher replaces itself with the Windows process, which then
    # goes by the exe's name (cut to 15 characters like every process name).
    # Should it start that process as a child instead, take the child.
    name=$(basename "$program")
    name=${name:0:15}
    pid=
    while [[ -z $pid ]]; do
        comm=
        { read -r comm <"/proc/$launched/comm"; } 2>/dev/null || die "wine ended before $name started"
        if [[ $comm == "$name" ]]; then
            pid=$launched
        elif child=$(pgrep -n -x -P "$launched" -- "$name"); then
            pid=$child
            started_pids+=("$pid")
        fi
        now_us
        ((now_us < deadline_us)) || die "no process named $name within $seconds s"
    done
fi

# Start-up: poll until every task thread has had processor time. The poll
# runs at a higher priority (when allowed) so that it does not queue behind
# the tasks it watches; the program itself keeps the priority it started with.
renice -n -10 -p $$ >/dev/null 2>&1 || true
startup_ms=
while ((now_us < deadline_us)); do
    [[ -d /proc/$pid ]] || die "fibstorm ended during start-up"
    count_started "$pid"
    now_us
    if ((started >= tasks)); then
        startup_ms=$(awk -v us=$((now_us - start_us)) 'BEGIN { printf "%.1f", us / 1000 }')
        break
    fi
done

renice -n 0 -p $$ >/dev/null 2>&1 || true

# Busy window: from now until the seconds are up (one second at least).
now_us
measure_window $((deadline_us > now_us + 1000000 ? deadline_us : now_us + 1000000)) "$pid"

read_status "$pid" VmHWM || die "fibstorm ended before its time was up"
peak_kb=$value
read_status "$pid" Threads
threads=$value

# Processor time of every thread but the main one, busiest first; the
# busiest $tasks are the tasks (under Wine, its own threads hardly run).
task_ticks=()
for dir in "/proc/$pid/task/"*; do
    tid=${dir##*/}
    [[ $tid == "$pid" ]] && continue
    read_ticks "$dir/stat" && task_ticks+=("$ticks")
done
mapfile -t task_ticks < <(printf '%s\n' "${task_ticks[@]}" | sort -rn | head -n "$tasks")
spread_max=${task_ticks[0]}
spread_min=${task_ticks[-1]}

read_ticks "/proc/$pid/task/$pid/stat"
main_ms=$((ticks * 1000 / clock_ticks))
main_detail=
if { read -r main_ns _ <"/proc/$pid/task/$pid/schedstat"; } 2>/dev/null; then
    main_detail=" ($(awk -v ns="$main_ns" 'BEGIN { printf "%.3f", ns / 1e6 }') ms by schedstat)"
fi

kill -INT "$pid"
status=0
wait "$launched" || status=$?

echo
echo "$label, $seconds s:"
if [[ -n $startup_ms ]]; then
    line "start until all $tasks tasks have run" "$startup_ms ms"
else
    line "start until all $tasks tasks have run" "not within $seconds s"
fi
if ((under_wine)); then
    # The targets are the native program's; under Wine they are for reference.
    line "busy processors / available" "$busy" "(over $window_s s; Linux target >= $target_busy)"
    line "peak resident memory (VmHWM)" "$(mib "$peak_kb") MiB" "(Linux target <= $target_rss_mib MiB; Wine keeps most of each thread's stack region resident)"
    line "threads besides the main one" "$((threads - 1))" "(as seen: Wine may add threads of its own)"
else
    line "busy processors / available" "$busy" "(over $window_s s; target >= $target_busy: $(verdict "$busy" ">=" "$target_busy"))"
    line "peak resident memory (VmHWM)" "$(mib "$peak_kb") MiB" "(target <= $target_rss_mib MiB: $(verdict "$(mib "$peak_kb")" "<=" "$target_rss_mib"))"
    line "task threads (threads - main)" "$((threads - 1))" "(expected $tasks)"
fi
line "task time spread (min / max)" \
    "$(awk -v a="$spread_min" -v b="$spread_max" 'BEGIN { printf "%.3f", b ? a / b : 0 }')" \
    "(min $((spread_min * 1000 / clock_ticks)) ms, max $((spread_max * 1000 / clock_ticks)) ms, over the ${#task_ticks[@]} busiest threads)"
if ((under_wine)); then
    line "main thread processor time" "$main_ms ms$main_detail"
else
    line "main thread processor time" "$main_ms ms$main_detail" "(target about 0, <= $target_main_ms ms: $(verdict "$main_ms" "<=" "$target_main_ms"))"
fi
line "exit status after SIGINT" "$status" "(expected 2)"
line "other processes, same window" "$others" "(of the processors; taken by the host: $stolen)"

# --- stress-ng --cpu N, for comparison ---

stress_log=$(mktemp)
now_us
start_us=$now_us
stress-ng --cpu "$cpus" --timeout "${seconds}s" >"$stress_log" 2>&1 &
stress=$!
started_pids+=("$stress")
# End the window a little before stress-ng's own timeout stops its workers.
deadline_us=$((start_us + seconds * 1000000 - 300000))

# Wait until every worker has had processor time.
workers=()
while ((now_us < deadline_us)); do
    mapfile -t workers < <(pgrep -P "$stress" || true)
    running=0
    for worker in "${workers[@]}"; do
        read_run "/proc/$worker" "$worker" && ((run_ns > 0)) && running=$((running + 1))
    done
    ((running >= cpus)) && break
    now_us
done

measure_window "$deadline_us" "$stress" "${workers[@]}"

sum_kb=0
max_kb=0
for proc in "$stress" "${workers[@]}"; do
    read_status "$proc" VmHWM || continue
    sum_kb=$((sum_kb + value))
    ((value > max_kb)) && max_kb=$value
done

stress_status=0
wait "$stress" || stress_status=$?

echo
echo "stress-ng --cpu $cpus --timeout ${seconds}s:"
line "busy processors / available" "$busy" "(over $window_s s)"
line "peak resident memory, summed" "$(mib "$sum_kb") MiB" "(VmHWM of the parent and ${#workers[@]} workers added up)"
line "peak resident memory, largest process" "$(mib "$max_kb") MiB"
line "exit status" "$stress_status"
line "other processes, same window" "$others" "(of the processors; taken by the host: $stolen)"
if ((stress_status != 0)); then
    sed 's/^/    /' "$stress_log"
fi
rm -f "$stress_log"
