#!/usr/bin/env bash
# Times the service under Wine with a reachable server: five start/stop
# cycles, from 'sc start' to RUNNING and from 'net stop' to STOPPED, and
# the peak working set of TavrinSvc.exe while it runs as a service; then,
# with the service's parameters set, five times each: from a kill of the
# watched server to a new one listening (RestartDelay 0), and from
# 'net stop' to STOPPED with a server that takes 2 s to shut down
# (StopTimeout 30 s), with how often that server was gone at STOPPED.  On
# the build lib.sh chooses (the first line says which, and why).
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
# on 127.0.0.1:PORT, each followed by a blank, empty when none; builtins
# only, for a tight poll.  A killed server's socket may outlive it for a
# moment beside its successor's, so every listener counts.
listener_inodes() {
    local hex address state inode
    printf -v hex '0100007F:%04X' "$1"
    INODES=
    while read -r _ address _ state _ _ _ _ _ inode _; do
        if [ "$address" = "$hex" ] && [ "$state" = 0A ]; then
            INODES+="$inode "
        fi
    done </proc/net/tcp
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
