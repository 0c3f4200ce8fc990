// The application's rules: the title from the program file's name, the stop box's text.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Abort.h"
#include "serial/ESerialException.h"
#include "ui/form/Application.h"

namespace kup::test {
namespace {

TEST(ApplicationTitleTest, NameWithoutDirectoryAndExtensionLowerCaseAfterTheFirst) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\x\\KUPDATE.EXE", "Kupdate"},
      {"/a/b/kup", "kup"},  // the first character stays as it is
      {"KUP.EXE", "Kup"},
      {"C:/Programme/KUP/Kup.Exe", "Kup"},
      {"D:\\mixed/spelling\\KUP-Flash.exe", "Kup-flash"},
      {"/opt/v1.41/KUpdate.tar.gz", "Kupdate"},  // a dot in the directory does not count
      {"/tmp/.hidden", ""},
      {"C:\\TOOLS\\", ""},
      {"", ""},
      {"K", "K"},
      {"\xC3\x84-TOOL", "\xC3\x84-tool"},  // "Ä-TOOL": the UTF-8 bytes stay whole
      {"KUP\xC3\x84.EXE", "Kup\xC3\x84"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::form::ApplicationTitle(c.path), c.title) << c.path;
  }
}

TEST(FailureMessageTest, TheMessageWithAFullStopAlwaysAndNothingForTheSilentAbort) {
  const serial::ESerialException noAnswer("Hardware antwortet nicht !");
  const serial::ESerialException wrongAnswer("Hardware antwortet falsch !");
  const std::runtime_error system("No such file or directory");
  const std::runtime_error stop("Ends with a stop.");
  const std::runtime_error empty("");
  const platform::EAbort abort;
  const struct {
    const std::exception* e;
    std::optional<std::string> shown;
  } cases[] = {
      {&noAnswer, "Hardware antwortet nicht !."},
      {&wrongAnswer, "Hardware antwortet falsch !."},
      {&system, "No such file or directory."},
      {&stop, "Ends with a stop.."},
      {&empty, "."},
      {&abort, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::form::FailureMessage(*c.e), c.shown) << c.e->what();
  }
}

}  // namespace
}  // namespace kup::test
