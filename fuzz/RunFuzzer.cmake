# Runs the fuzzer from a fresh copy of the seeds, so that every run of the test starts from the
# same inputs and the committed seeds stay as they are. It stops after RUNS inputs or SECONDS
# seconds, whichever comes first: a slow or busy machine runs fewer inputs instead of failing.
#   cmake -DFUZZER=<program> -DCORPUS=<seed dir> -DWORK=<scratch dir> -DRUNS=<n> -DSECONDS=<s>
#         [-DNAME=<test name>] -P RunFuzzer.cmake
if(NOT DEFINED NAME)
  set(NAME version_reader_fuzz)
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
file(GLOB seeds "${CORPUS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -max_total_time=${SECONDS} -seed=1 -max_len=8192 -timeout=10
          -rss_limit_mb=2048 -print_final_stats=1 "-artifact_prefix=${WORK}/findings/"
          "${WORK}/corpus"
  RESULT_VARIABLE result
  ERROR_VARIABLE log
  ECHO_ERROR_VARIABLE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fuzzer found a fault (exit ${result}); the input is in ${WORK}/findings. "
                      "Keep it as a regression case in the tests.")
endif()
# A run cut short by the clock still counts, but says how far it got.
if(log MATCHES "stat::number_of_executed_units: ([0-9]+)")
  message(STATUS "${NAME}: ${CMAKE_MATCH_1} of at most ${RUNS} inputs in at most ${SECONDS} s")
else()
  message(FATAL_ERROR "The fuzzer printed no final statistics; did it run at all?")
endif()
