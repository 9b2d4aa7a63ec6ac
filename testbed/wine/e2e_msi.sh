# The Windows Installer scenarios of e2e.sh (sourced by it): the package of
# the build under test, installed, refused, upgraded, downgraded, repaired
# and removed by Wine's msiexec, each step checked by the state of the
# registry, the service manager and the files, never by an exit code alone.

EVENT_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\LMRAPISVC'
SERVICE_KEY='HKLM\SYSTEM\CurrentControlSet\Services\LMRAPISVC'
PACKAGE_KEY='HKLM\Software\Lumora\TavrinSvc'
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
# automatic start, LocalSystem) with its path in double quotes; the four
# settings in the program's registry view and not in the other; the
# package's memory; the event source; the program's folder holding
# TavrinSvc.exe as packaged ($PACKAGED_PROGRAM, by default as built) and
# VYX32.dll as in VYXDIR, nothing else; and one entry in Programs and
# Features.
check_installed() {
    local what=$1 options=$2 version=$3
    wine sc query "$SERVICE" >/dev/null 2>&1 || fail "$what: the service is not registered"
    check "$what: service path, in double quotes" "REG_SZ|\"$PROGRAM_PATH\"" "$(reg_value "$SERVICE_KEY" ImagePath)"
    check "$what: own process, automatic start, LocalSystem" "0x10 0x2 LocalSystem TavrinSvc" \
        "$(for v in Type Start ObjectName DisplayName; do reg_value "$SERVICE_KEY" $v | cut -d'|' -f2; done | paste -sd' ')"
    check "$what: settings in the program's view" \
        "REG_SZ|C:\\tavrin REG_SZ|C:\\tavrin\\java REG_SZ|tavrin_server.exe REG_SZ|$options" \
        "$(for v in InstallDir JavaDir JavaName JavaOptions; do reg_value "$SETTINGS_KEY" $v "$REG_VIEW"; done | paste -sd' ')"
    if key_exists "$SETTINGS_KEY" "$(other_view)"; then fail "$what: settings in the other registry view"; fi
    check "$what: the package's memory" "REG_SZ|$PROGRAM_FOLDER REG_SZ|C:\\vyx" \
        "$(for v in InstallFolder VyxDir; do reg_value "$PACKAGE_KEY" $v "$REG_VIEW"; done | paste -sd' ')"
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
# memory in either view, no event source, no program folder, no entry in
# Programs and Features.
check_nothing_installed() {
    local view
    if wine sc query "$SERVICE" >/dev/null 2>&1; then fail "$1: the service is registered"; fi
    for view in /reg:32 /reg:64; do
        if key_exists "$SETTINGS_KEY" $view; then fail "$1: settings in $view"; fi
        if key_exists "$PACKAGE_KEY" $view; then fail "$1: the package's memory in $view"; fi
    done
    if key_exists "$EVENT_KEY"; then fail "$1: the event source is registered"; fi
    [ ! -e "$PROGRAM_DIR" ] || fail "$1: $PROGRAM_DIR exists: $(ls "$PROGRAM_DIR")"
    check "$1: no entry in Programs and Features" "" "$(arp_entries)"
}

# The service, started, runs the server; stopped, it sends the server its
# stop request; the planted C:\Program.exe never runs.  COUNT is how many
# stop requests the server has recorded once this one is in.
run_service_once() {
    rm -f "$INSTALL/server.pid"
    win sc start "$SERVICE" >"$LOG/start.out"
    check "record after start" "$RUNNING_RECORD" "$(wait_state 4 10)"
    check_server_up
    net_stop "$LOG/stop.out"
    check "record after stop" "$STOPPED_RECORD" "$(status)"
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

# refuse_quoted NAME MESSAGE PROPERTIES: as refuse, with the properties in
# MsiInstallProduct's syntax (Wine's msiexec drops double quotes from its
# arguments; MsiInstallProduct is the call it makes with them).
refuse_quoted() {
    local name=$1 message=$2
    printf '%s' "$3" >"$PREFIX/drive_c/msilog/$name.txt"
    win 'C:\tavrin\msi_install.exe' "$PACKAGE" "C:\\msilog\\$name.txt" "C:\\msilog\\$name.log" >"$LOG/$name.out" ||
        fail "msi_install: $(cat "$LOG/$name.out")"
    sed -n 's/^result: //p' "$LOG/$name.out" >"$LOG/$name.code"
    cp "$PREFIX/drive_c/msilog/$name.log" "$LOG/$name.log"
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
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${args[@]}" "JAVAOPTIONS=$options" STARTSERVICE=1 \
        "INSTALLFOLDER=$PROGRAM_FOLDER"
    check_code older 0
    check_installed older "$options" "$OLDER_VERSION"
    check "started by the install (STARTSERVICE=1)" "$RUNNING_RECORD" "$(wait_state 4 10)"
    check_server_up

    msiexec_run upgrade /i "$PACKAGE" /qn
    check_code upgrade 0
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

# TavrinSvc.exe deleted, then repaired (with one setting changed); the
# running service then removed:
# stopped (the server asked to stop), and everything of the package gone,
# while the server's folder and VYXDIR stay as they were.
scenario_msi_repair_uninstall() {
    msi_setup msi_repair_uninstall 16
    msiexec_run install /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}"
    check_code install 0
    rm "$PROGRAM_DIR/TavrinSvc.exe"

    # Wine 8's msiexec has no /f: it answers a package with 1605 and a
    # product code with 1 ("not implemented"), and repairs nothing.
    msiexec_run repair_f /f "$PACKAGE" /qn
    check_code repair_f 1605
    [ ! -e "$PROGRAM_DIR/TavrinSvc.exe" ] || fail "Wine's msiexec /f repaired after all: say so in the README"
    # The properties /f stands for (its default modes, omus).  A property
    # given with them replaces its installed value; the others are kept.
    msiexec_run repair /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus JAVAOPTIONS=-Xmx128m
    check_code repair 0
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
    cmake -DPARAMS="$BUILD_DIR/dist/msi/tavrin_msi.cmake" -DPROGRAM="$stage/TavrinSvc.exe" \
        -DACTIONS="$stage/TavrinSetup.dll" -DWORK_DIR="$stage/msi" -DOUTPUT="$stage/package.msi" \
        -P "$TAVRIN_SOURCE_DIR/dist/msi/build-msi.cmake" >"$LOG/build-msi.out" 2>&1 ||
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
