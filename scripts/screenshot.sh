#!/usr/bin/env bash
# Takes the picture of the window shown in the README (docs/window.png): the bundled samples and two
# documents that fail, listed and converted, on a virtual X display. Needs a build with the window and the tests (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$root/build}
# A fixed folder, so the paths in the picture stay the same from one run to the next.
work=${TMPDIR:-/tmp}/quillet-screenshot
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Documents"
cp -r "$root/samples" "$work/Documents/Samples"
rm -f "$work/Documents/Samples/"*.py "$work/Documents/Samples/"*.md
# Two documents that fail, so that the picture shows how a failure looks.
: >"$work/Documents/Samples/draft.docx"
echo "Minutes of the meeting, saved as plain text" >"$work/Documents/Samples/minutes.docx"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/tests/quillet-window-screenshot" "$work/Documents/Samples" "$work/Documents/Samples/output" \
    "$root/docs/window.png"
echo "wrote $root/docs/window.png"
