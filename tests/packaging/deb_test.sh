#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch folder and checks that
# it holds what a user needs and that its programs start:  deb_test.sh BUILD_DIR SAMPLES_DIR
set -u
build=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok - $what"; else echo "FAILED - $what"; fail=1; fi
}

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1)
check "cpack builds a package" test $? -eq 0 || cat "$work/cpack.log"
deb=$(ls "$work"/pkg/quillet_*.deb 2>/dev/null | head -1)
check "the package is named quillet_VERSION_ARCH.deb" test -n "$deb"
[[ -n "$deb" ]] || exit 1

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for file in usr/bin/quillet usr/bin/quillet-cli usr/share/quillet/help.htm \
    usr/share/applications/quillet.desktop usr/share/icons/hicolor/scalable/apps/quillet.svg \
    usr/share/icons/hicolor/48x48/apps/quillet.png usr/share/icons/hicolor/256x256/apps/quillet.png \
    usr/share/man/man1/quillet-cli.1.gz usr/share/man/man1/quillet.1.gz; do
    check "installs /$file" test -s "$root/$file"
done
check "the manual page describes the options" bash -c "zcat '$root/usr/share/man/man1/quillet-cli.1.gz' | grep -q 'no\\\\-optimize'"
check "the manual page names the program, not the build folder" \
    bash -c "zcat '$root/usr/share/man/man1/quillet-cli.1.gz' | grep -qx '.B quillet-cli' && ! zcat '$root/usr/share/man/man1/quillet-cli.1.gz' | grep -q '$build'"
check "the menu entry starts the window with its icon" \
    bash -c "grep -qx 'Exec=quillet %f' '$root/usr/share/applications/quillet.desktop' && grep -qx 'Icon=quillet' '$root/usr/share/applications/quillet.desktop'"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 qt6-qpa-plugins libpcre2-8-0 zlib1g libstdc++6; do
    check "depends on $lib" grep -q "$lib" <<<"$depends"
done

check "quillet-cli starts" bash -c "'$root/usr/bin/quillet-cli' --version | grep -qx 'quillet-cli [0-9.]*'"
check "quillet starts" bash -c "'$root/usr/bin/quillet' --version | grep -qx 'quillet [0-9.]*'"
"$root/usr/bin/quillet-cli" -q -o "$work/out" "$samples"
check "the installed quillet-cli converts the samples" test $? -eq 0 -a -s "$work/out/tables.htm"
exit $fail
