#!/usr/bin/env bash
# End-to-end checks of nettally on Linux.
#
#   nettally_linux.sh path/to/nettally
#
# Works in a network namespace of its own (root needed; exit 77 if one cannot
# be made, or a failure when CI is set) holding interfaces whose names stress
# the JSON escaping. The only traffic is one UDP datagram to 127.0.0.1 inside
# that namespace, so that loopback has non-zero counters. Checks, in order:
#   1. output byte for byte against lines built here from the table below and
#      /proc/net/dev read inside the namespace; exit status 0, empty stderr
#   2. counter columns: in the current namespace (real traffic, rx != tx)
#      every value lies between two /proc/net/dev snapshots around the run
#   3. stdout failing (pipe without reader, closed, /dev/full): exit 0, empty
#      stderr, and with strace, one write(1, ...) per interface
#   4. Ctrl+C while blocked writing to a pipe or a terminal nobody reads yet:
#      exit 2, the reader gets only whole lines, a prefix of the full output,
#      nothing on stderr; the blocked pipe write is given up without waiting
#      for the reader
#   5. /proc/net/dev unreadable (hidden in a mount namespace): exit 0 and the
#      error message alone, without line end
set -euo pipefail
export LC_ALL=C

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 path/to/nettally" >&2; exit 2; }
bin=$(realpath "$1")
source "$(dirname "$0")/lib.sh"  # fail, skip, require, finish, make_tmp, run_failing_stdout

hex() { printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ' '; }

# Interface names and the JSON string each must become, written by hand.
# The kernel refuses whitespace (also 0xA0), ':', '/', '%' without 'd' and
# names longer than 15 bytes, so those cannot appear.
cases=(
  # raw name                               expected "name" value
  $'q"uo"te'                               'q\"uo\"te'
  'back\slash'                             'back\\slash'
  'a\"b'                                   'a\\\"b'
  'a&b<c>d'                                'a\u0026b\u003cc\u003ed'
  $'c\x01\x08\x1b\x1f'                     'c\u0001\u0008\u001b\u001f'
  $'\x02\x03\x04\x05\x06\x07\x0e\x0f\x10\x11\x12\x13\x14\x15\x16' \
      '\u0002\u0003\u0004\u0005\u0006\u0007\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016'
  $'\x17\x18\x19\x1a\x1c\x1d\x1e'          '\u0017\u0018\u0019\u001a\u001c\u001d\u001e'
  $'del\x7f'                               $'del\x7f'
  '!#$()*+,-.;=?'                          '!#$()*+,-.;=?'
  "'[]^_\`{|}~@"                           "'[]^_\`{|}~@"
  # U+2028 and U+2029 escaped; their neighbours U+2027 and U+202A kept
  $'ls\xe2\x80\xa8ps\xe2\x80\xa9'          'ls\u2028ps\u2029'
  $'\xe2\x80\xa7\xe2\x80\xaa'              $'\xe2\x80\xa7\xe2\x80\xaa'
  # well-formed UTF-8 copied: e-acute, euro sign, U+1F600
  $'u\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80' $'u\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'
  # edges of the valid ranges: U+0080 U+FFFF U+10FFFF, U+D7FF U+E000
  $'\xc2\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf'  $'\xc2\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf'
  $'\xed\x9f\xbf\xee\x80\x80'              $'\xed\x9f\xbf\xee\x80\x80'
  # bytes of no well-formed sequence: one U+FFFD each
  $'ff\xff'                                'ff\ufffd'
  $'ov\xc0\x80'                            'ov\ufffd\ufffd'
  $'ov\xc1\xbf'                            'ov\ufffd\ufffd'
  $'ov3\xe0\x80\x80'                       'ov3\ufffd\ufffd\ufffd'
  $'sg\xed\xb0\x80'                        'sg\ufffd\ufffd\ufffd'
  $'big\xf4\x90\x80\x80'                   'big\ufffd\ufffd\ufffd\ufffd'
  $'lead\xf5\xf8'                          'lead\ufffd\ufffd'
  $'cont\x80\xbf'                          'cont\ufffd\ufffd'
  $'cut\xe2\x82x'                          'cut\ufffd\ufffdx'
  $'end\xf0\x9f\x98'                       'end\ufffd\ufffd\ufffd'
  $'\xe2\xc3\xa9'                          $'\\ufffd\xc3\xa9'
  $'\xc3\xa9\xfe\xc3\xa9'                  $'\xc3\xa9\\ufffd\xc3\xa9'
)

# The JSON members in output order and the /proc/net/dev column each comes
# from (0-7 receive: bytes packets errs drop fifo frame compressed multicast,
# 8-15 transmit: bytes packets errs drop fifo colls carrier compressed).
members=(bytesSent bytesRecv packetsSent packetsRecv errin errout dropin dropout fifoin fifoout)
columns=(8         0         9           1           2     10     3      11      4      12)

declare -A escaped=([lo]=lo)
for ((i = 0; i < ${#cases[@]}; i += 2)); do escaped[${cases[i]}]=${cases[i + 1]}; done

# Prints the lines nettally must print for a /proc/net/dev text ($1).
expected_lines() {
    local line name f k out
    while IFS= read -r line; do
        name=${line%%:*}; name=${name##* }
        [[ -n ${escaped[$name]+set} ]] || { fail "unexpected interface (bytes: $(hex "$name"))"; return 1; }
        read -r -a f <<<"${line#*:}"
        out="{\"name\":\"${escaped[$name]}\""
        for k in "${!members[@]}"; do out+=",\"${members[k]}\":${f[columns[k]]}"; done
        printf '%s}\n' "$out"
    done < <(tail -n +3 "$1")
}

ns=nettally-e2e-$$-$RANDOM
cleanup() { ip netns del "$ns" 2>/dev/null || true; }
make_tmp

require ip python3
ip netns add "$ns" 2>"$tmp/err" || skip "cannot create a network namespace: $(cat "$tmp/err")"
inns() { ip netns exec "$ns" "$@"; }

kind=$(inert_link_kind "$ns")
[[ -n $kind ]] || skip "the kernel offers none of the interface kinds dummy, ifb, bridge"
echo "namespace $ns, interfaces of type $kind"

for ((i = 0; i < ${#cases[@]}; i += 2)); do
    ip -n "$ns" link add name "${cases[i]}" type "$kind" 2>"$tmp/err" ||
        fail "kernel refused interface name (bytes: $(hex "${cases[i]}")): $(cat "$tmp/err")"
done
ip -n "$ns" link set lo up
inns bash -c 'echo nettally-e2e >/dev/udp/127.0.0.1/9'
# The datagram and the ICMP "port unreachable" answering it: wait until both
# are counted and the counters stand still.
for ((i = 0; i < 50; i++)); do
    inns cat /proc/net/dev >"$tmp/dev"; sleep 0.1; inns cat /proc/net/dev >"$tmp/dev.after"
    cmp -s "$tmp/dev" "$tmp/dev.after" && grep -qE '^ *lo: *[0-9]+ +([2-9]|[1-9][0-9]+) ' "$tmp/dev" && break
done

echo "== 1. exact output for $(( ${#cases[@]} / 2 )) escaping cases plus lo"
expected_lines "$tmp/dev" >"$tmp/expected"
grep -q '^{"name":"lo","bytesSent":[1-9]' "$tmp/expected" || fail "loopback counters still zero after the datagram"
rc=0; inns "$bin" >"$tmp/out" 2>"$tmp/err" || rc=$?
inns cat /proc/net/dev >"$tmp/dev.after"
cmp -s "$tmp/dev" "$tmp/dev.after" || fail "counters in the namespace moved during the run (test setup)"
[[ $rc -eq 0 ]] || fail "exit status $rc, expected 0"
[[ ! -s $tmp/err ]] || fail "stderr not empty: $(cat -v "$tmp/err")"
if ! cmp -s "$tmp/expected" "$tmp/out"; then
    fail "output differs from the expected lines (cat -v, - expected, + got):"
    diff <(cat -v "$tmp/expected") <(cat -v "$tmp/out") | sed 's/^/    /' || true
fi

echo "== 2. counter columns in the current namespace (bracketed by /proc/net/dev)"
cat /proc/net/dev >"$tmp/host.before"
rc=0; "$bin" >"$tmp/host.out" || rc=$?
[[ $rc -eq 0 ]] || fail "exit status $rc in the current namespace, expected 0"
cat /proc/net/dev >"$tmp/host.after"
mapfile -t before < <(tail -n +3 "$tmp/host.before")
mapfile -t after < <(tail -n +3 "$tmp/host.after")
mapfile -t got <"$tmp/host.out"
line_re='^\{"name":"(.*)"'
for k in "${members[@]}"; do line_re+=",\"$k\":([0-9]+)"; done
line_re+='\}$'
asymmetric=0
if [[ ${#before[@]} -ne ${#after[@]} ]]; then
    echo "note: interfaces came or went during the run; column check skipped"
elif [[ ${#got[@]} -ne ${#before[@]} ]]; then
    fail "${#got[@]} lines for ${#before[@]} interfaces"
else
    for i in "${!got[@]}"; do
        name=${before[i]%%:*}; name=${name##* }
        read -r -a b <<<"${before[i]#*:}"
        read -r -a a <<<"${after[i]#*:}"
        [[ ${got[i]} =~ $line_re ]] || { fail "malformed line: ${got[i]}"; continue; }
        m=("${BASH_REMATCH[@]}")
        [[ ! $name =~ ^[A-Za-z0-9._@-]+$ || ${m[1]} == "$name" ]] ||
            fail "line $((i + 1)) is named '${m[1]}', /proc/net/dev has '$name'"
        for k in "${!members[@]}"; do
            v=$((10#${m[k + 2]})) c=${columns[k]}
            (( b[c] <= v && v <= a[c] )) ||
                fail "$name: ${members[k]}=$v outside [${b[c]}, ${a[c]}] of /proc/net/dev column $c"
        done
        (( b[0] == b[8] )) || asymmetric=1
    done
    echo "   ${#got[@]} interfaces compared"
    (( asymmetric )) || echo "note: every interface here has rx bytes == tx bytes; column check is weak"
fi

echo "== 3. failing stdout: exit 0, empty stderr, every line attempted"
count=$(( $(wc -l <"$tmp/dev") - 2 ))
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
    calls="write,writev,pwrite64,pwritev,pwritev2"
    trace=(strace -f -qq -o "$tmp/trace" -e "trace=$calls")
else
    trace=(); skip_check "strace not usable: write attempts not counted"
fi
for target in "${failing_stdouts[@]}"; do
    run_failing_stdout "$target" inns "${trace[@]}" "$bin" 2>"$tmp/err"
    writes=
    (( ! ${#trace[@]} )) || writes=$(grep -cE '^[0-9]+ +(write|writev|pwrite64|pwritev2?)\(1,' "$tmp/trace" || true)
    echo "   stdout $target: exit $rc${writes:+, $writes writes to stdout for $count interfaces}"
    [[ $rc -eq 0 ]] || fail "stdout $target: exit status $rc, expected 0"
    [[ ! -s $tmp/err ]] || fail "stdout $target: stderr not empty: $(cat -v "$tmp/err")"
    [[ -z $writes || $writes -eq $count ]] || fail "stdout $target: $writes writes to stdout for $count interfaces"
done

echo "== 4. Ctrl+C while blocked writing to a pipe or terminal nobody reads"
# Long escaped names make 600 lines far more than a 64 KiB pipe holds.
amp='&&&&&&&&&&&' amp_escaped=$(printf '\\u0026%.0s' {1..11})
for i in $(seq 1000 1599); do
    echo "link add name $amp$i type $kind" >>"$tmp/batch"
    escaped[$amp$i]=$amp_escaped$i
done
ip -n "$ns" -batch "$tmp/batch"
inns cat /proc/net/dev >"$tmp/dev"
expected_lines "$tmp/dev" >"$tmp/expected"
(( $(stat -c %s "$tmp/expected") > 65536 )) || fail "full output is not larger than a pipe (test setup)"

# stdout is a pipe or a terminal that nobody reads yet. A pipe takes a line
# whole or not at all, so nettally blocks with nothing of the line out and
# must give up the write and end without waiting for the reader. A terminal
# takes what fits, so the blocked line is usually part out; then the rest
# must follow once the reader reads, before nettally ends.
python3 - "$ns" "$bin" "$tmp/expected" <<'EOF' || failed=1
import os, pty, signal, subprocess, sys, time, tty

ns, binary, expected_path = sys.argv[1:]
expected = open(expected_path, "rb").read()
failures = 0

def fail(text):
    global failures
    failures += 1
    print("FAIL:", text)

def blocked_in_write(pid):
    try:
        return open(f"/proc/{pid}/syscall").read().split()[0] == "1"
    except (OSError, IndexError):
        return False

def wait_exit(proc, seconds):
    try:
        return proc.wait(seconds)
    except subprocess.TimeoutExpired:
        return None

for mode in ("pipe", "terminal"):
    if mode == "pipe":
        reader, writer = os.pipe()
    else:
        reader, writer = pty.openpty()
        tty.setraw(writer)
    proc = subprocess.Popen(["ip", "netns", "exec", ns, binary], stdout=writer, stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    os.close(writer)
    try:
        for _ in range(200):
            if blocked_in_write(proc.pid) or proc.poll() is not None:
                break
            time.sleep(0.05)
        else:
            print(f"   note ({mode}): could not see nettally block in write; interrupting anyway")
        proc.send_signal(signal.SIGINT)
        rc = wait_exit(proc, 1)
        held = rc is None
        if mode == "pipe" and held and wait_exit(proc, 9) is None:
            fail(f"{mode}: still running 10 s after SIGINT with nobody reading (blocked write not given up)")
        data = b""
        while True:
            try:
                chunk = os.read(reader, 65536)
            except OSError:  # a terminal whose other side is closed
                break
            if not chunk:
                break
            data += chunk
        rc = wait_exit(proc, 10)
        if rc is None:
            fail(f"{mode}: still running 10 s after the reader drained the output")
            continue
        err = proc.stderr.read()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(reader)
    print(f"   {mode}: exit {rc}, reader got {len(data)} of {len(expected)} bytes,"
          f" {'ran on until the reader read' if held else 'ended at once'}")
    if rc != 2:
        fail(f"{mode}: exit status {rc} after SIGINT, expected 2")
    if err:
        fail(f"{mode}: stderr not empty: {err!r}")
    if len(data) >= len(expected):
        fail(f"{mode}: all output arrived: the interrupt did not land during the output")
    if data and not data.endswith(b"\n"):
        fail(f"{mode}: output does not end with a line end: ...{data[-80:]!r}")
    if not expected.startswith(data):
        at = next(i for i in range(len(data)) if data[i] != expected[i])
        fail(f"{mode}: output is not a prefix of the full output; differs at byte {at}: {data[at - 40:at + 40]!r}")
sys.exit(1 if failures else 0)
EOF

echo "== 5. counters unreadable: exit 0, the error message alone, without line end"
unreadable=(
  # /proc/net/dev is   made so in a mount namespace of its own by (the
  # shell's /proc/PID/net is the program's, as exec keeps the process id;
  # the rest of /proc stays, which the sanitizer runtime needs)
  'missing'            'mount -t tmpfs none /proc/$$/net'
  'a directory'        'mount -t tmpfs none /proc/$$/net && mkdir /proc/$$/net/dev'
)
prefix='get net io counters failed, err:'
if ! unshare -m true 2>/dev/null; then
    skip_check "cannot make a mount namespace (unshare -m): unreadable counters not tried"
else
    for ((i = 0; i < ${#unreadable[@]}; i += 2)); do
        what=${unreadable[i]} rc=0
        unshare -m bash -c "${unreadable[i + 1]} && exec \"\$0\"" "$bin" >"$tmp/out" 2>"$tmp/err" || rc=$?
        echo "   $what: exit $rc, stdout '$(cat -v "$tmp/out")'"
        [[ $rc -eq 0 ]] || fail "/proc/net/dev $what: exit status $rc, expected 0"
        [[ ! -s $tmp/err ]] || fail "/proc/net/dev $what: stderr not empty: $(cat -v "$tmp/err")"
        out=$(cat "$tmp/out"; echo .); out=${out%.}
        [[ $out == "$prefix"?* && $out != *$'\n'* ]] ||
            fail "/proc/net/dev $what: stdout is not '$prefix<text>' without line end"
    done
fi

finish
