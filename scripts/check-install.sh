#!/usr/bin/env bash
# check-install.sh BUILD_DIR: installs the build into BUILD_DIR/install-check (under /usr, as the
# Debian package does) and checks what a desktop and a software centre read there: both
# programs, the launcher entry, the AppStream metainfo, the icons, and the man page, which must
# say what varn-cli --help says. Needs desktop-file-utils, appstream, man-db (scripts/setup.sh).
set -euo pipefail
build=$(cd "$1" && pwd)
dest=$build/install-check
usr=$dest/usr
id=io.github.varn
fail() {
    echo "check-install: $*" >&2
    exit 1
}
# Whitespace squeezed, so that man's indentation and line breaks do not count.
squeezed() { tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'; }

# cmake --install rewrites the build's install_manifest.txt, which names the files of the user's
# own install (README: how to uninstall): it is put back as it was.
manifest=$build/install_manifest.txt
saved=$dest.manifest
rm -f "$saved"
[ ! -f "$manifest" ] || cp -p "$manifest" "$saved"
restoreManifest() { if [ -f "$saved" ]; then mv -f "$saved" "$manifest"; else rm -f "$manifest"; fi; }
trap restoreManifest EXIT

rm -rf "$dest"
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
for program in varn varn-cli; do
    [ -x "$usr/bin/$program" ] || fail "bin/$program is not installed"
done
compgen -G "$usr/share/varn/update/*.xml" >/dev/null ||
    fail "no update descriptors in share/varn/update"
[ ! -e "$usr/bin/update" ] || fail "a folder under bin/"
# A build with the keyring module installs it where the programs look for it.
if [ -f "$build/src/platform/libvarnkeyring.so" ]; then
    [ -f "$usr/lib/varn/libvarnkeyring.so" ] || fail "lib/varn/libvarnkeyring.so is not installed"
fi

desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
# The tree too: the metainfo's launchable names the installed launcher entry.
appstreamcli validate-tree --no-net "$dest"

icons=$usr/share/icons/hicolor
[ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
    file "$icons/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
        fail "no $size px icon"
done

page=$usr/share/man/man1/varn-cli.1.gz
manText=$(LC_ALL=C MANWIDTH=2000 man -l "$page" 2>"$dest/man-errors" | col -b | squeezed)
[ ! -s "$dest/man-errors" ] || fail "man -l: $(cat "$dest/man-errors")"
while IFS= read -r line; do
    # The first usage line is the SYNOPSIS's first, without its "usage:".
    wanted=$(printf '%s' "${line#usage:}" | squeezed)
    [ -z "$wanted" ] || [[ $manText == *"$wanted"* ]] || fail "the man page lacks: $wanted"
done < <("$usr/bin/varn-cli" --help)
version=$("$usr/bin/varn-cli" --version)
[[ $manText == *"$version"* ]] || fail "the man page is not of $version"
echo "check-install: the installed files are valid"
