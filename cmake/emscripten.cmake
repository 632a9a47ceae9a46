# Build for the browser with Debian's Emscripten (3.1.6: clang 14, libc++
# 13): WebAssembly with JavaScript glue. Test programs run under node.
find_program(KOERPER_NODE NAMES node nodejs REQUIRED)
# Where node has fetch(), 3.1.6's glue would fetch the .wasm file by URL
# instead of reading it from disk.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOERPER_NODE} --no-experimental-fetch)

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Without -fexceptions em++ ignores every catch and a raised error aborts.
# The error classes note the address that raised them, which at run time
# needs the offset converter.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sUSE_OFFSET_CONVERTER=1")

# The linker's JavaScript optimiser needs acorn, which Debian keeps in
# /usr/share/nodejs; a node that is not Debian's does not look there.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
