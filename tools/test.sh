#!/usr/bin/env bash
# Builds everything and runs every test under a virtual X display. Tests that use the shared
# desktop (real windows, pointer, clipboard, wall-clock timers) run one at a time after the rest,
# so parallel tests cannot move the pointer over their windows or steal their time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/build.sh"
cd "$root/build"
shared='Desktop|Clipboard|For900ms'
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "
    ctest --output-on-failure -j$(nproc) -E '$shared' && ctest --output-on-failure -R '$shared'"
