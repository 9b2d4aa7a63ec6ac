#!/usr/bin/env bash
# The release built twice from the checkout's last commit, in two folders,
# at two times in two time zones, gives the same bytes: TavrinSvc.exe,
# TavrinSetup.dll, the package, the zip and SHA256SUMS; each SHA256SUMS
# checks; every time stamp in them is the commit's; the zip holds what an
# administrator registers by hand with, and nothing else.  Leaves the first
# build in WORK/a and its release in WORK/unsigned for the signing test.
#
#   reproducible.sh WORK
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=$1
commit=$(git -C "$SOURCE" rev-parse HEAD 2>/dev/null) ||
    fail "$SOURCE is not a git checkout: a release is built from a commit"
epoch=$(git -C "$SOURCE" log -1 --format=%ct)
say "commit $commit, its time $epoch ($(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC'))"
rm -rf "$work"
mkdir -p "$work"
clone "$work/a"
clone "$work/b"

# One now, in UTC; the other 400 days on, on the Chatham Islands' clock
# (UTC+12:45, or +13:45 in summer): anything the build took from the
# machine's clock or zone would differ.
release "$work/a" a env -u SOURCE_DATE_EPOCH TZ=UTC || fail "the first build failed: $(tail -5 "$work/a.log")"
release "$work/b" b env -u SOURCE_DATE_EPOCH TZ=Pacific/Chatham faketime -f +400d ||
    fail "the second build failed: $(tail -5 "$work/b.log")"
for side in a b; do
    grep -q "SOURCE_DATE_EPOCH=$epoch," "$work/$side.log" || fail "build $side did not take the commit's time"
    check "build $side says it is unsigned, in one line" 1 "$(grep -c '^dist: unsigned: ' "$work/$side.log")"
done

check "the release folder" "SHA256SUMS $NAME.msi $NAME.zip" "$(ls "$work/a/build/dist" | paste -sd' ')"
for file in build/release/TavrinSvc.exe build/release/dist/TavrinSetup.dll \
    "build/dist/$NAME.msi" "build/dist/$NAME.zip" build/dist/SHA256SUMS; do
    cmp "$work/a/$file" "$work/b/$file" || fail "$file differs between the two builds"
    say "ok: $file: the same bytes ($(sha256sum <"$work/a/$file" | cut -c1-16)...)"
done
for side in a b; do
    (cd "$work/$side/build/dist" && sha256sum -c SHA256SUMS) >"$work/$side.sums" 2>&1 ||
        fail "sha256sum -c in build $side: $(cat "$work/$side.sums")"
done
say "ok: sha256sum -c SHA256SUMS passes in both: $(paste -sd' ' "$work/a.sums")"

# Every time stamp is the commit's.
dist="$work/a/build/dist"
check "PE time stamp of TavrinSvc.exe" "$epoch" "$(pe_time "$work/a/build/release/TavrinSvc.exe")"
check "PE time stamp of TavrinSetup.dll" "$epoch" "$(pe_time "$work/a/build/release/dist/TavrinSetup.dll")"
check "the package's summary dates (created, last saved)" \
    "$(TZ=UTC date -u -d "@$epoch" '+%Y/%m/%d %H:%M:%S') $(TZ=UTC date -u -d "@$epoch" '+%Y/%m/%d %H:%M:%S')" \
    "$(TZ=UTC msiinfo export "$dist/$NAME.msi" _SummaryInformation | tr -d '\r' | awk -F'\t' '$1 == 12 || $1 == 13 { print $2 }' | paste -sd' ')"
msiinfo extract "$dist/$NAME.msi" TavrinSvc.cab >"$work/package.cab"
check "the cabinet's date of TavrinSvc.exe (DOS date and time, UTC)" "$(dos_time "$epoch")" "$(cab_time "$work/package.cab")"
zip_times=$(TZ=UTC unzip -Z -T "$dist/$NAME.zip" | awk '/^-/ { print $7 }' | sort -u)
# A zip holds times to two seconds; zip rounds an odd second up.
check "the zip's dates (to its two seconds)" "$(TZ=UTC date -u -d "@$((epoch + epoch % 2))" '+%Y%m%d.%H%M%S')" "$zip_times"

# What the zip holds.
check "the zip's files" "$NAME/TavrinSvc.exe $NAME/install-service.cmd $NAME/uninstall-service.cmd $NAME/README.txt" \
    "$(unzip -Z1 "$dist/$NAME.zip" | paste -sd' ')"
unzip -p "$dist/$NAME.zip" "$NAME/TavrinSvc.exe" | cmp -s - "$work/a/build/release/TavrinSvc.exe" ||
    fail "the zip's TavrinSvc.exe is not the one built"
for text in install-service.cmd uninstall-service.cmd README.txt; do
    unzip -p "$dist/$NAME.zip" "$NAME/$text" >"$work/$text"
    [ -s "$work/$text" ] || fail "$text is empty"
    check "$text: lines without CR LF" 0 "$(grep -c $'[^\r]$' "$work/$text" || true)"
    [ "$(tail -c 2 "$work/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end with CR LF"
done
cmp -s <(sed 's/\r$//' "$work/install-service.cmd") <(sed 's/\r$//' "$SOURCE/packaging/install-service.cmd") ||
    fail "the zip's install-service.cmd is not packaging/install-service.cmd"
grep -q "the same folder as TavrinSvc.exe" "$work/README.txt" || fail "README.txt does not say where VYX32.dll goes"

# The controls.  A package stamped one second later differs: the commit's
# time is in the bytes, and a build that took the machine's time would have
# been caught above.  And wixl by itself, twice on the same input, gives
# two packages: the stopped clock and the derived package code are what
# make the package reproducible.
(cd "$work/a" && SOURCE_DATE_EPOCH=$((epoch + 1)) cmake -DPARAMS=build/release/packaging/msi/tavrin_msi.cmake \
    -DPROGRAM=build/release/TavrinSvc.exe -DACTIONS=build/release/dist/TavrinSetup.dll \
    -DWORK_DIR="$work/later" -DOUTPUT="$work/later.msi" -P packaging/msi/build-msi.cmake)
if cmp -s "$work/later.msi" "$dist/$NAME.msi"; then fail "a package stamped a second later is the same"; fi
say "ok: a package stamped a second later differs"
for run in 1 2; do
    (cd "$work/later" && wixl --arch x86 -D Arch=x86 -D Version="$VERSION" -D ProductName=TavrinSvc \
        -D ProductCode=00000000-0000-0000-0000-000000000001 -D UpgradeCode=00000000-0000-0000-0000-000000000002 \
        -D ServiceGuid=00000000-0000-0000-0000-000000000003 -D StartGuid=00000000-0000-0000-0000-000000000004 \
        -D LogGuid=00000000-0000-0000-0000-000000000005 \
        -D ProgramSource=TavrinSvc.exe -D ActionsSource=TavrinSetup.dll -o "wixl-$run.msi" TavrinSvc.wxs)
    sleep 1
done
if cmp -s "$work/later/wixl-1.msi" "$work/later/wixl-2.msi"; then fail "wixl by itself gave the same package twice"; fi
say "ok: wixl by itself gives two packages from one input ($(msiinfo suminfo "$work/later/wixl-1.msi" | sed -n 's/^Revision number (UUID): //p') and $(msiinfo suminfo "$work/later/wixl-2.msi" | sed -n 's/^Revision number (UUID): //p'))"

rm -rf "$work/unsigned"
cp -r "$dist" "$work/unsigned"
cp "$work/a/build/release/TavrinSvc.exe" "$work/a/build/release/dist/TavrinSetup.dll" "$work/unsigned/"
say "PASS: the release is reproducible"
