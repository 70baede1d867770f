# Run-time options of our sanitizer builds. Source this file, then `sanitized COMMAND ...` runs a
# command with them. Every report stops the test that made it. suppressions.txt, the one list of
# known framework-internal reports, is split here into the file each sanitizer reads: leak: lines
# to LeakSanitizer; race:, thread:, mutex:, signal:, deadlock:, called_from_lib: to
# ThreadSanitizer; the rest (check names such as bounds:) to UndefinedBehaviorSanitizer.

# `timed NAME COMMAND ...` runs a command and prints how long it took, for CI's log.
timed() {
    local start=$SECONDS
    "${@:2}"
    echo "== $1: $((SECONDS - start)) s"
}

tundrel_sanitizers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

sanitized() {
    local here="$tundrel_sanitizers_dir"
    local split
    split="$(mktemp -d -t tundrel-sanitizers.XXXXXX)"
    grep -E '^leak:' "$here/suppressions.txt" >"$split/lsan.supp" || true
    grep -E '^[a-z-]+:' "$here/suppressions.txt" | grep -vE '^(leak|race|thread|mutex|signal|deadlock|called_from_lib):' >"$split/ubsan.supp" || true
    grep -E '^(race|thread|mutex|signal|deadlock|called_from_lib):' "$here/suppressions.txt" >"$split/tsan.supp" || true
    local status=0
    (
        export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
        export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$split/ubsan.supp"
        export LSAN_OPTIONS="suppressions=$split/lsan.supp:print_suppressions=0"
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$split/tsan.supp:print_suppressions=0"
        "$@"
    ) || status=$?
    rm -rf "$split"
    return $status
}
