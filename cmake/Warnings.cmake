# drvcheck_warnings(<target>): the project's warning set. Warnings become errors only where a
# preset asks for it (DRVCHECK_WARNINGS_AS_ERRORS), never for a consumer of the library.
option(DRVCHECK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(drvcheck_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Wmissing-declarations)
  if(DRVCHECK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
