# What the build needs from the system, each missing piece reported with the Debian package that
# brings it (tools/install-deps installs them). Found once here, so the folders below find them
# in the cache.
find_path(CLI11_INCLUDE CLI/CLI.hpp)
if(NOT CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) not found: quill reads its command line with it: "
                      "install libcli11-dev (apt-get install libcli11-dev, or tools/install-deps run)")
endif()

# The tests: AUTO builds them when GoogleTest and libtinfo (against which the device's own
# terminfo reader is checked) are there; ON insists on both, and on tmux for the end-to-end tests
# unless QUILL_E2E is OFF. The resolved choice shadows the cache entry.
set(quill_tests_asked OFF)
if(QUILL_TESTS)
  find_package(GTest QUIET)
  find_path(TERMINFO_INCLUDE term.h)
  find_library(TINFO_LIBRARY NAMES tinfo ncurses)
  set(quill_tests_missing)
  if(NOT GTest_FOUND)
    list(APPEND quill_tests_missing "GoogleTest (libgtest-dev)")
  endif()
  if(NOT TERMINFO_INCLUDE OR NOT TINFO_LIBRARY)
    list(APPEND quill_tests_missing "term.h or libtinfo (libncurses-dev)")
  endif()
  list(JOIN quill_tests_missing " and " quill_tests_missing)
  if(QUILL_TESTS STREQUAL "AUTO")
    if(quill_tests_missing)
      message(STATUS "${quill_tests_missing} not found: the tests are not built")
      set(QUILL_TESTS OFF)
    else()
      set(QUILL_TESTS ON)
    endif()
  elseif(quill_tests_missing)
    message(FATAL_ERROR "${quill_tests_missing} not found, which the tests need: install "
                        "libgtest-dev libncurses-dev (apt-get install libgtest-dev libncurses-dev, "
                        "or tools/install-deps test), or configure with -DQUILL_TESTS=OFF")
  else()
    set(quill_tests_asked ON)
  endif()
endif()

if(QUILL_TESTS AND QUILL_E2E AND NOT QUILL_SANITIZE)
  find_program(QUILL_TMUX tmux)
  if(NOT QUILL_TMUX AND quill_tests_asked)
    message(FATAL_ERROR "tmux not found: the end-to-end tests run the programs in it: install tmux "
                        "(apt-get install tmux, or tools/install-deps test), or configure with "
                        "-DQUILL_E2E=OFF")
  elseif(NOT QUILL_TMUX)
    message(STATUS "tmux not found: the end-to-end tests are not built")
    set(QUILL_E2E OFF)
  endif()
endif()
