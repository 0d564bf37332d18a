# The page's own pieces (included by the web build): the program of the page
# (app/web_main.cpp, the browser's frame loop), its script, shell, manifest,
# icons painted as the desktop's are, the font cut to the glyphs the game
# draws, and the service worker stamped with the build's files.
find_program(BALLPIT_NODE node REQUIRED)
find_program(BALLPIT_PYFTSUBSET pyftsubset)
if(NOT BALLPIT_PYFTSUBSET)
  message(FATAL_ERROR "the page's font is cut with pyftsubset (fonttools; scripts/install-deps web)")
endif()
set(BALLPIT_PAGE_SRC ${CMAKE_SOURCE_DIR}/platform/web/page)

# The game's text is ASCII: the font keeps those glyphs only.
set(BALLPIT_PAGE_FONT ${CMAKE_BINARY_DIR}/page-font/ballpit-font.ttf)
add_custom_command(OUTPUT ${BALLPIT_PAGE_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/page-font
  COMMAND ${BALLPIT_PYFTSUBSET} ${BALLPIT_WEB_FONT} --unicodes=U+0020-007E --layout-features=*
    --output-file=${BALLPIT_PAGE_FONT}
  DEPENDS ${BALLPIT_WEB_FONT} VERBATIM)

function(ballpit_web_page target)
  set(page ${CMAKE_BINARY_DIR}/page)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/web/web_page.cpp)
  # The cut font stands where the game's text measures look for DejaVu Sans.
  target_compile_definitions(${target} PRIVATE BALLPIT_PAGE_FONT="${BALLPIT_WEB_FONT}")
  target_link_options(${target} PRIVATE --shell-file ${BALLPIT_PAGE_SRC}/shell.html
    --pre-js ${BALLPIT_PAGE_SRC}/ballpit.js "SHELL:--preload-file ${BALLPIT_PAGE_FONT}@${BALLPIT_WEB_FONT}"
    -sEXPORTED_RUNTIME_METHODS=ccall,addRunDependency,removeRunDependency)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BALLPIT_PAGE_SRC}/shell.html
    ${BALLPIT_PAGE_SRC}/ballpit.js ${BALLPIT_PAGE_FONT})
  add_custom_target(${target}_font DEPENDS ${BALLPIT_PAGE_FONT})
  add_dependencies(${target} ${target}_font)

  # The icons, painted by the desktop's icon painter run under node.
  add_executable(ballpit_page_icon ${CMAKE_SOURCE_DIR}/dist/paint_icon.cpp)
  target_link_libraries(ballpit_page_icon PRIVATE ballpit_scene ballpit_platform SDL2_image::SDL2_image SDL2::SDL2)
  target_link_options(ballpit_page_icon PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  set(icons)
  foreach(size 192 512)
    set(icon ${page}/icon-${size}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${page}
      COMMAND ${BALLPIT_NODE} --no-experimental-fetch $<TARGET_FILE:ballpit_page_icon> ${size} ${icon}
      DEPENDS ballpit_page_icon VERBATIM)
    list(APPEND icons ${icon})
  endforeach()
  configure_file(${BALLPIT_PAGE_SRC}/manifest.webmanifest ${page}/manifest.webmanifest COPYONLY)
  add_custom_target(${target}_icons ALL DEPENDS ${icons})
  # The worker names its cache after the build's files, so a new build replaces the old one's.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DTEMPLATE=${BALLPIT_PAGE_SRC}/sw.js
      -P ${CMAKE_SOURCE_DIR}/platform/web/stamp_worker.cmake VERBATIM)
endfunction()
