#!/bin/sh
# Runs the gallery with no display: it must say that it needs one and fail, not crash.
#
#   without_display.sh GALLERY OUTPUT_FOLDER
out=$(env -u DISPLAY "$1" --out "$2" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 1 ] && printf '%s\n' "$out" | grep -q 'needs a display'
