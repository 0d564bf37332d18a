# The web build: the game compiled to WebAssembly with emscripten
# (`emcmake cmake`, as `make web` runs it), the libraries linked in, each
# built by scripts/web-libs from Debian's source package of its version and
# found in the folder it printed (BALLPIT_WEB_LIBS); Box2D is compiled here
# as natively (cmake/box2d.cmake). Targets: `ballpit`, the program under node
# (ballpit.js, the host's files its own), and `ballpit_page`, the page
# (page/: index.html, its script, wasm and data, all a static server needs).
set(BALLPIT_WEB_LIBS "" CACHE PATH "The libraries' folder, as scripts/web-libs prints it")
if(NOT EXISTS "${BALLPIT_WEB_LIBS}/done")
  message(FATAL_ERROR "BALLPIT_WEB_LIBS (\"${BALLPIT_WEB_LIBS}\") is no folder that scripts/web-libs built; "
    "make web builds it")
endif()
# Searched before emscripten's own folder, whose SDL2 package stands for its
# ports, which download.
list(PREPEND CMAKE_FIND_ROOT_PATH ${BALLPIT_WEB_LIBS})
list(PREPEND CMAKE_PREFIX_PATH ${BALLPIT_WEB_LIBS})
foreach(package SDL2 SDL2_ttf SDL2_image SDL2_mixer)
  set(${package}_DIR ${BALLPIT_WEB_LIBS}/lib/cmake/${package} CACHE PATH "" FORCE)
endforeach()
set(BALLPIT_TESTS OFF CACHE BOOL "" FORCE)

# The game catches one exception (the standard library's, for an unknown
# locale name), which emscripten ignores unless asked: that file is compiled
# with exceptions and the program linked with them. The rest has no catch,
# so it is compiled without (emscripten's exceptions route every call that
# could unwind through the page's script: some 5 % of play's CPU). The
# optimisation is -O2, as natively; no fast-math.
set_source_files_properties(game/util/number_format.cpp PROPERTIES COMPILE_OPTIONS -fexceptions)
# Its clang takes the coroutine types from std::experimental
# (platform/core/task.h) and warns that a later one will not.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)

# libcurl has no web build: its table stays empty there
# (platform/local/curl_web_requests.cpp), and only its headers are read,
# the host's, copied into the build folder.
find_path(BALLPIT_CURL_HEADERS curl/curl.h PATHS /usr/include/x86_64-linux-gnu /usr/include/aarch64-linux-gnu
  /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT BALLPIT_CURL_HEADERS)
  message(FATAL_ERROR "the web build reads libcurl's headers (libcurl4-openssl-dev; scripts/install-deps web)")
endif()
file(COPY ${BALLPIT_CURL_HEADERS}/curl DESTINATION ${CMAKE_BINARY_DIR}/curl-headers)
add_library(CURL::libcurl INTERFACE IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/curl-headers)

# SDL2's companions are static there: the names the build uses stand for them.
# SDL2_image's package asks for libpng whenever PNG is on, though the build
# of it writes PNGs through its own stb and miniz and links no libpng.
add_library(PNG::PNG INTERFACE IMPORTED)
foreach(package SDL2_ttf SDL2_image SDL2_mixer)
  find_package(${package} CONFIG REQUIRED)
  if(NOT TARGET ${package}::${package})
    add_library(${package}::${package} INTERFACE IMPORTED)
    set_target_properties(${package}::${package} PROPERTIES INTERFACE_LINK_LIBRARIES ${package}::${package}-static)
  endif()
endforeach()

# The programs. `ballpit` runs under node (`node --no-experimental-fetch
# ballpit.js ARGS`), on the host's own files (NODERAWFS: the data folder, the
# temporary folder, the font at its standard path), its exit code node's.
# `ballpit_page` is the page (platform/web/web.cmake adds its own pieces).
set(BALLPIT_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
function(ballpit_web_link target)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ballpit_sdl -Wl,--no-whole-archive
    SDL2_mixer::SDL2_mixer SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf SDL2::SDL2)
endfunction()
function(ballpit_web_programs)
  ballpit_web_link(ballpit)
  target_link_options(ballpit PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

  add_executable(ballpit_page app/web_main.cpp)
  target_link_libraries(ballpit_page PRIVATE -Wl,--whole-archive ballpit_app ballpit_scene ballpit_game ballpit_text
    ballpit_platform -Wl,--no-whole-archive ballpit_app)
  ballpit_web_link(ballpit_page)
  # SDL2's audio resumes its context and calls back through these, which the
  # link leaves out unless named (a file, for the $ in the names).
  file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  target_link_options(ballpit_page PRIVATE -sENVIRONMENT=web -sMINIFY_HTML=0 -sFORCE_FILESYSTEM=1
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.json)
  set_target_properties(ballpit_page PROPERTIES OUTPUT_NAME index SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page)
  # Its frame loop, script, font, icons, manifest and service worker.
  include(${CMAKE_SOURCE_DIR}/platform/web/web.cmake)
  ballpit_web_page(ballpit_page)
endfunction()
