#!/usr/bin/env bash
# Installs what is missing, builds, and converts a folder of .docx documents (default: the bundled
# samples) with the command-line tool: scripts/run.sh [SOURCE_FOLDER] [OUTPUT_FOLDER].
# The window (build/quillet) opens instead when QUILLET_GUI=1 and a display is available.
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
if [[ "${QUILLET_GUI:-0}" == 1 && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$root/build/quillet" "$@"
fi
src=${1:-$root/samples}
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/quillet-out.XXXXXX")}
exec "$root/build/quillet-cli" -o "$out" "$src"
