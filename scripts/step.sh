#!/usr/bin/env bash
# One line for a step of the build, its whole output kept in a log file:
# what make test and make demo print instead of the build's own progress.
# A step that fails prints the lines of its log that say why (the
# compiler's and CMake's errors) and the end of the log, and fails.
#
#   step.sh <log file> <what the step does> <command> [arguments...]
set -uo pipefail
log=$1 what=$2
shift 2
mkdir -p "$(dirname "$log")"
started=$SECONDS
printf '%-58s ' "$what"
if "$@" >"$log" 2>&1; then
    printf 'done, %d s (%s)\n' $((SECONDS - started)) "$log"
    exit 0
else
    status=$?
fi
printf 'FAILED (exit %d); the whole output is in %s\n' "$status" "$log"
grep -E -m 30 '(error|Error|warning:|FAILED|failed|No such file)' "$log" | sed 's/^/  ! /'
printf '  the last lines:\n'
tail -n 20 "$log" | sed 's/^/  | /'
exit "$status"
