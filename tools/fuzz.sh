#!/usr/bin/env bash
# Runs each libFuzzer target (clang, AddressSanitizer and UndefinedBehaviorSanitizer) for a few
# minutes on a working copy of its committed corpus, then replays the committed corpus through it.
# Inputs that crash are kept in build-fuzz/findings/<target>/ and fail the run; new inputs that
# widen coverage stay in build-fuzz/work/<target>/ to be merged into fuzz/corpus by hand:
#   build-fuzz/fuzz/fuzz_<target> -merge=1 fuzz/corpus/<target> build-fuzz/work/<target>
#
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]     (default 180)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
build="$root/build-fuzz"
targets=(state user_preset sonderlift fft_plans)

bash "$root/tools/install-deps.sh" fuzz
echo "Configuring $build (clang)"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNDREL_FUZZ=ON \
    -DTUNDREL_BUILD_TESTS=OFF -DTUNDREL_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

failed=()
for target in "${targets[@]}"; do
    fuzzer="$build/fuzz/fuzz_$target"
    corpus="$root/fuzz/corpus/$target"
    work="$build/work/$target"
    findings="$build/findings/$target"
    mkdir -p "$work" "$findings"
    cp -n "$corpus"/* "$work"/ 2>/dev/null || true

    echo "== fuzz_$target: fuzzing for $seconds s"
    "$fuzzer" -dict="$root/fuzz/state.dict" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" >"$build/fuzz_$target.log" 2>&1 \
        || { tail -n 40 "$build/fuzz_$target.log"; failed+=("fuzz_$target"); }
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/fuzz_$target.log" || true

    echo "== fuzz_$target: replaying $(ls "$corpus" | wc -l) committed inputs"
    "$fuzzer" -runs=0 -artifact_prefix="$findings/" "$corpus" >"$build/replay_$target.log" 2>&1 \
        || { tail -n 40 "$build/replay_$target.log"; failed+=("replay of fuzz_$target"); }
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (crashing inputs in $build/findings)" >&2
    exit 1
fi
echo "No crashes; new inputs in $build/work"
