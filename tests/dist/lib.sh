# What the release tests share (sourced).
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VERSION=$(sed -n 's/^project(TavrinSvc VERSION \([0-9.]*\) .*/\1/p' "$SOURCE/CMakeLists.txt")
NAME="TavrinSvc-$VERSION-x86"
export LC_ALL=C

. "$SOURCE/tests/support/check.sh"

# clone FOLDER: the checkout's last commit, in a folder of its own
clone() { git clone -q --no-hardlinks "$SOURCE" "$1"; }

# release FOLDER LOG COMMAND...: make dist's script in FOLDER, run under
# COMMAND (env, faketime...); its output in LOG.log beside FOLDER.  The
# script's status is the function's.
release() {
    local folder=$1 log=$2
    shift 2
    (cd "$folder" && "$@" bash scripts/dist.sh) >"$(dirname "$folder")/$log.log" 2>&1
}

# u32 FILE OFFSET / u16 FILE OFFSET: little-endian numbers of a file
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }

# pe_time FILE: the time stamp of a PE image's file header
pe_time() { u32 "$1" $(($(u32 "$1" 60) + 8)); }

# dos_time EPOCH: "date time" as a cabinet or zip holds them, in UTC
dos_time() {
    local y m d H M S
    read -r y m d H M S <<<"$(date -u -d "@$1" '+%Y %-m %-d %-H %-M %-S')"
    echo "$(((y - 1980) << 9 | m << 5 | d)) $((H << 11 | M << 5 | S / 2))"
}

# cab_time CAB: "date time" of the cabinet's first file (its CFFILE entry
# starts where the header's coffFiles says: size, offset, folder, then the
# date and the time at 10 and 12)
cab_time() {
    local at
    at=$(u32 "$1" 16)
    echo "$(u16 "$1" $((at + 10))) $(u16 "$1" $((at + 12)))"
}
