# Fails unless every archive of ARCHIVES ("|"-separated) holds code instrumented for coverage:
# its objects call the sanitizers' coverage hooks.
# cmake -DNM=nm -DARCHIVES=a.a|b.a -P CheckCoverageInstrumentation.cmake
string(REPLACE "|" ";" archives "${ARCHIVES}")
set(blind)
foreach(archive ${archives})
  execute_process(COMMAND ${NM} --undefined-only ${archive} OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT symbols MATCHES "__sanitizer_cov_")
    list(APPEND blind ${archive})
  endif()
endforeach()
list(LENGTH archives count)
if(blind)
  string(REPLACE ";" "\n  " blind "${blind}")
  message(FATAL_ERROR "Built without coverage instrumentation:\n  ${blind}")
endif()
message(STATUS "${count} libraries instrumented")
