#!/usr/bin/env bash
# Installs what is missing, builds, and converts a folder of .docx documents (default: the bundled
# samples) with the command-line tool: scripts/run.sh [SOURCE_FOLDER] [OUTPUT_FOLDER].
# The window (build/quillet) opens instead when QUILLET_GUI=1 and a display is available.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [[ "${QUILLET_GUI:-0}" == 1 && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$root/build/quillet" "$@"
fi
src=${1:-$root/samples}
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/quillet-out.XXXXXX")}
exec "$root/build/quillet-cli" -o "$out" "$src"
