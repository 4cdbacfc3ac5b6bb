# The hardening a distribution builds its programs with: fortified libc calls, a stack protector,
# position-independent executables and relocations made read-only before main (full RELRO).
if(NOT QUILL_HARDEN)
  return()
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Fortification needs optimisation, and it hides faults from AddressSanitizer. Flags given from
# outside (a packager's CPPFLAGS in CXXFLAGS) that set it are left to decide, and so is a compiler
# that defines it itself (Ubuntu's): the -U keeps that from being a redefinition.
if(NOT QUILL_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
