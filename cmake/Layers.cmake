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
endfunction()
