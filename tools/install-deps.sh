#!/usr/bin/env bash
# Installs the Debian packages one job needs (idempotent) and says so in a few plain lines; the
# package manager's own output goes to a log that is shown only if it fails.
#
#   bash tools/install-deps.sh build   compile the plug-in and its tools (the demo needs no more)
#   bash tools/install-deps.sh test    build, plus the tests, benchmarks and sanitizer builds
#   bash tools/install-deps.sh fuzz    build, plus clang and libFuzzer
#   bash tools/install-deps.sh --list SET   prints the packages of a set, installs nothing
set -euo pipefail

build=(
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source
    libx11-dev libxtst-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libcurl4-gnutls-dev
    libfftw3-dev
)
# ardour brings a VST3 scanner not built on JUCE, for one module test; sox reads the tools' WAV files.
test=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core
    ardour sox
    openssl python3
)
fuzz=(clang libclang-rt-dev)

list=false
[ "${1:-}" = --list ] && { list=true; shift; }
set_name="${1:-test}"
case "$set_name" in
    build) packages=("${build[@]}") ;;
    test) packages=("${build[@]}" "${test[@]}") ;;
    fuzz) packages=("${build[@]}" "${fuzz[@]}") ;;
    *) echo "usage: $0 [--list] build|test|fuzz" >&2; exit 2 ;;
esac
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The tests resolve the build set with apt offline (tests/tools/build_packages.py), which needs the
# package lists even where every package is installed already.
have_lists=true
[ "$set_name" = test ] && ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null && have_lists=false
[ ${#missing[@]} -eq 0 ] && $have_lists && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log="$(mktemp -t tundrel-apt.XXXXXX.log)"
[ ${#missing[@]} -eq 0 ] \
    && echo "Reading the package lists for '$set_name'" \
    || echo "Installing ${#missing[@]} Debian packages for '$set_name' with their dependencies: ${missing[*]}"
echo "(this can take a few minutes on a fresh machine; the package manager's output goes to $log)"
start=$SECONDS
if ! { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q \
       && { [ ${#missing[@]} -eq 0 ] \
            || $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; }; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "Installing the packages failed; the whole log is $log" >&2
    exit 1
fi
echo "Installed in $((SECONDS - start)) s ($(grep -c '^Setting up ' "$log") packages set up)."
rm -f "$log"
