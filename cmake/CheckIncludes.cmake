# cmake -DROOT=<source tree> [-DSTAMP=<file>] -P CheckIncludes.cmake
#
# Fails when a source's #include reaches outside what its folder may use. The staging folders
# of Layers.cmake hide the other layers from the include path, but a quoted #include is looked
# for in the including file's own folder first, so "../image/VersionResource.h" would still be
# found from version/; and a layer sees, through the headers of the layers it links, more than
# it may use itself. So every #include line of the tree is held against the table below:
# - no path may hold a "." or ".." part, a backslash or a leading "/", quoted or not;
# - a quoted path with a "/" must begin with one of the prefixes its file's folder may use;
# - a quoted name without a "/" is found in the file's own folder or among generated files.
# The most specific entry of the table rules. docs/layout.md says the same in words.

# <folder or file of the tree>=<what it may include, separated by ",">; "*" is the whole tree.
set(rules
  "image/=image/"
  "text/=text/"
  "prefix/=prefix/"
  "wine/=wine/,text/"
  "wine/frontends/=wine/frontends/,text/"
  "winapi/=winapi/"
  "platform/Platform.h="
  "platform/posix/=platform/posix/,platform/Platform.h,image/,prefix/,wine/Check.h,text/"
  "platform/win32/=platform/win32/,platform/Platform.h,image/,winapi/"
  "version/=version/,platform/Platform.h"
  "window/Form1Design.h="
  "window/qt/=window/qt/,window/Form1Design.h,version/,text/"
  "window/qt/main.cpp=window/qt/,version/,text/"
  "window/qt/LoadDetails.cpp=window/qt/,version/,text/,wine/Details.h,wine/frontends/Frontends.h"
  "window/qt/FoundPrefixes.cpp=window/qt/,text/,wine/frontends/Frontends.h"
  "window/qt/CheckedPrefix.cpp=window/qt/CheckedPrefix.h,prefix/,text/"
  "window/win32/=window/win32/,window/Form1Design.h,version/,winapi/"
  "bench/=bench/,version/,platform/Platform.h,wine/Details.h"
  "fuzz/=*"
  "tests/=*"
)

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckIncludes.cmake: give the source tree as -DROOT=<dir>")
endif()

# Every C++ file, resource script and header template of the tree.
include("${CMAKE_CURRENT_LIST_DIR}/SourceFiles.cmake")
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
drvcheck_source_files(files "${ROOT}" PATTERNS *.h *.hpp *.cpp *.cc *.c *.rc *.h.in)

set(faults)
foreach(file IN LISTS files)
  # The entry with the longest key that is the file or a folder above it.
  set(allowed)
  set(ruled "")
  foreach(rule IN LISTS rules)
    string(FIND "${rule}" "=" equals)
    string(SUBSTRING "${rule}" 0 ${equals} key)
    math(EXPR from "${equals} + 1")
    string(SUBSTRING "${rule}" ${from} -1 value)
    string(LENGTH "${key}" key_length)
    string(LENGTH "${ruled}" ruled_length)
    string(FIND "${file}" "${key}" at)
    if(at EQUAL 0 AND key_length GREATER ruled_length
       AND (key MATCHES "/$" OR file STREQUAL key))
      set(ruled "${key}")
      string(REPLACE "," ";" allowed "${value}")
      if(allowed STREQUAL "")
        set(allowed "(nothing)")  # a rule that allows nothing, not a missing one
      endif()
    endif()
  endforeach()
  if(ruled STREQUAL "")
    list(APPEND faults "${file}: no entry of cmake/CheckIncludes.cmake says what it may include")
    continue()
  endif()

  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      list(APPEND faults "${file}: an #include of no plain path: ${line}")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(quoted STREQUAL "<")
      set(line_path "<${path}>")
    else()
      set(line_path "\"${path}\"")
    endif()
    if(path MATCHES "(^|/)\\.\\.?(/|$)" OR path MATCHES "^/" OR path MATCHES "\\\\")
      list(APPEND faults "${file}: #include ${line_path} steps out of the paths it is given")
      continue()
    endif()
    if(NOT quoted STREQUAL "\"" OR NOT path MATCHES "/" OR "*" IN_LIST allowed)
      continue()
    endif()
    set(permitted FALSE)
    foreach(prefix IN LISTS allowed)
      string(FIND "${path}" "${prefix}" at)
      if(at EQUAL 0 AND NOT prefix STREQUAL "(nothing)" AND (prefix MATCHES "/$" OR path STREQUAL prefix))
        set(permitted TRUE)
      endif()
    endforeach()
    if(NOT permitted)
      list(JOIN allowed ", " may)
      list(APPEND faults "${file}: may not include \"${path}\" (${ruled} may include ${may})")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
