# The service's account scenarios of e2e.sh (sourced by it, after
# e2e_msi.sh): the package installed, upgraded, repaired and removed with
# SERVICEACCOUNT, each account landing in the service's ObjectName and the
# service then running the stand-in server; the grants recorded under the
# package's key and taken back; a user account's password in neither the
# log nor the registry; and each refusal leaving nothing.
#
# Wine runs every service as the prefix's one user whatever its account,
# keeps no file security (the DACL entries the package sets read back as
# a DACL made up from the Unix mode), answers LsaAddAccountRights with
# success and keeps nothing, and lists no account rights.  So these
# scenarios see what the package decides and records, and that the service
# runs with the account set; the entries and the right themselves are
# Windows' to show (docs/deploying.md).

GRANTS_KEY='HKLM\Software\Lumora\TavrinSvc\Grants'

# The SID of NT SERVICE\LMRAPISVC as Python's hashlib makes it, not as the
# package does.
VIRTUAL_SID=$(python3 -c 'import hashlib, struct
d = hashlib.sha1("LMRAPISVC".encode("utf-16-le")).digest()
print("S-1-5-80-" + "-".join(str(n) for n in struct.unpack("<5I", d)))')

# records: the grants recorded under the package's key, one a line, sorted
records() {
    win reg query "$GRANTS_KEY" "$REG_VIEW" 2>/dev/null |
        sed -n 's/^    \(.*\)    REG_SZ *$/\1/p' | sort
}

# check_records WHAT LINE...: exactly these records
check_records() {
    local what=$1
    shift
    check "$what: the grants recorded" "$(printf '%s\n' "$@" | sed '/^$/d' | sort)" "$(records)"
}

# check_account WHAT OBJECTNAME: the service runs as OBJECTNAME
check_account() {
    check "$1: the service's account" "REG_SZ|$2" "$(reg_value "$SERVICE_KEY" ObjectName)"
}

# The grants of an account with SID on the test bed's folders: the
# server's folder (modify, or read with "read") and its two files.
server_dir_grants() {
    local sid=$1 kind=${2:-modify}
    printf '%s\n' "$kind-folder $sid C:\\tavrin" "read-file $sid C:\\tavrin\\config.ini" \
        "read-file $sid C:\\tavrin\\pw.fil"
}

# log_grants SID FOLDER [FILE...]: on the server log's folder, and on each
# of its files that is there to be given it (the log once the server has
# run).
log_grants() {
    local sid=$1 folder=$2 file
    shift 2
    printf '%s\n' "modify-folder $sid $folder"
    for file in "$@"; do printf '%s\n' "modify-file $sid $folder\\$file"; done
}

# check_removal_ran NAME ACTION: the old version's removal that the
# upgrade NAME (run with trace+msi) made ran its setup action ACTION.
# Wine removes it through MsiConfigureProductEx on a thread of its own and
# writes that removal's lines to no log, so its trace is what shows it.
check_removal_ran() {
    local thread
    thread=$(sed -n 's/^\([0-9a-f]*\):trace:msi:MsiConfigureProductExW .* REMOVE=ALL"$/\1/p' "$LOG/$1.err" | head -1)
    [ -n "$thread" ] || fail "$1: no removal of the old version in the trace"
    grep -q "^$thread:trace:msi:HANDLE_CustomType1 Calling function L\"$2\"" "$LOG/$1.err" ||
        fail "$1: the old version's removal did not run $2"
    say "ok: $1: the old version's removal ran $2"
}

# check_taken_back NAME ACTION SID RECORDS: ACTION, in NAME's log, took
# back exactly these records of the account SID, each found gone ("no
# longer there": Wine keeps no entry to remove) or removed ("taken back").
check_taken_back() {
    check "$1: $2 took back the grants of $3" "$(printf '%s\n' "$4" | sort)" \
        "$(tr -d '\r' <"$LOG/$1.log" | sed -n "s/^$2: \(no longer there\|taken back\): \(.* $3\( .*\)\?\)$/\2/p" | sort)"
}

scenario_msi_account_virtual() {
    msi_setup msi_account_virtual 33
    local ls=S-1-5-19 ns=S-1-5-20 logs='C:\ProgramData\TavrinSvc' line
    say "NT SERVICE\\LMRAPISVC is $VIRTUAL_SID (hashlib)"
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${MSI_SETTINGS[@]}" SERVICEACCOUNT=LocalService
    check_code older 0
    check_account older 'NT AUTHORITY\LocalService'
    check_logged older "CheckServiceAccount: the service runs as NT AUTHORITY\\LocalService ($ls)"
    check_records older "$(server_dir_grants $ls)" "$(log_grants $ls "$logs")"
    run_service_once 1

    # An upgrade given another account: the old one's grants are taken back
    # by the old version's removal, the new one's given and recorded.
    WINEDEBUG="$WINEDEBUG,trace+msi" msiexec_run upgrade /i "$PACKAGE" /qn SERVICEACCOUNT=Virtual
    check_code upgrade 0
    check_account upgrade 'NT SERVICE\LMRAPISVC'
    check_logged upgrade "CheckServiceAccount: the service runs as NT SERVICE\\LMRAPISVC ($VIRTUAL_SID)"
    check_removal_ran upgrade RevokeGrants
    check_records upgrade "$(server_dir_grants "$VIRTUAL_SID")" "$(log_grants "$VIRTUAL_SID" "$logs" server.log)"
    run_service_once 2

    # A repair keeps the account: given another, it is refused and changes
    # nothing; the account changed by hand, a repair given none moves the
    # grants to it.
    msiexec_run repair_other /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus SERVICEACCOUNT=NetworkService
    check_code repair_other 1603
    check_logged repair_other "A repair keeps the service's account, NT SERVICE\\LMRAPISVC: to run it as NetworkService, install a newer version with SERVICEACCOUNT, or change the account with sc config and repair without SERVICEACCOUNT"
    check_account repair_other 'NT SERVICE\LMRAPISVC'
    check_records repair_other "$(server_dir_grants "$VIRTUAL_SID")" "$(log_grants "$VIRTUAL_SID" "$logs" server.log)"
    win 'C:\tavrin\svc_control.exe' account "$SERVICE" 'NT AUTHORITY\NetworkService' >"$LOG/account.out" ||
        fail "svc_control account: $(cat "$LOG/account.out")"
    msiexec_run repair /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair 0
    check_account repair 'NT AUTHORITY\NetworkService'
    check_logged repair "CheckServiceAccount: the service runs as NT AUTHORITY\\NetworkService ($ns), as installed"
    check_records repair "$(server_dir_grants $ns)" "$(log_grants $ns "$logs" server.log)"
    check_taken_back repair GrantAccess "$VIRTUAL_SID" \
        "$(server_dir_grants "$VIRTUAL_SID"; log_grants "$VIRTUAL_SID" "$logs" server.log)"
    run_service_once 3

    msiexec_run uninstall /x "$PACKAGE" /qn
    check_code uninstall 0
    check_taken_back uninstall RevokeGrants $ns "$(server_dir_grants $ns; log_grants $ns "$logs" server.log)"
    check_nothing_installed uninstall
}


# The prefix's user, whom Wine's lookup knows (it knows no other account
# by name), and its SID as Wine shows it as the owner of a file it made.
wine_user() { win cmd /c 'echo %USERNAME%'; }
user_sid() { sddl 'C:\tavrin' | sed -n 's/^O:\(S-[0-9-]*\)D:.*$/\1/p'; }

# check_password_nowhere WHAT PASSWORD: the password is nowhere in the
# registry (every hive exported, as Wine holds it now) nor in any file of
# the prefix (msiexec's logs included), in ANSI or UTF-16 text.
check_password_nowhere() {
    local hive wide found
    mkdir -p "$LOG/registry"
    for hive in HKLM HKCU HKU HKCR; do
        wine reg export "$hive" "C:\\msilog\\$hive.reg" /y >/dev/null 2>&1 || fail "reg export $hive failed"
        iconv -f UTF-16LE -t UTF-8 "$PREFIX/drive_c/msilog/$hive.reg" >"$LOG/registry/$hive.txt" ||
            fail "$hive.reg is not UTF-16 text"
        rm -f "$PREFIX/drive_c/msilog/$hive.reg"
    done
    grep -qi 'CurrentControlSet\\Services\\' "$LOG/registry/HKLM.txt" || fail "$1: the exported registry lacks the services"
    wide=$(printf '%s' "$2" | sed 's/./&\\x00/g')
    found=$({ grep -rlaF -- "$2" "$PREFIX"; grep -rlaP -- "$wide" "$PREFIX"; } | sort -u || true)
    check "$1: the password nowhere in the registry or the prefix's files (logs included)" "" "$found"
}

# A user account with its password, the server's folder given read only
# and the server log in a folder of the administrator's: the password goes
# to the service and nowhere else; an upgrade or a repair without it is
# refused (it cannot be read back), one with it keeps the account and every
# setting; the right to log on as a service is recorded and taken back.
scenario_msi_account_user() {
    msi_setup msi_account_user 34
    local user sid password="Pw-$RANDOM-never-shown" logs='C:\logs' other='S-1-5-19'
    user=$(wine_user)
    sid=$(user_sid)
    say "the prefix's user: $user, $sid"
    mkdir -p "$PREFIX/drive_c/logs"
    msiexec_run older /i "$OLDER_PACKAGE" /qn "${MSI_SETTINGS[@]}" "SERVICEACCOUNT=.\\$user" \
        "SERVICEPASSWORD=$password" SERVERDIRACCESS=read 'SERVERLOG=C:\logs\tavrin.log'
    check_code older 0
    check_account older ".\\$user"
    check_logged older "CheckServiceAccount: the service runs as .\\$user ($sid)"
    check_records older "$(server_dir_grants "$sid" read)" "$(log_grants "$sid" "$logs")" "service-logon $sid"
    check "older: what the package keeps of SERVERDIRACCESS" "REG_SZ|read" \
        "$(reg_value "$PACKAGE_KEY" ServerDirAccess "$REG_VIEW")"
    check_password_nowhere older "$password"
    run_service_once 1

    local told="The installed service runs as .\\$user, a user account whose password cannot be read back: give it again in SERVICEPASSWORD, or choose another account with SERVICEACCOUNT"
    msiexec_run upgrade_no_password /i "$PACKAGE" /qn
    check_code upgrade_no_password 1603
    check_logged upgrade_no_password "$told"
    check_account upgrade_no_password ".\\$user"
    check "upgrade_no_password: still the older version" "TavrinSvc|$OLDER_VERSION" \
        "$(arp_entries | cut -d'|' -f1,2 | sed 's/^TavrinSvc[^|]*|/TavrinSvc|/')"

    msiexec_run upgrade /i "$PACKAGE" /qn "SERVICEPASSWORD=$password"
    check_code upgrade 0
    check_account upgrade ".\\$user"
    check_logged upgrade "CheckServiceAccount: the service runs as .\\$user ($sid), as installed"
    check_records upgrade "$(server_dir_grants "$sid" read)" "$(log_grants "$sid" "$logs" tavrin.log)" \
        "service-logon $sid"
    # Wine lists no right of any account, so the right is never found held.
    check_logged upgrade "GrantAccess: granted and recorded: service-logon $sid"
    check_password_nowhere upgrade "$password"
    run_service_once 2

    msiexec_run repair_no_password /i "$PACKAGE" /qn REINSTALL=ALL REINSTALLMODE=omus
    check_code repair_no_password 1603
    check_logged repair_no_password "$told"

    msiexec_run uninstall /x "$PACKAGE" /qn
    check_code uninstall 0
    check_taken_back uninstall RevokeGrants "$sid" \
        "$(server_dir_grants "$sid" read; log_grants "$sid" "$logs" tavrin.log; echo "service-logon $sid")"
    check_nothing_installed uninstall
}

# Every account the service could not run as is refused before anything
# changes, with what to do, and a password given with a refused install is
# in no log; a grant that would reach another file through a second name
# fails the install, and a first install that fails after its grants takes
# them back: each leaves nothing.
scenario_msi_account_refused() {
    msi_setup msi_account_refused 35
    local user args=() password="Pw-$RANDOM-refused"
    user=$(wine_user)
    refuse unknown "SERVICEACCOUNT tavrin is not an account this package knows: give LocalSystem, Virtual (NT SERVICE\\LMRAPISVC), LocalService, NetworkService, a managed service account as DOMAIN\\name\$, or a user account as DOMAIN\\user or .\\user with SERVICEPASSWORD" \
        "${MSI_SETTINGS[@]}" SERVICEACCOUNT=tavrin
    refuse other_virtual "SERVICEACCOUNT NT SERVICE\\Other is another service's virtual account: give Virtual for this service's own, NT SERVICE\\LMRAPISVC" \
        "${MSI_SETTINGS[@]}" 'SERVICEACCOUNT=NT SERVICE\Other'
    refuse password_for_virtual "SERVICEPASSWORD is given, but the service's account Virtual takes no password: leave SERVICEPASSWORD out" \
        "${MSI_SETTINGS[@]}" SERVICEACCOUNT=Virtual "SERVICEPASSWORD=$password"
    refuse user_without_password "SERVICEACCOUNT .\\$user is a user account: give its password in SERVICEPASSWORD" \
        "${MSI_SETTINGS[@]}" "SERVICEACCOUNT=.\\$user"
    # Wine knows no domain, so a managed service account is never found
    # here; on Windows a domain member finds it.
    refuse managed_not_found "SERVICEACCOUNT CORP\\tavrin\$ cannot be found (1332): check the name; a domain account needs its domain reachable from this computer during the install" \
        "${MSI_SETTINGS[@]}" 'SERVICEACCOUNT=CORP\tavrin$'
    refuse group "SERVICEACCOUNT BUILTIN\\Users is a group, a domain or a deleted account, not an account a service can run as: give a user or managed service account" \
        "${MSI_SETTINGS[@]}" 'SERVICEACCOUNT=BUILTIN\Users' "SERVICEPASSWORD=$password"
    # Wine writes every property into the log of a failed install, hidden
    # ones included: the refusal forgets the password first.
    check_password_nowhere refused "$password"
    refuse serverdiraccess "SERVERDIRACCESS may be modify (the default: the service's account may change the server's folder), read (read and execute only) or none (the folder is left as it is)" \
        "${MSI_SETTINGS[@]}" SERVERDIRACCESS=write
    mapfile -t args < <(without SERVERDIR)
    refuse drive_root "SERVERDIR is the root of a drive or share: the package grants the service's account nothing on a whole volume; give SERVERDIRACCESS=none and grant what the server needs by hand" \
        "${args[@]}" 'SERVERDIR=C:\' SERVICEACCOUNT=Virtual
    # As Windows XP (VersionNT 501): no virtual accounts.
    wine reg add 'HKCU\Software\Wine\AppDefaults\msiexec.exe' /v Version /d winxp /f >/dev/null 2>&1 ||
        fail "reg add AppDefaults failed"
    refuse virtual_on_xp "SERVICEACCOUNT Virtual needs Windows 7 or Windows Server 2008 R2 or later, which have virtual accounts: on this Windows, give LocalService, NetworkService or a user account" \
        "${MSI_SETTINGS[@]}" SERVICEACCOUNT=Virtual
    wine reg delete 'HKCU\Software\Wine\AppDefaults\msiexec.exe' /f >/dev/null 2>&1 ||
        fail "reg delete AppDefaults failed"

    # pw.fil with a second name: read on it would be read on that file.
    ln "$INSTALL/pw.fil" "$PREFIX/drive_c/other.fil"
    refuse hard_linked_password "C:\\tavrin\\pw.fil has 2 names (hard links): a grant on it would reach the file under its other names too; give it a file of its own, then install again" \
        "${MSI_SETTINGS[@]}" SERVICEACCOUNT=Virtual
    rm "$PREFIX/drive_c/other.fil"

    # Granted, then rolled back (STARTSERVICE=1 with a VYX32.dll whose
    # start fails): the rollback runs RevokeGrants, and nothing is left,
    # the record of the grants included.  (Wine's rollback removes the
    # package's key, record and all, before it runs the action, which then
    # finds nothing recorded; Windows runs it first, and it takes the
    # grants back.)
    mkdir -p "$PREFIX/drive_c/vyx_broken"
    head -c 1024 "$(artefact VYX32.dll)" >"$PREFIX/drive_c/vyx_broken/VYX32.dll"
    mapfile -t args < <(without VYXDIR)
    refuse_code=1627 refuse rolled_back "" "${args[@]}" 'VYXDIR=C:\vyx_broken' STARTSERVICE=1 SERVICEACCOUNT=Virtual
    check_logged rolled_back "GrantAccess: granted and recorded: modify-folder $VIRTUAL_SID C:\\tavrin"
    grep -qE '^RevokeGrants: ' <(tr -d '\r' <"$LOG/rolled_back.log") || fail "rolled_back: the rollback did not run RevokeGrants"
    say "ok: rolled_back: the rollback ran RevokeGrants ($(tr -d '\r' <"$LOG/rolled_back.log" | grep -m1 '^RevokeGrants: '))"
}

