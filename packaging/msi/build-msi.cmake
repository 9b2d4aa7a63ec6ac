# Builds the Windows Installer package: wixl compiles TavrinSvc.wxs, then
# msibuild runs finish.sql over the result and sets the package code.  The
# package is written to a temporary name and renamed into place, so that a
# failed build leaves no package behind.
#
#   cmake -DPARAMS=<package.cmake> -DPROGRAM=<TavrinSvc.exe>
#         -DACTIONS=<TavrinSetup.dll> -DWORK_DIR=<folder> -DOUTPUT=<package.msi>
#         -P build-msi.cmake
#
# PARAMS, written by packaging/msi/CMakeLists.txt at configure time, sets ARCH,
# VERSION, PRODUCT_NAME, PRODUCT_CODE, UPGRADE_CODE, SERVICE_GUID,
# START_GUID, LOG_GUID and GUID_NAMESPACE.  PROGRAM and ACTIONS are the
# files to package, as built or as signed.
#
# Two builds of the same sources give the same bytes:
# - every time stamp is the commit's: SOURCE_DATE_EPOCH from the
#   environment, else the time of the checkout's last commit.  The files
#   go into the cabinet with that modification time, and wixl, which
#   stamps the summary information with the time of the build, runs with
#   its clock stopped at that instant (libfaketime) and in UTC, the zone
#   the cabinet's dates are written in;
# - the package code, which must differ between any two packages that
#   differ, is derived (UUID version 5) from the version, the architecture
#   and the SHA-256 of every input.
cmake_minimum_required(VERSION 3.25)

foreach(name PARAMS PROGRAM ACTIONS WORK_DIR OUTPUT)
    if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
        message(FATAL_ERROR "build-msi.cmake: ${name} is not set")
    endif()
endforeach()
include(${PARAMS})
set(here ${CMAKE_CURRENT_LIST_DIR})

find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
find_program(FAKETIME faketime)
find_program(TOUCH touch)
if(NOT WIXL OR NOT MSIBUILD OR NOT FAKETIME)
    message(FATAL_ERROR "wixl, msibuild or faketime is missing: run 'bash scripts/install-deps.sh build' as root")
endif()

# check(<what>): after an execute_process that set rc, out and err, fails
# the build with what the command printed.  (Commands are run directly, not
# through a function of their own: a function's arguments are split again
# at every semicolon, and the template and finish.sql hold some.)
macro(check what)
    if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        message(FATAL_ERROR "build-msi.cmake: ${what} failed (${rc}):\n${out}${err}")
    endif()
endmacro()

# The instant every time stamp is taken from.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${here} log -1 --format=%ct
            RESULT_VARIABLE rc OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "build-msi.cmake: no time for the package's stamps: set SOURCE_DATE_EPOCH, or build in a git checkout")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC date -u -d @${epoch} "+%Y-%m-%d %H:%M:%S"
    RESULT_VARIABLE rc OUTPUT_VARIABLE stamp ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
set(out "")
check("date -d @${epoch}")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(package ${WORK_DIR}/package.msi)

# The package code, from everything the package is made of.
set(digest "")
foreach(input ${PROGRAM} ${ACTIONS} ${here}/TavrinSvc.wxs ${here}/finish.sql ${here}/dialogs.sql)
    file(SHA256 ${input} sum)
    string(APPEND digest "${sum}")
endforeach()
string(UUID package_code NAMESPACE ${GUID_NAMESPACE}
       NAME "TavrinSvc package ${ARCH} ${VERSION} ${digest}" TYPE SHA1 UPPER)

# wixl takes the files by names relative to the source it compiles: all
# three side by side in the work folder, the two that go into the package
# with the same mode and time whoever built them.
file(COPY_FILE ${PROGRAM} ${WORK_DIR}/TavrinSvc.exe)
file(COPY_FILE ${ACTIONS} ${WORK_DIR}/TavrinSetup.dll)
file(COPY_FILE ${here}/TavrinSvc.wxs ${WORK_DIR}/TavrinSvc.wxs)
file(CHMOD ${WORK_DIR}/TavrinSvc.exe ${WORK_DIR}/TavrinSetup.dll
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${TOUCH} -d @${epoch} ${WORK_DIR}/TavrinSvc.exe ${WORK_DIR}/TavrinSetup.dll
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check(touch)

# (A libfaketime the build itself may run under is set aside first: the
# package's clock is the commit's, whatever clock the build has.)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD --unset=FAKETIME --unset=FAKETIME_SHARED TZ=UTC
        ${FAKETIME} -f "${stamp}" ${WIXL} --arch ${ARCH}
        -D Arch=${ARCH} -D Version=${VERSION} -D ProductName=${PRODUCT_NAME}
        -D ProductCode=${PRODUCT_CODE} -D UpgradeCode=${UPGRADE_CODE}
        -D ServiceGuid=${SERVICE_GUID} -D StartGuid=${START_GUID} -D LogGuid=${LOG_GUID}
        -D ProgramSource=TavrinSvc.exe -D ActionsSource=TavrinSetup.dll
        -o package.msi TavrinSvc.wxs
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check(wixl)

# finish.sql (what wixl lacks), then dialogs.sql (the setup dialog), one
# statement a line.  A statement's semicolons are escaped, so that it stays
# one element of the list of arguments.
foreach(sql finish.sql dialogs.sql)
    file(STRINGS ${here}/${sql} lines)
    set(queries "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^--" OR line MATCHES "^[ \t]*$")
            continue()
        endif()
        string(REPLACE "@VERSION@" "${VERSION}" line "${line}")
        string(REPLACE ";" "\\;" line "${line}")
        list(APPEND queries -q "${line}")
    endforeach()
    execute_process(COMMAND ${MSIBUILD} ${package} ${queries}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    check("msibuild with ${sql}")
endforeach()

# Summary information: what wixl wrote, with the derived package code.
if(ARCH STREQUAL "x64")
    set(platform x64)
else()
    set(platform Intel)
endif()
execute_process(COMMAND ${MSIBUILD} ${package} -s "${PRODUCT_NAME} ${VERSION}" Lumora
        "${platform};1033" "{${package_code}}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("msibuild -s")

file(RENAME ${package} ${OUTPUT})
