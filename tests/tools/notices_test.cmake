# The third-party notices follow the link (cmake/assemble_notices.cmake):
# the plugin's notices name every third-party part its link pulled in, and
# a link that pulls in code no notice covers is refused with the file named.
#
#   cmake -DASSEMBLER=... -DNOTICES=<build>/THIRD_PARTY_NOTICES -DMAP=<build>/VyxPlinset.map
#         -DBINARY_DIR=<build> -DWORK_DIR=<scratch folder> -DWINDOWS=<bool> -P notices_test.cmake
cmake_minimum_required(VERSION 3.20)

set(failures "")

file(READ "${NOTICES}" notices)
set(parts "oscpack")
if(WINDOWS)
  list(APPEND parts "GLEW" "GCC runtime libraries" "mingw-w64 runtime and winpthreads" "GCC RUNTIME LIBRARY EXCEPTION")
endif()
foreach(part IN LISTS parts)
  string(FIND "${notices}" "${part}" at)
  if(at EQUAL -1)
    list(APPEND failures "the plugin's notices lack ${part}")
  endif()
endforeach()

# Runs the assembler on a map of the plugin's link with `extra` added to its
# archive members; the error text in `out`.
function(assemble extra out)
  file(READ "${MAP}" map)
  string(REPLACE "Archive member included to satisfy reference by file (symbol)\n"
                 "Archive member included to satisfy reference by file (symbol)\n\n${extra}\n" map "${map}")
  file(WRITE "${WORK_DIR}/test.map" "${map}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DMAP=${WORK_DIR}/test.map" "-DOUTPUT=${WORK_DIR}/NOTICES" -DBINARY=plugin
            -DPRODUCT=Test -DVERSION=0 "-DBINARY_DIR=${BINARY_DIR}" -P "${ASSEMBLER}"
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  # CMake wraps its messages: one line, single blanks.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  set(${out} "${result}: ${error}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# An archive of an installed package that has no notice rule: cmake's own
# program, reached through a link in the scratch folder.
file(CREATE_LINK "${CMAKE_COMMAND}" "${WORK_DIR}/libunlisted.a" SYMBOLIC)
assemble("${WORK_DIR}/libunlisted.a(member.o)\n                              plugin.o (symbol)" unlisted)
if(NOT unlisted MATCHES "^[1-9].*libunlisted.a \\(package cmake\\) is linked into plugin, but there is no notice rule")
  list(APPEND failures "an archive of a package without a notice rule was accepted: ${unlisted}")
endif()
# An archive that no installed package holds.
assemble("/opt/vyx-notices-test/libmystery.a(m.o)\n                              plugin.o (symbol)" unowned)
if(NOT unowned MATCHES "^[1-9].*libmystery.a is linked into plugin, but no installed package holds it")
  list(APPEND failures "an archive of no package was accepted: ${unowned}")
endif()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "failed:\n  ${failures}")
endif()
message(STATUS "the notices cover the link, and links beyond them are refused")
