#!/usr/bin/env bash
# make dist with a code-signing certificate: a throwaway one made with
# openssl.  TavrinSvc.exe (in the zip and in the package), TavrinSetup.dll
# and the package carry a SHA-256 signature with that certificate's
# subject; the signature removed, the program is again exactly the
# reproducible unsigned build; a wrong password, a certificate that cannot
# sign code, and a signing that fails half-way each fail the build with a
# clear message and leave no build/dist.  Works on WORK/a and WORK/unsigned,
# which the reproducibility test leaves.
#
#   signing.sh WORK
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=$1
a="$work/a"
[ -d "$a" ] && [ -f "$work/unsigned/TavrinSvc.exe" ] || fail "no unsigned build in $work: run dist_reproducible first"
certs="$work/certs"
rm -rf "$certs"
bash "$SOURCE/tests/dist/make-cert.sh" "$certs"
subject=$(openssl x509 -in "$certs/code.pem" -noout -subject -nameopt compat | sed 's/^subject=//')

# refused LOG MESSAGE VARIABLES...: make dist with the variables fails,
# says MESSAGE, and leaves no release folder, whole or partial.
refused() {
    local log=$1 message=$2
    shift 2
    if release "$a" "$log" env "$@"; then fail "$log: make dist succeeded"; fi
    grep -qF -- "$message" "$work/$log.log" || fail "$log: the output lacks \"$message\": $(cat "$work/$log.log")"
    [ ! -e "$a/build/dist" ] && [ ! -e "$a/build/dist.partial" ] || fail "$log: a release folder is left: $(ls "$a/build")"
    say "ok: $log: refused with \"$message\", no build/dist"
}

refused wrong_password "does not open with SIGN_PASS: a wrong password" SIGN_PFX="$certs/code.pfx" SIGN_PASS=wrong
grep -qx "dist: nothing built: SIGN_PFX cannot sign (above)" "$work/wrong_password.log" ||
    fail "wrong_password: built before checking the certificate: $(cat "$work/wrong_password.log")"
refused not_for_code "cannot sign code: its extended key usage lacks Code Signing" \
    SIGN_PFX="$certs/tls.pfx" SIGN_PASS=secret
# Nothing listens on port 9: the first signature, after the build, fails.
refused half_way "sign: signing " SIGN_PFX="$certs/code.pfx" SIGN_PASS=secret \
    SIGN_TIMESTAMP_URL=http://127.0.0.1:9/

release "$a" signed env SIGN_PFX="$certs/code.pfx" SIGN_PASS=secret ||
    fail "make dist with the certificate failed: $(tail -5 "$work/signed.log")"
check "the build says who signed, in one line" "dist: signed (SHA-256) by $subject" \
    "$(grep '^dist: signed' "$work/signed.log")"
dist="$a/build/dist"
(cd "$dist" && sha256sum -c SHA256SUMS) >"$work/signed.sums" 2>&1 || fail "sha256sum -c: $(cat "$work/signed.sums")"
say "ok: sha256sum -c SHA256SUMS: $(paste -sd' ' "$work/signed.sums")"

# Each signed file: osslsigncode finds a SHA-256 signature, valid, by the
# throwaway certificate.
unzip -p "$dist/$NAME.zip" "$NAME/TavrinSvc.exe" >"$work/zip.exe"
mkdir -p "$work/extracted"
(cd "$work/extracted" && rm -rf ./* && msiextract "$dist/$NAME.msi" >/dev/null)
find "$work/extracted" -name TavrinSvc.exe -exec cp {} "$work/package.exe" \;
msiinfo extract "$dist/$NAME.msi" Binary.TavrinSetup >"$work/package.dll"
for file in "$dist/$NAME.msi" "$work/zip.exe" "$work/package.exe" "$work/package.dll"; do
    osslsigncode verify -in "$file" -CAfile "$certs/code.pem" >"$work/verify.out" 2>&1 ||
        fail "osslsigncode verify $file: $(tail -5 "$work/verify.out")"
    grep -q '^Signature verification: ok' "$work/verify.out" || fail "$file: $(cat "$work/verify.out")"
    grep -qE '^Message digest algorithm *: SHA256' "$work/verify.out" || fail "$file: not SHA-256"
    check "$(basename "$file"): signed by" "Subject: $subject" \
        "$(sed -n 's/^[[:space:]]*\(Subject: .*\)$/\1/p' "$work/verify.out" | sort -u)"
done
cmp -s "$work/zip.exe" "$work/package.exe" || fail "the zip's and the package's TavrinSvc.exe differ"

# Without its signature, the program is the reproducible unsigned build.
osslsigncode remove-signature -in "$work/zip.exe" -out "$work/unsigned.exe" >/dev/null
cmp "$work/unsigned.exe" "$work/unsigned/TavrinSvc.exe" ||
    fail "TavrinSvc.exe without its signature is not the unsigned build"
say "ok: TavrinSvc.exe without its signature is the unsigned build, byte for byte"
osslsigncode remove-signature -in "$work/package.dll" -out "$work/unsigned.dll" >/dev/null
cmp "$work/unsigned.dll" "$work/unsigned/TavrinSetup.dll" ||
    fail "TavrinSetup.dll without its signature is not the unsigned build"
say "ok: TavrinSetup.dll without its signature is the unsigned build, byte for byte"
say "PASS: make dist signs, verifies, and refuses what cannot sign"
