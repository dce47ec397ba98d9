#!/usr/bin/env bash
# End-to-end checks of quillet-cli: exit status, output files, and that sources stay untouched.
#   cli_test.sh BUILD/quillet-cli SAMPLES_DIR
set -u
cli=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # description, condition...
    local what=$1
    shift
    if "$@"; then echo "ok - $what"; else echo "FAILED - $what"; fail=1; fi
}

cp -r "$samples" "$work/src"
before=$(cd "$work/src" && sha256sum ./*.docx)

"$cli" -o "$work/out" "$work/src" >"$work/stdout" 2>"$work/stderr"
check "a folder of good documents exits 0" test $? -eq 0
check "a page for every document" test "$(ls "$work/out"/*.htm | wc -l)" -eq "$(ls "$work/src"/*.docx | wc -l)"
check "pictures copied beside the page" test -s "$work/out/picture.media/image1.png"
check "the list ends with the finish message" grep -q "^Files Conversion Finished.$" "$work/stdout"
check "every row is OK" test "$(grep -c '  OK$' "$work/stdout")" -eq "$(ls "$work/src"/*.docx | wc -l)"
check "sources unchanged" test "$before" = "$(cd "$work/src" && sha256sum ./*.docx)"

"$cli" "$work/src" >/dev/null 2>&1
check "default output folder is the source's output/" test -s "$work/src/output/tables.htm"

printf 'not a zip' >"$work/bad.docx"
"$cli" -q -o "$work/out2" "$work/bad.docx" "$work/src/links.docx" >"$work/stdout" 2>"$work/stderr"
check "a failed document exits 1" test $? -eq 1
check "-q prints only the error" test ! -s "$work/stdout"
check "the error names the document" grep -q "bad.docx" "$work/stderr"
check "the good document is still converted" test -s "$work/out2/links.htm"

"$cli" --no-such-option >/dev/null 2>&1
check "a usage error exits 2" test $? -eq 2
"$cli" "$work/missing" >/dev/null 2>&1
check "a missing source exits 2" test $? -eq 2
: >"$work/afile"
"$cli" -o "$work/afile/out" "$work/src" >/dev/null 2>&1
check "an output folder that cannot be created exits 2" test $? -eq 2

"$cli" "$work/bad.docx" >"$work/stdout" 2>/dev/null
check "an Error row is followed by its message" grep -A1 -q "  Error$" "$work/stdout"
check "... which names the problem" bash -c "grep -A1 '  Error$' '$work/stdout' | tail -1 | grep -q '^    .'"
check "a file source's default output folder is its folder's output/" test -d "$work/output"

"$cli" --help >/dev/null 2>&1
check "--help exits 0" test $? -eq 0
"$cli" --version >/dev/null 2>&1
check "--version exits 0" test $? -eq 0

cp "$work/src/links.docx" "$work/links.doc"
"$cli" -o "$work/out4" "$work/links.doc" >/dev/null 2>&1
check "a file that is not a .docx is a usage error" test $? -eq 2
check "... and gives no page named like the source" test ! -e "$work/out4/links.doc"

mkdir -p "$work/w/package/keep" && cp "$work/src/links.docx" "$work/w/package/keep/"
"$cli" --work-dir "$work/w" -o "$work/out5" "$work/w/package/keep/links.docx" >/dev/null 2>&1
check "a source inside the working folder is a usage error" test $? -eq 2
check "... and the source survives" test -s "$work/w/package/keep/links.docx"
"$cli" --work-dir "$work/w" -o "$work/w/package/out" "$work/src/links.docx" >/dev/null 2>&1
check "an output folder inside the working folder is a usage error" test $? -eq 2

"$cli" --no-page-margin --no-optimize -o "$work/out3" "$work/src/tables.docx" >/dev/null 2>&1
check "--no-page-margin leaves out the page box" bash -c "! grep -q 'div.page' '$work/out3/tables.htm'"

# An interrupt still removes the private working folder. A FIFO named like a document keeps the
# tool waiting in the middle of a document until it is signalled.
mkdir -p "$work/tmp" "$work/fifo"
mkfifo "$work/fifo/wait.docx"
TMPDIR="$work/tmp" "$cli" -q -o "$work/out4" "$work/fifo" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
    compgen -G "$work/tmp/quillet-*" >/dev/null && break
    sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
check "an interrupt exits 128 + the signal" test $? -eq 143
check "an interrupt removes the private working folder" bash -c "! compgen -G '$work/tmp/quillet-*' >/dev/null"

exit $fail
