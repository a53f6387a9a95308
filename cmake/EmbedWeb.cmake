# Script mode: cmake -DROOT=<dist> -DOUT_DIR=<dir> -P EmbedWeb.cmake
# Writes the embedded file table of a fresh web build.
include("${CMAKE_CURRENT_LIST_DIR}/Embed.cmake")
if(NOT EXISTS "${ROOT}/index.html")
  message(FATAL_ERROR "The web build left no ${ROOT}/index.html")
endif()
tv_embed_generate("${ROOT}" "${OUT_DIR}")
