#!/usr/bin/env bash
# Authenticode signatures with osslsigncode: SHA-256, by the certificate and
# key in a PKCS#12 file, the form code-signing certificates are delivered in.
#
#   sign.sh check                  SIGN_PFX opens with SIGN_PASS, holds a key,
#                                  and its certificate may sign code now
#   sign.sh sign IN OUT NAME       signs IN into OUT, NAME being the
#                                  description a signature dialog shows;
#                                  OUT is written whole or not at all
#   sign.sh verify FILE            FILE carries a valid SHA-256 signature by
#                                  SIGN_PFX's certificate; prints who signed
#
# From the environment: SIGN_PFX, SIGN_PASS (may be empty), and, for those
# whose build machine reaches a time-stamping authority, SIGN_TIMESTAMP_URL
# (RFC 3161).  The password is handed to the tools through a file or the
# environment, never on a command line that ps would show.  Each failure
# prints one line starting with "sign: " and ends with status 1.
set -uo pipefail

fail() {
    printf 'sign: %s\n' "$*" >&2
    exit 1
}

: "${SIGN_PFX:?sign: SIGN_PFX is not set}"
export SIGN_PASS=${SIGN_PASS-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-sign.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT

# pkcs12 ARGUMENTS...: openssl pkcs12 on SIGN_PFX; files made with older
# algorithms (RC2, 3DES) need OpenSSL 3's legacy provider.
pkcs12() {
    openssl pkcs12 -in "$SIGN_PFX" -passin env:SIGN_PASS "$@" 2>"$work/pkcs12.err" ||
        openssl pkcs12 -legacy -in "$SIGN_PFX" -passin env:SIGN_PASS "$@" 2>"$work/pkcs12.err"
}

# The certificate that goes with the key, into $work/signer.pem.
signer() {
    [ -r "$SIGN_PFX" ] || fail "SIGN_PFX ($SIGN_PFX) cannot be read"
    pkcs12 -nokeys -clcerts -out "$work/signer.pem" ||
        fail "SIGN_PFX ($SIGN_PFX) does not open with SIGN_PASS: a wrong password, or not a PKCS#12 file"
    grep -q 'BEGIN CERTIFICATE' "$work/signer.pem" || fail "SIGN_PFX ($SIGN_PFX) holds no certificate for its key"
}

check() {
    signer
    pkcs12 -nocerts -nodes -out "$work/key.pem" && grep -q 'PRIVATE KEY' "$work/key.pem" ||
        fail "SIGN_PFX ($SIGN_PFX) holds no private key"
    rm -f "$work/key.pem"
    local subject usage
    subject=$(openssl x509 -in "$work/signer.pem" -noout -subject -nameopt compat | sed 's/^subject=//')
    usage=$(openssl x509 -in "$work/signer.pem" -noout -ext extendedKeyUsage 2>/dev/null)
    grep -q 'Code Signing' <<<"$usage" ||
        fail "the certificate in SIGN_PFX ($subject) cannot sign code: its extended key usage lacks Code Signing"
    usage=$(openssl x509 -in "$work/signer.pem" -noout -ext keyUsage 2>/dev/null)
    [ -z "$usage" ] || grep -q 'Digital Signature' <<<"$usage" ||
        fail "the certificate in SIGN_PFX ($subject) cannot sign code: its key usage lacks Digital Signature"
    openssl x509 -in "$work/signer.pem" -noout -checkend 0 >/dev/null ||
        fail "the certificate in SIGN_PFX ($subject) expired on $(openssl x509 -in "$work/signer.pem" -noout -enddate | sed 's/^notAfter=//')"
    printf 'sign: %s may sign code\n' "$subject"
}

sign() {
    local in=$1 out=$2 name=$3
    signer
    (umask 077 && printf '%s' "$SIGN_PASS" >"$work/pass")
    local timestamp=()
    [ -z "${SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$SIGN_TIMESTAMP_URL")
    rm -f "$out.signing"
    if ! osslsigncode sign -pkcs12 "$SIGN_PFX" -readpass "$work/pass" -h sha256 -comm -n "$name" \
        "${timestamp[@]}" -in "$in" -out "$out.signing" >"$work/sign.out" 2>&1; then
        rm -f "$out.signing"
        fail "signing $in failed: $(grep -v '^$' "$work/sign.out" | tail -3 | paste -sd' ')"
    fi
    mv -f "$out.signing" "$out"
}

verify() {
    local file=$1 serial subject
    signer
    serial=$(openssl x509 -in "$work/signer.pem" -noout -serial | sed 's/^serial=//')
    subject=$(openssl x509 -in "$work/signer.pem" -noout -subject -nameopt compat | sed 's/^subject=//')
    # Trusted for this check: the certificates the PKCS#12 file brings (a
    # private or self-signed issuer) and the system's.
    pkcs12 -nokeys -out "$work/chain.pem" || fail "SIGN_PFX ($SIGN_PFX) does not open with SIGN_PASS"
    [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >>"$work/chain.pem"
    osslsigncode verify -in "$file" -CAfile "$work/chain.pem" >"$work/verify.out" 2>&1
    ! grep -q '^No signature found' "$work/verify.out" || fail "$file: not signed"
    grep -q '^Signature verification: ok' "$work/verify.out" ||
        fail "$file: the signature does not verify: $(grep -iE 'error|fail|mismatch' "$work/verify.out" | head -3 | paste -sd' ')"
    grep -qE '^Message digest algorithm *: SHA256' "$work/verify.out" || fail "$file: not signed with SHA-256"
    grep -qE "^[[:space:]]*Serial : $serial\$" "$work/verify.out" ||
        fail "$file: not signed by the certificate in SIGN_PFX ($subject)"
    printf 'sign: %s: SHA-256 signature by %s verified\n' "$file" "$subject"
}

case "${1:-}" in
check) [ $# -eq 1 ] || fail "usage: sign.sh check"; check ;;
sign) [ $# -eq 4 ] || fail "usage: sign.sh sign IN OUT NAME"; sign "$2" "$3" "$4" ;;
verify) [ $# -eq 2 ] || fail "usage: sign.sh verify FILE"; verify "$2" ;;
*) fail "usage: sign.sh check | sign IN OUT NAME | verify FILE" ;;
esac
