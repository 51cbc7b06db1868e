# The web build with Debian's Emscripten.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# em++ runs its JavaScript tools under Node, which finds Debian's copy of
# their modules only through NODE_PATH: for the checks while configuring,
# and for every link.
set(EXERCISES_NODE_PATH /usr/share/nodejs)
set(ENV{NODE_PATH} ${EXERCISES_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${EXERCISES_NODE_PATH})
