# Writes PAGE/sw.js from TEMPLATE, its cache named after the build's files.
set(sums "")
foreach(f index.html index.js index.wasm index.data)
  file(MD5 ${PAGE}/${f} sum)
  string(APPEND sums ${sum})
endforeach()
string(MD5 BUILD "${sums}")
string(SUBSTRING ${BUILD} 0 16 BUILD)
configure_file(${TEMPLATE} ${PAGE}/sw.js @ONLY)
