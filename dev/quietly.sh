# Sourced by the dev scripts: quietly WHAT COMMAND... runs the command with
# its output held back. On failure the output goes to standard error,
# followed by "WHAT failed", and the script ends with status 1.
quietly() {
    local what=$1 log
    shift
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "$what failed (its output is above)" >&2
        exit 1
    fi
    rm -f "$log"
}
