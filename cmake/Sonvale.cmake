# Build helpers shared by every folder.

set(SONVALE_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
set(SONVALE_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  "LSAN_OPTIONS=suppressions=${SONVALE_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/ubsan.supp"
  # The crash handlers under test take the deadly signals themselves, as in a release build.
  "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=4:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
  "SONVALE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "SONVALE_BINARY_DIR=${CMAKE_BINARY_DIR}"
  "GST_REGISTRY_FORK=no"
  "WEBKIT_DISABLE_COMPOSITING_MODE=1"
  "GSK_RENDERER=cairo"
  "LIBGL_ALWAYS_SOFTWARE=1")

# A static library made of the sources that sit in the given folders (not recursive), so that
# each folder's code is one unit that other folders link against, and of the single files that
# SOURCES names (a library cut out of another folder's files).
# sonvale_library(NAME name [DIRS dir...] [SOURCES file...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(sonvale_library)
  cmake_parse_arguments(A "" "NAME" "DIRS;SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(sources ${A_SOURCES})
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND sources ${s})
  endforeach()
  add_library(${A_NAME} STATIC ${sources})
  if(SONVALE_LIBFUZZER)
    # Coverage feedback for the fuzzers from the code under test, not only from their harness.
    target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# One gtest program from every *.cpp in the given folder, registered with CTest.
# sonvale_test(NAME name DIR dir LIBS ... [LABELS unit|e2e] [TIMEOUT s] [SHARDS n] [ALONE pattern]
#              [EXPECTS_THREAD_REPORTS])
# With SHARDS n the program is registered as n tests, name_1ofn … name_nofn, each running every
# n-th test case (gtest's sharding), so that a long program does not bound a parallel run.
# A program whose output reports a UI call off the main thread fails (see
# platform/ui/MainThreadChecker.h), unless it tests those reports itself (EXPECTS_THREAD_REPORTS).
function(sonvale_test)
  cmake_parse_arguments(A "EXPECTS_THREAD_REPORTS" "NAME;DIR;TIMEOUT;SHARDS;ALONE" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  add_executable(${A_NAME} ${sources})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  # Test sources are half of the build and little of the run: optimising them costs more build
  # time than it saves test time.
  target_compile_options(${A_NAME} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  # ALONE pattern: the tests the gtest pattern names run as a test of their own, NAME_alone, with
  # no other test beside it; the program's other tests run as usual.
  set(filter)
  if(A_ALONE)
    set(filter --gtest_filter=-${A_ALONE})
  endif()
  set(registered)
  foreach(index RANGE ${last})
    if(A_SHARDS EQUAL 1)
      set(test ${A_NAME})
      set(environment "${SONVALE_TEST_ENV}")
    else()
      math(EXPR number "${index} + 1")
      set(test ${A_NAME}_${number}of${A_SHARDS})
      set(environment "${SONVALE_TEST_ENV};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
    add_test(NAME ${test} COMMAND ${A_NAME} --gtest_color=no ${filter})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
    list(APPEND registered ${test})
  endforeach()
  if(A_ALONE)
    add_test(NAME ${A_NAME}_alone COMMAND ${A_NAME} --gtest_color=no --gtest_filter=${A_ALONE})
    set_tests_properties(${A_NAME}_alone PROPERTIES RUN_SERIAL TRUE ENVIRONMENT "${SONVALE_TEST_ENV}")
    list(APPEND registered ${A_NAME}_alone)
  endif()
  foreach(test ${registered})
    set_tests_properties(${test} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
    if(NOT A_EXPECTS_THREAD_REPORTS)
      set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "UI API called off the main thread")
    endif()
  endforeach()
endfunction()

# Lets a test program put clicks and keys through the X server's test extension into its desktop
# window, as a person's (tests/platform/web/DisplayInput.h).
function(sonvale_display_input target)
  if(NOT TARGET PkgConfig::SONVALE_DISPLAY_INPUT)
    pkg_check_modules(SONVALE_DISPLAY_INPUT REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 x11 xtst)
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/web/DisplayInput.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/web)
  target_link_libraries(${target} PRIVATE PkgConfig::SONVALE_DISPLAY_INPUT)
endfunction()

# A libFuzzer target; it is also registered as a test that replays its seed corpus
# (fuzz/corpus/<name>/), so that every build exercises it.
# sonvale_fuzzer(NAME name SOURCE file LIBS ...)
function(sonvale_fuzzer)
  cmake_parse_arguments(A "" "NAME;SOURCE" "LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SONVALE_FUZZERS ${A_NAME})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${A_NAME})
  if(SONVALE_LIBFUZZER)
    add_executable(${A_NAME} ${A_SOURCE})
    target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} -runs=0 ${corpus})
  else()
    add_executable(${A_NAME} ${A_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} ${corpus})
  endif()
  set_tests_properties(${A_NAME} PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT "${SONVALE_TEST_ENV}")
endfunction()

# A benchmark program from the given sources.
function(sonvale_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()

# Makes the functions of the shared library LIBRARY (its soname) that SYMBOLS lists (one a line,
# "#" starts a comment) trampolines in TARGET that load the library on the first call of one of
# them (platform/core/LazyLibrary.h), so that programs linking TARGET do not load it at start. A
# function the target calls that is not listed fails the link. Only the library's headers are
# used: the caller adds its include folders, not the library.
# sonvale_lazy_library(TARGET target ID name LIBRARY soname SYMBOLS file)
function(sonvale_lazy_library)
  cmake_parse_arguments(A "" "TARGET;ID;LIBRARY;SYMBOLS" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${A_SYMBOLS})
  file(STRINGS ${A_SYMBOLS} symbols REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  list(LENGTH symbols lazy_count)
  set(lazy_id ${A_ID})
  set(lazy_library ${A_LIBRARY})
  file(RELATIVE_PATH lazy_symbols_file ${CMAKE_SOURCE_DIR} ${A_SYMBOLS})
  set(lazy_names "")
  set(lazy_trampolines "")
  set(index 0)
  foreach(symbol ${symbols})
    math(EXPR offset "${index} * 8")
    string(APPEND lazy_names "    \"${symbol}\",\n")
    string(APPEND lazy_trampolines
      "    .p2align 4\n    .globl ${symbol}\n    .hidden ${symbol}\n    .type ${symbol}, @function\n${symbol}:\n"
      "    movq sonvale_lazy_${A_ID}_slots+${offset}(%rip), %r11\n    testq %r11, %r11\n    jz 1f\n    jmp *%r11\n"
      "1:\n    leaq sonvale_lazy_${A_ID}(%rip), %r11\n    pushq \$${index}\n    jmp sonvale_lazy_resolve_and_jump\n"
      "    .size ${symbol}, .-${symbol}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${A_ID}_trampolines.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/LazyTrampolines.cpp.in ${generated} @ONLY)
  target_sources(${A_TARGET} PRIVATE ${generated})
  target_link_libraries(${A_TARGET} PRIVATE platform_core ${CMAKE_DL_LIBS})
  if(SONVALE_SANITIZE)
    # LeakSanitizer of this toolchain misreads the thread-local storage of a library loaded with
    # dlopen and crashes at exit, so under the sanitizers programs load the library at start; the
    # trampolines still run, and find it loaded.
    target_link_options(${A_TARGET} INTERFACE "LINKER:--push-state,--no-as-needed,-l:${A_LIBRARY},--pop-state")
  endif()
endfunction()
