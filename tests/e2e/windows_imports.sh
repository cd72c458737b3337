#!/usr/bin/env bash
# Checks that each given .exe imports only DLLs every Windows has: KERNEL32,
# msvcrt and api-ms-win-* sets. Anything else (iphlpapi.dll, a libstdc++,
# libgcc or libwinpthread DLL left over from a non-static link, ...) fails.
#
#   windows_imports.sh a.exe [b.exe ...]
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 file.exe..." >&2; exit 2; }
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "SKIP: $objdump not installed"; exit 77; }

failed=0
for exe in "$@"; do
    if ! dump=$("$objdump" -p "$exe" 2>&1); then
        echo "FAIL: $exe: objdump failed: $dump"; failed=1; continue
    fi
    mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
    echo "$exe imports: ${dlls[*]:-(nothing)}"
    [[ ${#dlls[@]} -gt 0 ]] || { echo "FAIL: $exe: no import table found"; failed=1; }
    for dll in "${dlls[@]}"; do
        case ${dll,,} in
            kernel32.dll | msvcrt.dll | api-ms-win-*.dll) ;;
            *) echo "FAIL: $exe imports $dll, which is not on the allowed list"; failed=1 ;;
        esac
    done
done

if (( failed )); then echo "windows_imports: FAILED"; exit 1; fi
echo "windows_imports: all checks passed"
