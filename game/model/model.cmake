# The model library `zen_model`: the board's rules, the game's stages and scoring, and the
# game's record. It uses the standard library only; its consumers include
# "model/GameModel.hpp", "model/Record.hpp", ...
file(GLOB ZEN_MODEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(zen_model STATIC ${ZEN_MODEL_SOURCES})
target_include_directories(zen_model PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/game)
target_compile_options(zen_model PRIVATE ${ZEN_WARNINGS})
