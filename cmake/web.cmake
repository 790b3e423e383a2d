# The web configuration (Emscripten): everything but the native-only parts compiles to
# WebAssembly. Programs run under node (the unit tests, the headless game) or in the page.
#
# Emscripten searches only its own sysroot, so the header-only dependencies get imported targets
# here, over a private folder of links: the system include folder itself must never be on the
# path, because its C library headers break the build.

set(LW_SYSTEM_INCLUDE "/usr/include" CACHE PATH "Folder holding the nlohmann, glm and stb headers")
set(LW_WEB_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
foreach(dep nlohmann glm stb)
  if(NOT EXISTS "${LW_SYSTEM_INCLUDE}/${dep}")
    message(FATAL_ERROR "${LW_SYSTEM_INCLUDE}/${dep} is missing: run scripts/install-deps")
  endif()
  file(MAKE_DIRECTORY "${LW_WEB_INCLUDE}")
  file(CREATE_LINK "${LW_SYSTEM_INCLUDE}/${dep}" "${LW_WEB_INCLUDE}/${dep}" SYMBOLIC)
endforeach()

# SYSTEM: glm's headers warn under clang in C++20 (-Wdeprecated-volatile) in every file that
# includes them, which -Werror would turn into failures of our own code.
foreach(target nlohmann_json::nlohmann_json glm::glm lw::stb)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${LW_WEB_INCLUDE}"
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${LW_WEB_INCLUDE}")
endforeach()

# Exceptions are off by default in Emscripten; the engine contains script faults with them.
# WebAssembly's own exceptions, not Emscripten's JavaScript ones: those route every call that can
# throw through a JavaScript wrapper, which made loading the scenes (the JSON parser) several
# times slower and the page's first frame late. Every current browser has them (Chrome 95,
# Firefox 100, Safari 15.2), and so has node 18.
add_compile_options(-fwasm-exceptions)
# Its libc++ has only <experimental/coroutine> (see platform/routine.hpp), which clang 14
# flags at every coroutine as going away in a later clang.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)

# Its optimizer (-O1 and up) runs node scripts that need the acorn module; Debian keeps its node
# modules in one folder node does not search by itself. A link without it leaves no .js behind.
find_path(LW_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs /usr/lib/node_modules
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT LW_NODE_MODULES)
  message(FATAL_ERROR "node's acorn module is missing (Debian package node-acorn): run scripts/install-deps")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${LW_NODE_MODULES})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${LW_NODE_MODULES})

# Programs for node read and write the real file system (scene folders, test fixtures, standard
# input) and report their exit status. The page is marked with LW_WEB_PAGE and gets none of it.
# A test program marked LW_ALSO_IN_PAGE needs no files and runs in a browser page as well (the
# browser test runs the store contract that way against the page's real localStorage): it keeps
# its exit status but not node's file system, which a page cannot load.
find_program(LW_NODE NAMES node nodejs NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(LW_NODE_PROGRAM "$<NOT:$<BOOL:$<TARGET_PROPERTY:LW_WEB_PAGE>>>")
set(LW_NODE_FILES "$<AND:${LW_NODE_PROGRAM},$<NOT:$<BOOL:$<TARGET_PROPERTY:LW_ALSO_IN_PAGE>>>>")
add_link_options("$<${LW_NODE_FILES}:-sNODERAWFS=1>" "$<${LW_NODE_PROGRAM}:-sEXIT_RUNTIME=1>"
                 -sALLOW_MEMORY_GROWTH=1)
# The code is optimised when each file is compiled; the link's own optimiser (binaryen) adds
# little but time. The page and the headless game (marked LW_OPTIMISED_LINK) keep it; the test
# programs and the build's tools link without it, which makes their links several times cheaper.
add_link_options("$<$<AND:${LW_NODE_PROGRAM},$<NOT:$<BOOL:$<TARGET_PROPERTY:LW_OPTIMISED_LINK>>>>:-O1>")
# Node 20's fetch breaks Emscripten's loader, which then thinks it is in a browser.
set(CMAKE_CROSSCOMPILING_EMULATOR "${LW_NODE};--no-experimental-fetch")

if(LW_BUILD_TESTS)
  # No GoogleTest is built for Emscripten: build Debian's sources with the rest.
  set(LW_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS "${LW_GTEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "${LW_GTEST_SOURCE} is missing (Debian package googletest): run scripts/install-deps")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory("${LW_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # Node has no localStorage: the tests bring one, so the browser store runs under them too.
  target_link_options(gtest INTERFACE "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/tests/web/node_local_storage.js")
endif()

# Every C++ file of the web build starts from one of two precompiled headers: the standard
# library, JSON and glm for the game's code, and GoogleTest on top for the tests. Parsing those
# headers was about half of each file's compile time under em++. Only the web configuration
# uses them: the native builds keep compiling each file on its own, which also keeps every
# file's own includes honest. Called once every target exists (end of the top CMakeLists.txt).
set(LW_PCH_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <limits> <map> <memory> <optional> <set> <sstream> <stdexcept> <string> <string_view>
  <unordered_map> <utility> <vector>
  <nlohmann/json.hpp> <glm/glm.hpp> <glm/gtc/matrix_transform.hpp> <glm/gtc/quaternion.hpp>)

function(lw_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    lw_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(lw_web_precompiled_headers)
  set(stub "${CMAKE_BINARY_DIR}/lw_pch_stub.cpp")
  file(WRITE "${stub}" "// The precompiled headers' own translation unit: nothing of its own.\n")
  add_library(lw_pch_game STATIC EXCLUDE_FROM_ALL "${stub}")
  target_link_libraries(lw_pch_game PRIVATE nlohmann_json::nlohmann_json glm::glm)
  target_precompile_headers(lw_pch_game PRIVATE ${LW_PCH_HEADERS})
  set(pch_targets lw_pch_game)
  if(TARGET gtest)
    add_library(lw_pch_test STATIC EXCLUDE_FROM_ALL "${stub}")
    target_link_libraries(lw_pch_test PRIVATE nlohmann_json::nlohmann_json glm::glm GTest::gtest)
    target_precompile_headers(lw_pch_test PRIVATE ${LW_PCH_HEADERS} <gtest/gtest.h>)
    list(APPEND pch_targets lw_pch_test)
  endif()
  lw_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR t IN_LIST pch_targets OR
       (LW_GTEST_SOURCE AND dir MATCHES "^${LW_GTEST_SOURCE}"))
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      target_precompile_headers(${t} REUSE_FROM lw_pch_test)
    else()
      target_precompile_headers(${t} REUSE_FROM lw_pch_game)
    endif()
  endforeach()
endfunction()
