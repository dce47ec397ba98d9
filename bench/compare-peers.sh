#!/usr/bin/env bash
# Runs build/quillet-cli side by side with the converters a user would pick instead (pandoc, and
# mammoth from npm) and with the extraction floor (unzip of the whole package to disk, which any
# converter that extracts the package pays), and prints a Markdown report:
#   (a) the real corpus, one process per document;
#   (b) the scale documents of bench/make-scale-docs.sh, one process per document, plus mammoth
#       converting the 16 MB one inside an already running, warmed-up Node process;
#   the linear-cost figures (time of 64 MB / time of 1 MB, Quillet's peak memory against the size
#   of document.xml) and quillet-cli -j 1 against -j 2 on a folder of 50 documents.
# Per tool: documents, successes, median time per document, total time (the sum of the documents'
# medians), peak memory (GNU time's maximum resident size) and the ratios to Quillet.
#
# Quillet and the floor run 3 times per document (the median counts) plus once more under GNU time
# for the memory; the peers, which take seconds, run once, under GNU time. The peers skip the 64 MB
# document unless --peers-64 is given (pandoc needs minutes and many GB for it).
#
#   bench/compare-peers.sh [--quick] [--write] [--peers-64] [--corpus DIR] [--scale DIR]
#     --quick     one run of everything (a rough report in a few minutes)
#     --write     also write the report, with the date and the machine, into bench/RESULTS.md
#                 (a "## Notes" section already there is kept)
#     --corpus    the real documents (default: ../shared/corpus beside the checkout)
#     --scale     the scale documents (default: bench/scale-docs/, made when it holds none)
# Installs what is missing: pandoc, GNU time and unzip from Debian, mammoth into bench/.peers/.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/bench"
cli="$root/build/quillet-cli"
corpus="$root/../shared/corpus"
scale="$bench/scale-docs"
peers="$bench/.peers"
quick=0
write=0
peers64=0
while (($#)); do
    case $1 in
        --quick) quick=1 ;;
        --write) write=1 ;;
        --peers-64) peers64=1 ;;
        --corpus) corpus=${2:?--corpus needs a folder}; shift ;;
        --scale) scale=${2:?--scale needs a folder}; shift ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
repeats=3
((quick)) && repeats=1
[[ -x "$cli" ]] || { echo "build first: scripts/build.sh" >&2; exit 2; }

# ---- what the run needs
missing=()
command -v pandoc >/dev/null || missing+=(pandoc)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v unzip >/dev/null || missing+=(unzip)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}" >&2
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
mammoth_dir="$peers/node_modules/mammoth"
if [[ ! -f "$mammoth_dir/package.json" ]]; then
    echo "Installing mammoth into $peers" >&2
    mkdir -p "$peers"
    npm install --prefix "$peers" --no-audit --no-fund --silent mammoth@1 >&2
fi
if ! compgen -G "$scale/scale-*mb.docx" >/dev/null; then
    "$bench/make-scale-docs.sh" "$scale" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results.tsv"
out="$work/out"
printf 'set\ttool\tdocument\tseconds\tstatus\tpeak_kb\n' >"$results"
# mammoth's own heap limit would stop it on the big documents before the machine's memory does.
export NODE_OPTIONS=--max-old-space-size=16384

# The command line of TOOL for DOCUMENT, writing into $out.
command_for() {
    local tool=$1 doc=$2
    case $tool in
        quillet) cmd=("$cli" -q -o "$out" "$doc") ;;
        floor) cmd=(unzip -o -q "$doc" -d "$out/package") ;;
        pandoc) cmd=(pandoc --quiet -f docx -t html -s "--extract-media=$out/media" -o "$out/page.html" "$doc") ;;
        mammoth) cmd=(node "$mammoth_dir/bin/mammoth" "--output-dir=$out" "$doc") ;;
    esac
}

# Whether the last run of TOOL made its page: the exit status alone says too little for the peers.
made_output() {
    local tool=$1 rc=$2
    case $tool in
        quillet) ((rc == 0)) && compgen -G "$out/*.htm" >/dev/null ;;
        floor) ((rc <= 1)) && [[ -d "$out/package" ]] ;; # 1: warnings only, everything extracted
        pandoc) ((rc == 0)) && [[ -s "$out/page.html" ]] ;;
        mammoth) ((rc == 0)) && compgen -G "$out/*.html" >/dev/null ;;
    esac
}

# Runs TOOL on DOCUMENT: timed runs with nothing around the process, then one run under GNU time
# for the memory (the peers: that one run only). Appends one row per timed run to the results.
measure() {
    local set=$1 tool=$2 doc=$3 runs=$repeats rc t0 t1 ok peak
    command_for "$tool" "$doc"
    if [[ $tool == pandoc || $tool == mammoth ]]; then
        runs=0
    fi
    for ((i = 0; i < runs; i++)); do
        rm -rf "$out" && mkdir -p "$out"
        rc=0
        t0=$EPOCHREALTIME
        "${cmd[@]}" >/dev/null 2>>"$work/stderr.log" || rc=$?
        t1=$EPOCHREALTIME
        ok=fail
        made_output "$tool" "$rc" && ok=ok
        printf '%s\t%s\t%s\t%s\t%s\t\n' "$set" "$tool" "$doc" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.6f", b-a}')" \
            "$ok" >>"$results"
    done
    rm -rf "$out" && mkdir -p "$out"
    rc=0
    t0=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/peak" "${cmd[@]}" >/dev/null 2>>"$work/stderr.log" || rc=$?
    t1=$EPOCHREALTIME
    peak=$(tail -1 "$work/peak")
    [[ $peak =~ ^[0-9]+$ ]] || peak=""
    ok=fail
    made_output "$tool" "$rc" && ok=ok
    if ((runs == 0)); then
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$tool" "$doc" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.6f", b-a}')" \
            "$ok" "$peak" >>"$results"
    else
        printf '%s\t%s\t%s\t\t%s\t%s\n' "$set" "$tool" "$doc" "$ok" "$peak" >>"$results"
    fi
    rm -rf "$out"
}

# Runs every tool over DOCUMENTS, one tool after the other.
run_set() {
    local set=$1 tool doc started n
    shift
    for tool in quillet floor pandoc mammoth; do
        started=$EPOCHREALTIME
        n=0
        for doc in "$@"; do
            if [[ $set == scale && ($tool == pandoc || $tool == mammoth) && $peers64 == 0 && $doc == *-64mb.docx ]]; then
                continue
            fi
            measure "$set" "$tool" "$doc"
            n=$((n + 1))
        done
        printf '%-8s %-8s %3d documents in %6.1f s\n' "$set" "$tool" "$n" \
            "$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN{print b-a}')" >&2
    done
}

# ---- (a) the real corpus
corpus_docs=()
if [[ -d "$corpus" ]]; then
    while IFS= read -r -d '' f; do corpus_docs+=("$f"); done < <(find "$corpus" -maxdepth 1 -name '*.docx' -print0 | sort -z)
fi
if ((${#corpus_docs[@]})); then
    run_set corpus "${corpus_docs[@]}"
else
    echo "no corpus at $corpus: skipped" >&2
fi

# ---- (b) the scale documents
scale_docs=()
for size in 0_25 1 4 16 64; do
    [[ -f "$scale/scale-${size}mb.docx" ]] && scale_docs+=("$scale/scale-${size}mb.docx")
done
run_set scale "${scale_docs[@]}"

# mammoth inside a running process: warmed up on the 1 MB document, then the 16 MB one.
if [[ -f "$scale/scale-16mb.docx" && -f "$scale/scale-1mb.docx" ]]; then
    echo "mammoth in one process on the 16 MB document" >&2
    if line=$(node "$bench/mammoth-inprocess.js" "$mammoth_dir" "$scale/scale-1mb.docx" "$scale/scale-16mb.docx" \
        "$repeats" 2>>"$work/stderr.log"); then
        read -r _ median _ _ _ peak <<<"$line"
        printf 'inprocess\tmammoth\t%s\t%s\tok\t%s\n' "$scale/scale-16mb.docx" "$median" "$peak" >>"$results"
    else
        printf 'inprocess\tmammoth\t%s\t\tfail\t\n' "$scale/scale-16mb.docx" >>"$results"
    fi
fi

# ---- quillet-cli -j 1 against -j 2 on 50 documents: the two smaller scale documents, then the
# corpus, taken in turn until there are 50.
jobs_note=""
pool=()
for size in 0_25 1; do
    [[ -f "$scale/scale-${size}mb.docx" ]] && pool+=("$scale/scale-${size}mb.docx")
done
pool+=("${corpus_docs[@]}")
if ! grep -qE '^ *-j[, ]' <<<"$("$cli" --help 2>/dev/null)"; then
    jobs_note="quillet-cli has no -j option yet: the -j 1 / -j 2 comparison was skipped."
    echo "$jobs_note" >&2
elif ((${#pool[@]} == 0)); then
    jobs_note="No documents to fill the folder of 50: the -j 1 / -j 2 comparison was skipped."
    echo "$jobs_note" >&2
else
    mkdir -p "$work/batch50"
    scale_copies=0
    for ((i = 0; i < 50; i++)); do
        doc=${pool[i % ${#pool[@]}]}
        [[ $doc == "$scale"/* ]] && scale_copies=$((scale_copies + 1))
        cp "$doc" "$work/batch50/$(printf '%02d' "$i")-$(basename "$doc")"
    done
    jobs_note="The folder: $scale_copies scale and $((50 - scale_copies)) corpus documents, \
$(du -sk "$work/batch50" | awk '{printf "%.1f MB", $1 / 1024}') of packages; median of $repeats run(s)."
    echo "quillet-cli -j 1 and -j 2 on 50 documents" >&2
    for ((r = 0; r < repeats; r++)); do
        for j in 1 2; do
            rm -rf "$out"
            # Status 1 says a document failed: the corpus holds one that fails by design, in both
            # runs alike. Anything else (a crash, a usage error) fails the run.
            rc=0
            t0=$EPOCHREALTIME
            "$cli" -q -j "$j" -o "$out" "$work/batch50" >/dev/null 2>>"$work/stderr.log" || rc=$?
            t1=$EPOCHREALTIME
            printf 'batch50\tquillet -j %s\t%s\t%s\t%s\t\n' "$j" "$work/batch50" \
                "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.6f", b-a}')" "$( ((rc <= 1)) && echo ok || echo fail)" \
                >>"$results"
        done
    done
fi

# ---- the report
# Only the first line of each tool's version text is wanted; sed reads the rest too, so no writer
# is cut off by a closed pipe (which pipefail would count as a failure).
machine=(--date "$(date -u '+%Y-%m-%d %H:%M UTC')" --cores "$(nproc)"
         --cpu "$(lscpu | awk '/^Model name:/ && !n++ {sub(/^Model name: */, ""); print}')"
         --memory "$(awk '/^MemTotal:/{printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
         --quillet "$("$cli" --version 2>/dev/null | sed -n 1p), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"
         --pandoc "$(pandoc --version | sed -n 1p)"
         --mammoth "mammoth $(node -p "require('$mammoth_dir/package.json').version") on Node $(node --version)"
         --floor "$(unzip -v | awk 'NR == 1 {print "unzip " $2}')"
         --repeats "$repeats" --corpus-dir "$corpus" --jobs-note "$jobs_note")
report=$(python3 "$bench/peer_report.py" "${machine[@]}" "$results")
echo "$report"
if ((write)); then
    target="$bench/RESULTS.md"
    notes=""
    [[ -f "$target" ]] && notes=$(sed -n '/^## Notes/,$p' "$target")
    {
        echo "# Benchmark results"
        echo
        echo "Written by \`bench/compare-peers.sh --write$( ((quick)) && echo ' --quick')\`."
        echo
        echo "$report"
        if [[ -n "$notes" ]]; then
            echo
            echo "$notes"
        fi
    } >"$target"
    echo "written: $target" >&2
fi
if [[ -s "$work/stderr.log" ]]; then
    echo "(the tools' error output: $(wc -l <"$work/stderr.log") lines; first ones:)" >&2
    head -5 "$work/stderr.log" >&2
fi
