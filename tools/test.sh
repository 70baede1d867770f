#!/usr/bin/env bash
# Builds everything and runs every test under a virtual X display; then runs them again in two
# sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer over the in-process tests
# (build-asan/, linking the framework the first build compiled), and ThreadSanitizer over the
# tests that use threads (build-tsan/, tools/tsan.sh). Tests that use the shared desktop (real
# windows, pointer, clipboard, wall-clock timers) run one at a time after the rest, so parallel
# tests cannot move the pointer over their windows or steal their time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/sanitizers/environment.sh"

run_suite() {
    local shared='Desktop|Clipboard|For900ms'
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "
        ctest --no-tests=error --output-on-failure -j$(nproc) -E '$shared' &&
        ctest --no-tests=error --output-on-failure -R '$shared'")
}

timed "build" bash "$root/tools/build.sh"
timed "tests" run_suite "$root/build"
timed "sanitizer build" bash "$root/tools/build.sh" --dir "$root/build-asan" \
    -DTUNDREL_SANITIZE=address,undefined -DTUNDREL_SANITIZE_FRAMEWORK_FROM="$root/build" \
    -DTUNDREL_BUILD_BENCH=OFF tundrel_tests tundrel_fuzz_replay
timed "sanitizer tests" sanitized run_suite "$root/build-asan"
bash "$root/tools/tsan.sh"
