#!/usr/bin/env bash
# A folder converted in shards by GNU parallel, each job a quillet-cli of its own with a private
# working folder and the shared output folder, gives exactly the pages and pictures of one
# quillet-cli run over the whole folder: nothing a document leaves behind in a process changes the
# next one. The folder holds the samples, copies of them under other names (one with a blank) and,
# when present, the real corpus.
#   shard_test.sh BUILD/quillet-cli SAMPLES_DIR [CORPUS_DIR]
# Exits 77 (skipped) without GNU parallel.
set -u
cli=$1
samples=$2
corpus=${3:-}
command -v parallel >/dev/null || { echo "GNU parallel is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # description, condition...
    local what=$1
    shift
    if "$@"; then echo "ok - $what"; else echo "FAILED - $what"; fail=1; fi
}

mkdir "$work/src"
for doc in "$samples"/*.docx; do
    name=$(basename "$doc")
    cp "$doc" "$work/src/$name"
    cp "$doc" "$work/src/copy-$name"
    cp "$doc" "$work/src/another copy of $name"
done
if [[ -n "$corpus" && -d "$corpus" ]]; then
    cp "$corpus"/*.docx "$work/src/"
else
    echo "no corpus at ${corpus:-(none given)}: the samples only"
fi

"$cli" -q -o "$work/whole" "$work/src" >/dev/null 2>"$work/whole.err"
whole_status=$?
check "the single run converts the folder" test "$(find "$work/whole" -maxdepth 1 -name '*.htm' | wc -l)" -gt 0

# Shards: as many as job slots (-m), shards of three (-n 3), and one document per job. {#} is the
# job's number, which names its private working folder.
shard() { # name, parallel's options...
    local name=$1
    shift
    find "$work/src" -name '*.docx' -print0 | sort -z |
        parallel --will-cite -0 -q -j2 --joblog "$work/$name.log" "$@" \
            "$cli" -q -o "$work/$name" --work-dir "$work/w-$name/{#}" {} >/dev/null 2>"$work/$name.err"
    local status=$?
    local jobs=$(($(wc -l <"$work/$name.log") - 1))
    check "$name: the folder was split into $jobs jobs" test "$jobs" -ge 2
    # parallel's status is the number of failed jobs; quillet-cli's is 1 when any document failed.
    check "$name: a job failed exactly when the single run reported a failure" \
        test "$((status != 0))" -eq "$((whole_status != 0))"
    check "$name: the same pages and pictures, byte for byte" diff -r -q "$work/whole" "$work/$name"
}
shard per-slot -m
shard threes -n 3
shard per-document

exit $fail
