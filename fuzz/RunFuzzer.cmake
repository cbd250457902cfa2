# Runs the fuzzer a fixed number of times from a fresh copy of the seeds, so that every run of
# the test is the same run and the committed seeds stay as they are.
#   cmake -DFUZZER=<program> -DCORPUS=<seed dir> -DWORK=<scratch dir> -DRUNS=<n> -P RunFuzzer.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
file(GLOB seeds "${CORPUS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -max_len=8192 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 "-artifact_prefix=${WORK}/findings/" "${WORK}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fuzzer found a fault (exit ${result}); the input is in ${WORK}/findings. "
                      "Keep it as a regression case in the tests.")
endif()
