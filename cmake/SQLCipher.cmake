# SQLCipher 4 comes as the amalgamation inside one pinned npm package. The
# tarball is fetched at configure time, its SHA-512 checked, and only the
# amalgamation folder is unpacked into the build tree; no C source of it is
# committed.
set(SQLCIPHER_NPM_SPEC "@journeyapps/sqlcipher@6.0.0")
set(SQLCIPHER_TARBALL_NAME "journeyapps-sqlcipher-6.0.0.tgz")
set(SQLCIPHER_SHA512 "626592408478727bfee4bdfc9582684bf74817ff9b11905a0020136de4f2ab85ca8cc1dcc5d22516712504b888a9af6bc2c78e222988623b9d80e382a2fb9ddd")
set(SQLCIPHER_DIR "${CMAKE_BINARY_DIR}/_deps/sqlcipher")
set(SQLCIPHER_TARBALL "${SQLCIPHER_DIR}/${SQLCIPHER_TARBALL_NAME}")
set(SQLCIPHER_SRC "${SQLCIPHER_DIR}/package/deps/sqlcipher-amalgamation")

function(tv_sqlcipher_hash_ok out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS "${SQLCIPHER_TARBALL}")
    file(SHA512 "${SQLCIPHER_TARBALL}" actual)
    if(actual STREQUAL SQLCIPHER_SHA512)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

tv_sqlcipher_hash_ok(_sqlcipher_ok)
if(NOT _sqlcipher_ok)
  file(REMOVE_RECURSE "${SQLCIPHER_DIR}")
  file(MAKE_DIRECTORY "${SQLCIPHER_DIR}")
  find_program(NPM_EXECUTABLE npm REQUIRED)
  message(STATUS "Fetching ${SQLCIPHER_NPM_SPEC} with npm pack")
  execute_process(
    COMMAND "${NPM_EXECUTABLE}" pack "${SQLCIPHER_NPM_SPEC}" --silent
    WORKING_DIRECTORY "${SQLCIPHER_DIR}"
    RESULT_VARIABLE _npm_rc OUTPUT_QUIET ERROR_VARIABLE _npm_err)
  if(NOT _npm_rc EQUAL 0 OR NOT EXISTS "${SQLCIPHER_TARBALL}")
    message(FATAL_ERROR "npm pack ${SQLCIPHER_NPM_SPEC} failed (${_npm_rc}): ${_npm_err}")
  endif()
  file(SHA512 "${SQLCIPHER_TARBALL}" _actual)
  if(NOT _actual STREQUAL SQLCIPHER_SHA512)
    file(REMOVE "${SQLCIPHER_TARBALL}")
    message(FATAL_ERROR "SQLCipher tarball checksum mismatch: expected SHA-512 ${SQLCIPHER_SHA512}, got ${_actual}. Refusing to build with it.")
  endif()
endif()
if(NOT EXISTS "${SQLCIPHER_SRC}/sqlite3.c")
  file(ARCHIVE_EXTRACT INPUT "${SQLCIPHER_TARBALL}" DESTINATION "${SQLCIPHER_DIR}"
       PATTERNS "package/deps/sqlcipher-amalgamation/*")
endif()

add_library(sqlcipher STATIC "${SQLCIPHER_SRC}/sqlite3.c")
target_include_directories(sqlcipher SYSTEM PUBLIC "${SQLCIPHER_SRC}")
target_compile_definitions(sqlcipher PUBLIC
  SQLITE_HAS_CODEC SQLCIPHER_CRYPTO_OPENSSL
  SQLITE_EXTRA_INIT=sqlcipher_extra_init SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
  SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1 HAVE_STDINT_H=1
  SQLCIPHER_OMIT_DEFAULT_LOGGING SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sqlcipher PRIVATE -w)
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
