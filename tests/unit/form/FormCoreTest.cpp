// The dialog's handlers, buttons, log, ticks and keys, without a toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "FakeView.h"
#include "platform/Abort.h"
#include "serial/ESerialException.h"
#include "tests/support/ShippedImage.h"

namespace kup::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::form::Button;
using update::RunPhase;

// The enabled state of the three buttons at one moment, in the order start, exit, cancel, so that
// a table row can hold all three as one value. The defaulted comparison checks them member by
// member.
struct Enabled {
  bool start, exit, cancel;
  bool operator==(const Enabled&) const = default;
};

// Asks the form's own button state rather than the recorded events, so a test can check separately
// what is enabled and what the view was told.
Enabled EnabledOf(const FakeView& view) {
  return {view.ButtonEnabled(Button::Start), view.ButtonEnabled(Button::Exit), view.ButtonEnabled(Button::Cancel)};
}

TEST(FormCoreTest, ANewDialogIsIdleWithNothingSetYet) {
  FakeView view;
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE(EnabledOf(view) == (Enabled{true, true, true}));
  EXPECT_FALSE(view.Cancelled());
  EXPECT_EQ(view.Ticks(), 0);
  EXPECT_THAT(view.LogLines(), IsEmpty());
  EXPECT_EQ(view.Progress(), 0);
  EXPECT_FALSE(view.Running());
  EXPECT_FALSE(view.quitRequested);
  EXPECT_THAT(view.events, IsEmpty());  // nothing is shown before FormCreate
}

TEST(FormCoreTest, FormCreateSetsTheGaugesMaximumFromTheImageThenRecoloursTheLogos) {
  FakeView view;
  view.FormCreate();
  EXPECT_EQ(view.Gauge().MaxValue(), ShippedImage().blocks);
  EXPECT_EQ(view.shownMax, ShippedImage().blocks);
  EXPECT_EQ(view.shownProgress, 0);
  // The fake's gauge hook stores its figures and counts the call but records no line, so the logos
  // are the only event here.
  EXPECT_THAT(view.events, ElementsAre("logos"));
}

// Disabled Start first, enabled Abbruch first: the order of the run's frame and its clean-up.
TEST(FormCoreTest, EachPhaseEnablesItsButtonsAndShowsOnlyWhatChangedInTheRunsOrder) {
  // The rows run in order on one view, so each expected list is the difference from the row
  // before. Going from Dialogue to AwaitingPowerUp only turns Abbruch on; the step to Idle after
  // it then has just Exit and Start left to enable.
  const struct {
    RunPhase phase;
    Enabled enabled;
    std::vector<std::string> shown;  // after the previous row's phase
  } cases[] = {
      {RunPhase::AwaitingPowerUp, {false, false, true}, {"Start off", "Exit off"}},
      {RunPhase::AwaitingPowerUp, {false, false, true}, {}},
      {RunPhase::Dialogue, {false, false, false}, {"Abbruch off"}},
      {RunPhase::Idle, {true, true, true}, {"Abbruch on", "Exit on", "Start on"}},
      {RunPhase::Dialogue, {false, false, false}, {"Start off", "Exit off", "Abbruch off"}},
      {RunPhase::AwaitingPowerUp, {false, false, true}, {"Abbruch on"}},
      {RunPhase::Idle, {true, true, true}, {"Exit on", "Start on"}},
      {RunPhase::Idle, {true, true, true}, {}},
  };
  FakeView view;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.phase));
    // Drops the lines of the previous row, so that a repeated phase can be seen to record nothing.
    view.events.clear();
    view.PhaseChanged(c.phase);
    EXPECT_TRUE(EnabledOf(view) == c.enabled);
    EXPECT_EQ(view.events, c.shown);
  }
}

TEST(FormCoreTest, TheLastThreeLogLinesStayInView) {
  FakeView view;
  // The top line is the line count less three, but never below 0: three lines still give 0, the
  // fourth gives 1 and the fifth gives 2.
  const int expectedTop[] = {0, 0, 0, 1, 2};
  for (int n = 1; n <= 5; ++n) {
    view.events.clear();
    view.AddLog("line " + std::to_string(n));
    EXPECT_EQ(view.LogTopLine(), expectedTop[n - 1]) << n;
    EXPECT_THAT(view.events, ElementsAre("line " + std::to_string(expectedTop[n - 1]) + ": line " + std::to_string(n)));
    // Stops the test on a wrong size, because front() on an empty vector is undefined.
    ASSERT_EQ(view.LogLines().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(view.LogLines().front(), "line 1");  // earlier lines remain
  }
  view.events.clear();
  view.ClearLog();
  EXPECT_THAT(view.LogLines(), IsEmpty());
  EXPECT_EQ(view.LogTopLine(), 0);
  EXPECT_THAT(view.events, ElementsAre("cleared"));
}

// The view is told to redraw only when the whole percentage moved: a bar of 1 % steps.
TEST(FormCoreTest, TheGaugeFollowsTheRunsProgressAndIsShownOnlyWhenItsPercentageMoves) {
  FakeView view;
  view.FormCreate();
  EXPECT_EQ(view.gaugeShown, 1);  // the first figures, at 0 %
  // The percentage is a whole number rounded down: of 1079, 10 is 0.93 % and stays at 0, 11 is
  // 1.02 % and gives 1, 21 is 1.95 % and is still 1. 540 and 541 both give 50, and 5000 counts as
  // the maximum, so 1079 after it changes nothing.
  const struct {
    int progress;
    bool shown;
  } steps[] = {{5, false},   {10, false}, {11, true},  {21, false},  {540, true},  {541, false},
               {540, false}, {0, true},   {-3, false}, {5000, true}, {1079, false}};
  // The steps below are worked out for this maximum; with another one their percentages would move
  // at other values, so the test stops here.
  ASSERT_EQ(view.Gauge().MaxValue(), 1079);
  int lastShown = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.progress);
    const int before = view.gaugeShown;
    view.SetProgress(s.progress);
    EXPECT_EQ(view.gaugeShown - before, s.shown ? 1 : 0);
    // Between two drawings the view keeps the older figure: after 541 the form has moved on, but
    // the view was last shown 540.
    if (s.shown) lastShown = view.Progress();
    EXPECT_EQ(view.shownProgress, lastShown);
  }
  // The step to 5000 was held to the maximum; the last step sets the same value.
  EXPECT_EQ(view.Progress(), 1079);
}

TEST(FormCoreTest, EveryTickAdds200AndTheCounterWrapsInTwosComplement) {
  FakeView view;
  for (int i = 0; i < 3; ++i) view.Timer1Timer();
  EXPECT_EQ(view.Ticks(), 600);
  // Enough ticks to pass the largest signed 32-bit value and come out negative.
  const std::int64_t ticks = (std::int64_t{std::numeric_limits<std::int32_t>::max()} - 600) / 200 + 1;
  // These are 10737416 ticks. The last but one brings the counter to 2147483600, still within
  // range, and the last passes the limit of 2147483647.
  for (std::int64_t i = 0; i < ticks; ++i) view.Timer1Timer();
  const std::int64_t sum = 600 + ticks * 200;
  // The sum is taken in 64 bits, where it cannot overflow: 2147483800 less 2 to the power of 32 is
  // -2147483496, which fits the 32-bit counter again.
  EXPECT_EQ(view.Ticks(), static_cast<std::int32_t>(sum - (std::int64_t{1} << 32)));
  EXPECT_LT(view.Ticks(), 0);
  // One more tick goes on from the wrapped value, up to -2147483296, so the counter neither sticks
  // at the limit nor restarts at 0.
  view.Timer1Timer();
  EXPECT_EQ(view.Ticks(), static_cast<std::int32_t>(sum + 200 - (std::int64_t{1} << 32)));
}

// The handler takes the key by reference and changes it in place; a null character is how it
// swallows a key. Enter (13) is swallowed here too, and EnterButton decides separately what it
// presses.
TEST(FormCoreTest, EscSetsTheCancelFlagAndGoesOnEveryOtherCharacterBecomesNull) {
  const struct {
    char16_t key;
    char16_t after;
    bool cancels;
  } cases[] = {
      {27, 27, true}, {u'a', 0, false}, {u'Z', 0, false}, {u'0', 0, false}, {u' ', 0, false},
      {13, 0, false}, {8, 0, false},    {u'ä', 0, false}, {0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // A fresh view for each key, since a cancel flag set by Esc would stay set for the rows after
    // it.
    FakeView view;
    char16_t key = c.key;
    view.FormKeyPress(key);
    EXPECT_EQ(key, c.after);
    EXPECT_EQ(view.Cancelled(), c.cancels);
    EXPECT_FALSE(view.quitRequested);
    EXPECT_THAT(view.events, IsEmpty());
  }
}

// EnterButton only names the button to press and clicks nothing itself. An empty optional stands
// for no focused button on the way in and for no button to press on the way out.
TEST(FormCoreTest, EnterPressesTheFocusedButtonElseStartAndNothingWithAModifierOrWhenDisabled) {
  const std::optional<Button> none;
  const struct {
    RunPhase phase;
    std::optional<Button> focused;
    bool withModifier;
    std::optional<Button> pressed;
  } cases[] = {
      {RunPhase::Idle, none, false, Button::Start},
      {RunPhase::Idle, Button::Start, false, Button::Start},
      {RunPhase::Idle, Button::Exit, false, Button::Exit},
      {RunPhase::Idle, Button::Cancel, false, Button::Cancel},
      {RunPhase::Idle, none, true, none},
      {RunPhase::Idle, Button::Exit, true, none},
      {RunPhase::Idle, Button::Cancel, true, none},
      // Start disabled: Enter on anything but an enabled button does nothing.
      {RunPhase::AwaitingPowerUp, none, false, none},
      {RunPhase::AwaitingPowerUp, Button::Cancel, false, Button::Cancel},
      {RunPhase::AwaitingPowerUp, Button::Exit, false, none},
      {RunPhase::Dialogue, Button::Cancel, false, none},
      {RunPhase::Dialogue, none, false, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "phase " << static_cast<int>(c.phase) << " focus "
                                      << (c.focused ? static_cast<int>(*c.focused) : -1) << " modifier "
                                      << c.withModifier);
    FakeView view;
    view.PhaseChanged(c.phase);
    EXPECT_EQ(view.EnterButton(c.focused, c.withModifier), c.pressed);
  }
}

// A click reaches its button's handler only while the button is enabled, in every phase.
TEST(FormCoreTest, AClickRunsTheHandlerOfAnEnabledButtonOnly) {
  // Start on an idle form is left out of the table, because that click would begin a real run.
  const struct {
    RunPhase phase;
    Button button;
    bool cancels, quits;
  } cases[] = {
      {RunPhase::Idle, Button::Exit, true, true},
      {RunPhase::Idle, Button::Cancel, true, false},
      {RunPhase::AwaitingPowerUp, Button::Exit, false, false},
      {RunPhase::AwaitingPowerUp, Button::Cancel, true, false},
      {RunPhase::Dialogue, Button::Exit, false, false},
      {RunPhase::Dialogue, Button::Cancel, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "phase " << static_cast<int>(c.phase) << " button "
                                      << static_cast<int>(c.button));
    FakeView view;
    view.PhaseChanged(c.phase);
    view.Click(c.button);
    EXPECT_EQ(view.Cancelled(), c.cancels);
    EXPECT_EQ(view.quitRequested, c.quits);
  }
  // A disabled Start starts no run: the run would clear the log first.
  for (RunPhase phase : {RunPhase::AwaitingPowerUp, RunPhase::Dialogue}) {
    FakeView view;
    view.PhaseChanged(phase);
    // The phase change itself recorded the buttons going off; without this the check for no events
    // would fail.
    view.events.clear();
    view.Click(Button::Start);
    EXPECT_THAT(view.events, IsEmpty());
    EXPECT_FALSE(view.Running());
  }
}

TEST(FormCoreTest, AbbruchOnlySetsTheCancelFlag) {
  FakeView view;
  view.BtnCancelClick();
  EXPECT_TRUE(view.Cancelled());
  EXPECT_FALSE(view.quitRequested);
  EXPECT_THAT(view.events, IsEmpty());
  // The flag stays set until it is cleared explicitly, and clearing it brings it back to its first
  // state.
  view.ClearCancel();
  EXPECT_FALSE(view.Cancelled());
}

TEST(FormCoreTest, ExitSetsTheCancelFlagAndEndsTheProgram) {
  FakeView view;
  view.BtnExitClick();
  EXPECT_TRUE(view.Cancelled());
  EXPECT_TRUE(view.quitRequested);
  EXPECT_THAT(view.events, ElementsAre("quit"));
}

// Unlike Exit, a close request does not set the cancel flag. With no run going on there is nothing
// to wait for, so the quit comes within the call.
TEST(FormCoreTest, ACloseRequestWhileIdleEndsTheProgramAndLeavesTheCancelFlag) {
  FakeView view;
  view.CloseRequest();
  EXPECT_FALSE(view.Cancelled());
  EXPECT_TRUE(view.quitRequested);
  EXPECT_THAT(view.events, ElementsAre("quit"));
}

TEST(FormCoreTest, ADisabledStartTakesNoClick) {
  FakeView view;
  view.PhaseChanged(RunPhase::AwaitingPowerUp);
  view.events.clear();
  // Calls the handler directly instead of through Click, so it is the handler itself that has to
  // check that Start is enabled.
  view.BtnStartClick();
  EXPECT_THAT(view.events, IsEmpty());  // the run would have cleared the log first
  EXPECT_FALSE(view.Running());
}

// The full stop is added to whatever the message ends with, so "nicht !" becomes "nicht !.". An
// EAbort ends the handler without a box, and a handler that throws nothing leaves no event.
TEST(FormCoreTest, AFailingHandlerShowsItsMessageWithAFullStopAndTheAbortNothing) {
  const struct {
    std::function<void()> handler;
    std::vector<std::string> shown;
  } cases[] = {
      {[] { throw serial::ESerialException("Hardware antwortet nicht !"); }, {"failure: Hardware antwortet nicht !."}},
      {[] { throw std::runtime_error("No such file or directory"); }, {"failure: No such file or directory."}},
      {[] { throw platform::EAbort(); }, {}},
      {[] {}, {}},
  };
  for (const auto& c : cases) {
    FakeView view;
    // Guarded must catch the exception itself: one that got through would fail the test here,
    // before the events are compared.
    view.Guarded(c.handler);
    EXPECT_EQ(view.events, c.shown);
  }
}

}  // namespace
}  // namespace kup::test
