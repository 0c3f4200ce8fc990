// A dialog that cannot be created ends the program with a stop box that says why, in the
// system's words, and an exit code that is not 0. This test program carries no resources, so
// not the dialog's pictures: RunProgram meets the failure as kup.exe would without them.
#include "ui/win32/Program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Comm.h"
#include "platform/MainThread.h"
#include "ui/win32/ProgramTitle.h"

namespace {

using kup::ui::win32::CreateFailureText;
using kup::ui::win32::RunProgram;

struct Box {
  std::string text, title;
};
std::vector<Box> boxes;

void RecordBox(const std::string& text, const std::string& title) { boxes.push_back({text, title}); }

std::string SystemText(std::uint32_t code) { return kup::platform::SystemComm().FormatMessageA(code); }

TEST(RunProgram, ADialogThatCannotBeCreatedEndsWithTheSystemsReasonAndExitCode1) {
  boxes.clear();
  kup::platform::MainThreadServices& before = kup::platform::MainThread();
  EXPECT_EQ(RunProgram(GetModuleHandleW(nullptr), RecordBox), 1);
  ASSERT_EQ(boxes.size(), 1u);
  // An image without a resource section: the system's reason for the missing pictures.
  ASSERT_FALSE(SystemText(ERROR_RESOURCE_DATA_NOT_FOUND).empty());
  EXPECT_EQ(boxes[0].text, "The dialog could not be created: " + SystemText(ERROR_RESOURCE_DATA_NOT_FOUND) + ".");
  EXPECT_EQ(boxes[0].title, kup::ui::win32::ProgramTitle());
  EXPECT_EQ(&kup::platform::MainThread(), &before);  // its services are gone with it
}

TEST(CreateFailureText, TheSystemsWordsForTheCodeOrWhatIsKnown) {
  const std::uint32_t noText = 0x2000ABCD;  // a code of an application's own: the system has no words for it
  ASSERT_TRUE(SystemText(noText).empty());
  const struct {
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {ERROR_RESOURCE_NAME_NOT_FOUND,
       "The dialog could not be created: " + SystemText(ERROR_RESOURCE_NAME_NOT_FOUND) + "."},
      {ERROR_NOT_ENOUGH_MEMORY, "The dialog could not be created: " + SystemText(ERROR_NOT_ENOUGH_MEMORY) + "."},
      {noText, "The dialog could not be created: error 536914893."},
      {0, "The dialog could not be created."},  // the system gave no code (Wine without a display)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFailureText(c.code), c.text) << c.code;
  }
}

}  // namespace
