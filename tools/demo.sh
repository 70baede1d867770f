#!/usr/bin/env bash
# Builds the plug-in, installs it into ~/.vst3 and renders a synthesised DI bass clip through the
# installed module with the headless host. Builds only what the demo uses, in the same build/
# as tools/test.sh (each command sets the options it needs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/build.sh" -DTUNDREL_BUILD_TESTS=OFF -DTUNDREL_BUILD_BENCH=OFF Tundrel_VST3 tundrel_host tundrel_disynth

rm -rf "$HOME/.vst3/Tundrel.vst3"
cmake --install "$build" --prefix "$HOME/.vst3" >/dev/null
echo "Installed $HOME/.vst3/Tundrel.vst3"

out="$root/out"
mkdir -p "$out"
"$build/tools/tundrel_disynth" "$out/demo_di.wav" --rate 48000 --seconds 10
"$build/tools/tundrel_host" render --plugin "$HOME/.vst3/Tundrel.vst3" \
    --in "$out/demo_di.wav" --out "$out/demo_tundrel.wav" --mono-in --block 256 \
    lofx57_fuzz=On lofx57_gain=-4 lowcln1_gain=-2 grp_room_on=On roomnear_gain=-14 glue=0.3
echo "Rendered $out/demo_tundrel.wav from $out/demo_di.wav"
