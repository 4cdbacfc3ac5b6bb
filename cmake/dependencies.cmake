# What the build needs from the system, each missing piece reported with the Debian package that
# brings it (tools/install-deps installs them). Found once here, so the folders below find them
# in the cache.
find_path(TERMINFO_INCLUDE term.h)
find_library(TINFO_LIBRARY NAMES tinfo ncurses)
if(NOT TERMINFO_INCLUDE OR NOT TINFO_LIBRARY)
  message(FATAL_ERROR "term.h or libtinfo not found: install libncurses-dev "
                      "(apt-get install libncurses-dev, or tools/install-deps run)")
endif()

find_path(CLI11_INCLUDE CLI/CLI.hpp)
if(NOT CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) not found: quill reads its command line with it: "
                      "install libcli11-dev (apt-get install libcli11-dev, or tools/install-deps run)")
endif()

# The tests: AUTO builds them when GoogleTest is there; ON insists on it (and on tmux for the
# end-to-end tests, unless QUILL_E2E is OFF). The resolved choice shadows the cache entry.
if(QUILL_TESTS STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(QUILL_TESTS ON)
  else()
    message(STATUS "GoogleTest not found (libgtest-dev): the tests are not built")
    set(QUILL_TESTS OFF)
  endif()
  set(quill_tests_asked OFF)
elseif(QUILL_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install libgtest-dev (apt-get install "
                        "libgtest-dev, or tools/install-deps test), or configure with -DQUILL_TESTS=OFF")
  endif()
  set(quill_tests_asked ON)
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
