# cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIBRARY=... -DDLL=... -DDEF=... -DOUTPUT=... -P MakeDelayLoadLibrary.cmake
# A delay-import library OUTPUT for DLL with every function that IMPORT_LIBRARY (MinGW's import
# library for it) imports, by name, as the DLL exports them; DEF gets the list of them.
execute_process(COMMAND "${NM}" "${IMPORT_LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${IMPORT_LIBRARY}")
endif()
# Each function has an import slot, __imp__<name>[@<argument bytes>].
string(REGEX MATCHALL " I __imp__[^\r\n]+" slots "${symbols}")
set(exports "")
foreach(slot IN LISTS slots)
  string(REGEX REPLACE "^ I __imp__" "" name "${slot}")
  list(APPEND exports "${name}")
endforeach()
list(REMOVE_DUPLICATES exports)
list(LENGTH exports count)
if(count EQUAL 0)
  message(FATAL_ERROR "no functions in ${IMPORT_LIBRARY}")
endif()
list(JOIN exports "\n" lines)
get_filename_component(stem "${OUTPUT}" NAME_WE)
file(WRITE "${DEF}" "LIBRARY ${DLL}\nEXPORTS\n${lines}\n")
# --kill-at: the DLL exports the names without the @<argument bytes> of the stdcall symbols.
execute_process(
  COMMAND "${DLLTOOL}" --kill-at --input-def "${DEF}" --dllname "${DLL}" --temp-prefix "${stem}"
          --output-delaylib "${OUTPUT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
