# Writes the build id that the program and its window module both carry:
# a hash over every source they are made of (by path and content), over
# CMakeLists.txt and cmake/box2d.cmake (the libraries' versions and definitions) and over how they
# are compiled, so a module from any other sources, compiler or flags has
# another id. Run at each build by CMakeLists.txt:
#   cmake -DSOURCE_DIR=... -DCONFIG=... -DOUTPUT=... -P build_id.cmake
# OUTPUT is rewritten only when the id changes, so that nothing is compiled
# again for an unchanged id.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/platform/*.h"
  "${SOURCE_DIR}/game/*.cpp" "${SOURCE_DIR}/game/*.h" "${SOURCE_DIR}/scene/*.cpp" "${SOURCE_DIR}/scene/*.h")
list(APPEND sources CMakeLists.txt cmake/box2d.cmake)
list(SORT sources)
file(READ "${CONFIG}" all)
foreach(source IN LISTS sources)
  file(SHA256 "${SOURCE_DIR}/${source}" hash)
  string(APPEND all "\n${source} ${hash}")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING "${id}" 0 32 id)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "#define BALLPIT_BUILD_ID \"${id}\"\n")
