#!/usr/bin/env bash
# End-to-end checks of quillet-cli: exit status, output files, messages, interruptions, the working
# folder, and that sources stay untouched.
#   cli_test.sh BUILD/quillet-cli SAMPLES_DIR
set -u
cli=$(realpath "$1")
samples=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-cli-test.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
check() { # description, condition...
    local what=$1
    shift
    if "$@"; then echo "ok - $what"; else echo "FAILED - $what"; fail=1; fi
}
has_match() { compgen -G "$1" >/dev/null; }
no_match() { ! has_match "$1"; }
# Private working folders go below a folder of the test's own, so that leftovers can be seen.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

cp -r "$samples" "$work/src"
rm -rf "$work/src/output"
count=$(ls "$work/src"/*.docx | wc -l)
before=$(cd "$work/src" && sha256sum ./*.docx)

"$cli" -o "$work/out" "$work/src" >"$work/stdout" 2>"$work/stderr"
check "a folder of good documents exits 0" test $? -eq 0
check "a page for every document" test "$(ls "$work/out"/*.htm | wc -l)" -eq "$count"
check "pictures copied beside the page" test -s "$work/out/picture.media/image1.png"
check "the list ends with the finish message" grep -q "^Files Conversion Finished.$" "$work/stdout"
check "... and the closing count" test "$(tail -1 "$work/stdout")" = "$count converted, 0 failed"
check "every row is OK" test "$(grep -c '  OK$' "$work/stdout")" -eq "$count"
check "nothing on stderr when all went well" test ! -s "$work/stderr"
check "sources unchanged" test "$before" = "$(cd "$work/src" && sha256sum ./*.docx)"
check "no working folder left" no_match "$TMPDIR/*"

"$cli" "$work/src" >/dev/null 2>&1
check "default output folder is the source's output/" test -s "$work/src/output/tables.htm"
rm -rf "$work/src/output"

# --- Sources are read-only ------------------------------------------------------------------------
# Pages and media folders go into the sources' own folder, again over the pages of the run before,
# on one thread and on two: every source keeps its bytes and its time. A page in the way that is a
# link to a source fails its document instead of being written through the link.
cp -r "$samples" "$work/ro"
rm -rf "$work/ro/output"
touch -d '2001-02-03 04:05:06.789' "$work/ro"/*.docx
ro_state() { (cd "$work/ro" && stat -c '%n %s %y' ./*.docx && sha256sum ./*.docx); }
ro_before=$(ro_state)
"$cli" -q -o "$work/ro" "$work/ro"
check "pages into the source folder: exit 0" test $? -eq 0
"$cli" -q -j 2 -o "$work/ro" "$work/ro"
check "... again over them, on two threads: exit 0" test $? -eq 0
check "... with the pages and pictures beside the sources" test -s "$work/ro/picture.htm" -a -s "$work/ro/picture.media/image1.png"
check "sources keep their bytes and times" test "$ro_before" = "$(ro_state)"
rm "$work/ro/tables.htm"
ln -s links.docx "$work/ro/tables.htm"
"$cli" -q -o "$work/ro" "$work/ro" 2>"$work/stderr"
check "a page that is a link to a source fails its document" test $? -eq 1
check "... saying so" grep -qxF "$work/ro/tables.docx: The page would overwrite the source document $work/ro/links.docx: $work/ro/tables.htm" "$work/stderr"
check "... and the sources keep their bytes and times" test "$ro_before" = "$(ro_state)"

# --- Failures cannot be missed --------------------------------------------------------------------
printf 'not a zip' >"$work/bad.docx"
"$cli" -q -o "$work/out2" "$work/bad.docx" "$work/src/links.docx" >"$work/stdout" 2>"$work/stderr"
check "a failed document exits 1" test $? -eq 1
check "-q prints only the error" test ! -s "$work/stdout"
check "the error names the document and its cause" \
    grep -qx "$work/bad.docx: Incomplete Zip File: not a ZIP package" "$work/stderr"
check "-q ends with the count when something failed" grep -qx "quillet-cli: 1 converted, 1 failed" "$work/stderr"
check "the good document is still converted" test -s "$work/out2/links.htm"

mkdir "$work/allbad"
printf 'x' >"$work/allbad/a.docx"
: >"$work/allbad/b.docx"
"$cli" -o "$work/out6" "$work/allbad" >"$work/stdout" 2>"$work/stderr"
check "all failed: exit 1" test $? -eq 1
check "all failed: each failure on stderr when stdout is no terminal" test "$(grep -c "^$work/allbad/" "$work/stderr")" -eq 2
check "... with its cause" grep -qx "$work/allbad/b.docx: The package has no main document part .*: the file is empty" "$work/stderr"
check "all failed: the count on stdout and stderr" bash -c "grep -qx '0 converted, 2 failed' '$work/stdout' &&
    grep -qx 'quillet-cli: 0 converted, 2 failed' '$work/stderr'"
check "all failed: the list says no page was saved, not where" bash -c "grep -qx 'No HTML file was saved.' '$work/stdout' &&
    ! grep -q 'have been saved' '$work/stdout'"
check "an Error row is followed by its message" grep -A1 -q "  Error$" "$work/stdout"
check "... which names the problem" grep -qx "    Incomplete Zip File: not a ZIP package" "$work/stdout"

cp "$work/allbad/a.docx" "$work/src/broken.docx"
"$cli" -o "$work/out7" "$work/src" >"$work/stdout" 2>"$work/stderr"
check "some failed: exit 1" test $? -eq 1
check "some failed: only the failure on stderr, then the count" bash -c "test \$(wc -l <'$work/stderr') -eq 2 &&
    grep -qx '$work/src/broken.docx: Incomplete Zip File: not a ZIP package' '$work/stderr' &&
    grep -qx 'quillet-cli: $count converted, 1 failed' '$work/stderr'"
rm "$work/src/broken.docx"

for what in empty text-only subfolder-only; do
    mkdir "$work/$what"
done
echo hello >"$work/text-only/readme.txt"
mkdir "$work/subfolder-only/old.docx"
for what in empty text-only subfolder-only; do
    "$cli" "$work/$what" >"$work/stdout" 2>"$work/stderr"
    check "nothing to convert ($what): exit 1" test $? -eq 1
    check "... says so" grep -qx "quillet-cli: nothing to convert" "$work/stderr"
    check "... and creates no output folder" test ! -e "$work/$what/output"
done

"$cli" -o "$work/out8" "$work/src" >/dev/full 2>"$work/stderr"
check "a list that cannot be written (full device) is a failure" test $? -eq 1
check "... which says why" grep -q "cannot write the list to standard output: No space left on device" "$work/stderr"
"$cli" -o "$work/out8" "$work/src" >&- 2>/dev/null
check "a list that cannot be written (stdout closed) is a failure" test $? -eq 1
"$cli" -q -o "$work/out8" "$work/src" >&- 2>/dev/null
check "... unless -q asked for no list" test $? -eq 0

# --- Arguments ----------------------------------------------------------------------------------
"$cli" --no-such-option >/dev/null 2>&1
check "a usage error exits 2" test $? -eq 2
for arg in --no-such-option -v -report.docx; do
    "$cli" "$arg" >/dev/null 2>"$work/stderr"
    check "unknown option $arg is named" grep -q -- "unknown option: $arg (.*\./$arg.* --" "$work/stderr"
done
mkdir "$work/dash" && cp "$work/src/links.docx" "$work/dash/-report.docx"
(cd "$work/dash" && "$cli" -q -o out -- -report.docx)
check "after -- a name starting with - is a source" test -s "$work/dash/out/-report.htm"
"$cli" >/dev/null 2>"$work/stderr"
check "a missing SOURCE exits 2" test $? -eq 2
"$cli" -o "" "$work/src" >/dev/null 2>"$work/stderr"
check "-o \"\" is a usage error" test $? -eq 2
check "... that names -o and creates nothing" bash -c "grep -q -- '-o/--output' '$work/stderr' && test ! -e '$work/src/output'"
"$cli" --work-dir "" "$work/src" >/dev/null 2>"$work/stderr"
check "--work-dir \"\" is a usage error naming --work-dir" bash -c "test $? -eq 2 && grep -q -- '--work-dir' '$work/stderr'"
"$cli" "$work/missing" >/dev/null 2>&1
check "a missing source exits 2" test $? -eq 2
: >"$work/afile"
"$cli" -o "$work/afile/out" "$work/src" >/dev/null 2>&1
check "an output folder that cannot be created exits 2" test $? -eq 2
"$cli" -q -o "$work/deep/new/out" "$work/src/links.docx" >/dev/null 2>&1
check "a deep new output folder is created" test -s "$work/deep/new/out/links.htm"
# A folder nobody may write into, root included where the file system has the immutable flag.
mkdir "$work/locked"
chmod 555 "$work/locked"
chattr +i "$work/locked" 2>/dev/null
if ! touch "$work/locked/probe" 2>/dev/null; then
    "$cli" -o "$work/locked" "$work/src" >"$work/stdout" 2>"$work/stderr"
    check "an output folder that cannot be written exits 2" test $? -eq 2
    check "... at once, before any document, saying why" bash -c "test ! -s '$work/stdout' &&
        grep -q -- '-o/--output: cannot write into output folder $work/locked/: ' '$work/stderr'"
else
    echo "ok - an output folder that cannot be written # SKIP it can be written here"
    rm -f "$work/locked/probe"
fi
chattr -i "$work/locked" 2>/dev/null
chmod 755 "$work/locked"
"$cli" --work-dir "$work/afile/w" "$work/src" >/dev/null 2>"$work/stderr"
check "a working folder that cannot be created exits 2" test $? -eq 2
check "... and says it concerns --work-dir" grep -q -- "--work-dir $work/afile/w: .*Not a directory" "$work/stderr"
check "a file source's default output folder is its folder's output/" bash -c "'$cli' -q '$work/bad.docx' 2>/dev/null; test -d '$work/output'"

"$cli" --help >"$work/stdout" 2>&1
check "--help exits 0" test $? -eq 0
check "--help says the working folder is emptied before each document" grep -q "emptied before each document" "$work/stdout"
"$cli" --version >"$work/stdout" 2>&1
check "--version exits 0" test $? -eq 0
check "... with the release the window's About box shows" grep -qx "quillet-cli [0-9]*\.[0-9]*\.[0-9]*" "$work/stdout"

cp "$work/src/links.docx" "$work/links.doc"
"$cli" -o "$work/out4" "$work/links.doc" >/dev/null 2>&1
check "a file that is not a .docx is a usage error" test $? -eq 2
check "... and gives no page named like the source" test ! -e "$work/out4/links.doc"

# A source in a folder that cannot be read says so, not "no such file". Root reads everything, so
# the check runs as another user then.
mkdir -p "$work/perm/locked" && cp "$work/src/links.docx" "$work/perm/locked/"
chmod 755 "$work" "$work/perm" && chmod 700 "$work/perm/locked"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod 000 "$work/perm/locked"
fi
"${as_user[@]}" "$cli" -q -o "$work/perm/out" "$work/perm/locked/links.docx" >/dev/null 2>"$work/stderr"
check "a source in an unreadable folder exits 2" test $? -eq 2
check "... giving the reason" grep -qx "quillet-cli: cannot read $work/perm/locked/links.docx: Permission denied" "$work/stderr"
chmod 700 "$work/perm/locked" "$work"

# --- Listing ----------------------------------------------------------------------------------------
mkdir "$work/odd"
cp "$work/src/links.docx" "$work/odd/"
mkfifo "$work/odd/wait.docx"
mkdir "$work/odd/sub.docx"
timeout 20 "$cli" -o "$work/oddout" "$work/odd" >"$work/stdout" 2>"$work/stderr"
check "a FIFO and a folder named .docx neither hang nor fail the batch" test $? -eq 0
check "... they are skipped with a notice" bash -c "
    grep -qx 'quillet-cli: skipped $work/odd/wait.docx: a named pipe (FIFO), not a document' '$work/stderr' &&
    grep -qx 'quillet-cli: skipped $work/odd/sub.docx: a folder, not a document' '$work/stderr'"
check "... and counted" test "$(tail -1 "$work/stdout")" = "1 converted, 0 failed, 2 skipped"

"$cli" -o "$work/twice" "$work/src/links.docx" "$work/src/links.docx" "$work/src" >"$work/stdout" 2>"$work/stderr"
check "a source given twice is converted once" bash -c "test $? -eq 0 && test \$(grep -c 'links.docx' '$work/stdout') -eq 1"

mkdir -p "$work/a" "$work/b"
cp "$work/src/links.docx" "$work/a/report.docx" && cp "$work/src/tables.docx" "$work/b/other.docx"
"$cli" -o "$work/two" "$work/a" "$work/b" >"$work/stdout" 2>&1
check "rows from several folders show their folders" bash -c "grep -q '^  a/report.docx ' '$work/stdout' &&
    grep -q '^  b/other.docx ' '$work/stdout'"

mkdir "$work/ctl" && cp "$work/src/links.docx" "$work/ctl/$(printf 'a\033[31mb').docx"
"$cli" -o "$work/ctlout" "$work/ctl" >"$work/stdout" 2>&1
check "control characters in names are shown escaped" grep -qF '  a\x1B[31mb.docx' "$work/stdout"

# --- Progress -----------------------------------------------------------------------------------
script -qec "'$cli' -o '$work/ttyout' '$work/src'" /dev/null >"$work/tty" 2>&1
check "progress shows the position in the batch" grep -aq "$count/$count \[" "$work/tty"

# --- The working folder ---------------------------------------------------------------------------
mkdir -p "$work/uw/package" && echo mine >"$work/uw/package/notes.txt"
"$cli" --work-dir "$work/uw" -o "$work/uout" "$work/src/links.docx" >/dev/null 2>"$work/stderr"
check "a package/ the tool did not create is refused" test $? -eq 2
check "... and the user's file survives" test "$(cat "$work/uw/package/notes.txt")" = mine
check "... and the message names it and --work-dir" grep -q -- "--work-dir $work/uw: .*$work/uw/package" "$work/stderr"

"$cli" -q --work-dir "$work/w" -o "$work/out5" "$work/src/links.docx"
check "--work-dir keeps what was extracted" test -s "$work/w/package/word/document.xml"
mkdir -p "$work/w/package/keep" && cp "$work/src/links.docx" "$work/w/package/keep/"
"$cli" --work-dir "$work/w" -o "$work/out5" "$work/w/package/keep/links.docx" >/dev/null 2>&1
check "a source inside the working folder is a usage error" test $? -eq 2
check "... and the source survives" test -s "$work/w/package/keep/links.docx"
"$cli" --work-dir "$work/w" -o "$work/w/package/out" "$work/src/links.docx" >/dev/null 2>&1
check "an output folder inside the working folder is a usage error" test $? -eq 2

# A batch long enough to be caught in the middle: copies of the samples are added until a run takes
# at least 200 ms on this machine; batch_ms is how long it takes.
mkdir "$work/many"
copies=0
batch_ms=0
now_ms() { echo $(($(date +%s%N) / 1000000)); }
while [ "$batch_ms" -lt 200 ] && [ "$copies" -lt 2000 ]; do
    for i in $(seq "$copies" $((copies * 2 + 4))); do
        for f in "$work/src"/*.docx; do cp "$f" "$work/many/$i-$(basename "$f")"; done
    done
    copies=$((copies * 2 + 5))
    start=$(now_ms)
    "$cli" -q -o "$work/timing" "$work/many"
    batch_ms=$(($(now_ms) - start))
done
echo "# a batch of $(ls "$work/many" | wc -l) documents takes $batch_ms ms"
"$cli" -q --work-dir "$work/w" -o "$work/mout" "$work/many" &
first=$!
# Its first page shows that it holds the folder (probing the lock could itself turn the run away).
for _ in $(seq 500); do
    has_match "$work/mout/*.htm" && break
    sleep 0.01
done
"$cli" -q --work-dir "$work/w" -o "$work/mout2" "$work/src/links.docx" >/dev/null 2>"$work/stderr"
check "a second run on a working folder in use exits 2" test $? -eq 2
check "... naming the folder" grep -q -- "--work-dir $work/w: .*\"$work/w\" is in use" "$work/stderr"
check "... and writes nothing" test ! -e "$work/mout2/links.htm"
wait "$first"
check "the first run is not disturbed" test $? -eq 0

# Several documents at once give the list and the pages of one at a time.
"$cli" -j 1 -o "$work/j1" "$work/many" >"$work/j1.list" 2>/dev/null
"$cli" -j 3 -o "$work/j3" "$work/many" >"$work/j3.list" 2>/dev/null
check "-j 3 prints the list of -j 1" diff <(sed "s|$work/j1|OUT|" "$work/j1.list") <(sed "s|$work/j3|OUT|" "$work/j3.list")
check "... and writes the same pages and pictures" diff -r "$work/j1" "$work/j3"
"$cli" -j 0 "$work/src" >/dev/null 2>&1
check "-j 0 is a usage error" test $? -eq 2

# Two at a time, the documents are still taken in list order: a reader that stops after the first
# two rows leaves the first rows' pages and few others (a few more per job while the reader goes
# away; not the whole batch).
"$cli" -j 2 -o "$work/order" "$work/many" 2>/dev/null | head -3 >"$work/order.list"
check "-j 2 | head -3 stops the batch" test "${PIPESTATUS[0]}" -eq 141
first_two=$(sed -n '2,3p' "$work/order.list" | awk '{print $1}' | sed 's/\.docx$/.htm/')
check "... after converting the first rows" bash -c "cd '$work/order' && ls $(echo $first_two) >/dev/null"
check "... and not many more" test "$(ls "$work/order"/*.htm | wc -l)" -lt "$(($(ls "$work/many" | wc -l) / 2))"

"$cli" --no-page-margin --no-optimize -o "$work/out3" "$work/src/tables.docx" >/dev/null 2>&1
check "--no-page-margin leaves out the page box" bash -c "! grep -q 'div.page' '$work/out3/tables.htm'"

# --- Interrupts -----------------------------------------------------------------------------------
# Each of the five signals, several times, at a random moment of a run: the run stops with
# 128 + the signal (or finishes first), leaves no working folder, and every row it printed is a
# document that was really converted.
bad=0
stopped=0
for sig in INT TERM HUP QUIT PIPE; do
    for run in 1 2 3 4; do
        # One document at a time, and several at once.
        "$cli" -j $((run % 2 ? 1 : 3)) -o "$work/iout" "$work/many" >"$work/istdout" 2>"$work/istderr" &
        pid=$!
        delay=$((RANDOM * batch_ms / 32768))
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        kill -s "$sig" "$pid" 2>/dev/null
        wait "$pid"
        rc=$?
        if [ "$rc" -eq $((128 + $(kill -l "$sig"))) ]; then
            stopped=$((stopped + 1))
            # A signal that comes before the handlers are in place ends the process at once; it has
            # printed and made nothing then.
            if [ -s "$work/istdout" ] && ! grep -q "^quillet-cli: stopped by SIG$sig; " "$work/istderr"; then
                bad=1
                echo "# $sig: no notice"
            fi
        elif [ "$rc" -ne 0 ]; then
            bad=1
            echo "# $sig run $run: exit $rc"
        fi
        no_match "$TMPDIR/*" || { bad=1; echo "# $sig run $run: working folder left"; }
        if grep -v '  OK$' "$work/istdout" | grep -qv -e '^File Name' -e '^Files Conversion' -e '^HTML files' \
            -e "^$work/iout/\$" -e ' converted, 0 failed$'; then
            bad=1
            echo "# $sig run $run: a row that is not OK"
            cat "$work/istdout"
        fi
        if grep -qv "^quillet-cli: stopped by SIG$sig; " "$work/istderr"; then
            bad=1
            echo "# $sig run $run: unexpected messages"
            cat "$work/istderr"
        fi
    done
done
check "random-moment interrupts leave no working folder and no false row" test "$bad" -eq 0
echo "# $stopped of 20 interrupted runs were stopped"
check "... and most stop the batch with 128 + the signal" test "$stopped" -ge 10

# Runs that must still be busy when the test acts on them convert the batch twice over (two
# folders of copies), so that a loaded machine cannot let them finish first.
cp -r "$work/many" "$work/many2"
# The reader goes away after the list's first line, which comes before any document is done.
"$cli" -o "$work/hout" "$work/many" "$work/many2" 2>"$work/stderr" | head -1 >/dev/null
check "a reader that goes away stops the batch with 141" test "${PIPESTATUS[0]}" -eq 141
check "... and leaves no working folder" no_match "$TMPDIR/*"

# A run killed outright leaves its private folder; the next run removes it.
"$cli" -q -o "$work/kout" "$work/many" "$work/many2" &
pid=$!
for _ in $(seq 500); do
    compgen -G "$TMPDIR/quillet-work-*" >/dev/null && break
    sleep 0.01
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
check "a killed run leaves its private folder behind" has_match "$TMPDIR/quillet-work-$pid-*"
"$cli" -q -o "$work/kout" "$work/src/links.docx"
check "the next run removes the folder of a run that is gone" no_match "$TMPDIR/*"

exit $fail
