# Box2D 2.4.1, built here from Debian's source package of that version, as a
# static library with this project's compile flags (no FMA contraction, the
# sanitizers of a sanitizer build), its settings ours (allocation, exact
# trigonometry: platform/physics/box2d_settings/b2_user_settings.h).
# scripts/install-deps adds the deb-src entry that `apt-get source` needs.
# The source is unpacked in the build folder, once.
set(BALLPIT_BOX2D_VERSION 2.4.1)
set(BALLPIT_BOX2D_DIR ${CMAKE_BINARY_DIR}/box2d-source)
set(BALLPIT_BOX2D_SRC ${BALLPIT_BOX2D_DIR}/box2d-${BALLPIT_BOX2D_VERSION})

if(NOT EXISTS ${BALLPIT_BOX2D_SRC}/src/dynamics/b2_world.cpp)
  set(hint "scripts/install-deps adds the deb-src entry and the tools (make deps-play)")
  find_program(BALLPIT_APT_GET apt-get)
  find_program(BALLPIT_APT_CACHE apt-cache)
  find_program(BALLPIT_DPKG_SOURCE dpkg-source)
  if(NOT BALLPIT_APT_GET OR NOT BALLPIT_APT_CACHE OR NOT BALLPIT_DPKG_SOURCE)
    message(FATAL_ERROR "Box2D is built from Debian's source package: apt-get, apt-cache and dpkg-source (dpkg-dev) are needed; ${hint}")
  endif()
  # Any Debian revision of upstream 2.4.1 will do.
  execute_process(COMMAND ${BALLPIT_APT_CACHE} showsrc --only-source box2d
    OUTPUT_VARIABLE showsrc ERROR_QUIET)
  string(REGEX MATCH "Version: (${BALLPIT_BOX2D_VERSION}-[^\n]+)" found "${showsrc}")
  if(NOT found)
    message(FATAL_ERROR "apt knows no source package of Box2D ${BALLPIT_BOX2D_VERSION}; ${hint}")
  endif()
  set(debian_version ${CMAKE_MATCH_1})
  message(STATUS "Box2D: apt-get source box2d=${debian_version}")
  file(REMOVE_RECURSE ${BALLPIT_BOX2D_DIR})
  file(MAKE_DIRECTORY ${BALLPIT_BOX2D_DIR})
  execute_process(COMMAND ${BALLPIT_APT_GET} source -qq box2d=${debian_version}
    WORKING_DIRECTORY ${BALLPIT_BOX2D_DIR} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed OR NOT EXISTS ${BALLPIT_BOX2D_SRC}/src/dynamics/b2_world.cpp)
    file(REMOVE_RECURSE ${BALLPIT_BOX2D_DIR})
    message(FATAL_ERROR "apt-get source box2d=${debian_version} failed:\n${out}")
  endif()
endif()

# Upstream's own CMakeLists would add its install rules and exports to this
# project's; the library is its sources, built as upstream builds them.
file(GLOB BALLPIT_BOX2D_SOURCES ${BALLPIT_BOX2D_SRC}/src/*/*.cpp)
add_library(box2d STATIC ${BALLPIT_BOX2D_SOURCES})
add_library(box2d::box2d ALIAS box2d)
set_target_properties(box2d PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_include_directories(box2d SYSTEM PUBLIC ${BALLPIT_BOX2D_SRC}/include)
target_include_directories(box2d PRIVATE ${BALLPIT_BOX2D_SRC}/src)
# The settings header is found beside Box2D's own by every file that includes
# Box2D, so the library and its users agree on them.
target_compile_definitions(box2d PUBLIC B2_USER_SETTINGS)
target_include_directories(box2d PUBLIC ${CMAKE_SOURCE_DIR}/platform/physics/box2d_settings ${CMAKE_SOURCE_DIR})
# Its warnings are not ours to fix. Its asserts stay on in every build, as
# Debian builds it: a body changed inside a contact callback aborts.
target_compile_options(box2d PRIVATE -w -UNDEBUG)
# The settings call into the engine (platform/physics/box2d_blocks.cpp,
# platform/core/trig.cpp): a cycle of two static libraries, which CMake links
# by repeating them.
target_link_libraries(box2d INTERFACE ballpit_platform)
