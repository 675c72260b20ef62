#!/bin/sh
# Installs what is missing, builds everything and runs every test; then runs
# the loader tests (and, under AddressSanitizer, the hostile-input corpus)
# again under AddressSanitizer and ThreadSanitizer.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_WARNINGS_AS_ERRORS=ON
cmake --build "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 900 -j "$jobs")

for sanitizer in address thread; do
    dir="$root/build-$sanitizer"
    flags="-fsanitize=$sanitizer -fno-omit-frame-pointer"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizer" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizer"
    cmake --build "$dir" --target plugin_tests
    if [ "$sanitizer" = address ]; then filter='^(Load|Fuzz)'; else filter='^Load'; fi
    (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$jobs" -R "$filter")
done
