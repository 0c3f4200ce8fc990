// The application's rule: the title from the program file's name.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "ui/form/Application.h"

namespace kup::test {
namespace {

// Code page 1252's lower case, as the system lowers a name in it: A to Z, the accented
// capitals from 0xC0 (the multiplication sign 0xD7 is none), and the four above 0x80.
void LowerCodePage1252(std::span<char> text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
      c = static_cast<char>(byte + 0x20);
    } else if (byte == 0x8A || byte == 0x8C || byte == 0x8E) {
      c = static_cast<char>(byte + 0x10);
    } else if (byte == 0x9F) {
      c = static_cast<char>(0xFF);
    }
  }
}

TEST(ApplicationTitleTest, NameWithoutDirectoryAndExtensionLowerCaseAfterTheFirst) {
  using ui::form::LowerAsciiLetters;
  const struct {
    const char* path;
    ui::form::LowerCase lower;
    const char* title;
  } cases[] = {
      {"C:\\x\\KUPDATE.EXE", LowerAsciiLetters, "Kupdate"},
      {"/a/b/kup", LowerAsciiLetters, "kup"},  // the first character stays as it is
      {"KUP.EXE", LowerAsciiLetters, "Kup"},
      {"C:/Programme/KUP/Kup.Exe", LowerAsciiLetters, "Kup"},
      {"D:\\mixed/spelling\\KUP-Flash.exe", LowerAsciiLetters, "Kup-flash"},
      {"/opt/v1.41/KUpdate.tar.gz", LowerAsciiLetters, "Kupdate"},  // a dot in the directory does not count
      {"/tmp/.hidden", LowerAsciiLetters, ""},
      {"C:\\TOOLS\\", LowerAsciiLetters, ""},
      {"", LowerAsciiLetters, ""},
      {"K", LowerAsciiLetters, "K"},
      // UTF-8 (Linux): only A to Z, the bytes of "Ä" stay whole.
      {"\xC3\x84-TOOL", LowerAsciiLetters, "\xC3\x84-tool"},
      {"KUP\xC3\x84.EXE", LowerAsciiLetters, "Kup\xC3\x84"},
      // An ANSI code page (Windows): every letter, "KÜP" in code page 1252 is "Küp".
      {"C:\\Programme\\K\xDCP.v2.EXE", LowerCodePage1252, "K\xFCp"},
      {"\xC4RGER.EXE", LowerCodePage1252, "\xC4rger"},
      {"KUP\xD7\x8A\x9F.EXE", LowerCodePage1252, "Kup\xD7\x9A\xFF"},
      {"K", LowerCodePage1252, "K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::form::ApplicationTitle(c.path, c.lower), c.title) << c.path;
  }
}

}  // namespace
}  // namespace kup::test
