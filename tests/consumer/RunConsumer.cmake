# Configures, builds and runs the consumer project; fails unless it prints the report's 49 lines.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G Ninja
                        "-DDRVCHECK_DIR=${DRVCHECK_DIR}" "-DCMAKE_CXX_COMPILER=${CXX}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer project did not configure")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer project did not build")
endif()
execute_process(COMMAND "${BUILD}/consumer" OUTPUT_VARIABLE lines RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT lines STREQUAL "49")
  message(FATAL_ERROR "the consumer printed '${lines}' (exit ${result}), not 49")
endif()
