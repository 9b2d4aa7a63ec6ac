# Builds the Windows Installer package: wixl compiles TavrinSvc.wxs, then
# msibuild runs finish.sql over the result and sets the package code.  The
# package is written to a temporary name and renamed into place, so that a
# failed build leaves no package behind.
#
#   cmake -DARCH=x86|x64 -DVERSION=1.0.0.1 -DPRODUCT_NAME=... -DPRODUCT_CODE=...
#         -DUPGRADE_CODE=... -DSERVICE_GUID=... -DSTART_GUID=... -DGUID_NAMESPACE=...
#         -DPROGRAM=<TavrinSvc.exe> -DACTIONS=<TavrinSetup.dll> -DWORK_DIR=<folder>
#         -DOUTPUT=<package.msi> -P build-msi.cmake
#
# The package code, which must differ between any two packages that differ,
# is derived from the version, the architecture and the SHA-256 of every
# input: two builds of the same sources give the same code.
cmake_minimum_required(VERSION 3.25)

foreach(name ARCH VERSION PRODUCT_NAME PRODUCT_CODE UPGRADE_CODE SERVICE_GUID START_GUID
        GUID_NAMESPACE PROGRAM ACTIONS WORK_DIR OUTPUT)
    if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
        message(FATAL_ERROR "build-msi.cmake: ${name} is not set")
    endif()
endforeach()
set(here ${CMAKE_CURRENT_LIST_DIR})

find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
if(NOT WIXL OR NOT MSIBUILD)
    message(FATAL_ERROR "wixl and msibuild are missing: run 'bash scripts/install-deps.sh build' as root")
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

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(package ${WORK_DIR}/package.msi)

# The package code, from everything the package is made of.
set(digest "")
foreach(input ${PROGRAM} ${ACTIONS} ${here}/TavrinSvc.wxs ${here}/finish.sql)
    file(SHA256 ${input} sum)
    string(APPEND digest "${sum}")
endforeach()
string(UUID package_code NAMESPACE ${GUID_NAMESPACE}
       NAME "TavrinSvc package ${ARCH} ${VERSION} ${digest}" TYPE SHA1 UPPER)

# wixl takes the files by names relative to the source it compiles: all
# three side by side in the work folder.
file(COPY_FILE ${PROGRAM} ${WORK_DIR}/TavrinSvc.exe)
file(COPY_FILE ${ACTIONS} ${WORK_DIR}/TavrinSetup.dll)
file(COPY_FILE ${here}/TavrinSvc.wxs ${WORK_DIR}/TavrinSvc.wxs)
execute_process(COMMAND ${WIXL} --arch ${ARCH}
        -D Arch=${ARCH} -D Version=${VERSION} -D ProductName=${PRODUCT_NAME}
        -D ProductCode=${PRODUCT_CODE} -D UpgradeCode=${UPGRADE_CODE}
        -D ServiceGuid=${SERVICE_GUID} -D StartGuid=${START_GUID}
        -D ProgramSource=TavrinSvc.exe -D ActionsSource=TavrinSetup.dll
        -o package.msi TavrinSvc.wxs
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check(wixl)

# finish.sql, one statement a line.  A statement's semicolons are escaped,
# so that it stays one element of the list of arguments.
file(STRINGS ${here}/finish.sql lines)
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
check("msibuild with finish.sql")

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
