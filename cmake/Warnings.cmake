# Warnings for the project's own targets (not for the bundled database engine).
#
# TESSARAVINE_WERROR turns them into errors. scripts/test.sh (and so CI) turns
# it on; a build from the README leaves it off, so a newer compiler's new
# warning does not stop a user's build.
option(TESSARAVINE_WERROR "Treat compiler warnings as errors" OFF)

function(tv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Checks the lock annotations (app/core/db_state.h and others).
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  if(TESSARAVINE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
