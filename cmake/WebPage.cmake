# The page in HALCYONE_WEB_OUT: index.html with its scripts and style, the program as JavaScript
# and WebAssembly (gzipped), and halcyone.exe.gz (a DOS stub declaring its load image, then the
# data pack).
# The stub and the pack come from the native tree in HALCYONE_NATIVE_BUILD.
set(HALCYONE_WEB_OUT ${CMAKE_SOURCE_DIR}/build-web CACHE PATH "Where the page is written")
set(HALCYONE_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native tree with the data pack")

halcyone_area(halcyone_browser src/host/web/browser
  DEPS halcyone_web halcyone_headless halcyone_picture)

add_executable(halcyone-web ${CMAKE_SOURCE_DIR}/tools/halcyone_web.cpp)
target_link_libraries(halcyone-web PRIVATE halcyone_browser halcyone_startup)
# Asyncify lets the program's blocking waits give the browser its turn; the page starts the
# module itself once the program file has arrived. Only the functions that can be on the stack
# when the program waits are rewritten for it (asyncify.txt): everything else runs at full speed.
set(asyncify_only ${CMAKE_SOURCE_DIR}/src/host/web/browser/asyncify.txt)
set(web_link
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144 "-sASYNCIFY_IMPORTS=[page_yield]"
  -sASYNCIFY_ONLY=@${asyncify_only} -sMODULARIZE -sEXPORT_NAME=create_halcyone
  -sENVIRONMENT=web -sFORCE_FILESYSTEM -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[FS,callMain,ccall,HEAPU8,HEAP16]"
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free]")
target_link_options(halcyone-web PRIVATE ${web_link})
set_target_properties(halcyone-web PROPERTIES OUTPUT_NAME halcyone SUFFIX .js LINK_DEPENDS ${asyncify_only}
  RUNTIME_OUTPUT_DIRECTORY ${HALCYONE_WEB_OUT})
# The two large files go gzipped, for a server that does not compress; the page unpacks them.
# (-n: the same build gives the same bytes.)
add_custom_command(TARGET halcyone-web POST_BUILD
  COMMAND gzip -9 -n -f ${HALCYONE_WEB_OUT}/halcyone.wasm)

# The page carries the project's version.
configure_file(${CMAKE_SOURCE_DIR}/src/host/web/page/index.html ${CMAKE_BINARY_DIR}/page/index.html @ONLY)
set(page_files ${CMAKE_BINARY_DIR}/page/index.html ${CMAKE_SOURCE_DIR}/src/host/web/page/halcyone-page.js
  ${CMAKE_SOURCE_DIR}/src/host/web/page/halcyone-audio.js
  ${CMAKE_SOURCE_DIR}/src/host/web/page/halcyone.css
  ${CMAKE_SOURCE_DIR}/src/host/web/page/halcyone-controls.js
  ${CMAKE_SOURCE_DIR}/src/host/web/page/halcyone-controls.css)
set(page_outputs)
foreach(path IN LISTS page_files)
  get_filename_component(file ${path} NAME)
  add_custom_command(OUTPUT ${HALCYONE_WEB_OUT}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${path} ${HALCYONE_WEB_OUT}/${file}
    DEPENDS ${path})
  list(APPEND page_outputs ${HALCYONE_WEB_OUT}/${file})
endforeach()
add_custom_command(OUTPUT ${HALCYONE_WEB_OUT}/halcyone.exe.gz
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/append_pack.sh ${HALCYONE_NATIVE_BUILD}/halcyone-web.stub
          ${HALCYONE_NATIVE_BUILD}/halcyone.pack ${CMAKE_BINARY_DIR}/halcyone.exe
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/halcyone.exe > ${HALCYONE_WEB_OUT}/halcyone.exe.gz
  DEPENDS ${HALCYONE_NATIVE_BUILD}/halcyone-web.stub ${HALCYONE_NATIVE_BUILD}/halcyone.pack
  COMMENT "The browser's program file: halcyone.exe.gz")
add_custom_target(halcyone_page ALL DEPENDS ${page_outputs} ${HALCYONE_WEB_OUT}/halcyone.exe.gz)
