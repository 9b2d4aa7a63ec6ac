# The Windows Installer scenarios of e2e.sh (sourced by it): the package of
# the build under test, installed, refused, upgraded, downgraded, repaired
# and removed by Wine's msiexec, each step checked by the state of the
# registry, the service manager and the files, never by an exit code alone.

EVENT_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\LMRAPISVC'
SERVICE_KEY='HKLM\SYSTEM\CurrentControlSet\Services\LMRAPISVC'
PACKAGE_KEY='HKLM\Software\Lumora\TavrinSvc'
# The service's operations settings the package installs when told nothing:
# WatchServer, RestartDelay, StopTimeout, StopAtShutdown, ServerLog,
# ServerLogMaxBytes, ServerLogKeep, ServerLogDaily.  What check_installed
# expects of them, unless a scenario says otherwise.
DEFAULT_OPERATIONS=(1 5000 30000 1 'C:\ProgramData\TavrinSvc\server.log' 10485760 5 0)
OPERATIONS=("${DEFAULT_OPERATIONS[@]}")
# The account check_installed expects the service to run as (its
# ObjectName), unless a scenario says otherwise.
OBJECT_NAME=LocalSystem
MSI_SETTINGS=('SERVERDIR=C:\tavrin' 'JAVADIR=C:\tavrin\java' 'JAVANAME=tavrin_server.exe'
    'JAVAOPTIONS=-Xmx64m' 'VYXDIR=C:\vyx')

# msi_setup NAME SLOT: a prefix with the test bed in C:\tavrin (which is the
# server's installation folder too), the stand-in VYX32.dll in C:\vyx as the
# maker's library, both packages in C:\packages, config.ini on a port of
# the scenario's own, pw.fil, and a running session.  Nothing installed.
msi_setup() {
    new_prefix "$1"
    install_testbed tavrin/java
    PORT=$(pick_port "$2")
    write_config "$PORT"
    printf '%s' "$PASSWORD" >"$INSTALL/pw.fil"
    mkdir -p "$PREFIX/drive_c/vyx" "$PREFIX/drive_c/packages"
    cp "$(artefact VYX32.dll)" "$PREFIX/drive_c/vyx/"
    cp "$(msi_package)" "$(msi_package older)" "$PREFIX/drive_c/packages/"
    PACKAGE="C:\\packages\\$(basename "$(msi_package)")"
    OLDER_PACKAGE="C:\\packages\\$(basename "$(msi_package older)")"
    VERSION=$(basename "$(msi_package)" | sed 's/^TavrinSvc-\([0-9.]*\)-.*/\1/')
    OLDER_VERSION=$(basename "$(msi_package older)" | sed 's/^TavrinSvc-\([0-9.]*\)-.*/\1/')
    program_folder "$PROGRAM_FILES/TavrinSvc"
    start_session
    say "prefix $PREFIX, port $PORT, package $(basename "$(msi_package)")"
}

# program_folder FOLDER: where the package is to put TavrinSvc.exe
# (relative to drive C): sets PROGRAM_FOLDER (the Windows path, ending with
# a backslash, as INSTALLFOLDER does), PROGRAM_PATH and PROGRAM_DIR (Unix).
program_folder() {
    PROGRAM_FOLDER="C:\\${1//\//\\}\\"
    PROGRAM_PATH="${PROGRAM_FOLDER}TavrinSvc.exe"
    PROGRAM_DIR="$PREFIX/drive_c/$1"
}

# reg_bytes KEY NAME: "TYPE HEX" of one value under HKLM in the program's
# view, every byte as the service reads it; "absent" when it is not there.
reg_bytes() { win 'C:\tavrin\reg_read.exe' "$1" "$2" "$TAVRIN_REG_VIEW"; }

# sz TEXT, dword N: what reg_bytes prints of a REG_SZ holding TEXT, of a
# REG_DWORD holding N
sz() { printf 'REG_SZ %s00\n' "$(printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n')"; }
dword() { printf 'REG_DWORD %02x%02x%02x%02x\n' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

# check_operations WHAT WATCH DELAY TIMEOUT SHUTDOWN LOG MAXBYTES KEEP DAILY:
# the service's Parameters, each with its type and bytes (LOG empty: an
# empty REG_SZ, as Wine's installer writes a row whose text is empty), and
# the preshutdown timeout that covers TIMEOUT and the stop exchange, at
# least Windows' 180000 ms.
check_operations() {
    local what=$1 preshutdown=$(($4 + 60000))
    [ "$preshutdown" -ge 180000 ] || preshutdown=180000
    check "$what: the service's parameters, type and bytes" \
        "$(dword "$2") $(dword "$3") $(dword "$4") $(dword "$5") $(sz "$6") $(dword "$7") $(dword "$8") $(dword "$9")" \
        "$(for v in WatchServer RestartDelay StopTimeout StopAtShutdown ServerLog ServerLogMaxBytes ServerLogKeep ServerLogDaily; do
            reg_bytes "$PARAMETERS_KEY" $v
        done | paste -sd' ')"
    check "$what: the service's preshutdown timeout" "preshutdown $preshutdown" \
        "$(win 'C:\tavrin\svc_control.exe' preshutdown "$SERVICE")"
}

# The server log's folder and the permissions the package gives it and the
# log files it finds there, as SDDL.
LOG_FOLDER='C:\ProgramData\TavrinSvc\'
FOLDER_SDDL='O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)'
FILE_SDDL='O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)'
# What a standard user's file is given here, to stand for one a user made.
USER_SDDL='O:BUD:P(A;;FA;;;BU)'

# sddl PATH: the owner and DACL of a file or folder as SDDL
sddl() { win 'C:\tavrin\file_sddl.exe' get "$1"; }

# wine_keeps_file_security: whether this Wine reads back the owner and
# DACL a program set on a folder (Wine 8 does not: it keeps no security
# descriptor for files, and shows one made up from the Unix mode).
wine_keeps_file_security() {
    mkdir -p "$PREFIX/drive_c/sd_probe"
    win 'C:\tavrin\file_sddl.exe' set 'C:\sd_probe' "$FOLDER_SDDL" >/dev/null 2>&1 &&
        [ "$(sddl 'C:\sd_probe')" = "$FOLDER_SDDL" ]
}

# check_log_secured NAME FILE...: msiexec's log of NAME says the server log's
# folder was given its permissions, and each FILE (a name in it) too, and no
# other; where Wine keeps file security, each reads back as set.
check_log_secured() {
    local name=$1 file
    shift
    local told="is owned by Administrators, full control to SYSTEM and Administrators only"
    check_logged "$name" "SecureLogFolder: $LOG_FOLDER $told ($FOLDER_SDDL)"
    for file in "$@"; do
        check_logged "$name" "SecureLogFolder: $LOG_FOLDER$file, found there, $told ($FILE_SDDL)"
    done
    check "$name: the log files secured" "$*" \
        "$(tr -d '\r' <"$LOG/$name.log" | sed -n 's/^SecureLogFolder: .*\\\([^\\]*\), found there, .*$/\1/p' | paste -sd' ')"
    if wine_keeps_file_security; then
        check "$name: the folder's owner and DACL" "$FOLDER_SDDL" "$(sddl "$LOG_FOLDER")"
        for file in "$@"; do
            check "$name: $file's owner and DACL" "$FILE_SDDL" "$(sddl "$LOG_FOLDER$file")"
        done
    else
        say "note: $name: this Wine keeps no file security; the folder reads back as $(sddl "$LOG_FOLDER")"
    fi
}

# check_code NAME EXPECTED: the exit code msiexec ended NAME with
check_code() { check "$1: exit code" "$2" "$(cat "$LOG/$1.code")"; }

# check_logged NAME TEXT: msiexec's log of NAME holds the line TEXT
check_logged() {
    grep -qxF -- "$2" <(tr -d '\r' <"$LOG/$1.log") || fail "$1: the log lacks \"$2\"; it says: $(tail -5 "$LOG/$1.log")"
    say "ok: $1: logged \"$2\""
}

# The other registry view than the one the program reads.
other_view() { if [ "$REG_VIEW" = /reg:32 ]; then echo /reg:64; else echo /reg:32; fi; }

# check_installed WHAT JAVAOPTIONS VERSION: the service (own process,
# automatic start, as $OBJECT_NAME) with its path in double quotes; the four
# settings in the program's registry view and not in the other; the
# package's memory; the service's operations settings ($OPERATIONS) and
# the server log's folder; the event source; the program's folder holding
# TavrinSvc.exe as packaged ($PACKAGED_PROGRAM, by default as built) and
# VYX32.dll as in VYXDIR, nothing else; and one entry in Programs and
# Features.
check_installed() {
    local what=$1 options=$2 version=$3
    wine sc query "$SERVICE" >/dev/null 2>&1 || fail "$what: the service is not registered"
    check "$what: service path, in double quotes" "REG_SZ|\"$PROGRAM_PATH\"" "$(reg_value "$SERVICE_KEY" ImagePath)"
    check "$what: own process, automatic start, as $OBJECT_NAME" "0x10 0x2 $OBJECT_NAME TavrinSvc" \
        "$(for v in Type Start ObjectName DisplayName; do reg_value "$SERVICE_KEY" $v | cut -d'|' -f2; done | paste -sd' ')"
    check "$what: settings in the program's view" \
        "REG_SZ|C:\\tavrin REG_SZ|C:\\tavrin\\java REG_SZ|tavrin_server.exe REG_SZ|$options" \
        "$(for v in InstallDir JavaDir JavaName JavaOptions; do reg_value "$SETTINGS_KEY" $v "$REG_VIEW"; done | paste -sd' ')"
    if key_exists "$SETTINGS_KEY" "$(other_view)"; then fail "$what: settings in the other registry view"; fi
    check "$what: the package's memory" "REG_SZ|$PROGRAM_FOLDER REG_SZ|C:\\vyx" \
        "$(for v in InstallFolder VyxDir; do reg_value "$PACKAGE_KEY" $v "$REG_VIEW"; done | paste -sd' ')"
    check_operations "$what" "${OPERATIONS[@]}"
    [ -d "$PREFIX/drive_c/ProgramData/TavrinSvc" ] || fail "$what: no folder C:\\ProgramData\\TavrinSvc for the server log"
    check "$what: event source" "REG_EXPAND_SZ|$PROGRAM_PATH REG_DWORD|0x7" \
        "$(for v in EventMessageFile TypesSupported; do reg_value "$EVENT_KEY" $v; done | paste -sd' ')"
    check "$what: the program's folder" "TavrinSvc.exe VYX32.dll" "$(ls "$PROGRAM_DIR" | paste -sd' ')"
    cmp -s "${PACKAGED_PROGRAM:-$(artefact TavrinSvc.exe)}" "$PROGRAM_DIR/TavrinSvc.exe" ||
        fail "$what: TavrinSvc.exe is not the one packaged"
    cmp -s "$PREFIX/drive_c/vyx/VYX32.dll" "$PROGRAM_DIR/VYX32.dll" || fail "$what: VYX32.dll is not the one in VYXDIR"
    say "ok: $what: TavrinSvc.exe as packaged, VYX32.dll as in VYXDIR"
    check "$what: Programs and Features" "TavrinSvc|$version|Lumora|$PROGRAM_FOLDER" \
        "$(arp_entries | sed 's/^TavrinSvc[^|]*|/TavrinSvc|/')"
}

# check_nothing_installed WHAT: no service, no settings and no package
# memory in either view, no event source, no service parameters, no
# program folder, no log folder but for a log the server wrote, no entry in
# Programs and Features.
check_nothing_installed() {
    local view
    if wine sc query "$SERVICE" >/dev/null 2>&1; then fail "$1: the service is registered"; fi
    for view in /reg:32 /reg:64; do
        if key_exists "$SETTINGS_KEY" $view; then fail "$1: settings in $view"; fi
        if key_exists "$PACKAGE_KEY" $view; then fail "$1: the package's memory in $view"; fi
    done
    if key_exists "$EVENT_KEY"; then fail "$1: the event source is registered"; fi
    if key_exists "HKLM\\$PARAMETERS_KEY"; then fail "$1: the service's parameters are there"; fi
    [ ! -e "$PROGRAM_DIR" ] || fail "$1: $PROGRAM_DIR exists: $(ls "$PROGRAM_DIR")"
    # The server log's folder goes unless it holds the server's log.
    local logs="$PREFIX/drive_c/ProgramData/TavrinSvc"
    [ ! -e "$logs" ] || [ -z "$(ls "$logs" | grep -vE '^server\.log(\.[0-9]+)?$')" ] ||
        fail "$1: $logs holds $(ls "$logs")"
    check "$1: no entry in Programs and Features" "" "$(arp_entries)"
}

# The service, started, runs the server; stopped, it sends the server its
# stop request; the planted C:\Program.exe never runs.  COUNT is how many
# stop requests the server has recorded once this one is in.  While
# StopAtShutdown is 1 the service accepts the preshutdown control too
# (0x100), in every record after the start.
run_service_once() {
    local running=$RUNNING_RECORD stopped=$STOPPED_RECORD
    if [ "$(reg_bytes "$PARAMETERS_KEY" StopAtShutdown)" = "$(dword 1)" ]; then
        running=${running/accepted=1 /accepted=257 }
        stopped=${stopped/accepted=1 /accepted=257 }
    fi
    rm -f "$INSTALL/server.pid"
    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$running" "$(wait_state 4 10)"
    check_server_up
    net_stop "$LOG/stop.out"
    check "record after stop" "$stopped" "$(status)"
    check_server_gone
    check_requests "$1" "$PASSWORD"
    [ ! -e "$PREFIX/drive_c/planted.txt" ] || fail "C:\\Program.exe ran: $(cat "$PREFIX/drive_c/planted.txt")"
    say "ok: C:\\Program.exe never ran"
}

# Install with the five properties: everything in place, the service not
# started, its quoted path proof against a planted C:\Program.exe, and the
# server started and asked to stop through it.
scenario_msi_install() {
    msi_setup msi_install 14
    msiexec_run install /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}"
    check_code install 0
    check_logged install "CheckSettings: the settings and VYX32.dll can be installed"
    check_logged install "QuoteServicePath: the path of LMRAPISVC is \"$PROGRAM_PATH\""
    check_log_secured install
    check_installed install -Xmx64m "$VERSION"
    check "not started by the install" "1  STOPPED" "$(sc_field STATE)"

    # Event Viewer finds the descriptions in the registered message file.
    win 'C:\tavrin\event_description.exe' "$SERVICE" 0 "LMRAPISVC: status 2" "CreateProcess() failed." \
        >"$LOG/description.out" || fail "event_description: $(cat "$LOG/description.out")"
    check "description of an event" "$(printf 'description:\nCreateProcess() failed.\nLMRAPISVC: status 2')" \
        "$(sed -n '3,$p' "$LOG/description.out")"

    cp "$INSTALL/planted.exe" "$PREFIX/drive_c/Program.exe"
    run_service_once 1
    check_no_events "service life" "$LOG/session.err"
}

# refuse NAME MESSAGE ARGUMENTS...: msiexec /i with the arguments is
# refused with 1603 (or $refuse_code), the message (unless empty) in its
# log, and nothing installed.
refuse() {
    local name=$1 message=$2
    shift 2
    msiexec_run "$name" /i "$PACKAGE" /qn "$@"
    check_code "$name" "${refuse_code:-1603}"
    [ -z "$message" ] || check_logged "$name" "$message"
    check_nothing_installed "$name"
}

# install_quoted NAME PACKAGE PROPERTIES: installs the package with the
# properties in MsiInstallProduct's syntax (PROPERTY="a b", PROPERTY="" for
# an empty value: Wine's msiexec drops double quotes, and takes the next
# argument for the value of PROPERTY=); the result in $LOG/NAME.code, the
# log in $LOG/NAME.log, as msiexec_run leaves them.
install_quoted() {
    local name=$1
    mkdir -p "$PREFIX/drive_c/msilog"
    printf '%s' "$3" >"$PREFIX/drive_c/msilog/$name.txt"
    win 'C:\tavrin\msi_install.exe' "$2" "C:\\msilog\\$name.txt" "C:\\msilog\\$name.log" >"$LOG/$name.out" ||
        fail "msi_install: $(cat "$LOG/$name.out")"
    sed -n 's/^result: //p' "$LOG/$name.out" >"$LOG/$name.code"
    cp "$PREFIX/drive_c/msilog/$name.log" "$LOG/$name.log"
}

# quoted PROPERTY=VALUE...: the properties in MsiInstallProduct's syntax
quoted() { printf '%s\n' "$@" | sed 's/"/""/g; s/^\([A-Z]*\)=\(.*\)$/\1="\2"/' | paste -sd' '; }

# refuse_value PROPERTY=VALUE MESSAGE: the five properties and that value
# are refused with the message, as bad_<PROPERTY><the value's letters and
# digits>, leaving nothing.
refuse_value() {
    refuse "bad_${1%%=*}$(printf '%s' "${1#*=}" | tr -c 'A-Za-z0-9' _)" "$2" "${MSI_SETTINGS[@]}" "$1"
}

# refuse_quoted NAME MESSAGE PROPERTIES: as refuse, with the properties in
# MsiInstallProduct's syntax (Wine's msiexec drops double quotes from its
# arguments; MsiInstallProduct is the call it makes with them).
refuse_quoted() {
    local name=$1 message=$2
    install_quoted "$name" "$PACKAGE" "$3"
    check_code "$name" 1603
    check_logged "$name" "$message"
    check_nothing_installed "$name"
}

# without NAME: the five properties but NAME's
without() {
    local setting
    for setting in "${MSI_SETTINGS[@]}"; do
        [ "${setting%%=*}" = "$1" ] || printf '%s\n' "$setting"
    done
}

# Every input the service could not run with is refused before anything
# is changed, with a message that says which and why.
scenario_msi_refused() {
    msi_setup msi_refused 17
    local name long args=()
    local -A missing=(
        [SERVERDIR]="SERVERDIR is missing: give the server's installation folder, which holds config.ini and pw.fil"
        [JAVADIR]="JAVADIR is missing: give the folder of the Java launcher"
        [JAVANAME]="JAVANAME is missing: give the Java launcher's file name, e.g. java.exe"
        [VYXDIR]="VYXDIR is missing: give the folder that holds the maker's VYX32.dll; it is copied next to TavrinSvc.exe, where the service loads it from"
    )
    for name in SERVERDIR JAVADIR JAVANAME VYXDIR; do
        mapfile -t args < <(without $name)
        refuse "no_$name" "${missing[$name]}" "${args[@]}"
    done

    # 100 characters, one more than the service reads; and a double quote.
    long=$(printf 'C:\\%097d' 0)
    for name in SERVERDIR JAVADIR JAVANAME JAVAOPTIONS; do
        mapfile -t args < <(without $name)
        refuse "long_$name" "$name has 100 characters, more than 99: the service reads at most 99" \
            "${args[@]}" "$name=$long"
        # The value with the quote comes last: Wine's parser of this syntax
        # takes what follows a doubled quote into the value.
        refuse_quoted "quote_$name" "$name must not hold a double quote" \
            "$(without $name | sed 's/^\([A-Z]*\)=\(.*\)$/\1="\2"/' | paste -sd' ') $name=\"a\"\"b\""
    done

    mapfile -t args < <(without VYXDIR)
    refuse vyx_absent 'VYX32.dll is not in VYXDIR (C:\tavrin): give the folder that holds the maker'"'"'s VYX32.dll' \
        "${args[@]}" 'VYXDIR=C:\tavrin'
    # The other build's VYX32.dll: a library the service cannot load.
    local other bits
    if [ "$BUILD" = x86 ]; then other=$TAVRIN_WIN64_DIR bits=32-bit; else other=$TAVRIN_WIN32_DIR bits=64-bit; fi
    mkdir -p "$PREFIX/drive_c/vyx_other"
    cp "$(BUILD_DIR=$other artefact VYX32.dll)" "$PREFIX/drive_c/vyx_other/"
    refuse vyx_other_machine "VYX32.dll in VYXDIR (C:\\vyx_other) is not a $bits Windows library: the service is a $bits program and cannot load it" \
        "${args[@]}" 'VYXDIR=C:\vyx_other'
    refuse start_yes "STARTSERVICE may be 1 (start the service after the install) or 0; leave it out not to start it" \
        "${MSI_SETTINGS[@]}" STARTSERVICE=yes

    # The operations settings: 0 or 1 for a switch, digits from 0 to 600000
    # for a delay or a timeout, a server log's path of at most 200 bytes
    # without a double quote.
    local setting message
    for setting in WATCHSERVER=2 WATCHSERVER=yes STOPATSHUTDOWN=-1 RESTARTDELAY=600001 RESTARTDELAY=5s \
        'RESTARTDELAY=#5' STOPTIMEOUT=4294967296 STOPTIMEOUT=-1 SERVERLOGMAXBYTES=65535 \
        SERVERLOGMAXBYTES=4294967296 SERVERLOGKEEP=0 SERVERLOGKEEP=101 SERVERLOGDAILY=2; do
        name=${setting%%=*}
        case $name in
        WATCHSERVER | STOPATSHUTDOWN | SERVERLOGDAILY) message="$name may be 1 (on) or 0 (off)" ;;
        SERVERLOGMAXBYTES) message="$name must be 0 (no limit) or a number of bytes from 65536 to 4294967295, digits only" ;;
        SERVERLOGKEEP) message="$name must be a number of older files from 1 to 100, digits only" ;;
        *) message="$name must be a number of milliseconds from 0 to 600000 (10 minutes), digits only" ;;
        esac
        refuse_value "$setting" "$message"
    done
    refuse long_SERVERLOG "SERVERLOG has 201 characters, more than 200: the service reads at most 200" \
        "${MSI_SETTINGS[@]}" "SERVERLOG=C:\\$(printf '%0194d' 0).log"
    refuse_quoted quote_SERVERLOG "SERVERLOG must not hold a double quote" \
        "$(quoted "${MSI_SETTINGS[@]}") SERVERLOG=\"C:\\a\"\"b.log\""
    # Nothing the service would take from its working folder, the system
    # folder, nor a folder or a device.
    local relative="is not a full path: give the log file's path from a drive (C:\\...) or a share (\\\\server\\share\\...); the service would take a relative path from its working folder, the system folder"
    refuse relative_SERVERLOG "SERVERLOG (server.log) $relative" "${MSI_SETTINGS[@]}" SERVERLOG=server.log
    refuse subfolder_SERVERLOG "SERVERLOG (logs\\s.log) $relative" "${MSI_SETTINGS[@]}" 'SERVERLOG=logs\s.log'
    mkdir -p "$PREFIX/drive_c/srv"
    refuse folder_SERVERLOG 'SERVERLOG (C:\srv) is a folder: give the path of a file in it, e.g. C:\srv\server.log' \
        "${MSI_SETTINGS[@]}" 'SERVERLOG=C:\srv'
    refuse device_SERVERLOG "SERVERLOG (NUL) names a device: give the full path of a file, or 0 for no log" \
        "${MSI_SETTINGS[@]}" SERVERLOG=NUL
    [ -z "$(ls "$PREFIX/drive_c/srv")" ] || fail "something was left in C:\\srv: $(ls "$PREFIX/drive_c/srv")"
    [ ! -e "$PREFIX/drive_c/windows/server.log" ] && [ ! -e "$PREFIX/drive_c/windows/system32/server.log" ] ||
        fail "a server.log was made in the system folder"

    # A server.log a user made as a second name of another file: the
    # service would write to that file as LocalSystem.  Refused once the
    # folder is secured, rolled back, the link and its file untouched.
    local logs="$PREFIX/drive_c/ProgramData/TavrinSvc"
    mkdir -p "$logs"
    printf 'not the log\r\n' >"$PREFIX/drive_c/other.txt"
    ln "$PREFIX/drive_c/other.txt" "$logs/server.log"
    refuse hard_link "${LOG_FOLDER}server.log has 2 names (hard links): the service would write to a file that has other names; remove it, then install again" \
        "${MSI_SETTINGS[@]}"
    check "hard_link: the other file, untouched" "$(printf 'not the log\r')" "$(cat "$PREFIX/drive_c/other.txt")"
    rm -rf "$logs" "$PREFIX/drive_c/other.txt"

    # A failure once the changes have begun is rolled back: a VYX32.dll
    # whose header passes but which is no library, and STARTSERVICE=1,
    # whose start then fails.  (Wine ends this with 1627, where Windows
    # Installer ends a failed install with 1603.)
    mkdir -p "$PREFIX/drive_c/vyx_broken"
    head -c 1024 "$(artefact VYX32.dll)" >"$PREFIX/drive_c/vyx_broken/VYX32.dll"
    refuse_code=1627 refuse rolled_back "" "${args[@]}" 'VYXDIR=C:\vyx_broken' STARTSERVICE=1

    # A service registered by hand is neither taken over nor touched.
    cp "$(artefact TavrinSvc.exe)" "$(artefact VYX32.dll)" "$INSTALL/"
    install_service 'C:\tavrin' 'C:\tavrin\java' tavrin_server.exe -Xmx64m
    if key_exists "HKLM\\$PARAMETERS_KEY"; then fail "install-service.cmd wrote the service's parameters"; fi
    say "ok: install-service.cmd writes none of the operations settings"
    local before
    before=$(win reg query "$SERVICE_KEY"; win reg query "$SETTINGS_KEY" "$REG_VIEW")
    msiexec_run by_script /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}"
    check_code by_script 1603
    check_logged by_script "The service LMRAPISVC is already installed, not by this package: remove it first (uninstall-service.cmd)"
    check "the script's service and settings, untouched" "$before" \
        "$(win reg query "$SERVICE_KEY"; win reg query "$SETTINGS_KEY" "$REG_VIEW")"
    if key_exists "$PACKAGE_KEY" "$REG_VIEW"; then fail "by_script: the package's memory was written"; fi
    [ ! -e "$PROGRAM_DIR" ] || fail "by_script: $PROGRAM_DIR exists"
    check "by_script: no entry in Programs and Features" "" "$(arp_entries)"
}

# An older package installed into a folder of its own and started, then
# the newer one given no properties: the service is stopped (the server
# asked to stop), replaced in place, every setting and the folder kept; an
# older package over it is refused.
scenario_msi_upgrade() {
    msi_setup msi_upgrade 15
    # 99 characters, blanks among them: kept byte for byte.
    local args=() options="-Xmx64m -Dtavrin.note=$(printf '%077d' 0)"
    check "options length" 99 "${#options}"
    mapfile -t args < <(without JAVAOPTIONS)
    # A folder of the administrator's own, which the upgrade keeps.
    program_folder "Tavrin Service"
    # Operations settings of the administrator's own, which the upgrade
    # keeps, the preshutdown timeout with them.
    OPERATIONS=(0 0 150000 0 'C:\logs\tavrin server.log' 10485760 5 0)
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${args[@]}" "JAVAOPTIONS=$options" STARTSERVICE=1 \
        "INSTALLFOLDER=$PROGRAM_FOLDER" WATCHSERVER=0 RESTARTDELAY=0 STOPTIMEOUT=150000 STOPATSHUTDOWN=0 \
        "SERVERLOG=${OPERATIONS[4]}"
    check_code older 0
    check_installed older "$options" "$OLDER_VERSION"
    check "started by the install (STARTSERVICE=1)" "$RUNNING_RECORD" "$(wait_state 4 10)"
    check_server_up

    check_log_secured older

    # Files a standard user could have made in the folder before it was
    # secured, under the names the service writes: the upgrade keeps them,
    # content and all, and gives them the log's permissions.
    local logs="$PREFIX/drive_c/ProgramData/TavrinSvc" file
    for file in server.log server.log.1; do
        printf 'planted %s\r\n' "$file" >"$logs/$file"
        win 'C:\tavrin\file_sddl.exe' set "$LOG_FOLDER$file" "$USER_SDDL" || fail "file_sddl set $file failed"
    done
    printf 'someone else\r\n' >"$logs/notes.txt"
    msiexec_run upgrade /i "$PACKAGE" /qn
    check_code upgrade 0
    check_log_secured upgrade server.log server.log.1
    check "the files found in the log's folder, kept" "$(printf 'planted server.log\r\nplanted server.log.1\r\nsomeone else\r')" \
        "$(cat "$logs/server.log" "$logs/server.log.1" "$logs/notes.txt")"
    check_server_gone
    check_requests 1 "$PASSWORD"
    say "ok: the upgrade stopped the service, which asked the server to stop"
    check_installed upgrade "$options" "$VERSION"
    check "not started again by the upgrade" "1  STOPPED" "$(sc_field STATE)"
    run_service_once 2

    msiexec_run downgrade /i "$OLDER_PACKAGE" /qn
    check_code downgrade 1603
    check_logged downgrade "A newer version of TavrinSvc is already installed: remove it first to install this one."
    check_installed "after the downgrade" "$options" "$VERSION"
}

# TavrinSvc.exe deleted, then repaired (with one setting and every
# operations setting changed); the running service then removed: stopped
# (the server asked to stop), and everything of the package gone, while the
# server's folder and VYXDIR stay as they were.
scenario_msi_repair_uninstall() {
    msi_setup msi_repair_uninstall 16
    msiexec_run install /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}"
    check_code install 0
    rm "$PROGRAM_DIR/TavrinSvc.exe"

    # Wine 8's msiexec has no /f: it answers a package with 1605 and a
    # product code with 1 ("not implemented"), and repairs nothing.
    msiexec_run repair_f /f "$PACKAGE" /qn
    check_code repair_f 1605
    [ ! -e "$PROGRAM_DIR/TavrinSvc.exe" ] || fail "Wine's msiexec /f repaired after all: say so in docs/deploying.md"
    # The properties /f stands for (its default modes, omus).  A property
    # given with them replaces its installed value; the others are kept.
    OPERATIONS=(0 600000 600000 0 'C:\logs\tavrin.log' 10485760 5 0)
    msiexec_run repair /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus JAVAOPTIONS=-Xmx128m \
        WATCHSERVER=0 RESTARTDELAY=600000 STOPTIMEOUT=600000 STOPATSHUTDOWN=0 "SERVERLOG=${OPERATIONS[4]}"
    check_code repair 0
    check_log_secured repair
    check_installed repair -Xmx128m "$VERSION"

    rm -f "$INSTALL/server.pid"
    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$RUNNING_RECORD" "$(wait_state 4 10)"
    check_server_up
    local before
    before=$(cd "$PREFIX/drive_c" && find tavrin vyx -type f | sort | xargs sha256sum)
    grep -q ' tavrin/config.ini$' <<<"$before" && grep -q ' tavrin/pw.fil$' <<<"$before" ||
        fail "the snapshot of the server's folder misses its files"
    msiexec_run uninstall /x "$PACKAGE" /qn
    check_code uninstall 0
    check_server_gone
    check_requests 1 "$PASSWORD"
    say "ok: the uninstall stopped the service, which asked the server to stop"
    check_nothing_installed uninstall
    # The server's own record of the stop request and of its running
    # (requests.bin, server.pid) is all that changed.
    local runtime='/(requests\.bin|server\.pid)$'
    check "the server's folder and VYXDIR, untouched" "$(grep -vE "$runtime" <<<"$before")" \
        "$(cd "$PREFIX/drive_c" && find tavrin vyx -type f | sort | xargs sha256sum | grep -vE "$runtime")"
}

# The operations settings turned off, by empty properties, kept off by an
# upgrade given none of them, which replaces the one it is given; a repair
# replaces those given (the server log's size, older files and daily
# rotation among them), later ones given none keep them, SERVERLOG=0 turns
# the log off, an installed value out of range is refused unless replaced,
# a server log made expandable by hand still names its file, and one made
# relative is refused unless replaced.
scenario_msi_operations() {
    msi_setup msi_operations 30
    OPERATIONS=(0 0 0 0 '' 10485760 5 0)
    install_quoted older "$OLDER_PACKAGE" "$(quoted "${MSI_SETTINGS[@]}") WATCHSERVER=\"\" RESTARTDELAY=\"\" STOPTIMEOUT=\"\" STOPATSHUTDOWN=\"\" SERVERLOG=\"\""
    check_code older 0
    check_installed "empty properties" -Xmx64m "$OLDER_VERSION"

    OPERATIONS=(0 0 600000 0 '' 10485760 5 0)
    msiexec_run upgrade /i "$PACKAGE" /qn STOPTIMEOUT=600000
    check_code upgrade 0
    check_installed "upgrade given STOPTIMEOUT" -Xmx64m "$VERSION"

    OPERATIONS=(1 0 600000 1 'C:\logs\#tavrin [~].log' 1048576 3 1)
    msiexec_run repair /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus WATCHSERVER=1 STOPATSHUTDOWN=1 \
        "SERVERLOG=${OPERATIONS[4]}" SERVERLOGMAXBYTES=1048576 SERVERLOGKEEP=3 SERVERLOGDAILY=1
    check_code repair 0
    check_installed "repair given six" -Xmx64m "$VERSION"

    OPERATIONS=(1 0 600000 1 '' 1048576 3 1)
    msiexec_run repair_no_log /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus SERVERLOG=0
    check_code repair_no_log 0
    check_installed "repair given SERVERLOG=0" -Xmx64m "$VERSION"

    # A delay set by hand out of range is refused to a repair given none,
    # which changes nothing, and replaced by one given.
    wine reg add "HKLM\\$PARAMETERS_KEY" /v RestartDelay /t REG_DWORD /d 900000 /f >/dev/null 2>&1 ||
        fail "reg add RestartDelay failed"
    msiexec_run repair_bad_installed /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair_bad_installed 1603
    check_logged repair_bad_installed "The installed RestartDelay is 900000: RESTARTDELAY must be a number of milliseconds from 0 to 600000 (10 minutes), digits only"
    OPERATIONS=(1 900000 600000 1 '' 1048576 3 1)
    check_installed "refused repair" -Xmx64m "$VERSION"
    OPERATIONS=(1 0 600000 1 '' 1048576 3 1)
    msiexec_run repair_delay /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus RESTARTDELAY=0
    check_code repair_delay 0
    check_installed "repair given RESTARTDELAY" -Xmx64m "$VERSION"

    # A server log an administrator made expandable names the same file
    # after a repair given none.  Windows Installer's search hands it back
    # as "#%" and the text unexpanded, and the package keeps its type;
    # Wine's hands back the text expanded, which the package keeps as the
    # REG_SZ it looks like.
    wine reg add "HKLM\\$PARAMETERS_KEY" /v ServerLog /t REG_EXPAND_SZ /d '%ProgramData%\TavrinSvc\#1.log' /f \
        >/dev/null 2>&1 || fail "reg add ServerLog failed"
    msiexec_run repair_expandable /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair_expandable 0
    check "an expandable server log, kept as the file it names" "$(sz 'C:\ProgramData\TavrinSvc\#1.log')" \
        "$(reg_bytes "$PARAMETERS_KEY" ServerLog)"
    run_service_once 1

    # A relative server log (set by hand, or by a package before this one)
    # is not kept: a repair given none is refused and changes nothing.
    wine reg add "HKLM\\$PARAMETERS_KEY" /v ServerLog /t REG_SZ /d server.log /f >/dev/null 2>&1 ||
        fail "reg add ServerLog failed"
    msiexec_run repair_relative /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair_relative 1603
    check_logged repair_relative "The installed ServerLog cannot be kept: SERVERLOG (server.log) is not a full path: give the log file's path from a drive (C:\\...) or a share (\\\\server\\share\\...); the service would take a relative path from its working folder, the system folder"
    check "the relative server log, left as it was" "$(sz server.log)" "$(reg_bytes "$PARAMETERS_KEY" ServerLog)"
}

# Whatever a value begins with, it is stored as the text given, as REG_SZ:
# Windows Installer reads a Registry row's leading '#' as a type (# a
# number, #% an expandable text, #x binary data, ## a text without the
# first '#').  Each value is given to a required setting and JAVAOPTIONS,
# and as the end of the server log's path (which must be a full path, so
# begins with no '#'), read back byte for byte, and kept so by an upgrade
# given no properties.
scenario_msi_text_as_given() {
    msi_setup msi_text_as_given 31
    local value args=() n=0 expected
    mapfile -t args < <(without JAVADIR | grep -v '^JAVAOPTIONS=')
    for value in '#12' '#%PATH%' '#x41' '##5' '[~]' '#' '[~]#1'; do
        n=$((n + 1))
        # The server log is a full path: the text at its end.
        expected="$(sz "$value") $(sz "$value") $(sz "C:\\logs\\$value")"
        msiexec_run "older_$n" /i "$OLDER_PACKAGE" /qn "${args[@]}" "JAVADIR=$value" "JAVAOPTIONS=$value" "SERVERLOG=C:\\logs\\$value"
        check_code "older_$n" 0
        check "$value: installed as given" "$expected" \
            "$(reg_bytes 'Software\Lumora\Tavrin' JavaDir) $(reg_bytes 'Software\Lumora\Tavrin' JavaOptions) $(reg_bytes "$PARAMETERS_KEY" ServerLog)"
        msiexec_run "upgrade_$n" /i "$PACKAGE" /qn
        check_code "upgrade_$n" 0
        check "$value: kept as given by the upgrade" "$expected" \
            "$(reg_bytes 'Software\Lumora\Tavrin' JavaDir) $(reg_bytes 'Software\Lumora\Tavrin' JavaOptions) $(reg_bytes "$PARAMETERS_KEY" ServerLog)"
        msiexec_run "uninstall_$n" /x "$PACKAGE" /qn
        check_code "uninstall_$n" 0
        check_nothing_installed "$value: uninstall"
    done
    # The same through a repair, and for the server's folder.
    msiexec_run install /i "$PACKAGE" /qn "${MSI_SETTINGS[@]/#SERVERDIR=*/SERVERDIR=#12}"
    check_code install 0
    msiexec_run repair /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus JAVAOPTIONS=#x41
    check_code repair 0
    check "kept and replaced as given by a repair" "$(sz '#12') $(sz '#x41')" \
        "$(reg_bytes 'Software\Lumora\Tavrin' InstallDir) $(reg_bytes 'Software\Lumora\Tavrin' JavaOptions)"
}

# The package signed as a release is (scripts/sign.sh, as make dist does
# it, with a throwaway certificate): TavrinSvc.exe and TavrinSetup.dll
# signed before they are packaged, the package after.  Wine's msiexec
# installs it, the setup actions run from the signed library, and the
# signed program runs as the service.
scenario_msi_signed() {
    msi_setup msi_signed 18
    local certs="$LOG/certs" stage="$LOG/stage" file sign="$TAVRIN_SOURCE_DIR/scripts/sign.sh"
    bash "$TAVRIN_SOURCE_DIR/tests/dist/make-cert.sh" "$certs"
    export SIGN_PFX="$certs/code.pfx" SIGN_PASS=secret
    mkdir -p "$stage"
    cp "$(artefact TavrinSvc.exe)" "$(artefact TavrinSetup.dll)" "$stage/"
    for file in TavrinSvc.exe TavrinSetup.dll; do
        bash "$sign" sign "$stage/$file" "$stage/$file" TavrinSvc
    done
    cmake -DPARAMS="$BUILD_DIR/packaging/msi/tavrin_msi.cmake" -DPROGRAM="$stage/TavrinSvc.exe" \
        -DACTIONS="$stage/TavrinSetup.dll" -DWORK_DIR="$stage/msi" -DOUTPUT="$stage/package.msi" \
        -P "$TAVRIN_SOURCE_DIR/packaging/msi/build-msi.cmake" >"$LOG/build-msi.out" 2>&1 ||
        fail "build-msi.cmake: $(cat "$LOG/build-msi.out")"
    bash "$sign" sign "$stage/package.msi" "$PREFIX/drive_c/packages/signed.msi" TavrinSvc
    for file in "$stage/TavrinSvc.exe" "$stage/TavrinSetup.dll" "$PREFIX/drive_c/packages/signed.msi"; do
        say "ok: $(bash "$sign" verify "$file")"
    done

    PACKAGED_PROGRAM="$stage/TavrinSvc.exe"
    msiexec_run install /i 'C:\packages\signed.msi' /qn "${MSI_SETTINGS[@]}"
    check_code install 0
    check_logged install "CheckSettings: the settings and VYX32.dll can be installed"
    check_installed install -Xmx64m "$VERSION"
    say "ok: installed: $(bash "$sign" verify "$PROGRAM_DIR/TavrinSvc.exe")"
    cp "$INSTALL/planted.exe" "$PREFIX/drive_c/Program.exe"
    run_service_once 1
    check_no_events "service life" "$LOG/session.err"
}

# The package's memory of the recovery: RecoveryDelay and RecoveryReset.
remembered_recovery() {
    echo "$(reg_bytes 'Software\Lumora\TavrinSvc' RecoveryDelay) $(reg_bytes 'Software\Lumora\TavrinSvc' RecoveryReset)"
}

# check_recovery NAME DELAY RESET: msiexec's log of NAME says what the
# package asked of the service manager's recovery (with DELAY 0, nothing),
# and the package remembers DELAY and RESET.  The manager's own record is
# checked where this Wine keeps it: Wine 8 takes the failure actions and
# keeps them nowhere (a read answers 124), and knows no failure-actions
# flag, which the action then reports as on Windows before Vista.
check_recovery() {
    local name=$1 delay=$2 reset=$3 line record
    check "$name: the recovery remembered" "$(dword "$delay") $(dword "$reset")" "$(remembered_recovery)"
    if [ "$delay" = 0 ]; then
        check_logged "$name" "ConfigureRecovery: RECOVERYDELAY is 0: the recovery of LMRAPISVC is left as it is"
        return
    fi
    line=$(tr -d '\r' <"$LOG/$name.log" | grep '^ConfigureRecovery: ' || true)
    local set="ConfigureRecovery: LMRAPISVC is started again $delay ms after each failure, the count of failures reset after $reset s; "
    case $line in
    "${set}a stop with an error counts as a failure") say "ok: $name: logged \"$line\"" ;;
    "${set}this system has no failure-actions flag ("[0-9]*"): only an end of the service's process without a stop counts as a failure")
        say "ok: $name: logged \"$line\"" ;;
    *) fail "$name: the log's recovery line is \"$line\"" ;;
    esac
    record=$(win 'C:\tavrin\svc_control.exe' recovery "$SERVICE")
    if [ "$(head -1 <<<"$record")" = "actions error 124" ]; then
        say "note: $name: this Wine keeps no failure actions to read back"
    else
        check "$name: the service's failure actions" "actions reset=$reset 1/$delay 1/$delay 1/$delay" "$(head -1 <<<"$record")"
    fi
    case $(tail -1 <<<"$record") in
    "flag error "*) say "note: $name: this Wine knows no failure-actions flag ($(tail -1 <<<"$record"))" ;;
    *) check "$name: the failure-actions flag" "flag 1" "$(tail -1 <<<"$record")" ;;
    esac
}

# The service manager's recovery: set by the install as the package's
# default, replaced when given, kept by an upgrade given none, left alone
# with RECOVERYDELAY=0, which a repair given none keeps; out of range
# refused, leaving things as they were.
scenario_msi_recovery() {
    msi_setup msi_recovery 37
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${MSI_SETTINGS[@]}"
    check_code older 0
    check_recovery older 60000 86400

    msiexec_run repair_given /i "$OLDER_PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus RECOVERYDELAY=120000 RECOVERYRESET=3600
    check_code repair_given 0
    check_recovery repair_given 120000 3600

    # The upgrade removes the older version, its service with it, and
    # registers the service anew: the recovery is set again from what the
    # package remembers.
    msiexec_run upgrade /i "$PACKAGE" /qn
    check_code upgrade 0
    check_recovery upgrade 120000 3600

    # A value out of range refuses a repair, which changes nothing.
    msiexec_run repair_bad /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus RECOVERYRESET=2592001
    check_code repair_bad 1603
    check_logged repair_bad "RECOVERYRESET must be a number of seconds from 0 to 2592000 (30 days), digits only"
    check "repair_bad: the recovery remembered, unchanged" "$(dword 120000) $(dword 3600)" "$(remembered_recovery)"

    msiexec_run repair_off /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus RECOVERYDELAY=0
    check_code repair_off 0
    check_recovery repair_off 0 3600
    msiexec_run repair_none /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair_none 0
    check_recovery repair_none 0 3600

    msiexec_run uninstall /x "$PACKAGE" /qn
    check_code uninstall 0
    check_nothing_installed uninstall
    local delay="RECOVERYDELAY must be a number of milliseconds from 0 to 86400000 (24 hours), digits only"
    local reset="RECOVERYRESET must be a number of seconds from 0 to 2592000 (30 days), digits only"
    refuse_value RECOVERYDELAY=86400001 "$delay"
    refuse_value RECOVERYDELAY=1m "$delay"
    refuse_value RECOVERYDELAY=-1 "$delay"
    refuse_value RECOVERYRESET=2592001 "$reset"
    refuse_value RECOVERYRESET=1d "$reset"

    # Turned off from the first install: the service has no recovery.
    msiexec_run install_off /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}" RECOVERYDELAY=0
    check_code install_off 0
    check_recovery install_off 0 86400
    local record
    record=$(win 'C:\tavrin\svc_control.exe' recovery "$SERVICE" | head -1)
    [ "$record" = "actions error 124" ] || check "install_off: no failure actions" "actions reset=0" "$record"
}
