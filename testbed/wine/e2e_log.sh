# The scenarios of the server's log while the server runs (sourced by
# e2e.sh, after e2e_watch.sh, whose helpers they use): the stand-in server
# writes numbered lines that carry their own check (-Dstandin.lines), and
# check_lines.py proves every line whole, in order, with no gap, across the
# files the service kept.

CHECK_LINES="$TAVRIN_SOURCE_DIR/testbed/wine/check_lines.py"
LOGS_WINDOWS='C:\logs'
# The log's path in an event as Wine's trace prints it, each backslash
# doubled.
LOG_IN_EVENT='C:\\logs\\server.log'

# log_setup NAME SLOT JAVAOPTIONS: as watch_setup, with ServerLog
# C:\logs\server.log; LOGS is that folder on the Unix side.
log_setup() {
    watch_setup "$@"
    set_parameter ServerLog REG_SZ "$LOGS_WINDOWS\\server.log"
    LOGS="$PREFIX/drive_c/logs"
}

# lines_pass ARGUMENTS... FILES...: check_lines.py passes (its last words in
# $LOG/lines.out); FILES are names in the log's folder, oldest first.
lines_pass() {
    local arguments=() name
    while [ "${1:-}" != "${1#--}" ]; do
        if [ "$1" = --ticks ]; then
            arguments+=("$1")
            shift
        else
            arguments+=("$1" "$2")
            shift 2
        fi
    done
    for name in "$@"; do arguments+=("$LOGS/$name"); done
    python3 "$CHECK_LINES" "${arguments[@]}" >"$LOG/lines.out" 2>&1
}

# lines_ok WHAT ARGUMENTS... FILES...: as lines_pass, or the scenario fails
lines_ok() {
    local what=$1
    shift
    lines_pass "$@" || fail "$what: $(cat "$LOG/lines.out")"
    say "ok: $what: $(cat "$LOG/lines.out")"
}

# log_files: the files in the log's folder, one line
log_files() { ls "$LOGS" | paste -sd' '; }

# check_the_checker FILE: check_lines.py takes thirty lines of FILE, and
# finds fault with them once one is changed by one byte, one is missing, or
# the last is cut short.
check_the_checker() {
    local good="$LOG/lines.good" bad="$LOG/lines.bad"
    head -n 30 "$1" >"$good"
    python3 "$CHECK_LINES" "$good" >/dev/null || fail "check_lines.py refuses good lines: $1"
    sed '5{s/ o / x /;s/ e / o /;s/ x / e /}' "$good" >"$bad"
    if python3 "$CHECK_LINES" "$bad" >/dev/null; then fail "check_lines.py took a changed line"; fi
    sed '7d' "$good" >"$bad"
    if python3 "$CHECK_LINES" "$bad" >/dev/null; then fail "check_lines.py took a missing line"; fi
    head -c -5 "$good" >"$bad"
    if python3 "$CHECK_LINES" "$bad" >/dev/null; then fail "check_lines.py took a line cut short"; fi
    say "ok: check_lines.py finds a changed line, a missing one and one cut short"
}

# Six MiB of lines, written as fast as the stand-in can, both streams in
# turn, through a log of 1 MiB that keeps three older files: exactly four
# files, none over 1 MiB, every kept line whole and in order with no gap,
# the newest line in the log itself.
scenario_log_rotation() {
    log_setup log_rotation 32 -Dstandin.lines=6291456
    set_parameter ServerLogMaxBytes REG_DWORD 1048576
    set_parameter ServerLogKeep REG_DWORD 3
    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$(running_record 1)" "$(wait_state 4 10)"
    # The stand-in listens once its lines are out; the log then holds them
    # as soon as the service has copied the pipe's last bytes.
    wait_for_server 60
    wait_until 30 lines_pass --written 6291456 server.log.3 server.log.2 server.log.1 server.log ||
        fail "the log never held the newest line: $(cat "$LOG/lines.out")"
    check "the log's files" "server.log server.log.1 server.log.2 server.log.3" "$(log_files)"
    lines_ok "six MiB in four files of at most 1 MiB, the newest line last" --max-bytes 1048576 \
        --written 6291456 server.log.3 server.log.2 server.log.1 server.log
    check_the_checker "$LOGS/server.log.3"
    net_stop "$LOG/stop.out"
    check "sc query state after stop" "1  STOPPED" "$(sc_field STATE)"
    check_requests 1 "$PASSWORD"
    check "no event" "" "$(session_events)"
}

# A server that writes and ends at once: by the time its end is told
# (event 1), every line it wrote is in the log.
scenario_log_last_words() {
    log_setup log_last_words 33 '-Dstandin.lines=4194304 -Dstandin.exit=0 -Dstandin.code=3'
    win sc start "$SERVICE" >"$LOG/start.out"
    wait_until 30 grep -q 'ReportEventW L"The server ended by itself with exit code 3 after' "$LOG/session.err" ||
        fail "no event 1: $(session_events)"
    lines_ok "every line in the log when event 1 is seen" --written 4194304 server.log
    check "events: the end" "1 warn | The server ended by itself with exit code 3 after <ms> ms." "$(session_events)"
    net_stop "$LOG/stop.out"
    check "sc query state after stop" "1  STOPPED" "$(sc_field STATE)"
    check "the log's files" "server.log" "$(log_files)"
}

# A log that another program holds without sharing delete cannot be moved:
# it keeps growing past its size, with event 7 once, and the older file
# there stays as it is; once the reader lets go, the next output (a timed
# line, one a second after the numbered ones) moves it aside whole.
scenario_log_move_refused() {
    log_setup log_move_refused 34 '-Dstandin.lines=2097152 -Dstandin.ticks=8'
    set_parameter ServerLogMaxBytes REG_DWORD 1048576
    mkdir -p "$LOGS"
    printf 'an older log\r\n' >"$LOGS/server.log.1"
    : >"$LOGS/server.log"
    wine 'C:\tavrin\hold_file.exe' "$LOGS_WINDOWS\\server.log" "$LOGS_WINDOWS\\release" >"$LOG/hold.out" 2>&1 &
    local holder=$!
    wait_until 20 grep -q held "$LOG/hold.out" || fail "hold_file: $(cat "$LOG/hold.out")"

    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$(running_record 1)" "$(wait_state 4 10)"
    wait_until 30 lines_pass --ticks --written 2097152 server.log ||
        fail "the log never held the newest line: $(cat "$LOG/lines.out")"
    lines_ok "two MiB in the log held open, past its 1 MiB" --ticks --written 2097152 server.log
    check "events while held: the move refused, once" \
        "7 warn | The server log $LOG_IN_EVENT is over 1 MB and could not be moved to $LOG_IN_EVENT.1 (status 32); the server's output is added to it." \
        "$(session_events)"
    check "the older log, untouched" "$(printf 'an older log\r')" "$(cat "$LOGS/server.log.2" 2>/dev/null || cat "$LOGS/server.log.1")"
    check "the log's files while held" "server.log server.log.1" "$(log_files)"

    : >"$LOGS/release"
    wait "$holder" || fail "hold_file ended with an error: $(cat "$LOG/hold.out")"
    rm "$LOGS/release"
    wait_until 10 test -f "$LOGS/server.log.2" || fail "the log was not moved once let go: $(log_files)"
    lines_ok "the log held open, moved aside whole" --ticks --written 2097152 server.log.1
    check "the older log, moved once" "$(printf 'an older log\r')" "$(cat "$LOGS/server.log.2")"
    wait_for_server 20
    grep -q '^tick ' "$LOGS/server.log" || fail "no timed line in the new log"
    check "the new log: timed lines only" "" "$(grep -v '^tick ' "$LOGS/server.log")"
    check "the log's files" "server.log server.log.1 server.log.2" "$(log_files)"
    net_stop "$LOG/stop.out"
    check "events: the refused move, once" \
        "7 warn | The server log $LOG_IN_EVENT is over 1 MB and could not be moved to $LOG_IN_EVENT.1 (status 32); the server's output is added to it." \
        "$(session_events)"
}
