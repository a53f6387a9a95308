# Builds the web interface (web/) into web/dist with npm and embeds it into
# the app. Without Node.js the configure step stops with a clear message
# rather than shipping the built-in placeholder page unnoticed.
#
# tv_web_interface(TARGET <target>)

option(TESSARAVINE_BUILD_WEB "Build the web interface into the app (needs Node.js and npm)" ON)

function(tv_web_interface)
  cmake_parse_arguments(W "" "TARGET" "" ${ARGN})
  set(web "${PROJECT_SOURCE_DIR}/web")
  set(fallback "${PROJECT_SOURCE_DIR}/app/api/builtin_web")
  if(NOT TESSARAVINE_BUILD_WEB)
    message(STATUS "Web interface: not built (TESSARAVINE_BUILD_WEB=OFF); the app serves the built-in placeholder page")
    tv_embed_files(TARGET ${W_TARGET} DIR "${fallback}")
    return()
  endif()

  find_program(TV_NODE node)
  find_program(TV_NPM npm)
  if(NOT TV_NODE OR NOT TV_NPM)
    message(FATAL_ERROR
      "Building the web interface needs Node.js and npm, which were not found. "
      "Run scripts/install-deps.sh, or configure with -DTESSARAVINE_BUILD_WEB=OFF "
      "to build the app with the built-in placeholder page instead.")
  endif()

  # npm ci runs when the lock file changed since the last install.
  set(installed "${web}/node_modules/.package-lock.json")
  add_custom_command(
    OUTPUT "${installed}"
    COMMAND "${TV_NPM}" ci --no-audit --no-fund
    DEPENDS "${web}/package.json" "${web}/package-lock.json"
    WORKING_DIRECTORY "${web}"
    COMMENT "Installing the web interface's npm packages"
    VERBATIM)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${web}/src/*" "${web}/public/*")
  list(FILTER sources EXCLUDE REGEX "\\.test\\.tsx?$")
  list(APPEND sources "${web}/index.html" "${web}/vite.config.ts" "${web}/tsconfig.json")

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/web_build.stamp")
  add_custom_command(
    OUTPUT "${stamp}" "${out_dir}/embedded_files.S" "${out_dir}/embedded_files.cpp"
    COMMAND "${TV_NPM}" run build --silent
    COMMAND "${CMAKE_COMMAND}" -DROOT=${web}/dist -DOUT_DIR=${out_dir} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedWeb.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${sources} "${installed}" "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake" "${PROJECT_SOURCE_DIR}/cmake/EmbedWeb.cmake"
    WORKING_DIRECTORY "${web}"
    COMMENT "Building the web interface (npm run build)"
    VERBATIM)
  add_custom_target(tessaravine_web DEPENDS "${stamp}")
  add_dependencies(${W_TARGET} tessaravine_web)
  target_sources(${W_TARGET} PRIVATE "${out_dir}/embedded_files.S" "${out_dir}/embedded_files.cpp")
endfunction()
