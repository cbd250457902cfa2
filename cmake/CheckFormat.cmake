# cmake -DROOT=<source tree> -DCLANG_FORMAT=<program> [-DAPPLY=ON] -P CheckFormat.cmake
#
# Fails when a C++ source of the tree is not as ROOT/.clang-format would write it; with APPLY,
# rewrites every one of them so (what `make format` does). The same files either way: every
# C++ file of the tree, none left out, so that the check passes once the tree has been formatted.
include("${CMAKE_CURRENT_LIST_DIR}/SourceFiles.cmake")
if(NOT ROOT OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "CheckFormat.cmake: give -DROOT=<dir> and -DCLANG_FORMAT=<program>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
drvcheck_source_files(files "${ROOT}" PATTERNS *.h *.hpp *.cpp *.cc *.c)
if(APPLY)
  set(mode -i)
else()
  set(mode --dry-run -Werror)
endif()
execute_process(COMMAND "${CLANG_FORMAT}" ${mode} --style=file ${files}
  WORKING_DIRECTORY "${ROOT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(LENGTH files count)
  message(FATAL_ERROR "of the ${count} C++ files, those above are not formatted as .clang-format says (make format rewrites them)")
endif()
