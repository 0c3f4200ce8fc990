// Update runs started by the dialog's Start handler on a fake line: what the dialog shows
// around a run's end, and a close request held until the run and its failure box are over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "FakeView.h"
#include "serial/TSerial.h"
#include "update/LoaderLine.h"
#include "update/OperatorTexts.h"

namespace kup::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string PowerUpLine = std::string("line 0: ") + update::text::ConnectDevice;
const std::string WrongAnswerBox = std::string("failure (running): ") + update::text::WrongAnswer + ".";

// How the device on the fake line behaves.
enum class Device { WrongId, Silent, Absent };

// A dialog whose serial component talks to a fake line with a device behind it.
struct Rig {
  explicit Rig(Device device) {
    view.Serial = std::make_unique<serial::TSerial>(comm);
    update::PrepareLoaderLine(*view.Serial);
    switch (device) {
      case Device::WrongId:
        // Powers up at once, then answers the identification with a wrong byte.
        comm.onBreak = [this](bool state) { comm.Feed(std::string(1, state ? '\x20' : '\x00')); };
        break;
      case Device::Silent:
        break;
      case Device::Absent:
        comm.Fail("CreateFileA", 2);
        break;
    }
  }

  // The recorded events that are exactly event.
  std::vector<std::string> All(const std::string& event) const {
    std::vector<std::string> found;
    for (const std::string& e : view.events)
      if (e == event) found.push_back(e);
    return found;
  }
  std::ptrdiff_t Position(const std::string& event) const {
    return std::find(view.events.begin(), view.events.end(), event) - view.events.begin();
  }

  FakeMainThread mainThread;
  FakeComm comm;
  FakeView view;
};

TEST(FormRunTest, HowARunEndsDecidesWhatTheDialogShows) {
  const struct {
    const char* name;
    Device device;
    bool cancelAtPowerUp;  // Abbruch while the run waits for the device
    std::vector<std::string> failures;
    std::size_t errorDialogs;
  } cases[] = {
      {"wrong id", Device::WrongId, false, {WrongAnswerBox}, 0},
      {"cancelled", Device::Silent, true, {}, 0},
      {"port absent", Device::Absent, false, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.device);
    FakeView& view = rig.view;
    if (c.cancelAtPowerUp) view.onLogLine = [&view](const std::string&) { view.BtnCancelClick(); };
    view.port = 1;

    view.BtnStartClick();

    std::vector<std::string> failures;
    for (const std::string& e : view.events)
      if (e.rfind("failure", 0) == 0) failures.push_back(e);
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(rig.mainThread.dialogs.size(), c.errorDialogs);
    EXPECT_EQ(rig.comm.Count("CreateFileA(COM2)"), 1);  // the second item of the port group
    // The clean-up ran before any box: all buttons enabled, gauge 0, flag clear, port closed.
    EXPECT_TRUE(view.ButtonEnabled(ui::form::Button::Start));
    EXPECT_TRUE(view.ButtonEnabled(ui::form::Button::Exit));
    EXPECT_TRUE(view.ButtonEnabled(ui::form::Button::Cancel));
    EXPECT_EQ(view.Progress(), 0);
    EXPECT_FALSE(view.Cancelled());
    EXPECT_FALSE(view.Serial->Active());
    EXPECT_FALSE(view.Running());
    EXPECT_FALSE(view.quitRequested);
    EXPECT_EQ(view.events.front(), "cleared");
  }
}

// The run disables Start, then Exit, and Abbruch once the device is there; its clean-up
// enables again what the run disabled: Abbruch, then Exit, then Start.
TEST(FormRunTest, TheButtonsFollowTheRunsPhasesAndTheCleanUpsOrder) {
  const struct {
    const char* name;
    Device device;
    bool cancelAtPowerUp;
    std::vector<std::string> events;
  } cases[] = {
      {"wrong id",
       Device::WrongId,
       false,
       {"cleared", "Start off", "Exit off", PowerUpLine, "Abbruch off", "Abbruch on", "Exit on", "Start on",
        WrongAnswerBox}},
      {"cancelled", Device::Silent, true, {"cleared", "Start off", "Exit off", PowerUpLine, "Exit on", "Start on"}},
      {"port absent", Device::Absent, false, {"cleared"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.device);
    FakeView& view = rig.view;
    if (c.cancelAtPowerUp) view.onLogLine = [&view](const std::string&) { view.BtnCancelClick(); };
    view.BtnStartClick();
    EXPECT_EQ(view.events, c.events);
  }
}

TEST(FormRunTest, ACloseRequestDuringARunWaitsForTheRunAndItsFailureBox) {
  Rig rig(Device::WrongId);
  FakeView& view = rig.view;
  bool runningAtRequest = false;
  view.onLogLine = [&view, &runningAtRequest](const std::string&) {
    runningAtRequest = view.Running();
    view.CloseRequest();
    EXPECT_FALSE(view.quitRequested);
  };
  view.BtnStartClick();
  EXPECT_TRUE(runningAtRequest);
  EXPECT_TRUE(view.quitRequested);
  EXPECT_FALSE(view.Cancelled());  // a close request is no Abbruch
  ASSERT_EQ(view.events.back(), "quit");
  EXPECT_EQ(rig.All("quit").size(), 1u);
  EXPECT_LT(rig.Position(WrongAnswerBox), rig.Position("quit"));
}

TEST(FormRunTest, ACloseRequestWhileTheFailureBoxIsOpenWaitsForTheBox) {
  Rig rig(Device::WrongId);
  FakeView& view = rig.view;
  view.onFailure = [&view](const std::string&) {
    view.CloseRequest();
    view.CloseRequest();  // twice: the program still ends once
    EXPECT_FALSE(view.quitRequested);
  };
  view.BtnStartClick();
  EXPECT_TRUE(view.quitRequested);
  EXPECT_THAT(rig.All("quit"), ElementsAre("quit"));
  EXPECT_EQ(view.events.back(), "quit");
}

TEST(FormRunTest, AStartNestedInARunStartsNothing) {
  Rig rig(Device::WrongId);
  FakeView& view = rig.view;
  int nested = 0;
  view.onLogLine = [&view, &nested](const std::string&) {
    ++nested;
    view.BtnStartClick();  // a click that slipped past the disabled button
  };
  view.BtnStartClick();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(rig.comm.Count("CreateFileA"), 1);
  EXPECT_THAT(rig.All(WrongAnswerBox), ElementsAre(WrongAnswerBox));
}

}  // namespace
}  // namespace kup::test
