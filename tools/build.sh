#!/usr/bin/env bash
# Configures and builds into build/ (Release): everything, tests and benchmarks included, unless
# the options or targets given say otherwise. Every run states the options it needs, so a build
# folder configured by another command (the demo turns tests off) is set right again.
#
#   bash tools/build.sh [--dir FOLDER] [-DOPTION=VALUE ...] [TARGET ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

dir="$root/build"
options=(-DTUNDREL_BUILD_TESTS=ON -DTUNDREL_BUILD_BENCH=ON -DTUNDREL_SANITIZE=)
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --dir) dir="$2"; shift ;;
        -D*) options+=("$1") ;;
        *) targets+=(--target "$1") ;;
    esac
    shift
done

# The tests' packages unless this build leaves the tests out.
deps=test
for o in "${options[@]}"; do
    case "$o" in
        -DTUNDREL_BUILD_TESTS=ON) deps=test ;;
        -DTUNDREL_BUILD_TESTS=OFF) deps=build ;;
    esac
done
bash "$root/tools/install-deps.sh" "$deps"

echo "Configuring $dir"
mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >"$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log" >&2; exit 1; }
echo "Building $dir${targets:+ (${targets[*]//--target /})}"
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
