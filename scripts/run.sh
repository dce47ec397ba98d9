#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quillet. With a display the window opens; without one
# the given folder (or the bundled samples) is converted with the command-line tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$root/build/quillet" ]]; then
    exec "$root/build/quillet" "$@"
fi
src=${1:-$root/samples}
out=${2:-$(mktemp -d /tmp/quillet-out.XXXXXX)}
"$root/build/quillet-cli" -o "$out" "$src"
