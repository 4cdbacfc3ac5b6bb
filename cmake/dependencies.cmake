# What the build needs from the system, each missing piece reported with the Debian package that
# brings it (tools/install-deps installs them). Found once here, so the folders below find them
# in the cache.
find_path(CLI11_INCLUDE CLI/CLI.hpp)
if(NOT CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) not found: quill reads its command line with it: "
                      "install libcli11-dev (apt-get install libcli11-dev, or tools/install-deps run)")
endif()

# RE2: quill's --regex patterns, matched in time linear in the answer whatever the pattern.
# The shared library, as Debian links a library of another package: its security updates then
# reach quill, and the package depends on it through its shlibs. Found directly, the header and
# the library once each and kept in the cache: its pkg-config file (Debian 13 on) names a dozen
# of Abseil's, each a slow lookup, that the shared library already brings.
find_path(RE2_INCLUDE re2/re2.h)
find_library(RE2_SHARED_LIBRARY NAMES libre2.so)
if(NOT RE2_INCLUDE OR NOT RE2_SHARED_LIBRARY)
  message(FATAL_ERROR "RE2 (re2/re2.h, libre2.so) not found: quill find --regex matches patterns "
                      "with it: install libre2-dev (apt-get install libre2-dev, or "
                      "tools/install-deps run)")
endif()
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
set(QUILL_RE2_LIBRARIES ${RE2_SHARED_LIBRARY} Threads::Threads)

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

# Python 3: a test reads the summaries' rows back with its csv and json modules, as scripts do.
# Asked-for tests insist on it; otherwise that test fails, saying so.
if(QUILL_TESTS)
  find_program(QUILL_PYTHON3 python3)
  if(NOT QUILL_PYTHON3)
    if(quill_tests_asked)
      message(FATAL_ERROR "python3 not found, which the tests need: install python3 (apt-get "
                          "install python3, or tools/install-deps test), or configure with "
                          "-DQUILL_TESTS=OFF")
    endif()
    message(STATUS "python3 not found: the test that reads rows back with Python fails")
    set(QUILL_PYTHON3 "")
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
