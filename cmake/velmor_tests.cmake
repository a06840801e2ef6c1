# How the native build registers its tests. Every test carries one of the
# labels
#   unit         the fake platform, or nothing but the code itself
#   integration  the real file system, real programs, Debian's MariaDB, runs
#                of the command-line installer, the stand-ins
#   wine         anything run under Wine (wine32: under Wine's 32-bit loader)
# so that `ctest -L unit` gives the fast loop and the test presets one group.
#
# A test that needs the programs of another build folder (VELMOR_WINE_BUILD_DIR,
# VELMOR_WIN32_BUILD_DIR, VELMOR_TSAN_BUILD_DIR) is registered only when that
# folder is given; velmor_report_missing_tests() then says what was left out.
include(GoogleTest)

# Registers each GoogleTest case of TARGET as a test of its own, labelled
# LABEL; further arguments are more test properties.
function(velmor_discover_tests target label)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} ${ARGN})
endfunction()

# Registers the test NAME labelled LABEL (a list, such as "wine;wine32"):
#   velmor_test(NAME LABEL [NEEDS VARIABLE...] COMMAND ... [PROPERTIES ...])
# With NEEDS, the test is registered only when each named build folder
# variable is set; otherwise it is remembered as left out.
function(velmor_test name label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "NEEDS;COMMAND;PROPERTIES")
  foreach(folder ${arg_NEEDS})
    if(NOT ${folder})
      set_property(GLOBAL APPEND PROPERTY VELMOR_TESTS_WITHOUT_${folder} ${name})
      set_property(GLOBAL APPEND PROPERTY VELMOR_TESTS_WITHOUT_A_FOLDER ${name})
      return()
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${label}" ${arg_PROPERTIES})
endfunction()

# A warning, at configure time, for each build folder that was not given:
# which tests are not registered for want of it and how to give it.
function(velmor_report_missing_tests)
  set(text "")
  foreach(pair VELMOR_WINE_BUILD_DIR:win64 VELMOR_WIN32_BUILD_DIR:win32 VELMOR_TSAN_BUILD_DIR:tsan)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 folder)
    list(GET pair 1 preset)
    get_property(names GLOBAL PROPERTY VELMOR_TESTS_WITHOUT_${folder})
    if(names)
      list(LENGTH names count)
      list(JOIN names ", " listed)
      string(APPEND text "  ${folder} is empty: ${count} test(s) left out: ${listed}\n"
             "    (build the ${preset} preset and configure with -D${folder}=<its build folder>)\n")
    endif()
  endforeach()
  get_property(all GLOBAL PROPERTY VELMOR_TESTS_WITHOUT_A_FOLDER)
  if(all)
    list(REMOVE_DUPLICATES all)
    list(LENGTH all count)
    message(WARNING "${count} test(s) are not registered in this build:\n${text}"
            "./build.sh test builds the other presets and gives all three folders.")
  endif()
endfunction()
