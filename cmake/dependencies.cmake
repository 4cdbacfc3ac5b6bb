# What the build needs from the system, each missing piece reported with the Debian package that
# brings it (tools/install-deps installs them). Found once here, so the folders below find them
# in the cache.
find_path(CLI11_INCLUDE CLI/CLI.hpp)
if(NOT CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 (CLI/CLI.hpp) not found: quill reads its command line with it: "
                      "install libcli11-dev (apt-get install libcli11-dev, or tools/install-deps run)")
endif()

# RE2: quill's --regex patterns, matched in time linear in the answer whatever the pattern.
# The static library where there is one, so that quill needs no more than libc to run. Newer RE2
# (Debian 13 on) stands on Abseil: its pkg-config file names the libraries it needs, each taken
# in its static form too.
find_path(RE2_INCLUDE re2/re2.h)
find_library(RE2_LIBRARY NAMES libre2.a re2)
if(NOT RE2_INCLUDE OR NOT RE2_LIBRARY)
  message(FATAL_ERROR "RE2 (re2/re2.h, libre2) not found: quill find --regex matches patterns "
                      "with it: install libre2-dev (apt-get install libre2-dev, or "
                      "tools/install-deps run)")
endif()
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(RE2_PC QUIET re2)
endif()
set(QUILL_RE2_LIBRARIES)
if(RE2_PC_FOUND)
  foreach(lib IN LISTS RE2_PC_STATIC_LIBRARIES)
    if(lib STREQUAL "pthread" OR lib STREQUAL "m" OR lib STREQUAL "rt")
      continue()
    endif()
    find_library(QUILL_RE2_PART_${lib} NAMES lib${lib}.a ${lib}
                 HINTS ${RE2_PC_STATIC_LIBRARY_DIRS})
    if(QUILL_RE2_PART_${lib})
      list(APPEND QUILL_RE2_LIBRARIES ${QUILL_RE2_PART_${lib}})
    else()
      # One of the compiler's own (atomic): the linker knows where.
      list(APPEND QUILL_RE2_LIBRARIES ${lib})
    endif()
  endforeach()
  # Static archives that use each other: the list twice, so that every one is found after
  # the ones that need it.
  set(QUILL_RE2_LIBRARIES ${QUILL_RE2_LIBRARIES} ${QUILL_RE2_LIBRARIES} Threads::Threads)
else()
  set(QUILL_RE2_LIBRARIES ${RE2_LIBRARY} Threads::Threads)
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
