# The browser program: web/*.cpp on the program shell (flags, scene choice, automation,
# services) and the host's window loop, linked into animal-puzzle.js + .wasm.
file(GLOB AP_WEB_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.cpp)
add_executable(animal-puzzle ${AP_WEB_SRCS})
target_link_libraries(animal-puzzle PRIVATE program_shell)
ap_target_warnings(animal-puzzle)
target_link_options(animal-puzzle PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sFETCH=1 -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sMIN_WEBGL_VERSION=1 -lidbfs.js
  --js-library ${CMAKE_SOURCE_DIR}/web/library.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','cwrap','UTF8ToString']"
  "-sEXPORTED_FUNCTIONS=['_main','_ap_web_request','_ap_web_back','_ap_web_http_get','_free','_malloc']")
set_property(TARGET animal-puzzle APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/library.js)
