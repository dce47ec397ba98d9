#!/usr/bin/env bash
# Whole-process timings of quillet-cli beside the peer converters, on one document or on each
# document of a folder. Peers are used when present: pandoc (apt-get install pandoc hyperfine) and
# mammoth (npm install mammoth, then MAMMOTH=path/to/node_modules/.bin/mammoth). Report the ratios
# hyperfine prints, not single times: the machines are shared and noisy.
#   bench/compare-peers.sh DOCUMENT.docx|FOLDER [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src=${1:?document or folder}
runs=${2:-5}
cli="$root/build/quillet-cli"
[[ -x "$cli" ]] || { echo "build first: scripts/build.sh" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

docs=()
if [[ -d "$src" ]]; then
    while IFS= read -r -d '' f; do docs+=("$f"); done < <(find "$src" -maxdepth 1 -name '*.docx' -print0 | sort -z)
else
    docs=("$src")
fi
for doc in "${docs[@]}"; do
    cmds=("$cli -q -o $out/q '$doc'")
    command -v pandoc >/dev/null && cmds+=("pandoc '$doc' -o $out/p.html")
    [[ -n "${MAMMOTH:-}" && -x "${MAMMOTH}" ]] && cmds+=("$MAMMOTH '$doc' $out/m.html")
    echo "== $(basename "$doc")"
    hyperfine -N -w 1 -r "$runs" "${cmds[@]}" 2>/dev/null | grep -E 'faster|Time \(mean'
done
