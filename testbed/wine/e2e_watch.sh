# The scenarios of the watched operation (sourced by e2e.sh): the service's
# Parameters key set, the stand-in server told by its options to end by
# itself, shut down slowly, ignore the stop or write lines, and each case
# judged by the service's events (with their identifiers), the status
# records it reported (Wine's trace of its SetServiceStatus calls) and what
# 'sc query' and svc_control show, the server's processes, the request it
# recorded and the files it left.

# watch_setup NAME SLOT JAVAOPTIONS: as setup, with the server's options
# as given and the session started with the channels that show every event
# and status report (WATCH_WINEDEBUG); the Parameters key is the caller's.
watch_setup() {
    new_prefix "$1"
    install_files tavrin/java
    PORT=$(pick_port "$2")
    write_config "$PORT"
    printf '%s' "$PASSWORD" >"$INSTALL/pw.fil"
    WINEDEBUG=$WATCH_WINEDEBUG start_session
    install_service 'C:\tavrin' 'C:\tavrin\java' tavrin_server.exe -Xmx64m
    set_setting JavaOptions "$3"
    say "prefix $PREFIX, port $PORT, JavaOptions $3"
}

# The events of the session so far (or from line FROM of session.err on),
# with the milliseconds a server ran, which vary, as <ms>.
session_events() {
    tail -n +"${1:-1}" "$LOG/session.err" >"$LOG/session.part"
    watch_events "$LOG/session.part" | sed 's/ after [0-9]* ms\./ after <ms> ms./'
}

# The service's own status reports so far (or from line FROM on).
session_reports() {
    tail -n +"${1:-1}" "$LOG/session.err" >"$LOG/session.part"
    service_reports "$LOG/session.part"
}

# The count of lines session.err holds: a mark for session_events.
session_mark() { echo $(($(wc -l <"$LOG/session.err") + 1)); }

# event_seen TEXT: the session printed an event with that string
event_seen() { grep -qF "ReportEventW L\"$1\"" "$LOG/session.err"; }

# The Windows process id of the server that listens now (from server.pid).
server_windows_pid() { cut -d' ' -f1 <"$INSTALL/server.pid" | tr -d '\r\n'; }

# kill_server: ends the running server from outside, as a crash would
# (Wine then gives its exit code as 0), and waits for a restarted one to
# listen.  Sets OLD_PID and NEW_PID (Windows process ids).
kill_server() {
    check_server_up
    OLD_PID=$(server_windows_pid)
    local killed
    killed=$(server_pids)
    rm -f "$INSTALL/server.pid"
    kill -9 $killed
    wait_for_server 20
    NEW_PID=$(server_windows_pid)
    [ "$NEW_PID" != "$OLD_PID" ] || fail "server.pid names the killed server ($OLD_PID)"
    check_server_up
    [ "$(server_pids)" != "$killed" ] || fail "the killed process still serves"
    say "ok: server $OLD_PID killed; server $NEW_PID listens in its place"
}

# stop_timed FILE: 'net stop' in the background, the moment STOPPED is
# seen, and at that moment how many server processes are left and whether
# clean-exit is there: sets STOP_MS, LEFT_AT_STOPPED and CLEAN_AT_STOPPED.
# Also collects the records seen while the stop was pending in
# $LOG/pending.txt.
stop_timed() {
    local started net
    started=$(date +%s%N)
    win net stop "$SERVICE" >"$1" 2>&1 &
    net=$!
    wait_state 1 60 >"$LOG/stopped.txt" || fail "not STOPPED within 60 s: $(cat "$LOG/stopped.txt")"
    LEFT_AT_STOPPED=$(server_count)
    CLEAN_AT_STOPPED=no
    [ -e "$INSTALL/clean-exit" ] && CLEAN_AT_STOPPED=yes
    STOP_MS=$((($(date +%s%N) - started) / 1000000))
    wait "$net" || true
    grep -q 'stopped successfully' "$1" || grep -qx 'Broken pipe\.' <(tr -d '\r' <"$1") ||
        fail "net stop: $(cat "$1")"
}

# The record every run shows while it runs, by the controls it accepts.
running_record() { echo "type=16 state=4 accepted=$1 win32=0 specific=0 checkpoint=0 waithint=0"; }

# A server killed from outside is told (event 1) and started again at once
# (RestartDelay 0); the new one serves, alone; the stop then reaches it.
# StopAtShutdown shows as the preshutdown control among those accepted.
scenario_watch_restart() {
    watch_setup watch_restart 20 -Xmx64m
    set_parameter WatchServer REG_DWORD 1
    set_parameter RestartDelay REG_DWORD 0
    set_parameter StopAtShutdown REG_DWORD 1
    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start: stop and preshutdown accepted" "$(running_record 257)" "$(wait_state 4 10)"
    kill_server
    wait_until 10 event_seen "Starting the server again in 0 ms." || fail "no restart event"
    check "events of the end and the restart" \
        "$(printf '1 warn | The server ended by itself with exit code 0 after <ms> ms.\n2 trace | Starting the server again in 0 ms.')" \
        "$(session_events)"
    check "record while the new server runs" "$(running_record 257)" "$(status)"
    check "sc query state" "4  RUNNING" "$(sc_field STATE)"

    net_stop "$LOG/stop.out"
    check "sc query state after stop" "1  STOPPED" "$(sc_field STATE)"
    check_server_gone
    check_requests 1 "$PASSWORD"
    check "the service's reports: start, running, stop, stopped" \
        "type=16 state=2 accepted=0 win32=0 specific=0 checkpoint=1 waithint=3000
$(running_record 257)
type=16 state=3 accepted=257 win32=0 specific=0 checkpoint=2 waithint=11000
type=16 state=1 accepted=257 win32=0 specific=0 checkpoint=0 waithint=0" "$(session_reports)"
    check "no further event" 2 "$(session_events | wc -l)"
}

# A server that cannot start (it ends at once with exit code 3) is started
# again after 200, 400, 800 and 1600 ms, and at the fifth end the service
# gives up as failed.  The server's log, in folders that do not exist yet,
# receives one pair of lines per launch: five launches, no more.
scenario_watch_give_up() {
    watch_setup watch_give_up 21 '-Dstandin.exit=0 -Dstandin.code=3 -Dstandin.out=hello-out -Dstandin.err=hello-err'
    set_parameter WatchServer REG_DWORD 1
    set_parameter RestartDelay REG_DWORD 200
    set_parameter ServerLog REG_SZ 'C:\logs\deep\server.log'
    [ ! -e "$PREFIX/drive_c/logs" ] || fail "C:\\logs exists before the start"

    local started elapsed
    started=$(date +%s%N)
    win sc start "$SERVICE" >"$LOG/start.out"
    wait_until 20 event_seen "The server ended within a minute of its start 5 times in a row; the service stops. Last exit code 3." ||
        fail "the service did not give up: $(session_events)"
    wait_state 1 10 >"$LOG/stopped.txt" || fail "not STOPPED: $(cat "$LOG/stopped.txt")"
    elapsed=$((($(date +%s%N) - started) / 1000000))
    [ "$elapsed" -ge 3000 ] || fail "gave up after $elapsed ms, before the delays (3000 ms in all) had passed"
    say "ok: gave up $elapsed ms after sc start (delays: 3000 ms in all)"

    local ended='1 warn | The server ended by itself with exit code 3 after <ms> ms.' delay expected=
    for delay in 200 400 800 1600; do
        expected+="$ended"$'\n'"2 trace | Starting the server again in $delay ms."$'\n'
    done
    expected+="$ended"$'\n'"3 err | The server ended within a minute of its start 5 times in a row; the service stops. Last exit code 3."
    check "events: five ends, four growing delays, the give-up" "$expected" "$(session_events)"
    check "the service's last report: stopped as failed, 1066 with the server's exit code" \
        "type=16 state=1 accepted=1 win32=1066 specific=3 checkpoint=0 waithint=0" "$(session_reports | tail -1)"
    check "the service reported stopped once" 1 "$(session_reports | grep -c 'state=1 ')"
    # Wine's manager keeps the service's last report once its process has
    # ended, as Windows does.
    wait_until 10 test -z "$(prefix_pids 'TavrinSvc\.exe')" || fail "the service's process did not end"
    say "ok: the service's process ended"
    check "record after the process's end" "type=16 state=1 accepted=1 win32=1066 specific=3 checkpoint=0 waithint=0" "$(status)"
    check "sc query exit codes" "1066  (0x42a) 3  (0x3)" "$(sc_field WIN32_EXIT_CODE) $(sc_field SERVICE_EXIT_CODE)"
    check "sc query state" "1  STOPPED" "$(sc_field STATE)"
    check "no server" 0 "$(server_count)"

    local log="$PREFIX/drive_c/logs/deep/server.log"
    for delay in 1 2 3 4 5; do printf 'hello-out\r\nhello-err\r\n'; done >"$LOG/expected.log"
    check_file "the server's log: both lines of each of five launches" "$LOG/expected.log" "$log"
}

# A stop while the service waits to start the server again (ten minutes)
# ends the wait at once; the ended server gets no request.  The server's
# log, over 10 MB at the start, is moved aside whole first.
scenario_watch_stop_during_delay() {
    watch_setup watch_stop_during_delay 22 '-Dstandin.exit=300 -Dstandin.out=hello-out -Dstandin.err=hello-err'
    set_parameter WatchServer REG_DWORD 1
    set_parameter RestartDelay REG_DWORD 600000
    set_parameter ServerLog REG_EXPAND_SZ '%SystemDrive%\logs\server.log'
    local logdir="$PREFIX/drive_c/logs"
    mkdir -p "$logdir"
    # 10 MB and one byte, with a first line of its own
    { echo "older output"; head -c $((10 * 1024 * 1024 - 12)) /dev/zero | tr '\0' x; } >"$LOG/older.log"
    cp "$LOG/older.log" "$logdir/server.log"
    echo "a log moved aside before" >"$logdir/server.log.1"

    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$(running_record 1)" "$(wait_state 4 10)"
    wait_until 20 event_seen "Starting the server again in 600000 ms." || fail "no restart event: $(session_events)"
    wait_until 10 test "$(server_count)" -eq 0 || fail "the server did not end"
    check "events: the end, the long delay" \
        "$(printf '1 warn | The server ended by itself with exit code 0 after <ms> ms.\n2 trace | Starting the server again in 600000 ms.')" \
        "$(session_events)"
    check "record during the delay: running" "$(running_record 1)" "$(status)"

    stop_timed "$LOG/stop.out"
    [ "$STOP_MS" -lt 2000 ] || fail "the stop took $STOP_MS ms: the delay was not ended"
    say "ok: net stop -> STOPPED in $STOP_MS ms during a delay of ten minutes"
    check "sc query state" "1  STOPPED" "$(sc_field STATE)"
    check "the service's last report" "type=16 state=1 accepted=1 win32=0 specific=0 checkpoint=0 waithint=0" \
        "$(session_reports | tail -1)"
    check "no server" 0 "$(server_count)"
    [ ! -e "$INSTALL/requests.bin" ] || fail "an ended server was sent a request"
    check "no further event" 2 "$(session_events | wc -l)"

    check_file "the log over 10 MB, moved aside whole" "$LOG/older.log" "$logdir/server.log.1"
    printf 'hello-out\r\nhello-err\r\n' >"$LOG/expected.log"
    check_file "the server's log: the lines of its one launch" "$LOG/expected.log" "$logdir/server.log"
}

# stop_pending_steps FROM: the stop-pending reports from line FROM on, as
# "checkpoint/waithint" words
stop_pending_steps() {
    session_reports "$1" | sed -n 's/^.* state=3 .* checkpoint=\([0-9]*\) waithint=\([0-9]*\)$/\1\/\2/p' | paste -sd' '
}

# A stop that waits for the server (StopTimeout): a server that takes 2 s
# to shut down is gone, having finished, when STOPPED is seen, the
# checkpoint moving meanwhile; then, in the same session, a server that
# never ends on request, started again once after a kill, is ended when
# the timeout has passed.  Neither run takes the preshutdown control.
scenario_watch_stop_wait() {
    watch_setup watch_stop_wait 23 -Dstandin.stopDelay=2000
    set_parameter StopTimeout REG_DWORD 30000
    win sc start "$SERVICE" >"$LOG/start.out"
    check "slow: record after start: only stop accepted" "$(running_record 1)" "$(wait_state 4 10)"
    check_server_up
    local mark
    mark=$(session_mark)
    stop_timed "$LOG/stop.out"
    check "slow: server processes left at STOPPED" 0 "$LEFT_AT_STOPPED"
    check "slow: clean-exit written at STOPPED" yes "$CLEAN_AT_STOPPED"
    [ "$STOP_MS" -ge 2000 ] || fail "slow: STOPPED after $STOP_MS ms, before the server's 2 s"
    say "ok: slow: net stop -> STOPPED in $STOP_MS ms"
    check_requests 1 "$PASSWORD"
    check "slow: no event" "" "$(session_events)"
    local steps
    steps=$(stop_pending_steps "$mark")
    case "$steps" in
    "2/11000 3/2000"*) say "ok: slow: stop-pending checkpoint/waithint: $steps" ;;
    *) fail "slow: stop-pending reports (checkpoint/waithint): '$steps'; expected 2/11000, then 3/2000 a second later" ;;
    esac
    check "slow: the service's last report" "type=16 state=1 accepted=1 win32=0 specific=0 checkpoint=0 waithint=0" \
        "$(session_reports "$mark" | tail -1)"

    rm -f "$INSTALL/clean-exit" "$INSTALL/requests.bin" "$INSTALL/server.pid"
    set_setting JavaOptions -Dstandin.ignoreStop
    set_parameter StopTimeout REG_DWORD 3000
    set_parameter WatchServer REG_DWORD 1
    set_parameter RestartDelay REG_DWORD 0
    mark=$(session_mark)
    win sc start "$SERVICE" >"$LOG/start2.out"
    check "timeout: record after start: only stop accepted" "$(running_record 1)" "$(wait_state 4 10)"
    kill_server
    wait_until 10 event_seen "Starting the server again in 0 ms." || fail "timeout: no restart event"
    stop_timed "$LOG/stop2.out"
    check "timeout: server processes left at STOPPED" 0 "$LEFT_AT_STOPPED"
    check "timeout: no clean-exit" no "$CLEAN_AT_STOPPED"
    [ "$STOP_MS" -ge 3000 ] || fail "timeout: STOPPED after $STOP_MS ms, before the timeout of 3000 ms"
    say "ok: timeout: net stop -> STOPPED in $STOP_MS ms"
    check_requests 1 "$PASSWORD"
    check "timeout: events: the kill, the restart, the stop timed out" \
        "1 warn | The server ended by itself with exit code 0 after <ms> ms.
2 trace | Starting the server again in 0 ms.
4 warn | The server did not end within 3000 ms of the stop request; it is ended now." "$(session_events "$mark")"
    check "timeout: the service's last report" "type=16 state=1 accepted=1 win32=0 specific=0 checkpoint=0 waithint=0" \
        "$(session_reports "$mark" | tail -1)"
    check "timeout: sc query state" "1  STOPPED" "$(sc_field STATE)"
}
