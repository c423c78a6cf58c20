# Fails unless the Windows DLL LIBRARY exports exactly plugMain and
# SetLogCallback, under those plain names, and imports only DLLs that every
# Windows machine has: OPENGL32 and the system's own. The C++ runtime,
# winpthread, GLEW and oscpack are linked in; shell32 is loaded at run time;
# WS2_32 is Windows' own sockets library.
#   cmake -DLIBRARY=VyxPlinset.dll -DOBJDUMP=x86_64-w64-mingw32-objdump -P check_dll.cmake
cmake_minimum_required(VERSION 3.20)
set(system_dlls KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL USER32.DLL GDI32.DLL ADVAPI32.DLL WS2_32.DLL)

execute_process(COMMAND ${OBJDUMP} -p "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()

# "[Ordinal/Name Pointer] Table" lists the exported names as "[   0] name".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
set(exported)
if(at GREATER -1)
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND exported "${name}")
  endforeach()
endif()
list(SORT exported)
if(NOT exported STREQUAL "SetLogCallback;plugMain")
  message(FATAL_ERROR "unexpected exported symbols: ${exported}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(imported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(TOUPPER "${name}" name)
  list(APPEND imported "${name}")
endforeach()
if(NOT "OPENGL32.DLL" IN_LIST imported)
  message(FATAL_ERROR "the plugin does not import OPENGL32.dll: ${imported}")
endif()
foreach(name IN LISTS imported)
  if(NOT name IN_LIST system_dlls)
    message(FATAL_ERROR "the plugin imports ${name}, which a host's machine may lack (imports: ${imported})")
  endif()
endforeach()
message(STATUS "exports: ${exported}; imports: ${imported}")
