# The browser build, configured with Emscripten's toolchain (`make web`). The engine
# without its SDL and SQLite parts, the web platform of engine/web, the game, and the page
# of this folder. The art comes from the native asset tool (ZEN_NATIVE_ASSETS), packed
# into one file per screen density so that a phone fetches only the art it shows.
set(ZEN_NATIVE_ASSETS "" CACHE PATH "The asset folder of a native build")
if(NOT IS_DIRECTORY "${ZEN_NATIVE_ASSETS}")
  message(FATAL_ERROR "ZEN_NATIVE_ASSETS must name the generated assets of a native build")
endif()

# Header-only libraries from the build machine: only their own folders are put on the
# include path, never the host's whole include folder.
find_path(ZEN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ZEN_STB_INCLUDE stb/stb_image.h PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZEN_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${ZEN_HOST_INCLUDE})
file(CREATE_LINK ${ZEN_JSON_INCLUDE}/nlohmann ${ZEN_HOST_INCLUDE}/nlohmann SYMBOLIC)
file(CREATE_LINK ${ZEN_STB_INCLUDE}/stb ${ZEN_HOST_INCLUDE}/stb SYMBOLIC)

set(ZEN_WEB_FLAGS -fwasm-exceptions)
add_compile_options(${ZEN_WEB_FLAGS})

file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/*.cpp)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX
     "/engine/(sdl/.*|curl/.*|render/screenshot|storage/kv_store)\\.cpp$")
add_library(zen_engine STATIC ${ENGINE_SOURCES})
target_include_directories(zen_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(zen_engine SYSTEM PUBLIC ${ZEN_HOST_INCLUDE})
target_compile_options(zen_engine PRIVATE ${ZEN_WARNINGS})

include(${CMAKE_SOURCE_DIR}/game/model/model.cmake)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*.cpp)
list(REMOVE_ITEM GAME_SOURCES ${CMAKE_SOURCE_DIR}/game/main.cpp ${CMAKE_SOURCE_DIR}/game/main_web.cpp)
list(FILTER GAME_SOURCES EXCLUDE REGEX "/game/model/")
add_library(zen_game STATIC ${GAME_SOURCES})
target_include_directories(zen_game PUBLIC ${CMAKE_SOURCE_DIR}/game)
target_compile_options(zen_game PRIVATE ${ZEN_WARNINGS})
target_link_libraries(zen_game PUBLIC zen_model zen_engine)

set(ZEN_WEB_OUT ${CMAKE_BINARY_DIR}/site)
add_executable(zenbloc ${CMAKE_SOURCE_DIR}/game/main_web.cpp)
target_compile_options(zenbloc PRIVATE ${ZEN_WARNINGS})
target_link_libraries(zenbloc PRIVATE zen_game)
set_target_properties(zenbloc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEN_WEB_OUT} SUFFIX ".js")
target_link_options(zenbloc PRIVATE
  ${ZEN_WEB_FLAGS} -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sMAX_WEBGL_VERSION=1 -sMIN_WEBGL_VERSION=1 -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=FS,callMain,UTF8ToString,stringToUTF8,lengthBytesUTF8,FS_createPath,FS_createDataFile,addRunDependency,removeRunDependency
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2)

# The art of each density: "lo" for screens drawn at less than the double-resolution
# scale, "hi" with the @2x files instead of their plain twins; sounds and fonts' texts in both.
set(ZEN_PACKER ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py)
if(NOT EXISTS ${ZEN_PACKER})
  get_filename_component(_em_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
  set(ZEN_PACKER ${_em_dir}/tools/file_packager.py)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZEN_PACKS)
foreach(density lo hi)
  add_custom_command(
    OUTPUT ${ZEN_WEB_OUT}/assets-${density}.data ${ZEN_WEB_OUT}/assets-${density}.js
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=$ENV{NODE_PATH}
            ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/pack_assets.py ${ZEN_PACKER} ${ZEN_NATIVE_ASSETS}
            ${density} ${ZEN_WEB_OUT}/assets-${density}
    DEPENDS ${ZEN_NATIVE_ASSETS}/.stamp ${CMAKE_SOURCE_DIR}/web/pack_assets.py
    COMMENT "Packing the ${density} density assets"
    WORKING_DIRECTORY ${ZEN_WEB_OUT})
  list(APPEND ZEN_PACKS ${ZEN_WEB_OUT}/assets-${density}.data)
endforeach()

# The page: its own files, and the icons drawn by the asset tool.
file(GLOB ZEN_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js
     ${CMAKE_SOURCE_DIR}/web/*.webmanifest)
list(REMOVE_ITEM ZEN_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/sw.js)
set(ZEN_PAGE_OUT)
foreach(f ${ZEN_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${ZEN_WEB_OUT}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${f} ${ZEN_WEB_OUT}/${name}
                     DEPENDS ${f})
  list(APPEND ZEN_PAGE_OUT ${ZEN_WEB_OUT}/${name})
endforeach()
foreach(icon app-192 app-512)
  add_custom_command(OUTPUT ${ZEN_WEB_OUT}/${icon}.png
                     COMMAND ${CMAKE_COMMAND} -E copy ${ZEN_NATIVE_ASSETS}/icon/${icon}.png ${ZEN_WEB_OUT}/${icon}.png
                     DEPENDS ${ZEN_NATIVE_ASSETS}/.stamp)
  list(APPEND ZEN_PAGE_OUT ${ZEN_WEB_OUT}/${icon}.png)
endforeach()
# The icon a launcher may cut to its own shape, and the game's loading picture, shown by
# the page while the program loads.
add_custom_command(OUTPUT ${ZEN_WEB_OUT}/app-maskable-512.png
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/maskable_icon.py
                           ${ZEN_NATIVE_ASSETS}/icon/app-512.png ${ZEN_WEB_OUT}/app-maskable-512.png
                   DEPENDS ${ZEN_NATIVE_ASSETS}/.stamp ${CMAKE_SOURCE_DIR}/web/maskable_icon.py)
add_custom_command(OUTPUT ${ZEN_WEB_OUT}/loading.png
                   COMMAND ${CMAKE_COMMAND} -E copy ${ZEN_NATIVE_ASSETS}/img/loading@2x.png ${ZEN_WEB_OUT}/loading.png
                   DEPENDS ${ZEN_NATIVE_ASSETS}/.stamp)
list(APPEND ZEN_PAGE_OUT ${ZEN_WEB_OUT}/app-maskable-512.png ${ZEN_WEB_OUT}/loading.png)
add_custom_target(site ALL DEPENDS ${ZEN_PACKS} ${ZEN_PAGE_OUT})

add_dependencies(zenbloc site)

# The service worker, with the hashes of every file it keeps: a new build of any of them
# gives a new worker.
add_custom_command(OUTPUT ${ZEN_WEB_OUT}/sw.js
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/precache.py ${ZEN_WEB_OUT} ${CMAKE_SOURCE_DIR}/web/sw.js
                   DEPENDS zenbloc ${ZEN_PACKS} ${ZEN_PAGE_OUT} ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/web/precache.py
                   COMMENT "Writing the service worker of the build")
add_custom_target(service_worker ALL DEPENDS ${ZEN_WEB_OUT}/sw.js)
