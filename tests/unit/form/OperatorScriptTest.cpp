// The operator script (KUP_DRIVE) over the core, with a fake view and a clock of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FakeView.h"
#include "TempDir.h"
#include "ui/form/OperatorScript.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::form::Button;
using ui::form::OperatorScript;
using update::RunPhase;

// Stands in for the dialog's side of the script. Calls that act append one entry to done, in call
// order, while the queries return fields a test sets and leave no entry, so an empty done proves
// that the script did nothing to the dialog.
class FakeTarget : public ui::form::ScriptTarget {
 public:
  bool Grab(const std::string& file) override {
    done.push_back("grab " + file);
    // The attempt is recorded before the result is given, so a grab that fails still shows in
    // done.
    return grabWrites;
  }
  void Click(Button button) override {
    // Indexed by the enumerator's value, so the order must match Button: Start, Exit, Cancel.
    // Cancel is recorded under its caption, Abbruch.
    static const char* const names[] = {"Start", "Exit", "Abbruch"};
    done.push_back(std::string("click ") + names[static_cast<int>(button)]);
  }
  void RequestClose() override { done.push_back("close"); }
  bool BoxOpen() const override { return boxOpen; }
  std::string BoxText() const override { return boxText; }
  void CloseBox() override {
    done.push_back("close-box");
    // Closing takes effect at once, so a test can see it in boxOpen as well as in done.
    boxOpen = false;
  }
  std::optional<Button> Focused() const override { return focused; }
  bool LooksDefault(Button button) const override { return looksDefault[static_cast<int>(button)]; }
  std::string PortTip(int item) const override { return item == 0 ? "/dev/ttyUSB0" : "/dev/ttyS1"; }

  std::vector<std::string> done;
  bool grabWrites = true;
  bool boxOpen = false;
  std::string boxText;
  std::optional<Button> focused;
  // Indexed by Button's value like the names in Click; at first only Start has the default look.
  bool looksDefault[3] = {true, false, false};
};

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, which then fails the comparison.
std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OperatorScriptTest : public ::testing::Test {
 protected:
  // A fixed point, the clock's epoch. The tests pass every time to Step themselves, so nothing
  // here depends on how fast the test runs.
  const OperatorScript::Clock::time_point t0{};
  FakeView view;
  FakeTarget target;
};

TEST_F(OperatorScriptTest, OneActingStepPerCallInOrderUntilTheScriptIsDone) {
  // The blanks around steps and the empty step between the two semicolons must not count as steps:
  // four remain.
  OperatorScript script(view, target, " click:BtnStart ;; click:BtnCancel;close; click:BtnExit ; ");
  const std::vector<std::string> expected = {"click Start", "click Abbruch", "close", "click Exit"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The call that does the last step already returns false. Of the four calls here, the first
    // three return true.
    EXPECT_EQ(script.Step(t0), i + 1 < expected.size()) << i;
    EXPECT_EQ(target.done, std::vector<std::string>(expected.begin(), expected.begin() + i + 1));
  }
  EXPECT_FALSE(script.Step(t0));  // nothing left: no step done twice
  EXPECT_EQ(target.done.size(), expected.size());
}

TEST_F(OperatorScriptTest, AnEmptyScriptIsDoneAtOnce) {
  for (const char* text : {"", ";", " ; ;"}) {
    OperatorScript script(view, target, text);
    EXPECT_FALSE(script.Step(t0)) << '"' << text << '"';
  }
  EXPECT_THAT(target.done, IsEmpty());
}

TEST_F(OperatorScriptTest, UnknownStepsAndButtonsAreSkippedAndTheScriptGoesOn) {
  // The unknown button in wait-focus matters most: if that wait were kept instead of skipped, it
  // could never be fulfilled and the loop below would not end.
  OperatorScript script(view, target, "frobnicate:3;click:BtnNope;wait-focus:BtnNope;click:BtnExit");
  while (script.Step(t0)) {
  }
  EXPECT_THAT(target.done, ElementsAre("click Exit"));
}

TEST_F(OperatorScriptTest, WaitsHoldTheScriptUntilTheirConditionHolds) {
  const struct {
    const char* wait;
    std::function<void(FakeView&, FakeTarget&)> before;  // the condition does not hold yet
    std::function<void(FakeView&, FakeTarget&)> fulfil;  // now it does
  } cases[] = {
      {"wait-progress:540",
       [](FakeView& v, FakeTarget&) {
         // A new gauge ends at 100 and clamps its progress there, so the dialog must be set up
         // first for 539 and 540 to be reachable.
         v.FormCreate();
         v.SetProgress(539);
       },
       [](FakeView& v, FakeTarget&) { v.SetProgress(540); }},
      {"wait-box", [](FakeView&, FakeTarget&) {}, [](FakeView&, FakeTarget& t) { t.boxOpen = true; }},
      {"wait-idle", [](FakeView& v, FakeTarget&) { v.PhaseChanged(RunPhase::AwaitingPowerUp); },
       [](FakeView& v, FakeTarget&) { v.PhaseChanged(RunPhase::Idle); }},
      {"wait-focus:BtnExit", [](FakeView&, FakeTarget& t) { t.focused = Button::Start; },
       [](FakeView&, FakeTarget& t) { t.focused = Button::Exit; }},
      {"wait-focus:BtnCancel", [](FakeView&, FakeTarget& t) { t.focused = std::nullopt; },
       [](FakeView&, FakeTarget& t) { t.focused = Button::Cancel; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    // Each case gets a view and a target of its own, since a phase, box or progress left by the
    // case before could fulfil or block the next wait.
    FakeView caseView;
    FakeTarget caseTarget;
    c.before(caseView, caseTarget);
    OperatorScript script(caseView, caseTarget, std::string(c.wait) + ";click:BtnCancel");
    // The clock moves on by a second per call to show that time alone does not end these waits.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(script.Step(t0 + std::chrono::seconds(i)));
    EXPECT_THAT(caseTarget.done, IsEmpty());
    c.fulfil(caseView, caseTarget);
    // A wait that is over lets the next step go in the same call.
    EXPECT_FALSE(script.Step(t0 + 3s));
    EXPECT_THAT(caseTarget.done, ElementsAre("click Abbruch"));
  }
}

TEST_F(OperatorScriptTest, SleepWaitsItsTimeFromTheFirstCallOnTheGivenClock) {
  OperatorScript script(view, target, "click:BtnStart;sleep:100;click:BtnExit");
  // Five seconds after the click, far more than the sleep's 100 ms. A sleep counted from the
  // script's start or from the step before would be over at once at t1.
  const auto t1 = t0 + 5s;
  EXPECT_TRUE(script.Step(t0));
  EXPECT_TRUE(script.Step(t1));  // the sleep starts here
  EXPECT_TRUE(script.Step(t1 + 99ms));
  EXPECT_THAT(target.done, ElementsAre("click Start"));
  // The limit is inclusive: at 99 ms the script still waits, at exactly 100 ms it goes on, and the
  // click follows in the same call.
  EXPECT_FALSE(script.Step(t1 + 100ms));
  EXPECT_THAT(target.done, ElementsAre("click Start", "click Exit"));
}

TEST_F(OperatorScriptTest, BoxStepsCloseTheOpenBox) {
  OperatorScript script(view, target, "wait-box;close-box;click:BtnExit");
  EXPECT_TRUE(script.Step(t0));
  target.boxOpen = true;
  // The wait ends and close-box acts in this one call. Since close-box is an acting step, the
  // click is left for the next call and the result is still true.
  EXPECT_TRUE(script.Step(t0));
  EXPECT_FALSE(target.boxOpen);
  EXPECT_FALSE(script.Step(t0));
  EXPECT_THAT(target.done, ElementsAre("close-box", "click Exit"));
}

TEST_F(OperatorScriptTest, GrabHandsTheFileToTheViewAndAFailedOneDoesNotStopTheScript) {
  // The target reports that no picture was written; the click after it must still come.
  target.grabWrites = false;
  OperatorScript script(view, target, "grab:idle.png;click:BtnStart");
  while (script.Step(t0)) {
  }
  EXPECT_THAT(target.done, ElementsAre("grab idle.png", "click Start"));
}

TEST_F(OperatorScriptTest, ReportWritesWhatTheDialogShows) {
  TempDir dir;
  const std::string idle = dir / "idle.txt";
  const std::string failed = dir / "failed.txt";
  view.FormCreate();
  // Both reports are in one script, and a report uses up its call, so the dialog can be changed
  // between the two.
  OperatorScript script(view, target, "report:" + idle + ";report:" + failed);
  EXPECT_TRUE(script.Step(t0));
  // Taken from the gauge, so the expected text holds whatever maximum FormCreate sets.
  const std::string max = std::to_string(view.Gauge().MaxValue());
  // With nothing logged and no box open, the log and box lines are absent, while the focus line
  // stays, with nothing after its colon.
  EXPECT_EQ(
      Contents(idle),
      "progress: 0/" + max + "\nenabled: Start Exit Abbruch\nfocus:\ndefault: Start\ntips: /dev/ttyUSB0 /dev/ttyS1\n");

  // From here to the second Step, what the report reads is changed, except the port tips.
  // AwaitingPowerUp is the phase in which only Abbruch is enabled, so Start and Exit must vanish
  // from that line.
  view.AddLog("Connect Korvald to AC !");
  view.AddLog("KORVALD / BRANTEL detected");
  view.SetProgress(540);
  view.PhaseChanged(RunPhase::AwaitingPowerUp);
  target.boxOpen = true;
  target.boxText = "kup: Hardware antwortet falsch !.";
  target.focused = Button::Cancel;
  target.looksDefault[static_cast<int>(Button::Cancel)] = true;  // two looks: a fault the report must show
  EXPECT_FALSE(script.Step(t0));
  EXPECT_EQ(Contents(failed),
            "log: Connect Korvald to AC !\n"
            "log: KORVALD / BRANTEL detected\n"
            "progress: 540/" +
                max +
                "\n"
                "enabled: Abbruch\n"
                "focus: Abbruch\n"
                "default: Start Abbruch\n"
                "tips: /dev/ttyUSB0 /dev/ttyS1\n"
                "box: kup: Hardware antwortet falsch !.\n");
  EXPECT_THAT(target.done, IsEmpty());  // a report changes nothing in the dialog
}

TEST_F(OperatorScriptTest, AReportThatCannotBeWrittenDoesNotStopTheScript) {
  TempDir dir;
  // The folder is never made, so the file cannot be created there.
  OperatorScript script(view, target, "report:" + (dir / "no-such-folder") + "/r.txt;click:BtnExit");
  while (script.Step(t0)) {
  }
  EXPECT_THAT(target.done, ElementsAre("click Exit"));
}

}  // namespace
}  // namespace kup::test
