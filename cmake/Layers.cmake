# drvcheck_expose(<target> <PRIVATE|PUBLIC|INTERFACE> <path>...)
# Makes these files or folders of the source tree, and nothing else of it, visible to the
# target's #include lines (and, PUBLIC or INTERFACE, to whatever links the target), under their
# paths from the source root. Each target sees a staging folder in the build tree that holds
# links to just those paths, never the source root itself, so a layer that includes what it may
# not touch fails to compile.
function(drvcheck_expose target scope)
  string(TOLOWER "${scope}" scope_name)
  set(root "${PROJECT_BINARY_DIR}/layers/${target}/${scope_name}")
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS "${DRVCHECK_SOURCE_DIR}/${path}")
      message(FATAL_ERROR "drvcheck_expose: ${path} is not in the source tree")
    endif()
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${DRVCHECK_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${root}>")
  add_dependencies(${target} drvcheck_includes)
endfunction()

# The staging folders cannot stop a quoted #include from finding a file beside the one that
# includes it ("../image/VersionResource.h" from version/), nor a layer from including what the
# headers it may use include in turn. cmake/CheckIncludes.cmake holds every #include of the tree
# against what its folder may use; every target that drvcheck_expose() stages waits for it, so a
# build with a wrong #include fails, and the layers_includes test runs it too.
include("${CMAKE_CURRENT_LIST_DIR}/SourceFiles.cmake")
drvcheck_source_files(drvcheck_include_sources "${DRVCHECK_SOURCE_DIR}" CONFIGURE_DEPENDS
  PATTERNS *.h *.hpp *.cpp *.cc *.c *.rc *.h.in)
list(TRANSFORM drvcheck_include_sources PREPEND "${DRVCHECK_SOURCE_DIR}/")
set(drvcheck_includes_stamp "${PROJECT_BINARY_DIR}/layers/includes.stamp")
add_custom_command(OUTPUT "${drvcheck_includes_stamp}"
  COMMAND "${CMAKE_COMMAND}" "-DROOT=${DRVCHECK_SOURCE_DIR}" "-DSTAMP=${drvcheck_includes_stamp}"
    -P "${DRVCHECK_SOURCE_DIR}/cmake/CheckIncludes.cmake"
  DEPENDS ${drvcheck_include_sources} "${DRVCHECK_SOURCE_DIR}/cmake/CheckIncludes.cmake"
    "${DRVCHECK_SOURCE_DIR}/cmake/SourceFiles.cmake"
  COMMENT "Checking every #include against the layers"
  VERBATIM)
add_custom_target(drvcheck_includes DEPENDS "${drvcheck_includes_stamp}")
