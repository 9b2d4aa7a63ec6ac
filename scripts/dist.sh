#!/usr/bin/env bash
# make dist: the release folder build/dist, from a fresh build of the
# win32 preset in build/release:
#
#   TavrinSvc-<version>-x86.msi   the Windows Installer package
#   TavrinSvc-<version>-x86.zip   TavrinSvc.exe, install-service.cmd and
#                                 uninstall-service.cmd (CR LF), README.txt
#   SHA256SUMS                    for sha256sum -c
#
# Two builds of the same commit give the same bytes, wherever and whenever
# they run: every time stamp is SOURCE_DATE_EPOCH, by default the time of
# the commit (git log -1 --format=%ct); the linker takes the PE header's
# from it, build-msi.cmake the package's, this script the zip's.
#
# With SIGN_PFX (a PKCS#12 file) and SIGN_PASS, TavrinSvc.exe and the
# package's TavrinSetup.dll are signed before they are packaged and the
# package after, SHA-256, time-stamped when SIGN_TIMESTAMP_URL names a
# time-stamping authority (scripts/sign.sh), and every signature is
# verified before SHA256SUMS is written.  Without SIGN_PFX the files are
# left unsigned, which the last line says.  build/dist is removed first
# and put in place only once it is complete: a failed build, signing
# included, leaves no build/dist at all.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
release=build/release
out=build/dist
partial=build/dist.partial

say() { printf 'dist: %s\n' "$*"; }
fail() {
    printf 'dist: %s\n' "$*" >&2
    exit 1
}
trap 'rm -rf "$partial"' EXIT

mkdir -p build
rm -rf "$out" "$partial"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
        fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', not a number of seconds"
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    say "note: the tree has changes that are not committed; this is not the commit's release"
fi

signing=no
if [ -n "${SIGN_PFX:-}" ]; then
    case "$SIGN_PFX" in /*) ;; *) SIGN_PFX="$PWD/$SIGN_PFX" ;; esac
    export SIGN_PFX SIGN_PASS=${SIGN_PASS-}
    bash scripts/sign.sh check >/dev/null || fail "nothing built: SIGN_PFX cannot sign (above)"
    signing=yes
fi

say "building the release in $release (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
rm -rf "$release"
mkdir -p "$release"
cmake --preset win32 -B "$release" >"$release/configure.log" 2>&1 ||
    { tail -30 "$release/configure.log" >&2; fail "configuring $release failed"; }
cmake --build "$release" --target TavrinSvc TavrinSetup -j 2 >"$release/build.log" 2>&1 ||
    { tail -30 "$release/build.log" >&2; fail "building $release failed"; }

params="$release/packaging/msi/tavrin_msi.cmake"
version=$(sed -n 's/^set(VERSION \(.*\))$/\1/p' "$params")
[ -n "$version" ] || fail "no version in $params"
name="TavrinSvc-$version-x86"
stage="$release/stage"
mkdir -p "$stage" "$partial"
cp "$release/TavrinSvc.exe" "$release/dist/TavrinSetup.dll" "$stage/"

if [ "$signing" = yes ]; then
    for file in TavrinSvc.exe TavrinSetup.dll; do
        bash scripts/sign.sh sign "$stage/$file" "$stage/$file" TavrinSvc
        bash scripts/sign.sh verify "$stage/$file" >/dev/null
    done
fi

cmake -DPARAMS="$params" -DPROGRAM="$stage/TavrinSvc.exe" -DACTIONS="$stage/TavrinSetup.dll" \
    -DWORK_DIR="$release/msi" -DOUTPUT="$stage/$name.msi" -P packaging/msi/build-msi.cmake
if [ "$signing" = yes ]; then
    bash scripts/sign.sh sign "$stage/$name.msi" "$partial/$name.msi" TavrinSvc
    bash scripts/sign.sh verify "$partial/$name.msi" >/dev/null
else
    cp "$stage/$name.msi" "$partial/"
fi

# The zip: its files in a folder of the release's name, in a fixed order,
# each with the same mode and the commit's time, no extra attributes (-X:
# no owner, no second time), dates in UTC.
files="$stage/zip/$name"
mkdir -p "$files"
cp "$stage/TavrinSvc.exe" "$files/"
for text in install-service.cmd uninstall-service.cmd; do
    sed 's/\r*$/\r/' "packaging/$text" >"$files/$text"
done
sed -e "s/@VERSION@/$version/g" -e 's/\r*$/\r/' packaging/release-readme.txt >"$files/README.txt"
chmod 644 "$files"/*
touch -d "@$SOURCE_DATE_EPOCH" "$files"/*
(cd "$stage/zip" && TZ=UTC zip -X -D -q "$root/$partial/$name.zip" \
    "$name/TavrinSvc.exe" "$name/install-service.cmd" "$name/uninstall-service.cmd" "$name/README.txt")

(cd "$partial" && sha256sum "$name.msi" "$name.zip" >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
mv "$partial" "$out"

for file in "$out"/*; do
    say "$(sha256sum "$file" | cut -c1-16)...  $file"
done
if [ "$signing" = yes ]; then
    say "signed (SHA-256) by $(openssl x509 -noout -subject -nameopt compat \
        -in <(openssl pkcs12 -in "$SIGN_PFX" -passin env:SIGN_PASS -nokeys -clcerts 2>/dev/null ||
            openssl pkcs12 -legacy -in "$SIGN_PFX" -passin env:SIGN_PASS -nokeys -clcerts) | sed 's/^subject=//')"
else
    say "unsigned: no SIGN_PFX given (make dist SIGN_PFX=<file.pfx> SIGN_PASS=<password> signs)"
fi
