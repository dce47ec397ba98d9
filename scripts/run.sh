#!/usr/bin/env bash
# Installs what is missing, builds, and converts a folder of .docx documents (default: the bundled
# samples) into an output folder (default: a fresh temporary folder): scripts/run.sh [SOURCE_FOLDER] [OUTPUT_FOLDER]
# With a display, the window (build/quillet) opens with the folder listed and the output folder
# set, ready for "Convert". Without one (or with QUILLET_GUI=0), quillet-cli converts it at once and
# prints the file list.
#
# Only the two programs are built here, the window first when the build has it: tests, benchmarks
# and fuzzers are built by scripts/test.sh or scripts/build.sh, so a first conversion never waits
# for them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
targets=()
if ninja -C "$root/build" -t query quillet >/dev/null 2>&1; then
    targets+=(quillet)
fi
targets+=(quillet-cli)
cmake --build "$root/build" -j "$(nproc)" --target "${targets[@]}"
src=${1:-$root/samples}
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/quillet-out.XXXXXX")}
if [[ "${QUILLET_GUI:-1}" != 0 && -x "$root/build/quillet" && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    status=0
    ("$root/build/quillet" "$src" "$out"; exit $?) 2>"$root/build/quillet-window.log" || status=$?
    # A display that cannot be reached ends the window before it opens (the toolkit aborts).
    if [[ $status -ne 134 ]]; then
        exit $status
    fi
    echo "run.sh: the window cannot open on display '${DISPLAY:-$WAYLAND_DISPLAY}'; converting without it" >&2
fi
exec "$root/build/quillet-cli" -o "$out" "$src"
