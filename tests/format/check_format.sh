#!/bin/sh
# Fails when a C++ file of the project differs from what clang-format makes of it.
# Usage: check_format.sh CLANG_FORMAT SOURCE_ROOT
set -eu
clang_format="$1"
root="$2"
cd "$root"

files="$(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find engine library consent processor ui editor tests bench tools -name '*.cpp' -o -name '*.h')"
status=0

for f in $files; do
    if ! "$clang_format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f"
        status=1
    fi
done

exit $status
