# Warnings for the project's own targets (not for the bundled database engine).
function(tv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()
