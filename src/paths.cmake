# The instruction-set paths of both operations, for the architecture being
# built. Each architecture has one list of paths, src/platform/<arch>.cmake:
# one korvel_path(<name> <flags>...) line a path, best first and its
# baseline last, whose translation units are mesher/mesher_<name>.cpp and
# culling/culler_<name>.cpp, compiled with those flags. The architecture is
# the target's (CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR), so a cross
# build gets the target's list. src/CMakeLists.txt and cmake/wasm.cmake
# build from these files (the tests, the benchmarks and the web benchmark's
# native program link those objects), so a path's sources and flags are
# written here alone.
set(korvel_operations mesher/mesher culling/culler)
# Built once, with the architecture's baseline flags: each operation's
# dispatcher, and what every path of the culler calls out of line.
set(korvel_shared_sources mesher/mesher.cpp culling/culler.cpp culling/plane_set.cpp)

set(korvel_paths)
function(korvel_path name)
  set(korvel_paths ${korvel_paths} ${name} PARENT_SCOPE)
  set(korvel_path_flags_${name} ${ARGN} PARENT_SCOPE)
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Emscripten")
  set(korvel_architecture wasm32)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(korvel_architecture x86_64)
else()
  set(korvel_architecture ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(korvel_path_list ${CMAKE_CURRENT_LIST_DIR}/platform/${korvel_architecture}.cmake)
if(EXISTS ${korvel_path_list})
  include(${korvel_path_list})
endif()

# Each mesher path is one large function whose inner loops are a few dozen
# bytes: where they fall across the CPU's 64-byte fetch blocks moves its
# speed. Starting the functions on a block fixes that layout against where
# the linker puts them, and starting each loop on a 32-byte boundary keeps
# a change in the code before a loop from moving it by less than that.
# Whether a loop then starts on a block or 32 bytes into one still follows
# that code, and the face walk's word loops are slower on a block's start
# (docs/design/mesher.md, "Where the word loops fall").
set(korvel_mesher_path_flags -falign-functions=64 -falign-loops=32)
