#!/usr/bin/env bash
# Builds the library, the framework and the test binary with ThreadSanitizer (build-tsan/) and runs
# the tests that exercise threads: response loaders stressed from the message thread and against
# the processor's own blocks, state restores against property access and preset loads, the
# convolver's background loads, requests from other threads, the update check's thread, undo
# gestures from elsewhere, the test sandbox's refusals from libcurl's lookup thread and the FFT plan
# cache's lock taken by several threads at once. The framework is instrumented too, so that its
# locks and threads are seen. tools/test.sh runs this last.
#
#   bash tools/tsan.sh [CTEST_REGEX]     (default: the tests named below)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/sanitizers/environment.sh"

threaded='IrLoaders\.|EngineStrips\.UserStripNeverBurstsWhileItsCabinetLoads|StateIO\.PropertyAccess|UserPresets\.'
threaded+='|PartitionedConvolver\.|RealTimeSafety\.ConvolverSwaps|MessageThreadRequest\.|UpdateCheck|GestureTable|Sandbox\.|FftWisdom\.Contenders'

run_threaded() {
    (cd "$root/build-tsan" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --no-tests=error --output-on-failure -j"$(nproc)" -R "$1")
}

timed "thread sanitizer build" bash "$root/tools/build.sh" --dir "$root/build-tsan" \
    -DTUNDREL_SANITIZE=thread -DTUNDREL_BUILD_BENCH=OFF tundrel_tests
timed "thread sanitizer tests" sanitized run_threaded "${1:-$threaded}"
