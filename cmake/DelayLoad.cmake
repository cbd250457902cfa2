# drvcheck_delay_load(<target> <dll>...)
# Links <target> so that it imports the functions of each DLL late, on first call, instead of at
# start, when the loader would look for the DLL (and for whatever it imports in turn) beside the
# program before any of the program's code could say where DLLs may come from. Each delay-import
# library is made by dlltool from the function list of MinGW's import library for the DLL.
#
# GNU ld drops a delay-import stub that only __imp_ references reach, which leaves its slot empty,
# so the target's sources that call these DLLs must reach the stubs themselves: they are compiled
# with DECLSPEC_IMPORT empty, which makes a call go through the stub rather than the slot. The
# function lists (.def) are kept in the target's property DRVCHECK_DELAY_LOAD_DEFS, for the test
# that checks the stubs.
function(drvcheck_delay_load target)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/delay-load")
  file(MAKE_DIRECTORY "${dir}")
  foreach(dll IN LISTS ARGN)
    find_library(DRVCHECK_IMPORT_LIBRARY_${dll} NAMES ${dll} REQUIRED)
    set(library "${dir}/lib${dll}-delay.a")
    set(def "${dir}/lib${dll}-delay.def")
    add_custom_command(OUTPUT "${library}" "${def}"
      COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DDLLTOOL=${CMAKE_DLLTOOL}"
              "-DIMPORT_LIBRARY=${DRVCHECK_IMPORT_LIBRARY_${dll}}" "-DDLL=${dll}.dll" "-DDEF=${def}"
              "-DOUTPUT=${library}" -P "${DRVCHECK_SOURCE_DIR}/cmake/MakeDelayLoadLibrary.cmake"
      DEPENDS "${DRVCHECK_IMPORT_LIBRARY_${dll}}" "${DRVCHECK_SOURCE_DIR}/cmake/MakeDelayLoadLibrary.cmake"
      WORKING_DIRECTORY "${dir}"
      COMMENT "Delay-import library for ${dll}.dll"
      VERBATIM)
    list(APPEND libraries "${library}")
    set_property(TARGET ${target} APPEND PROPERTY DRVCHECK_DELAY_LOAD_DEFS "${def}")
  endforeach()
  add_custom_target(${target}_delay_load DEPENDS ${libraries})
  add_dependencies(${target} ${target}_delay_load)
  target_link_libraries(${target} PRIVATE ${libraries})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()
