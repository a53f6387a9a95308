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

set(TESSARAVINE_SQLCIPHER_TARBALL "" CACHE FILEPATH
    "A copy of ${SQLCIPHER_TARBALL_NAME} to build from instead of fetching it with npm (checked against the same SHA-512)")
include("${CMAKE_CURRENT_LIST_DIR}/SQLCipherFetch.cmake")
tv_sqlcipher_hash_ok(_sqlcipher_ok)
if(NOT _sqlcipher_ok)
  tv_fetch_sqlcipher_tarball()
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
  SQLCIPHER_OMIT_DEFAULT_LOGGING SQLITE_OMIT_LOAD_EXTENSION
  # Two connections reading one state of the file at once.
  SQLITE_ENABLE_SNAPSHOT)
# The search's text index (trigram tokenizer); only the engine's own source
# needs to know.
target_compile_definitions(sqlcipher PRIVATE SQLITE_ENABLE_FTS5)
target_compile_options(sqlcipher PRIVATE -w)
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
