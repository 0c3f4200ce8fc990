// The title on Windows: the system lowers the program file's name in its ANSI code page,
// every letter of it, as the boxes show it.
#include "ui/win32/ProgramTitle.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using kup::ui::win32::TitleOf;

TEST(ProgramTitle, EveryCharacterAfterTheFirstIsLoweredInTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt in code page 1252";
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Programme\\K\xDCP.v2.EXE", "K\xFCp"},  // "KÜP" is "Küp"
      {"C:\\x\\KUPDATE.EXE", "Kupdate"},
      {"\xC4RGER.EXE", "\xC4rger"},                   // "Ä" first stays
      {"D:/KUP\x8A\xDE\xD7.exe", "Kup\x9A\xFE\xD7"},  // Š and Þ lowered; × is no letter
      {"kup.exe", "kup"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TitleOf(c.path), c.title) << c.path;
  }
}

}  // namespace
