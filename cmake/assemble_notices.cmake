# Writes THIRD_PARTY_NOTICES for one linked binary from the linker's map of
# that link: every object file and archive member that went into the binary
# is traced to where it came from, and the licence text of each third-party
# part is copied in. What the link did not pull in is not listed; what it
# pulled in without a notice stops the build.
#
#   cmake -DMAP=VyxPlinset.map -DOUTPUT=THIRD_PARTY_NOTICES -DBINARY=VyxPlinset.so
#         -DPRODUCT="Vyx Plinset" -DVERSION=1.0.0 -DBINARY_DIR=<build tree>
#         "-DTHIRD_PARTY=<archive>|<name>|<licence file>;..." -P assemble_notices.cmake
#
# Parts come from three places:
#   - archives of the build tree named in THIRD_PARTY (built here from a
#     fetched source package): the licence file given there;
#   - files of installed Debian packages: the package's copyright file, or
#     the part of it that covers what is linked (the rules below);
#   - everything else of the build tree is this project's own (LICENSE).
# A file from a package without a rule, or from no package, is an error.
cmake_minimum_required(VERSION 3.20)

foreach(variable MAP OUTPUT BINARY PRODUCT VERSION BINARY_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "assemble_notices.cmake needs -D${variable}=...")
  endif()
endforeach()

# notice_rule(<package regex> <name> [<first line> <line after the part>]...)
# The part of the package's copyright file from the line that starts with
# each first text up to the line that starts with the text after it; no
# pair: the whole file.
set(rule_count 0)
function(notice_rule package name)
  math(EXPR rule "${rule_count} + 1")
  set(rule_count ${rule} PARENT_SCOPE)
  set(rule_${rule}_package "${package}" PARENT_SCOPE)
  set(rule_${rule}_name "${name}" PARENT_SCOPE)
  set(rule_${rule}_parts "${ARGN}" PARENT_SCOPE)
endfunction()

# GCC's start-up objects and runtime libraries (libgcc, libstdc++): GPL 3
# with the GCC Runtime Library Exception, which lets them be linked into a
# work under any licence.
notice_rule([=[^(libgcc-[0-9]+-dev|libstdc\+\+-[0-9]+-dev|gcc-mingw-w64-x86-64-posix|g\+\+-mingw-w64-x86-64-posix)$]=]
  "GCC runtime libraries (libgcc, libstdc++)"
  "The following runtime libraries are licensed" "The libbacktrace library"
  "GCC RUNTIME LIBRARY EXCEPTION" "libquadmath/")
# The mingw-w64 start-up code, C runtime additions, import libraries and
# winpthreads: the whole copyright file, which covers all of them.
notice_rule("^mingw-w64-x86-64-dev$" "mingw-w64 runtime and winpthreads")
# The sanitizers' static part in a sanitizer build (never released): the
# whole copyright file, which is short.
notice_rule("^libclang-rt-[0-9]+-dev$" "LLVM compiler runtime")
# glibc's start-up objects (crti.o, crtn.o).
notice_rule("^libc6-dev$" "GNU C Library start-up files" "* Most of the GNU C library" "* The utilities associated")

# The parts of `file` between the markers of `parts`, or all of it.
function(read_parts file parts out)
  file(READ "${file}" whole)
  if(NOT parts)
    set(${out} "${whole}" PARENT_SCOPE)
    return()
  endif()
  set(whole "\n${whole}")
  set(text "")
  list(LENGTH parts count)
  math(EXPR last "${count} - 2")
  foreach(at RANGE 0 ${last} 2)
    math(EXPR after_at "${at} + 1")
    list(GET parts ${at} first)
    list(GET parts ${after_at} after)
    string(FIND "${whole}" "\n${first}" begin)
    if(begin GREATER -1)
      math(EXPR begin "${begin} + 1")
      string(SUBSTRING "${whole}" ${begin} -1 rest)
      string(FIND "${rest}" "\n${after}" length)
    endif()
    if(begin EQUAL -1 OR length EQUAL -1)
      message(FATAL_ERROR "${file} has no part from \"${first}\" to \"${after}\": the notice rule needs updating")
    endif()
    string(SUBSTRING "${rest}" 0 ${length} part)
    string(APPEND text "${part}\n\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no linker map ${MAP}")
endif()
file(STRINGS "${MAP}" map_lines)

# What went into the binary: archive members ("archive(member)" at the start
# of a line in the first section of the map) and whole object files (LOAD
# lines). Archives named on LOAD lines gave only the members listed.
set(inputs "")
set(in_members FALSE)
foreach(line IN LISTS map_lines)
  if(line MATCHES "^Archive member included")
    set(in_members TRUE)
  elseif(line MATCHES "^(Discarded input sections|Allocating common symbols|Memory Configuration)")
    set(in_members FALSE)
  elseif(in_members AND line MATCHES "^([^ \t(][^(]*\\.a)\\(")
    list(APPEND inputs "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^LOAD (.+\\.(o|obj))$")
    list(APPEND inputs "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES inputs)
if(NOT inputs)
  message(FATAL_ERROR "${MAP} lists no input files: not a linker map?")
endif()

set(third_party_archives "")
foreach(entry IN LISTS THIRD_PARTY)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 archive)
  list(APPEND third_party_archives "${archive}")
endforeach()

# Each part: its name, its text and the files that brought it in.
set(part_names "")
foreach(input IN LISTS inputs)
  get_filename_component(file_name "${input}" NAME)
  if(IS_ABSOLUTE "${input}")
    get_filename_component(real "${input}" REALPATH)
  else()
    get_filename_component(real "${input}" REALPATH BASE_DIR "${BINARY_DIR}")
  endif()
  string(FIND "${real}/" "${BINARY_DIR}/" in_tree)
  list(FIND third_party_archives "${file_name}" third_party_at)
  if(third_party_at GREATER -1)
    list(GET THIRD_PARTY ${third_party_at} entry)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 name)
    list(GET fields 2 licence)
    if(NOT EXISTS "${licence}")
      message(FATAL_ERROR "the licence file of ${name}, ${licence}, is missing")
    endif()
    file(READ "${licence}" text)
  elseif(in_tree EQUAL 0)
    continue()  # this project's own code
  else()
    execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE found ERROR_QUIET)
    if(NOT found EQUAL 0)
      execute_process(COMMAND dpkg-query -S "${input}" OUTPUT_VARIABLE owner RESULT_VARIABLE found ERROR_QUIET)
    endif()
    if(NOT found EQUAL 0)
      message(FATAL_ERROR "${input} is linked into ${BINARY}, but no installed package holds it, so there is "
                          "no notice for it")
    endif()
    string(REGEX REPLACE "^([^:,]+).*" "\\1" package "${owner}")
    set(name "")
    foreach(rule RANGE 1 ${rule_count})
      if(package MATCHES "${rule_${rule}_package}")
        set(name "${rule_${rule}_name}")
        set(parts ${rule_${rule}_parts})
        break()
      endif()
    endforeach()
    if(NOT name)
      message(FATAL_ERROR "${input} (package ${package}) is linked into ${BINARY}, but there is no notice rule for "
                          "${package} in cmake/assemble_notices.cmake")
    endif()
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "${package} has no copyright file ${copyright} for the notice of ${input}")
    endif()
    read_parts("${copyright}" "${parts}" text)
    set(text "From the Debian package ${package} (${copyright}):\n\n${text}")
  endif()
  string(MAKE_C_IDENTIFIER "${name}" key)
  if(NOT name IN_LIST part_names)
    list(APPEND part_names "${name}")
    set(text_${key} "${text}")
    set(files_${key} "")
  endif()
  list(APPEND files_${key} "${file_name}")
endforeach()

list(SORT part_names)
set(notices "${PRODUCT} ${VERSION}: third-party notices for ${BINARY}\n\n")
string(APPEND notices "${PRODUCT} itself is under the MIT licence (see LICENSE). ${BINARY} also holds\n"
                      "the following third-party code, linked in when it was built; the licence of\n"
                      "each part follows.\n\n")
if(NOT part_names)
  string(APPEND notices "\n(none)\n")
endif()
foreach(name IN LISTS part_names)
  string(APPEND notices "  - ${name}\n")
endforeach()
foreach(name IN LISTS part_names)
  string(MAKE_C_IDENTIFIER "${name}" key)
  list(REMOVE_DUPLICATES files_${key})
  list(SORT files_${key})
  string(REPLACE ";" ", " files "${files_${key}}")
  string(REGEX REPLACE "\n+$" "" text "${text_${key}}")
  string(APPEND notices "\n\n==============================================================================\n"
                        "${name}\n(linked from ${files})\n"
                        "==============================================================================\n\n"
                        "${text}\n")
endforeach()
file(WRITE "${OUTPUT}" "${notices}")
