#!/usr/bin/env bash
# Checks that each given .exe imports only DLLs every Windows has: KERNEL32,
# msvcrt and api-ms-win-* sets. Anything else (iphlpapi.dll, a libstdc++,
# libgcc or libwinpthread DLL left over from a non-static link, ...) fails.
#
#   windows_imports.sh a.exe [b.exe ...]
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 file.exe..." >&2; exit 2; }
source "$(dirname "$0")/lib.sh"  # fail, require, finish
objdump=x86_64-w64-mingw32-objdump
require "$objdump"

for exe in "$@"; do
    if ! dump=$("$objdump" -p "$exe" 2>&1); then
        fail "$exe: objdump failed: $dump"; continue
    fi
    mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
    echo "$exe imports: ${dlls[*]:-(nothing)}"
    [[ ${#dlls[@]} -gt 0 ]] || fail "$exe: no import table found"
    for dll in "${dlls[@]}"; do
        case ${dll,,} in
            kernel32.dll | msvcrt.dll | api-ms-win-*.dll) ;;
            *) fail "$exe imports $dll, which is not on the allowed list" ;;
        esac
    done
done

finish
