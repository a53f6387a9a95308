# Puts the pinned database package tarball at SQLCIPHER_TARBALL, from a copy
# the user names (TESSARAVINE_SQLCIPHER_TARBALL) or from the npm registry,
# and refuses any file whose SHA-512 is not the pinned one. Also runs as a
# script (cmake -P) with the same variables set, which is how it is tested.

function(tv_fetch_sqlcipher_tarball)
  set(pinned "${SQLCIPHER_SHA512}")
  get_filename_component(dir "${SQLCIPHER_TARBALL}" DIRECTORY)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  set(how_to_offline
      "The first build fetches ${SQLCIPHER_NPM_SPEC} from the npm registry, which must be reachable when CMake "
      "configures. Without it, fetch the tarball on another machine (npm pack ${SQLCIPHER_NPM_SPEC}) and configure "
      "with -DTESSARAVINE_SQLCIPHER_TARBALL=/path/to/${SQLCIPHER_TARBALL_NAME}")
  string(JOIN "" how_to_offline ${how_to_offline})
  if(TESSARAVINE_SQLCIPHER_TARBALL)
    if(NOT EXISTS "${TESSARAVINE_SQLCIPHER_TARBALL}" OR IS_DIRECTORY "${TESSARAVINE_SQLCIPHER_TARBALL}")
      message(FATAL_ERROR "TESSARAVINE_SQLCIPHER_TARBALL names no file: ${TESSARAVINE_SQLCIPHER_TARBALL}")
    endif()
    set(source "${TESSARAVINE_SQLCIPHER_TARBALL}")
    file(COPY_FILE "${TESSARAVINE_SQLCIPHER_TARBALL}" "${SQLCIPHER_TARBALL}")
  else()
    set(source "npm pack ${SQLCIPHER_NPM_SPEC}")
    if(NOT NPM_EXECUTABLE)
      find_program(NPM_EXECUTABLE npm)
    endif()
    if(NOT NPM_EXECUTABLE)
      message(FATAL_ERROR "npm was not found. ${how_to_offline}.")
    endif()
    message(STATUS "Fetching ${SQLCIPHER_NPM_SPEC} with npm pack")
    # npm's own errors are shown: only its progress output is left out.
    execute_process(
      COMMAND "${NPM_EXECUTABLE}" pack "${SQLCIPHER_NPM_SPEC}" --loglevel=error
      WORKING_DIRECTORY "${dir}"
      RESULT_VARIABLE npm_rc OUTPUT_VARIABLE npm_out ERROR_VARIABLE npm_err)
    if(NOT npm_rc EQUAL 0 OR NOT EXISTS "${SQLCIPHER_TARBALL}")
      string(STRIP "${npm_err}\n${npm_out}" npm_said)
      message(FATAL_ERROR "npm pack ${SQLCIPHER_NPM_SPEC} failed (${npm_rc}):\n${npm_said}\n${how_to_offline}.")
    endif()
  endif()
  file(SHA512 "${SQLCIPHER_TARBALL}" actual)
  if(NOT actual STREQUAL pinned)
    file(REMOVE "${SQLCIPHER_TARBALL}")
    message(FATAL_ERROR "SQLCipher tarball checksum mismatch (${source}): expected SHA-512 ${pinned}, got ${actual}. "
                        "Refusing to build with it.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tv_fetch_sqlcipher_tarball()
endif()
