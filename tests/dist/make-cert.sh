#!/usr/bin/env bash
# Throwaway certificates for the signing tests, made with openssl in FOLDER:
#   code.pfx, code.pem   a self-signed code-signing certificate (its key
#                        in code.pfx, password "secret")
#   tls.pfx              a certificate for a web server only, which must
#                        not be taken for signing code
#   make-cert.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
cd "$folder"

# make NAME SUBJECT EXTENDED_KEY_USAGE
make() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "$2" \
        -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
        -addext "extendedKeyUsage=critical,$3" -keyout "$1.key" -out "$1.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -out "$1.pfx" -passout pass:secret
    rm -f "$1.key"
}
make code "/CN=TavrinSvc Test Code Signing/O=Lumora Test" codeSigning
make tls "/CN=tavrin.test" serverAuth
