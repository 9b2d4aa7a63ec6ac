#!/usr/bin/env bash
# The program's real job under Wine, for a person to watch, the way an
# administrator deploys it: the Windows Installer package installed
# silently with its properties (the service registered, its settings and
# event source written, the maker's VYX32.dll copied next to it), the entry
# Programs and Features lists, the service started (the stand-in server
# comes up), the server killed from outside and started again by the
# service's watch, the service stopped (the server gets the stop request and
# exits), the status and the events, and the package removed again.  It runs the build
# lib.sh chooses (the first line says which, and why).
#
#   demo.sh <i686 build folder> <x86_64 build folder> <work folder>
set -euo pipefail
TAVRIN_WIN32_DIR=$(cd "$1" && pwd)
TAVRIN_WIN64_DIR=$(cd "$2" && pwd)
mkdir -p "$3"
TAVRIN_WINE_WORK=$(cd "$3" && pwd)
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
say_build

step=0
title() {
    step=$((step + 1))
    printf '\n=== %d. %s\n' "$step" "$*"
}
# show COMMAND...: prints the command as typed at a Windows prompt, then
# what it printed, indented
show() {
    printf '  C:\\tavrin> %s\n' "$*"
    win "$@" 2>&1 | sed -e '/^$/d' -e 's/^/    /'
}
indent() { sed -e '/^$/d' -e 's/^/    /'; }
# Every event of the session, errors, warnings and information alike, one
# a line: "<level> | <strings>".  Wine prints each level on a channel of its
# own, as WINEDEBUG below lets through.
all_events() {
    sed -n 's/^.*\(err\|warn\|trace\):eventlog:ReportEventW L"\(.*\)"$/\1 | \2/p' "$1" |
        sed -e 's/^err |/error |/' -e 's/^trace |/information |/' -e 's/^warn |/warning |/'
}
export WINEDEBUG="-all,err+eventlog,warn+eventlog,trace+eventlog"

PASSWORD='demo-password'

title "A fresh Wine prefix"
new_prefix demo
say "  $PREFIX (a copy of the base prefix $TAVRIN_WINE_WORK/base-$BUILD)"
PORT=$(pick_port 30)

title "Files in place"
install_testbed tavrin/java
write_config "$PORT"
printf '%s' "$PASSWORD" >"$INSTALL/pw.fil"
mkdir -p "$PREFIX/drive_c/vyx" "$PREFIX/drive_c/packages" "$PREFIX/drive_c/msilog"
cp "$(artefact VYX32.dll)" "$PREFIX/drive_c/vyx/"
cp "$(msi_package)" "$PREFIX/drive_c/packages/"
package="C:\\packages\\$(basename "$(msi_package)")"
say "  $package   the package"
say "  C:\\vyx\\VYX32.dll                   the maker's transport library (here the stand-in)"
say "  C:\\tavrin                          the server's installation folder:"
say "    config.ini                       $(tr -d '\r' <"$INSTALL/config.ini" | paste -sd' ')"
say "    pw.fil                           the administration password"
say "    java\\tavrin_server.exe           the stand-in server, as the \"Java launcher\""

title "Install the package, silently, with its properties"
start_session
say "  C:\\> msiexec /i $package /qn SERVERDIR=C:\\tavrin JAVADIR=C:\\tavrin\\java"
say "        JAVANAME=tavrin_server.exe JAVAOPTIONS=-Xmx64m VYXDIR=C:\\vyx /l*v C:\\msilog\\install.log"
msiexec_run install /i "$package" /qn 'SERVERDIR=C:\tavrin' 'JAVADIR=C:\tavrin\java' \
    JAVANAME=tavrin_server.exe JAVAOPTIONS=-Xmx64m 'VYXDIR=C:\vyx'
say "    exit code $(cat "$LOG/install.code")"
[ "$(cat "$LOG/install.code")" = 0 ] || fail "msiexec /i failed: $(tail -20 "$LOG/install.log")"
say "  From its log:"
grep -E '^(CheckSettings|QuoteServicePath|ConfigureRecovery):' "$LOG/install.log" | tr -d '\r' | indent
show reg query 'HKLM\SYSTEM\CurrentControlSet\Services\LMRAPISVC'
show reg query "$SETTINGS_KEY" "$REG_VIEW"
show reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\LMRAPISVC'
say "  The service's own parameters, the package's recommended operation: watch"
say "  the server and start it again, give it 30 s to end after its stop request,"
say "  stop it at Windows shutdown, keep its output:"
show reg query 'HKLM\SYSTEM\CurrentControlSet\Services\LMRAPISVC\Parameters'
say "  C:\\${PROGRAM_FILES}\\TavrinSvc holds: $(ls "$PREFIX/drive_c/$PROGRAM_FILES/TavrinSvc" | paste -sd' ')"
say "  (To register by hand instead, without the package: packaging/install-service.cmd"
say "  and uninstall-service.cmd, described in docs/deploying.md.)"

title "What Programs and Features lists"
arp_entries | while IFS='|' read -r name version publisher location; do
    say "  Name: $name   Version: $version   Publisher: $publisher"
    say "  Location: $location"
done
[ -n "$(arp_entries)" ] || fail "no entry in Programs and Features"

title "Start it"
show net start "$SERVICE"
wait_state 4 10 >/dev/null || fail "the service did not reach RUNNING"
show sc query "$SERVICE"
wait_for_server
pid=$(server_pids)
[ -n "$pid" ] || fail "no server process"
say "  The server process (Unix pid $pid, Windows pid $(cut -d' ' -f1 <"$INSTALL/server.pid")):"
say "    $(command_line "$pid")"
listening "$PORT" || fail "nothing listens on port $PORT"
say "  It listens on 127.0.0.1:$PORT, the port of config.ini."

title "The watch: the server killed from outside is started again"
say "  kill -9 $pid   (the server's Unix process: a crash, as far as Windows knows)"
kill -9 "$pid"
restarted() { [ -n "$(server_pids)" ] && [ "$(server_pids)" != "$pid" ] && listening "$PORT"; }
wait_until 20 restarted || fail "the server was not started again"
pid=$(server_pids)
say "  The service saw the end at once and started the server again after"
say "  RestartDelay; it listens again on 127.0.0.1:$PORT (Unix pid $pid). The"
say "  service told the event log:"
all_events "$LOG/session.err" | grep -v 'ServiceMain starting' | indent
show sc query "$SERVICE"

title "Stop it"
say "  C:\\tavrin> net stop $SERVICE"
note=$(net_stop "$LOG/stop.out")
tr -d '\r' <"$LOG/stop.out" | indent
[ -z "$note" ] || say "  $note"
wait_until 10 test "$(server_count)" -eq 0 || fail "the server is still running"
say "  The server received one request and exited. The request, as it came"
say "  (four bytes of length, then the text):"
od -An -c "$INSTALL/requests.bin" | indent
expected_request "$PASSWORD" >"$LOG/expected.bin"
cmp -s "$LOG/expected.bin" "$INSTALL/requests.bin" || fail "the server did not receive the expected request"
say "  Server processes left: $(server_count)"

title "Final status"
show sc query "$SERVICE"

title "Events written by the service"
say "  The two of the watch above; no failure (a failure would be listed here as"
say "  \"error | LMRAPISVC: status <error> | <message>\"):"
all_events "$LOG/session.err" | grep -v 'ServiceMain starting' | indent
[ -z "$(events "$LOG/session.err")" ] || fail "the service logged a failure: $(events "$LOG/session.err")"
log="$PREFIX/drive_c/ProgramData/TavrinSvc/server.log"
[ -f "$log" ] || fail "no server log at $log"
say "  The server's output went to C:\\ProgramData\\TavrinSvc\\server.log ($(stat -c %s "$log") bytes: the"
say "  stand-in server writes nothing unless asked to)."

title "Remove the package"
say "  C:\\> msiexec /x $package /qn /l*v C:\\msilog\\uninstall.log"
msiexec_run uninstall /x "$package" /qn
say "    exit code $(cat "$LOG/uninstall.code")"
[ "$(cat "$LOG/uninstall.code")" = 0 ] || fail "msiexec /x failed: $(tail -20 "$LOG/uninstall.log")"
if wine sc query "$SERVICE" >/dev/null 2>&1; then fail "the service is still registered"; fi
if wine reg query "$SETTINGS_KEY" "$REG_VIEW" >/dev/null 2>&1; then fail "the settings are still there"; fi
[ ! -e "$PREFIX/drive_c/$PROGRAM_FILES/TavrinSvc" ] || fail "the program's folder is still there"
[ -z "$(arp_entries)" ] || fail "Programs and Features still lists it"
say "  The service, its settings, its event source, its folder and its entry in"
say "  Programs and Features are gone; the server's folder stays:"
say "    C:\\tavrin: $(ls "$INSTALL" | grep -vE '\.(exe|cmd)$' | paste -sd' ')"

title "Clean up"
end_session
rm -rf "$PREFIX"
PREFIX=
say "  The Wine session is ended and the prefix removed."
printf '\nDemo complete.\n'
