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
add_compile_options(-fexceptions)
# Its libc++ has only <experimental/coroutine> (see platform/routine.hpp), which clang 14
# flags at every coroutine as going away in a later clang.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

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
