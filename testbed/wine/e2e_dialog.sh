# The setup dialog scenarios of e2e.sh (sourced by it, after e2e_msi.sh):
# Wine's msiexec at full UI on an X display of the scenario's own (Xvfb),
# driven by the keyboard (xdotool) as a person would, each page read back
# from its windows (dialog_probe.exe) and kept as a screenshot
# (ImageMagick) in $TAVRIN_WINE_WORK/shots/<scenario>/.
#
# Wine draws the pages without a window manager: no title bar, and a page
# that a modal one covered is repainted only when it is touched again.

# The package's product name, which the pages and their windows' title say.
if [ "$BUILD" = x86 ]; then PRODUCT='TavrinSvc'; else PRODUCT='TavrinSvc (64-bit test bed)'; fi
SETUP_TITLE="$PRODUCT Setup"
MSIEXEC_PID=

# ui_setup NAME SLOT: an X display of the scenario's own (Xvfb picks a free
# number: other runs may have displays of their own), the folder for the
# screenshots, then msi_setup.  The display comes first: the prefix's
# session (its desktop) is started by msi_setup, and a session started
# without a display never shows a window.
ui_setup() {
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null ||
        fail "Xvfb, xdotool or ImageMagick is missing: run 'bash scripts/install-deps.sh ui' as root"
    SHOTS="$TAVRIN_WINE_WORK/shots/$1"
    rm -rf "$SHOTS"
    mkdir -p "$SHOTS"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$SHOTS/xvfb.display" \
        >"$SHOTS/xvfb.log" 2>&1 &
    XVFB_PID=$!
    trap end_session EXIT
    wait_until 20 test -s "$SHOTS/xvfb.display" || fail "Xvfb did not start: $(cat "$SHOTS/xvfb.log")"
    export DISPLAY=":$(head -1 "$SHOTS/xvfb.display")"
    msi_setup "$1" "$2"
    say "display $DISPLAY, screenshots in $SHOTS"
}

# ui_msiexec NAME ARGUMENTS...: Wine's msiexec at full UI in the
# background, through run_exit.exe for its full exit code; ui_wait_end
# collects it.
ui_msiexec() {
    local name=$1
    shift
    mkdir -p "$PREFIX/drive_c/msilog"
    UI_RUN=$name
    wine 'C:\tavrin\run_exit.exe' msiexec "$@" /l*v "C:\\msilog\\$name.log" >"$LOG/$name.out" 2>"$LOG/$name.err" &
    MSIEXEC_PID=$!
}

# ui_wait_end: waits for the msiexec of ui_msiexec to end; its exit code in
# $LOG/NAME.code and its log in $LOG/NAME.log, as msiexec_run leaves them.
ui_wait_end() {
    local name=$UI_RUN
    wait_until 60 test ! -d "/proc/$MSIEXEC_PID" || fail "$name: msiexec did not end; $(page_lines | head -3)"
    wait "$MSIEXEC_PID" || true
    tr -d '\r' <"$LOG/$name.out" | sed -n 's/^exit code: //p' >"$LOG/$name.code"
    cp "$PREFIX/drive_c/msilog/$name.log" "$LOG/$name.log" 2>/dev/null || : >"$LOG/$name.log"
}

# probe: the topmost page, as dialog_probe.exe reads it, into $SHOTS/page.txt:
# outside the prefix, as the screenshots are, since what a page shows is
# the harness's own record (a password typed in clear on a page included).
probe() { win 'C:\tavrin\dialog_probe.exe' "$SETUP_TITLE" >"$SHOTS/page.txt" 2>&1; }

page_lines() { cat "$SHOTS/page.txt" 2>/dev/null; }

# The visible texts of the page's labels, one a line.
page_texts() { awk -F'|' '$1 == "control" && $3 == "Static" && $4 == 1 && $9 != "" { print $9 }' "$SHOTS/page.txt"; }

page_has() { grep -qxF -- "$1" <(page_texts); }

page_shows_wanted() { probe && page_has "$WANTED"; }

# wait_page TITLE SHOT: waits for the page whose title is TITLE, keeps its
# screenshot as SHOT.png, and checks that every text fits its control and
# that Tab follows the page.
wait_page() {
    WANTED=$1
    wait_until 30 page_shows_wanted ||
        fail "no page \"$1\"; the topmost shows: $(page_texts | paste -sd'/')"
    sleep 0.3 # the last repaint
    shot "$2"
    check_fits "$1"
    check_tab_order "$1"
    say "ok: page \"$1\""
}

# shot NAME: the screen, trimmed to the pages on it
shot() { import -window root -trim +repage "$SHOTS/$1.png" || fail "no screenshot $1"; }

# check_fits PAGE: no visible text is cut by its control
check_fits() {
    local clipped
    clipped=$(awk -F'|' '$1 == "control" && $4 == 1 && $7 == "clipped" { print $3 ": " $9 }' "$SHOTS/page.txt")
    [ -z "$clipped" ] || fail "$1: text cut by its control: $clipped"
}

# check_tab_order PAGE: Tab visits the page's controls in reading order
# (rows top to bottom, each left to right; a row is what lies within 8
# pixels), beginning anywhere and wrapping once.
check_tab_order() {
    local order
    order=$(awk -F'|' '
        $1 == "control" { split($6, at, " "); x[$2] = at[1]; y[$2] = at[2]; text[$2] = $3 ":" $9 }
        $1 == "tab" {
            n = split($2, stop, " ")
            start = 1
            for (i = 2; i <= n; i++)
                if (y[stop[i]] < y[stop[start]] - 8 || (y[stop[i]] - y[stop[start]] <= 8 && y[stop[start]] - y[stop[i]] <= 8 && x[stop[i]] < x[stop[start]])) start = i
            for (k = 1; k < n; k++) {
                a = stop[(start + k - 2) % n + 1]; b = stop[(start + k - 1) % n + 1]
                same = y[b] - y[a] <= 8 && y[a] - y[b] <= 8
                if (!(y[b] > y[a] + 8 || (same && x[b] > x[a]))) print "after " text[a] " comes " text[b]
            }
        }' "$SHOTS/page.txt")
    [ -z "$order" ] || fail "$1: Tab does not follow the page: $order"
}

# fields: the texts of the page's edit fields, top to bottom and left to
# right, joined by " | "
fields() {
    awk -F'|' '$1 == "control" && $3 == "Edit" && $4 == 1 { split($6, at, " "); printf "%06d %06d %s\n", at[2], at[1], $9 }' \
        "$SHOTS/page.txt" | sort | cut -d' ' -f3- | paste -sd'|' | sed 's/|/ | /g'
}

# ticks: the page's check boxes, ticked 1 or not 0, top to bottom
ticks() {
    awk -F'|' '$1 == "control" && $3 == "Button" && $4 == 1 && $8 != "-" { split($6, at, " "); print at[2], $8 }' \
        "$SHOTS/page.txt" | sort -n | cut -d' ' -f2 | paste -sd' '
}

# field N: the text of the page's Nth edit field, as fields orders them
field() { fields | awk -F' [|] ' -v n="$1" '{ print $n }'; }

# chosen: the texts of the page's ticked radio buttons and check boxes, top
# to bottom, each followed by " (disabled)" where it cannot be changed,
# joined by " | "
chosen() {
    awk -F'|' '$1 == "control" && $3 == "Button" && $4 == 1 && $8 == "1" {
            split($6, at, " "); printf "%06d %06d %s%s\n", at[2], at[1], $9, $5 == 1 ? "" : " (disabled)" }' \
        "$SHOTS/page.txt" | sort | cut -d' ' -f3- | paste -sd'|' | sed 's/|/ | /g'
}

# note_masking: whether the page's password field masks what is typed.
# Wine 8 draws the field without the Password attribute, as typed; Windows
# masks it (the host test holds the package to the attribute).
note_masking() {
    if awk -F'|' '$1 == "control" && $3 == "Edit" && $4 == 1 && $8 == "masked"' "$SHOTS/page.txt" | grep -q .; then
        say "ok: the password field masks what is typed"
    else
        say "note: this Wine shows the password field as typed (it ignores the Password attribute)"
    fi
}

# The account page's title and its choices, as the page shows them.
ACCOUNT_PAGE="The account the service runs as"
VIRTUAL_CHOICE='&Virtual account NT SERVICE\LMRAPISVC: its own, no password (recommended)'
LOCAL_SYSTEM_CHOICE='&LocalSystem: the most powerful account of this computer'
LOCAL_SERVICE_CHOICE='Local&Service: shared with other services, anonymous on the network'
USER_CHOICE='A &user account, DOMAIN\user or .\user, with its password'
MODIFY_CHOICE='M&odify (recommended)'
READ_CHOICE='R&ead and run'

# focused: the text (or, for an edit, what was typed) of the control with
# the keyboard focus
focused() {
    awk -F'|' '$1 == "focus" { f = $2 } $1 == "control" { t[$2] = $3 ":" $9 } END { print t[f] }' "$SHOTS/page.txt"
}

# keys KEY...: keystrokes to the topmost page, as a person types them
keys() { keys_to "$SETUP_TITLE" "$@"; }

# type_text TEXT: TEXT typed where the caret is
type_text() {
    keys End
    xdotool type --delay 25 -- "$1"
    sleep 0.2
}

# replace TEXT: the focused field's text replaced by TEXT
replace() {
    keys End shift+Home BackSpace
    xdotool type --delay 25 -- "$1"
    sleep 0.2
}

# as_pattern TEXT: TEXT as a regular expression that matches it alone
as_pattern() { printf '%s' "$1" | sed 's/[][().*^$+?{}|\\]/\\&/g'; }

# keys_to TITLE KEY...: keystrokes to the newest window with that title (X
# numbers windows as they are made: the newest is the topmost page)
keys_to() {
    local title=$1 window
    shift
    window=$(xdotool search --name "^$(as_pattern "$title")\$" 2>/dev/null | sort -n | tail -1)
    [ -n "$window" ] || fail "no window \"$title\""
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --delay 60 "$@"
    sleep 0.3
}

# The folder picker's title, as Wine's shell shows it.
BROWSE_TITLE='Browse for Folder'
browse_up() { xdotool search --name "^$BROWSE_TITLE\$" >/dev/null 2>&1; }
browse_gone() { ! browse_up; }

message_box_up() { xdotool search --name '^Windows Installer$' >/dev/null 2>&1; }

# installed_state: what an install leaves, for comparing two installs: the
# service's registration and the values under every key the package
# writes, each with its type and bytes.
installed_state() {
    local key value
    for value in ImagePath Type Start ErrorControl ObjectName DisplayName Description; do
        printf 'service %s %s\n' "$value" "$(reg_value "$SERVICE_KEY" "$value")"
    done
    for key in 'Software\Lumora\Tavrin' 'Software\Lumora\TavrinSvc' "$PARAMETERS_KEY" \
        'SYSTEM\CurrentControlSet\Services\EventLog\Application\LMRAPISVC'; do
        for value in InstallDir JavaDir JavaName JavaOptions InstallFolder VyxDir WatchServer RestartDelay \
            StopTimeout StopAtShutdown ServerLog ServerLogMaxBytes ServerLogKeep ServerLogDaily RecoveryDelay \
            RecoveryReset ServerDirAccess EventMessageFile TypesSupported; do
            printf '%s %s %s\n' "$key" "$value" "$(reg_bytes "$key" "$value")"
        done
    done
    win 'C:\tavrin\svc_control.exe' preshutdown "$SERVICE"
    ls "$PROGRAM_DIR"
}

# A person installs with the dialog: a Java runtime on the machine fills
# the Java launcher in; the fields typed, a wrong VYX32.dll folder refused
# on the page with the silent install's words and the fields kept as
# typed, corrected; the recovery given in seconds and hours, a reset past
# 30 days refused; the log's size in MB, one under 64 KiB refused, its
# older files and a new file each day; LocalSystem preselected, a user
# account that does not exist refused, the virtual account chosen;
# installed, and the service started by the finish page.  The service and the registry are then what
# the silent install with the same values leaves.
scenario_dialog_install() {
    ui_setup dialog_install 34
    mkdir -p "$PREFIX/drive_c/jre/bin"
    cp "$(artefact tavrin_server.exe)" "$PREFIX/drive_c/jre/bin/java.exe"
    wine reg add 'HKLM\Software\JavaSoft\JRE' /v CurrentVersion /d 17 /f >/dev/null 2>&1 &&
        wine reg add 'HKLM\Software\JavaSoft\JRE\17' /v JavaHome /d 'C:\jre' /f >/dev/null 2>&1 ||
        fail "reg add JavaSoft failed"

    ui_msiexec install /i "$PACKAGE"
    wait_page "Welcome to the setup of $PRODUCT $VERSION" 01-welcome
    page_has "$PROGRAM_FOLDER" || fail "the welcome page does not say where: $(page_texts | paste -sd'/')"
    keys Return

    wait_page "The Tavrin server" 02-server-prefilled
    check "the Java runtime's launcher, prefilled" " | C:\\jre\\bin | java.exe |  | " "$(fields)"
    check "the first field has the focus" "Edit:" "$(focused)"
    type_text 'C:\tavrin'
    keys Tab Tab
    replace 'C:\tavrin\java'
    keys Tab Tab
    replace tavrin_server.exe
    keys Tab
    type_text -Xmx64m
    keys Tab
    type_text 'C:\tavrin'
    keys Return

    local refused='VYX32.dll is not in VYXDIR (C:\tavrin): give the folder that holds the maker'"'"'s VYX32.dll'
    wait_page "$refused" 03-server-refused
    check "the fields, as typed" 'C:\tavrin | C:\tavrin\java | tavrin_server.exe | -Xmx64m | C:\tavrin' "$(fields)"
    if wine sc query "$SERVICE" >/dev/null 2>&1; then fail "the service is registered before Install"; fi
    keys Tab Tab Tab Tab Tab Tab
    replace 'C:\vyx'
    keys Return

    wait_page "Keeping the server running" 04-operation
    check "the recommended operation, in seconds and hours" "5 | 30 | 60 | 24" "$(fields)"
    check "the watch and the stop at shutdown, ticked" "1 1" "$(ticks)"
    keys Tab Tab Tab Tab
    replace 90
    keys Tab
    replace 721
    keys Return
    local reset_refused="The time after which failures are counted afresh must be a number of hours from 0 to 720, such as 24 or 1.5"
    wait_page "$reset_refused" 05-operation-refused
    check "the fields, as typed" "5 | 30 | 90 | 721" "$(fields)"
    keys Tab Tab Tab Tab Tab
    replace 1.5
    keys Return

    wait_page "The server log" 06-log
    check "the log's recommended file, size in MB and older files" "${DEFAULT_OPERATIONS[4]} | 10 | 5" "$(fields)"
    check "no new file each day" 0 "$(ticks)"
    keys Tab
    replace 0.01
    keys Tab
    replace 3
    keys Tab space Return
    local size_refused="The size at which a new log file is begun must be 0 or a number of MB from 0.063 to 4095, such as 10 or 0.5"
    wait_page "$size_refused" 07-log-refused
    check "the fields, as typed" "${DEFAULT_OPERATIONS[4]} | 0.01 | 3" "$(fields)"
    check "a new file each day, as ticked" 1 "$(ticks)"
    keys Tab
    replace 1
    keys Return

    wait_page "$ACCOUNT_PAGE" 08-account
    check "LocalSystem preselected, the server folder not asked about" \
        "$LOCAL_SYSTEM_CHOICE | $MODIFY_CHOICE (disabled)" "$(chosen)"
    check "no name or password field for LocalSystem" "" "$(fields)"
    keys Down Down Down Down
    probe
    check "a user account chosen" "$USER_CHOICE | $MODIFY_CHOICE" "$(chosen)"
    keys Tab
    type_text '.\nobody'
    keys Tab
    type_text "Pw-$RANDOM"
    keys Return
    local account_refused='SERVICEACCOUNT .\nobody cannot be found (1332): check the name; a domain account needs its domain reachable from this computer during the install'
    wait_page "$account_refused" 09-account-refused
    check "the name, as typed" '.\nobody' "$(field 1)"
    note_masking
    keys Up Up Up Up Up
    probe
    shot 10-account-virtual
    check "the virtual account chosen" "$VIRTUAL_CHOICE | $MODIFY_CHOICE" "$(chosen)"
    check "no name or password field for the virtual account" "" "$(fields)"
    keys Return

    wait_page "Ready to install" 11-ready
    page_has 'C:\tavrin\java\tavrin_server.exe -Xmx64m' || fail "the ready page does not name the launcher: $(page_texts | paste -sd'/')"
    page_has "Setup installs the service LMRAPISVC into $PROGRAM_FOLDER. It runs as NT SERVICE\LMRAPISVC and starts the server in" ||
        fail "the ready page does not name the account: $(page_texts | paste -sd'/')"
    keys Return

    wait_page "$PRODUCT is set up" 12-finish
    check "Start the service now, ticked" 1 "$(ticks)"
    check "not started before Finish" "1  STOPPED" "$(sc_field STATE)"
    keys Return
    ui_wait_end
    check_code install 0
    check_logged install "PrefillSettings: JAVADIR from the Java runtime: C:\\jre\\bin"
    check_logged install "Refused on the page: $refused"
    check_logged install "Refused on the page: $reset_refused"
    check_logged install "Refused on the page: $size_refused"
    check_logged install "Refused on the page: $account_refused"
    check_logged install "StartServiceNow: LMRAPISVC is running"
    # Stopped at shutdown (the default) accepts the preshutdown control too.
    check "started by the finish page" "${RUNNING_RECORD/accepted=1 /accepted=257 }" "$(wait_state 4 10)"
    check_server_up
    OBJECT_NAME='NT SERVICE\LMRAPISVC'
    OPERATIONS=("${DEFAULT_OPERATIONS[@]::5}" 1048576 3 1)
    check_installed "installed with the dialog" -Xmx64m "$VERSION"
    check_recovery install 90000 5400
    check_records install "$(server_dir_grants "$VIRTUAL_SID")" "$(log_grants "$VIRTUAL_SID" 'C:\ProgramData\TavrinSvc')"
    installed_state >"$LOG/dialog.state"

    # The same values through the silent install, for comparison.
    net_stop "$LOG/stop.out"
    check_requests 1 "$PASSWORD"
    msiexec_run uninstall /x "$PACKAGE" /qn
    check_code uninstall 0
    check_nothing_installed uninstall
    msiexec_run silent /i "$PACKAGE" /qn "${MSI_SETTINGS[@]}" SERVICEACCOUNT=Virtual RECOVERYDELAY=90000 \
        RECOVERYRESET=5400 SERVERLOGMAXBYTES=1048576 SERVERLOGKEEP=3 SERVERLOGDAILY=1
    check_code silent 0
    installed_state >"$LOG/silent.state"
    check "the dialog's install, as the silent one's" "$(cat "$LOG/silent.state")" "$(cat "$LOG/dialog.state")"
}

# An upgrade with the dialog: every page prefilled from the older install
# (the recovery's reset and the log's size shown rounded to a thousandth
# of an hour and of a MB, the account and what it may do in the server's
# folder), Enter to the end keeps each setting exactly; then the maintenance page of the installed
# product removes it.
scenario_dialog_prefilled() {
    ui_setup dialog_prefilled 35
    local args=()
    mapfile -t args < <(without JAVAOPTIONS)
    OPERATIONS=(0 2500 60000 1 'C:\logs\tavrin server.log' 1500000 7 1)
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${args[@]}" JAVAOPTIONS=-Xmx128m WATCHSERVER=0 RESTARTDELAY=2500 \
        STOPTIMEOUT=60000 STOPATSHUTDOWN=1 "SERVERLOG=${OPERATIONS[4]}" RECOVERYDELAY=90500 RECOVERYRESET=100 \
        SERVERLOGMAXBYTES=1500000 SERVERLOGKEEP=7 SERVERLOGDAILY=1 SERVICEACCOUNT=LocalService SERVERDIRACCESS=read
    check_code older 0

    ui_msiexec upgrade /i "$PACKAGE"
    wait_page "Welcome to the setup of $PRODUCT $VERSION" 01-welcome
    keys Return
    wait_page "The Tavrin server" 02-server
    check "the server's settings, as installed" 'C:\tavrin | C:\tavrin\java | tavrin_server.exe | -Xmx128m | C:\vyx' "$(fields)"
    keys Return
    wait_page "Keeping the server running" 03-operation
    check "the operation, as installed, in seconds and hours" "2.5 | 60 | 90.5 | 0.028" "$(fields)"
    check "no watch, the stop at shutdown" "0 1" "$(ticks)"
    keys Return
    wait_page "The server log" 04-log
    check "the log, as installed, its size in MB" "${OPERATIONS[4]} | 1.431 | 7" "$(fields)"
    check "a new file each day" 1 "$(ticks)"
    keys Return
    wait_page "$ACCOUNT_PAGE" 05-account
    check "the account and its access, as installed" "$LOCAL_SERVICE_CHOICE | $READ_CHOICE" "$(chosen)"
    check "no name or password field for LocalService" "" "$(fields)"
    keys Return
    wait_page "Ready to install" 06-ready
    keys Return
    wait_page "$PRODUCT is set up" 07-finish
    keys Return
    ui_wait_end
    check_code upgrade 0
    # Stopped at shutdown (the default) accepts the preshutdown control too.
    check "started by the finish page" "${RUNNING_RECORD/accepted=1 /accepted=257 }" "$(wait_state 4 10)"
    check_server_up
    OBJECT_NAME='NT AUTHORITY\LocalService'
    check_installed "upgraded with the dialog" -Xmx128m "$VERSION"
    check_logged upgrade "PrefillSettings: the account NT AUTHORITY\\LocalService, as installed"
    check_recovery upgrade 90500 100
    check "upgrade: SERVERDIRACCESS kept" "REG_SZ|read" "$(reg_value "$PACKAGE_KEY" ServerDirAccess "$REG_VIEW")"

    # The product installed: the maintenance page, and Remove.
    ui_msiexec remove /i "$PACKAGE"
    wait_page "$PRODUCT $VERSION is installed" 08-maintenance
    check "the first choice has the focus" "Button:&Repair" "$(focused)"
    keys Tab Return
    wait_page "$PRODUCT is removed" 09-removed
    page_has "$PRODUCT is set up" && fail "the page of a removal says set up"
    check "no box to start a removed service" "" "$(ticks)"
    keys Return
    ui_wait_end
    check_code remove 0
    check_server_gone
    check_requests 1 "$PASSWORD"
    check_nothing_installed "removed with the dialog"
}

# An upgrade with the dialog of an install that runs as a user account:
# the account page shows it, and what the account may do, as installed;
# Next without the password, which cannot be read back, is refused on the
# page saying so; the password typed, the service is installed and started
# as that account, and the password is in no log, no registry value and no
# file of the prefix.
scenario_dialog_account() {
    ui_setup dialog_account 38
    local user sid password="Pw-$RANDOM-typed-on-the-page"
    user=$(wine_user)
    sid=$(user_sid)
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${MSI_SETTINGS[@]}" "SERVICEACCOUNT=.\\$user" \
        "SERVICEPASSWORD=$password" SERVERDIRACCESS=read
    check_code older 0

    ui_msiexec upgrade /i "$PACKAGE"
    wait_page "Welcome to the setup of $PRODUCT $VERSION" 01-welcome
    keys Return
    wait_page "The Tavrin server" 02-server
    keys Return
    wait_page "Keeping the server running" 03-operation
    keys Return
    wait_page "The server log" 04-log
    keys Return
    wait_page "$ACCOUNT_PAGE" 05-account
    check "the user account and its access, as installed" "$USER_CHOICE | $READ_CHOICE" "$(chosen)"
    check "the account's name, no password" ".\\$user | " "$(fields)"
    keys Return
    local told="The installed service runs as .\\$user, a user account whose password cannot be read back: give it again in SERVICEPASSWORD, or choose another account with SERVICEACCOUNT"
    wait_page "$told" 06-account-refused
    note_masking
    keys Tab Tab
    type_text "$password"
    keys Return
    wait_page "Ready to install" 07-ready
    page_has "Setup installs the service LMRAPISVC into $PROGRAM_FOLDER. It runs as .\\$user and starts the server in" ||
        fail "the ready page does not name the account: $(page_texts | paste -sd'/')"
    keys Return
    wait_page "$PRODUCT is set up" 08-finish
    keys Return
    ui_wait_end
    check_code upgrade 0
    check_logged upgrade "PrefillSettings: the account .\\$user, as installed"
    check_logged upgrade "Refused on the page: $told"
    check_logged upgrade "CheckServiceAccount: the service runs as .\\$user ($sid), as installed"
    check "started by the finish page" "${RUNNING_RECORD/accepted=1 /accepted=257 }" "$(wait_state 4 10)"
    check_server_up
    OBJECT_NAME=".\\$user"
    check_installed "upgraded with the dialog" -Xmx64m "$VERSION"
    check "upgrade: SERVERDIRACCESS kept" "REG_SZ|read" "$(reg_value "$PACKAGE_KEY" ServerDirAccess "$REG_VIEW")"
    check_password_nowhere upgrade "$password"
}

# Escape on the server's page asks first; No (Escape again) keeps the page
# as typed; Yes cancels, and nothing is left.  A reduced UI shows no
# pages: given no settings, it is refused as the silent install is.
scenario_dialog_cancel() {
    ui_setup dialog_cancel 36
    ui_msiexec cancel /i "$PACKAGE"
    wait_page "Welcome to the setup of $PRODUCT $VERSION" 01-welcome
    keys Return
    wait_page "The Tavrin server" 02-server
    # Browse starts at the folder typed; its parent chosen, the field has it.
    type_text 'C:\tavrin\java'
    keys Tab Return
    wait_until 30 browse_up || fail "Browse showed no folder picker"
    sleep 1
    shot 03-browse
    win 'C:\tavrin\dialog_probe.exe' "$BROWSE_TITLE" >"$SHOTS/browse.txt" 2>&1
    keys_to "$BROWSE_TITLE" Up
    sleep 0.5
    shot 03-browse-parent
    keys_to "$BROWSE_TITLE" Return
    wait_until 10 browse_gone || fail "the folder picker is still up"
    # The page is made again once the action has set the property.
    wait_until 10 grep -q '^BrowseFolder: ' "$PREFIX/drive_c/msilog/cancel.log" || fail "BrowseFolder did not end"
    sleep 1
    wait_page "The Tavrin server" 04-server-browsed
    check "the folder chosen" 'C:\tavrin |  |  |  | ' "$(fields)"
    keys Escape
    local question="Cancel the setup of $PRODUCT? What it has changed so far is undone."
    wait_page "$question" 05-cancel-asked
    check "the question's answers, No first" "Button:&No" "$(focused)"
    grep -q '^control|.*|Button|1|1|.*|&Yes$' "$SHOTS/page.txt" || fail "no &Yes: $(page_lines)"
    keys Escape
    wait_page "The Tavrin server" 06-server-kept
    page_has "$question" && fail "the question is still up"
    check "the field, as typed" 'C:\tavrin |  |  |  | ' "$(fields)"
    keys Escape
    wait_page "$question" 07-cancel-asked-again
    keys Tab Return
    wait_page "Setup was cancelled" 08-cancelled
    keys Return
    ui_wait_end
    check_code cancel 1602
    check_nothing_installed cancelled

    # /qr: the refusal, as without a UI (Wine shows it in a message box,
    # then the page the setup ended on; Windows shows no page at /qr).
    ui_msiexec reduced /i "$PACKAGE" /qr
    wait_until 30 message_box_up || fail "/qr: no message"
    sleep 0.3
    shot 09-reduced-refused
    # Wine writes this refusal to the message box only, not to the log.
    local missing="SERVERDIR is missing: give the server's installation folder, which holds config.ini and pw.fil"
    win 'C:\tavrin\dialog_probe.exe' 'Windows Installer' >"$SHOTS/page.txt" 2>&1
    page_has "$missing" || fail "/qr: the message says: $(page_texts | paste -sd'/')"
    say "ok: /qr: refused with \"$missing\""
    keys_to 'Windows Installer' Return
    wait_page "Setup ended early" 10-reduced-ended
    keys Return
    ui_wait_end
    check_code reduced 1603
    check_nothing_installed "reduced UI"
}
