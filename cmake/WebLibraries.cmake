# The libraries of the WebAssembly program, built by scripts/build-web-libs.sh from Debian's
# source packages into HALCYONE_WEB_LIBS, under the names the native tree finds them by.
set(HALCYONE_WEB_LIBS ${CMAKE_BINARY_DIR}/libs/prefix CACHE PATH "Emscripten builds of the libraries")
foreach(lib IN ITEMS openmpt z png16)
  if(NOT EXISTS ${HALCYONE_WEB_LIBS}/lib/lib${lib}.a)
    message(FATAL_ERROR "lib${lib}.a is missing under ${HALCYONE_WEB_LIBS}: run scripts/build-web-libs.sh")
  endif()
endforeach()
function(halcyone_web_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${HALCYONE_WEB_LIBS}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${HALCYONE_WEB_LIBS}/include)
endfunction()
halcyone_web_library(ZLIB::ZLIB libz.a)
halcyone_web_library(PNG::PNG libpng16.a)
set_target_properties(PNG::PNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
halcyone_web_library(PkgConfig::OPENMPT libopenmpt.a)
