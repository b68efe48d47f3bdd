// The texts of the game's machine states and inputs: the headless driver shows the board's
// and the blocks' states and the navigator's events and states by these texts, so they
// must never change with the enums behind them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTransition.hpp"
#include "libs/loading/LoadingBase.hpp"
#include "zgame/component/Block.hpp"
#include "zgame/component/GridBase.hpp"

using namespace zen;

namespace {

// text is a std::string so that EXPECT_EQ compares characters; two char pointers would be compared
// by address.
struct Shown {
    std::string text;
    const char* expected;
};

// The checks are not fatal, so one wrong text does not hide the ones after it. Nothing here counts
// the enumerators: a new one is covered only once a row is added for it.
void expectTexts(const std::vector<Shown>& cases) {
    for (const Shown& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace

// State texts repeat the enum's name in front of the enumerator, and input texts add "event_"
// before that, so a state and an input cannot be confused in the driver's output.
TEST(StateTexts, BoardStatesAndInputs) {
    expectTexts({
        {toText(GridState::Default), "GridStateDefault"},
        {toText(GridState::EditingPath), "GridStateEditingPath"},
        {toText(GridState::JoiningPath), "GridStateJoiningPath"},
        {toText(GridState::Updating), "GridStateUpdating"},
        {toText(GridInput::Start), "event_GridInputStart"},
        {toText(GridInput::BeginPath), "event_GridInputBeginPath"},
        {toText(GridInput::BeginJoining), "event_GridInputBeginJoining"},
        {toText(GridInput::EndPath), "event_GridInputEndPath"},
        {toText(GridInput::EndJoining), "event_GridInputEndJoining"},
        {toText(GridInput::StartUpdate), "event_GridInputStartUpdate"},
        {toText(GridInput::FinishUpdate), "event_GridInputFinishUpdate"},
        {toText(GridInput::StartFill), "event_GridInputStartFill"},
        {toText(GridInput::FinishFill), "event_GridInputFinishFill"},
    });
}

// Stand and LastSelected exist both as a state and as an input. toText tells them apart by the
// enum type, giving "BlockStateStand" for one and "event_BlockInputStand" for the other.
TEST(StateTexts, BlockStatesAndInputs) {
    expectTexts({
        {toText(BlockState::Initial), "BlockStateInitial"},
        {toText(BlockState::Stand), "BlockStateStand"},
        {toText(BlockState::Selected), "BlockStateSelected"},
        {toText(BlockState::LastSelected), "BlockStateLastSelected"},
        {toText(BlockState::Collected), "BlockStateCollected"},
        {toText(BlockInput::Start), "event_BlockInputStart"},
        {toText(BlockInput::Stand), "event_BlockInputStand"},
        {toText(BlockInput::Select), "event_BlockInputSelect"},
        {toText(BlockInput::LastSelected), "event_BlockInputLastSelected"},
        {toText(BlockInput::Deselect), "event_BlockInputDeselect"},
        {toText(BlockInput::Collect), "event_BlockInputCollect"},
    });
}

// An event and the state of the same name do not always share a spelling: GameOver is
// "event_game_over" as an event but "scene_gameover" as a state. Neither text can therefore be
// built from the other by swapping the prefix.
TEST(StateTexts, NavigationEventsAndStates) {
    expectTexts({
        {toText(NavEvent::Start), "event_start"},
        {toText(NavEvent::Play), "event_play"},
        {toText(NavEvent::Setting), "event_setting"},
        {toText(NavEvent::GameOver), "event_game_over"},
        {toText(NavEvent::Pause), "event_pause"},
        {toText(NavEvent::Highscore), "event_highscore"},
        {toText(NavState::Menu), "scene_menu"},
        {toText(NavState::Game), "scene_game"},
        {toText(NavState::Setting), "scene_setting"},
        {toText(NavState::GameOver), "scene_gameover"},
        {toText(NavState::Pause), "scene_pause"},
        {toText(NavState::Highscore), "scene_highscore"},
    });
}

// The loading states have no prefix at all. LoadingInput::Start gives "event_start", the same text
// as NavEvent::Start, so the text alone does not tell which machine an input belongs to.
TEST(StateTexts, LoadingStatesAndInputs) {
    expectTexts({
        {toText(LoadingState::Prepare), "prepare"},
        {toText(LoadingState::Loading), "loading"},
        {toText(LoadingState::Finish), "finish"},
        {toText(LoadingInput::Start), "event_start"},
        {toText(LoadingInput::Run), "event_run"},
        {toText(LoadingInput::Done), "event_done"},
    });
}
