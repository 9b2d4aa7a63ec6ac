#!/usr/bin/env bash
# Times the service under Wine with a reachable server: five start/stop
# cycles, from 'sc start' to RUNNING and from 'net stop' to STOPPED, and
# the peak working set of TavrinSvc.exe while it runs as a service; then,
# with the service's parameters set, five times each: from a kill of the
# watched server to a new one listening (RestartDelay 0), and from
# 'net stop' to STOPPED with a server that takes 2 s to shut down
# (StopTimeout 30 s), with how often that server was gone at STOPPED; and
# the server's log: the server's output through the service against the
# same stand-in writing straight to a file (256 MB of lines each), the
# service's peak working set while 1 GB passes against none, and the time
# from a line written to the line in the file.  On the build lib.sh
# chooses (the first line says which, and why).
#
#   bench.sh <i686 build folder> <x86_64 build folder> <work folder>
set -euo pipefail
TAVRIN_WIN32_DIR=$(cd "$1" && pwd)
TAVRIN_WIN64_DIR=$(cd "$2" && pwd)
mkdir -p "$3"
TAVRIN_WINE_WORK=$(cd "$3" && pwd)
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
say_build

RUNS=5
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

new_prefix bench
install_files tavrin/java
write_config "$(pick_port 35)"
printf '%s' bench-password >"$INSTALL/pw.fil"
start_session
install_service 'C:\tavrin' 'C:\tavrin\java' tavrin_server.exe -Xmx64m

: >"$LOG/start.ms"
: >"$LOG/stop.ms"
: >"$LOG/peak.kb"
for ((i = 1; i <= RUNS; i++)); do
    t0=$(now_ms)
    win sc start "$SERVICE" >/dev/null
    wait_state 4 10 >/dev/null || fail "run $i: the service did not reach RUNNING"
    echo $(($(now_ms) - t0)) >>"$LOG/start.ms"

    wait_for_server
    # The Wine process that hosts TavrinSvc.exe, as the kernel counts it:
    # its high-water mark of resident memory.
    pid=$(prefix_pids 'TavrinSvc\.exe' | head -1)
    [ -n "$pid" ] || fail "run $i: no TavrinSvc.exe process"
    sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" >>"$LOG/peak.kb"

    t0=$(now_ms)
    net_stop "$LOG/stop.out" >/dev/null
    echo $(($(now_ms) - t0)) >>"$LOG/stop.ms"
    wait_until 10 test "$(server_count)" -eq 0 || fail "run $i: the server is still running"
done

say "sc start -> RUNNING:  median $(median <"$LOG/start.ms") ms of $RUNS (runs: $(paste -sd' ' "$LOG/start.ms") ms)"
say "net stop -> STOPPED:  median $(median <"$LOG/stop.ms") ms of $RUNS (runs: $(paste -sd' ' "$LOG/stop.ms") ms)"
say "peak working set of TavrinSvc.exe (VmHWM of its Wine process): max $(sort -n "$LOG/peak.kb" | tail -1) kB (runs: $(paste -sd' ' "$LOG/peak.kb") kB)"

# listener_inodes PORT: sets INODES to the inodes of the sockets listening
# on 127.0.0.1:PORT, each followed by a blank, empty when none.  The kernel
# is asked for listeners alone: whatever the connections left in TIME_WAIT
# by the figures before, one look costs a few milliseconds.  A killed
# server's socket may outlive it for a moment beside its successor's, so
# every listener counts.
listener_inodes() {
    local line
    INODES=
    while read -r line; do
        line=${line##* ino:}
        INODES+="${line%% *} "
    done < <(ss -Htlne "src 127.0.0.1:$1")
}
# new_listener OLD: INODES holds an inode other than OLD
new_listener() {
    local inode
    for inode in $INODES; do [ "$inode" = "$1" ] || return 0; done
    return 1
}
# Microseconds now, from the shell itself.
now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }

# The server ended from outside (kill -9 of its process) -> a new server
# listening on the admin port: a new listening socket, polled every 2 ms.
# One kill for each start of the service: five ends within a minute of the
# server's start make it give up.
port=$(pick_port 36)
write_config "$port"
set_parameter WatchServer REG_DWORD 1
set_parameter RestartDelay REG_DWORD 0
: >"$LOG/restart.ms"
for ((i = 1; i <= RUNS; i++)); do
    rm -f "$INSTALL/server.pid"
    win sc start "$SERVICE" >/dev/null
    wait_state 4 10 >/dev/null || fail "restart run $i: the service did not reach RUNNING"
    wait_for_server
    listener_inodes "$port"
    old=${INODES% }
    case "$old" in
    "" | *" "*) fail "restart run $i: not one listener on $port: '$old'" ;;
    esac
    pids=$(server_pids)
    [ "$(echo "$pids" | wc -l)" = 1 ] || fail "restart run $i: $(echo "$pids" | wc -l) servers"
    t0=$(now_us)
    kill -9 $pids
    until listener_inodes "$port"; new_listener "$old"; do
        [ $(($(now_us) - t0)) -lt 20000000 ] || fail "restart run $i: no new listener within 20 s;" \
            "$(server_count) server(s); processes: $(for p in $(prefix_pids '\.exe'); do printf '[%s] ' "$(command_line "$p")"; done)" \
            "events: $(events "$LOG/session.err" | paste -sd'/')"
        sleep 0.002
    done
    t1=$(now_us)
    echo $(((t1 - t0 + 500) / 1000)) >>"$LOG/restart.ms"
    wait_until 10 test "$(server_count)" -eq 1 || fail "restart run $i: $(server_count) servers"
    net_stop "$LOG/stop.out" >/dev/null
    wait_until 10 test "$(server_count)" -eq 0 || fail "restart run $i: the server is still running"
done

# 'net stop' -> STOPPED (the record, polled every 50 ms by svc_control)
# with a server that takes 2 s to shut down; at that moment, is the
# server's process gone and its clean-exit written?
set_parameter WatchServer REG_DWORD 0
set_parameter StopTimeout REG_DWORD 30000
set_setting JavaOptions -Dstandin.stopDelay=2000
: >"$LOG/slow.ms"
gone=0
for ((i = 1; i <= RUNS; i++)); do
    rm -f "$INSTALL/server.pid" "$INSTALL/clean-exit"
    win sc start "$SERVICE" >/dev/null
    wait_state 4 10 >/dev/null || fail "slow run $i: the service did not reach RUNNING"
    wait_for_server
    t0=$(now_us)
    win net stop "$SERVICE" >"$LOG/slow_stop.out" 2>&1 &
    net=$!
    wait_state 1 60 >/dev/null || fail "slow run $i: the service did not reach STOPPED"
    t1=$(now_us)
    [ "$(server_count)" -eq 0 ] && [ -e "$INSTALL/clean-exit" ] && gone=$((gone + 1))
    echo $(((t1 - t0 + 500) / 1000)) >>"$LOG/slow.ms"
    wait "$net" || true
    wait_until 10 test "$(server_count)" -eq 0 || fail "slow run $i: the server is still running"
done

say "server killed -> serving again (RestartDelay 0):  median $(median <"$LOG/restart.ms") ms of $RUNS (runs: $(paste -sd' ' "$LOG/restart.ms") ms)"
say "net stop -> STOPPED, server taking 2 s (StopTimeout 30000):  median $(median <"$LOG/slow.ms") ms of $RUNS (runs: $(paste -sd' ' "$LOG/slow.ms") ms); server gone at STOPPED in $gone of $RUNS"

# ---------------------------------------------------------------------------
# The server's log.  The stand-in writes numbered lines (-Dstandin.lines) and
# records in lines.time when its first write began and its last ended.
set_parameter StopTimeout REG_DWORD 0
set_parameter ServerLog REG_SZ 'C:\logs\server.log'
LOGS="$PREFIX/drive_c/logs"
LINES=268435456
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
lines_time() { tr -d '\r' <"$INSTALL/lines.time"; }

# Not through the service: run_exit.exe hands the stand-in, as its standard
# output and error, a file opened for appending (OUTPUT C:\direct.log: as
# the service did before it had a pipe) or a pipe it reads and discards
# (OUTPUT pipe: what a pipe alone costs); the stand-in ends once its lines
# are out.  The time of its writing goes to FILE.
standalone_run() {
    rm -f "$INSTALL/lines.time" "$PREFIX/drive_c/direct.log"
    (cd "$INSTALL" && TAVRIN_RUN_OUTPUT=$1 win 'C:\tavrin\run_exit.exe' \
        'C:\tavrin\java\tavrin_server.exe' "-Dstandin.lines=$LINES" -Dstandin.exit=0 com.lumora.api.Tavrin) >/dev/null
    [ -f "$INSTALL/lines.time" ] || fail "run into $1: no lines.time"
    set -- "$2" $(lines_time)
    echo $(($3 - $2)) >>"$LOG/$1"
}

# Through the service: from the server's first write to the moment the log
# (no size limit: one file) holds every byte.
service_run() {
    rm -f "$INSTALL/lines.time" "$INSTALL/server.pid"
    rm -rf "$LOGS"
    win sc start "$SERVICE" >/dev/null
    wait_state 4 10 >/dev/null || fail "log run: the service did not reach RUNNING"
    wait_until 120 test -f "$INSTALL/lines.time" || fail "log run: the server never finished its lines"
    local limit=$(($(now_ms) + 60000))
    until [ "$(file_size "$LOGS/server.log")" -ge "$DIRECT_BYTES" ]; do
        [ "$(now_ms)" -lt "$limit" ] || fail "log run: the log holds $(file_size "$LOGS/server.log") of $DIRECT_BYTES bytes"
        sleep 0.01
    done
    local done_at
    done_at=$(now_ms)
    set -- $(lines_time)
    echo $((done_at - $1)) >>"$LOG/logged.ms"
    echo $(($2 - $1)) >>"$LOG/writing.ms"
    wait_for_server
    net_stop "$LOG/stop.out" >/dev/null
    wait_until 10 test "$(server_count)" -eq 0 || fail "log run: the server is still running"
}

set_parameter ServerLogMaxBytes REG_DWORD 0
set_setting JavaOptions "-Dstandin.lines=$LINES"
: >"$LOG/direct.ms"
: >"$LOG/pipe.ms"
: >"$LOG/logged.ms"
: >"$LOG/writing.ms"
for ((i = 1; i <= 2; i++)); do
    standalone_run 'C:\direct.log' direct.ms
    DIRECT_BYTES=$(file_size "$PREFIX/drive_c/direct.log")
    service_run
    # The same bytes in the same order, both streams in one.
    cmp -s "$PREFIX/drive_c/direct.log" "$LOGS/server.log" || fail "run $i: the log differs from the file written straight"
    standalone_run pipe pipe.ms
done

# The service's peak working set with a log and a server that writes
# nothing, and while 1 GB passes (the default size and older files: about
# 60 MB on disk), the peak read once the server listens, its lines out.
peak_with() {
    rm -f "$INSTALL/server.pid"
    rm -rf "$LOGS"
    set_setting JavaOptions "$1"
    win sc start "$SERVICE" >/dev/null
    wait_state 4 10 >/dev/null || fail "peak run: the service did not reach RUNNING"
    wait_for_server 300
    sleep 1
    local pid
    pid=$(prefix_pids 'TavrinSvc\.exe' | head -1)
    [ -n "$pid" ] || fail "peak run: no TavrinSvc.exe process"
    sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"
    net_stop "$LOG/stop.out" >/dev/null
    wait_until 10 test "$(server_count)" -eq 0 || fail "peak run: the server is still running"
}
win reg delete "HKLM\\$PARAMETERS_KEY" /v ServerLogMaxBytes /f >/dev/null 2>&1
quiet_kb=$(peak_with -Xmx64m)
gigabyte_kb=$(peak_with -Dstandin.lines=1073741824)

# One line a second: from the moment the server wrote a line (the time it
# carries) to the line in the file, as a reader polling every millisecond
# sees it.
rm -f "$INSTALL/server.pid"
rm -rf "$LOGS"
set_setting JavaOptions -Dstandin.ticks=7
python3 "$TAVRIN_SOURCE_DIR/testbed/wine/log_latency.py" "$LOGS/server.log" 7 60 >"$LOG/latency.out" &
poller=$!
win sc start "$SERVICE" >/dev/null
wait "$poller" || fail "latency: $(cat "$LOG/latency.out")"
wait_for_server
net_stop "$LOG/stop.out" >/dev/null

# Two runs each: the mean of the two.
mean() { awk '{ s += $1 } END { printf "%d", s / NR }'; }
ratio() { awk -v a="$(mean <"$LOG/$1")" -v b="$(mean <"$LOG/$2")" 'BEGIN { printf "%.2f", a / b }'; }
say "server output of 256 MB through the service's log:  $(mean <"$LOG/logged.ms") ms (runs: $(paste -sd' ' "$LOG/logged.ms") ms; the server's own writing: $(paste -sd' ' "$LOG/writing.ms") ms); straight to a file: $(mean <"$LOG/direct.ms") ms (runs: $(paste -sd' ' "$LOG/direct.ms") ms); throughput ratio $(ratio direct.ms logged.ms) (goal >= 0.8); into a pipe read and discarded: $(mean <"$LOG/pipe.ms") ms (runs: $(paste -sd' ' "$LOG/pipe.ms") ms), ratio to it $(ratio pipe.ms logged.ms); the log byte for byte the file written straight"
say "peak working set of TavrinSvc.exe while 1 GB of output passes:  $gigabyte_kb kB; with no output $quiet_kb kB; $((gigabyte_kb - quiet_kb)) kB more (goal <= 1024)"
say "line written -> line in the log (one a second, 7 lines):  $(cat "$LOG/latency.out") (goal: median < 50)"
