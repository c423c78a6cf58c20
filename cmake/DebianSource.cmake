# vyx_debian_source(<package> <marker> <out-var>): the folder of an unpacked
# upstream source tree of Debian source package <package>, in <out-var>.
# The first configure fetches it into the build tree
# (cmake/fetch_debian_source.sh: apt checks it against Debian's signed
# index); later ones reuse it. <marker> is a file the tree must hold, relative
# to its top. None of the fetched source is part of this repository.
#
# The cache variable VYX_<PACKAGE>_SOURCE_DIR names an unpacked tree to use
# instead, for a machine without Debian mirrors.
function(vyx_debian_source package marker out_var)
  string(TOUPPER "${package}" upper)
  set(VYX_${upper}_SOURCE_DIR "" CACHE PATH
      "Unpacked ${package} source tree; fetched from Debian into the build tree when empty")
  set(source "${VYX_${upper}_SOURCE_DIR}")
  if(NOT source)
    set(source "${CMAKE_BINARY_DIR}/_deps/${package}")
    if(NOT EXISTS "${source}/${marker}")
      file(REMOVE_RECURSE "${source}")
      message(STATUS "Fetching ${package}'s Debian source package")
      execute_process(
        COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/fetch_debian_source.sh" ${package} "${source}"
        RESULT_VARIABLE fetched)
      if(NOT fetched EQUAL 0)
        message(FATAL_ERROR "Cannot fetch ${package}'s source; set VYX_${upper}_SOURCE_DIR to an unpacked tree")
      endif()
    endif()
  endif()
  if(NOT EXISTS "${source}/${marker}")
    message(FATAL_ERROR "${source} holds no ${package} source (${marker})")
  endif()
  set(${out_var} "${source}" PARENT_SCOPE)
endfunction()
