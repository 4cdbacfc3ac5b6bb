# The hardening a distribution builds its programs with: fortified libc calls, a stack protector,
# position-independent executables and relocations made read-only before main (full RELRO).
if(NOT QUILL_HARDEN)
  return()
endif()

# Every library here is static and ends in an executable, so -fPIE (not CMake's -fPIC for
# libraries, which gives up inlining across global functions) for all code.
add_compile_options(-fPIE -fstack-protector-strong)
add_link_options(-pie LINKER:-z,relro LINKER:-z,now)

# Fortification needs optimisation, and it hides faults from AddressSanitizer. Flags given from
# outside that set it (a packager's CPPFLAGS in CXXFLAGS) decide it themselves. Ubuntu's compiler
# defines it unasked: the -U keeps ours from being a redefinition.
if(NOT QUILL_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
