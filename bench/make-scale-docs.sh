#!/usr/bin/env bash
# Writes the scale documents for bench/compare-peers.sh: real .docx packages made by pandoc whose
# word/document.xml holds about 0.25, 1, 4, 16 and 64 MB (headings, formatted paragraphs with links,
# nested lists, plain and merged tables, pictures, a table of contents field), the same content at
# every run. Installs pandoc when it is missing. Documents already in the folder are kept unless
# --force is given; the 64 MB one takes pandoc a minute or more and about 5 GB of memory.
#   bench/make-scale-docs.sh [--force] [OUTPUT_FOLDER [SIZE_MB...]]   (default: bench/scale-docs/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
force=()
if [[ "${1:-}" == --force ]]; then
    force=(--force)
    shift
fi
out=${1:-$here/scale-docs}
shift || true

if ! command -v pandoc >/dev/null; then
    echo "Installing pandoc"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends pandoc >/dev/null
fi
exec python3 "$here/scale_docs.py" "${force[@]}" "$out" "$@"
