# Link settings of the browser build (included from the top-level CMakeLists.txt
# when configured with emcmake; scripts/web.sh does that). The program becomes
# index.js + index.wasm + index.worker.js + index.data in the build folder, the
# .data holding assets/ and the DejaVu fonts, and web/shell.html becomes index.html.
set(SANDSMASH_WEB_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Where DejaVuSans.ttf is (fonts-dejavu-core)")
set(web_dir ${PROJECT_SOURCE_DIR}/web)

set_target_properties(sandsmash PROPERTIES
  OUTPUT_NAME index SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

target_link_options(sandsmash PRIVATE
  # WebGL 2 is OpenGL ES 3.0: the renderer's GLES 3 shaders run unchanged.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # Workers for the analytics and remote-configuration threads, made before main.
  -sPTHREAD_POOL_SIZE=4
  -sINITIAL_MEMORY=268435456 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,getValue
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  # JS helpers SDL's browser audio calls (without them its start throws and main dies);
  # a file, as the names start with a dollar sign, which CMake's quoting mangles.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_dir}/library-funcs.txt
  -sENVIRONMENT=web,worker
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${SANDSMASH_WEB_FONT_DIR}/DejaVuSans.ttf@/assets/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${SANDSMASH_WEB_FONT_DIR}/DejaVuSans-Bold.ttf@/assets/fonts/DejaVuSans-Bold.ttf")

# The page. Made here rather than by emcc's --shell-file, whose HTML minifier call
# is broken in Debian's emscripten 3.1.6.
file(READ ${web_dir}/shell.html web_page)
string(REPLACE "{{{ SCRIPT }}}" "<script async src=\"index.js\"></script>" web_page "${web_page}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/index.html CONTENT "${web_page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_dir}/shell.html)

# Packed files are read at link time: relink when one changes.
file(GLOB_RECURSE web_assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set_property(TARGET sandsmash APPEND PROPERTY LINK_DEPENDS ${web_assets})
