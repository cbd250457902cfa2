# DRVCHECK_REPRODUCIBLE (the release presets): the same commit gives the same bytes wherever and
# whenever it is built. No path of the source or build tree goes into what is compiled, and every
# time stamp (the PE header, the archives, the dates in the manual page, the metainfo and the
# changelog) is SOURCE_DATE_EPOCH, which scripts/package sets to the commit's time.
option(DRVCHECK_REPRODUCIBLE "Build for a reproducible release" OFF)
if(DRVCHECK_REPRODUCIBLE)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "A reproducible build takes its time from SOURCE_DATE_EPOCH, which is not "
                        "set; scripts/package sets it to the commit's time")
  endif()
  # The build tree is inside the source tree in a release, so it is mapped last: the last
  # matching map wins.
  add_compile_options(
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
endif()
