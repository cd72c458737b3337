#!/usr/bin/env bash
# End-to-end checks of nettally.exe under Wine.
#
#   nettally_wine.sh path/to/nettally.exe
#
# Uses `wine` with whatever WINEPREFIX/WINEDEBUG the environment gives.
#   1. stdout to a file: exit 0, only well-formed lines (the 11 members in
#      order, unsigned values within 32 bits, fifo counters 0, "\n" line ends,
#      no "\r"), empty stderr; counters of interfaces that Wine names as Linux
#      does lie between /proc/net/dev snapshots taken around the run
#   2. stdout failing (pipe without reader, closed, /dev/full): exit 0 and
#      empty stderr
# Wine writes messages of its own to the same stderr: "wine: ..." lines (a
# new prefix being set up), debug channel lines ("0123:fixme:...") when
# WINEDEBUG lets them through, and Debian's launcher hint about wine32 unless
# WINEDEBUG is -all. Those are dropped before stderr is checked.
set -euo pipefail

[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 path/to/nettally.exe" >&2; exit 2; }
exe=$(realpath "$1")
source "$(dirname "$0")/lib.sh"  # fail, finish, make_tmp, wine_stderr_empty, run_failing_stdout
require wine python3
make_tmp

echo "== 1. stdout to a file"
cat /proc/net/dev >"$tmp/dev.before"
rc=0; wine "$exe" >"$tmp/out" 2>"$tmp/err" || rc=$?
cat /proc/net/dev >"$tmp/dev.after"
[[ $rc -eq 0 ]] || fail "exit status $rc, expected 0"
wine_stderr_empty "$tmp/err" "stdout to a file"
python3 - "$tmp/out" "$tmp/dev.before" "$tmp/dev.after" "$tmp/compared" <<'EOF' || failed=1
import json, re, sys

out_path, before_path, after_path, compared_path = sys.argv[1:]
members = ["bytesSent", "bytesRecv", "packetsSent", "packetsRecv",
           "errin", "errout", "dropin", "dropout", "fifoin", "fifoout"]
# /proc/net/dev column of each member Windows reports (fifo has no counterpart)
columns = dict(bytesSent=8, bytesRecv=0, packetsSent=9, packetsRecv=1,
               errin=2, errout=10, dropin=3, dropout=11)
string = r'"(?:[^"\\\x00-\x1f]|\\["\\nrt]|\\u[0-9a-f]{4})*"'
line_re = re.compile(r'\{"name":' + string
                     + "".join(f',"{m}":(?:0|[1-9][0-9]*)' for m in members) + r"\}")
failures = []
fail = failures.append

def proc_net_dev(path):
    rows = {}
    with open(path, "rb") as f:
        for line in f.read().splitlines()[2:]:
            name, _, rest = line.partition(b":")
            rows[name.strip().decode("utf-8", "replace")] = [int(x) for x in rest.split()]
    return rows

data = open(out_path, "rb").read()
if not data:
    fail("no output at all")
if b"\r" in data:
    fail("carriage return in the output")
if data and not data.endswith(b"\n"):
    fail("output does not end with a line end")
before, after = proc_net_dev(before_path), proc_net_dev(after_path)
compared = 0
for number, raw in enumerate(data.split(b"\n")[:-1], 1):
    text = raw.decode("utf-8", "replace")
    if not line_re.fullmatch(text):
        fail(f"line {number} not in the expected form: {text!r}")
        continue
    pairs = json.loads(text, object_pairs_hook=list)
    values = dict(pairs)
    if [k for k, _ in pairs] != ["name"] + members:
        fail(f"line {number}: members {[k for k, _ in pairs]}")
    for m in members:
        if values[m] > 0xFFFFFFFF:
            fail(f"line {number}: {m}={values[m]} exceeds 32 bits")
    if values["fifoin"] or values["fifoout"]:
        fail(f"line {number}: fifo counters not 0")
    name = values["name"]
    if name in before and name in after:
        compared += 1
        for m, c in columns.items():
            lo, hi = before[name][c], after[name][c]
            # The Windows counters are 32 bits wide: compare modulo 2**32.
            if hi - lo < 2**32 and (values[m] - lo) % 2**32 > hi - lo:
                fail(f"{name}: {m}={values[m]} outside [{lo}, {hi}] of /proc/net/dev column {c}")
lines = data.count(b"\n")
print(f"   {lines} lines, counters of {compared} interfaces compared with /proc/net/dev")
open(compared_path, "w").write(str(compared))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
EOF
[[ $(cat "$tmp/compared" 2>/dev/null) != 0 ]] || skip_check "no interface carries a Linux name: counters not compared"

echo "== 2. failing stdout: exit 0, empty stderr"
for target in "${failing_stdouts[@]}"; do
    run_failing_stdout "$target" wine "$exe" 2>"$tmp/err.$target"
    echo "   stdout $target: exit $rc"
    [[ $rc -eq 0 ]] || fail "stdout $target: exit status $rc, expected 0"
    wine_stderr_empty "$tmp/err.$target" "stdout $target"
done

finish
