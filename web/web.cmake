# Link settings of the browser build (included from the top-level CMakeLists.txt
# when configured with emcmake; scripts/web.sh does that). The program becomes
# index.js + index.wasm + index.worker.js + index.data in the build folder, the
# .data holding assets/ and the DejaVu fonts (cut down), and web/shell.html
# becomes index.html. scripts/web.sh puts what a host serves into build/web/site.
set(SANDSMASH_WEB_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Where DejaVuSans.ttf is (fonts-dejavu-core)")
set(SANDSMASH_FONTTOOLS_PYTHON "/usr/bin/python3" CACHE FILEPATH "A Python with fontTools (python3-fonttools)")
set(web_dir ${PROJECT_SOURCE_DIR}/web)

# The fonts cut down to the characters the game draws (web/font-chars.txt;
# tests/web/test_font_chars.py checks every text of the sources is in it): the
# whole DejaVu pair is 1.4 MB of a 1.5 MB data file.
file(READ ${web_dir}/font-chars.txt web_font_chars)
string(STRIP "${web_font_chars}" web_font_chars)
set(web_fonts)
foreach(face DejaVuSans DejaVuSans-Bold)
  set(font_out ${CMAKE_BINARY_DIR}/fonts/${face}.ttf)
  add_custom_command(OUTPUT ${font_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND ${SANDSMASH_FONTTOOLS_PYTHON} -m fontTools.subset ${SANDSMASH_WEB_FONT_DIR}/${face}.ttf
            --unicodes=${web_font_chars} --layout-features=kern --output-file=${font_out}
    DEPENDS ${web_dir}/font-chars.txt ${SANDSMASH_WEB_FONT_DIR}/${face}.ttf
    COMMENT "Cutting ${face} down to the game's characters" VERBATIM)
  list(APPEND web_fonts ${font_out})
endforeach()
add_custom_target(sandsmash_web_fonts DEPENDS ${web_fonts})
add_dependencies(sandsmash sandsmash_web_fonts)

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
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/fonts/DejaVuSans.ttf@/assets/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/fonts/DejaVuSans-Bold.ttf@/assets/fonts/DejaVuSans-Bold.ttf")

# The page. Made here rather than by emcc's --shell-file, whose HTML minifier call
# is broken in Debian's emscripten 3.1.6; it loads index.js itself, and
# scripts/web.sh writes the files' sizes into its copy in the site folder.
file(READ ${web_dir}/shell.html web_page)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/index.html CONTENT "${web_page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_dir}/shell.html)

# Packed files are read at link time: relink when one changes.
file(GLOB_RECURSE web_assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set_property(TARGET sandsmash APPEND PROPERTY LINK_DEPENDS ${web_assets} ${web_fonts})
