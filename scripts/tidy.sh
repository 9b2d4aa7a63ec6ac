#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over every product source,
# using the compile commands of a configured host build; fails on any
# finding.
#   scripts/tidy.sh [BUILD_DIR]    default: build/host
# CLANG_TIDY names the program (default: clang-tidy-14, else clang-tidy).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/host}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "tidy.sh: no $database; configure the host build first (cmake --preset host)" >&2
    exit 2
fi

tidy=${CLANG_TIDY:-}
if [ -z "$tidy" ]; then
    tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
fi
if [ -z "$tidy" ]; then
    echo "tidy.sh: clang-tidy not found (scripts/install-deps.sh tidy)" >&2
    exit 2
fi

# The same sources the core library is built from, and the package's setup
# rules.  TavrinSvc.cpp holds only main() and is compiled for Windows alone,
# so the host database cannot describe it (nor the setup actions' glue).
sources=()
for file in "$root"/service/*.cpp "$root"/launch/*.cpp "$root"/admin/*.cpp "$root"/eventlog/*.cpp \
    "$root"/packaging/msi/setup_rules.cpp "$root"/packaging/msi/account_rules.cpp; do
    [ "$file" = "$root/service/TavrinSvc.cpp" ] && continue
    # A file the database does not know would be checked with the wrong
    # flags, or not at all: say so rather than pass it by.
    if ! grep -qF "\"file\": \"$file\"" "$database"; then
        echo "tidy.sh: $file is not in $database; reconfigure the build" >&2
        exit 2
    fi
    sources+=("$file")
done

# Quiet on a clean file: clang still counts the warnings it suppressed in
# system headers.
failed=0
for file in "${sources[@]}"; do
    if ! output=$("$tidy" --quiet -p "$build" "$file" 2>&1); then
        printf '%s\n' "$output" | grep -v ' warnings\? \(generated\|treated as errors\)\.\?$' >&2 || true
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "tidy.sh: findings above" >&2
    exit 1
fi
echo "tidy.sh: ${#sources[@]} files clean"
