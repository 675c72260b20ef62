#!/bin/sh
# Installs what is missing, builds everything and runs every test; then runs
# the loader tests and the hostile-input corpus again under AddressSanitizer,
# and every test that crosses threads (the loaders, the host's threads, songs
# changing while a render plays, and the editor's) under ThreadSanitizer.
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
    if [ "$sanitizer" = address ]; then
        cmake --build "$dir" --target plugin_tests
        (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$jobs" -R '^(Load|Fuzz)')
    else
        cmake --build "$dir" --target plugin_tests ui_tests
        (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$jobs" -R '^(Load|HostThreads|SongChange|RealtimeSafety\.SwapFade)')
        (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$jobs" -L '^editor$')
    fi
done
