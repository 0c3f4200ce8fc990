// The dialog's geometry is described once (form::FormLayout); the Qt form description and
// the Win32 resource carry it too, and must not drift from it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ui/form/FormCore.h"
#include "ui/form/Layout.h"

namespace kup::test {
namespace {

using ui::form::ControlPlace;
using ui::form::FormLayout;

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << '(' << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ')';
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every widget of a Designer form with its geometry counted from the top widget's corner (a
// child's rect is its parent's); the top widget itself under its own name.
std::map<std::string, Rect> UiGeometry(const std::string& text) {
  static const std::regex token(
      R"re(<widget\s[^>]*name="([^"]+)"[^>]*>|</widget>|<rect>\s*<x>(-?\d+)</x>\s*<y>(-?\d+)</y>\s*<width>(\d+)</width>\s*<height>(\d+)</height>\s*</rect>)re");
  std::map<std::string, Rect> found;
  struct Open {
    std::string name;
    int left = 0, top = 0;
    bool placed = false;
  };
  std::vector<Open> open;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      open.push_back({m[1].str()});
    } else if (m[2].matched) {
      if (open.empty() || open.back().placed) continue;  // not the widget's own geometry
      Open& widget = open.back();
      widget.placed = true;
      const bool top = open.size() == 1;
      // The top widget's position is where Designer left it; only its size counts.
      const int parentLeft = top ? 0 : open[open.size() - 2].left;
      const int parentTop = top ? 0 : open[open.size() - 2].top;
      widget.left = top ? 0 : parentLeft + std::stoi(m[2].str());
      widget.top = top ? 0 : parentTop + std::stoi(m[3].str());
      found[widget.name] = {widget.left, widget.top, std::stoi(m[4].str()), std::stoi(m[5].str())};
    } else if (!open.empty()) {
      open.pop_back();
    }
  }
  return found;
}

// The fields of a resource statement, split at the commas outside quotes, trimmed.
std::vector<std::string> Fields(const std::string& statement) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : statement) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) {
    const auto first = field.find_first_not_of(" \t");
    const auto last = field.find_last_not_of(" \t\r");
    field = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
  }
  return fields;
}

// The controls of the dialog template in dialog units, by id ("IDC_GAUGE"); the dialog's
// own size under "DIALOG". A statement goes on while its line ends in a comma.
std::map<std::string, Rect> RcGeometry(const std::string& text) {
  std::map<std::string, Rect> found;
  std::istringstream lines(text);
  std::string line;
  std::string statement;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    statement += line;
    if (!line.empty() && line.back() == ',') continue;
    const std::vector<std::string> f = Fields(statement);
    statement.clear();
    auto number = [&](std::size_t i) { return std::stoi(f.at(i)); };
    std::istringstream words(f[0]);
    std::string first, second;
    words >> first >> second;
    if (second == "DIALOGEX") {
      found["DIALOG"] = {0, 0, number(2), number(3)};
    } else if (first == "CONTROL") {
      found[f.at(1)] = {number(4), number(5), number(6), number(7)};
    } else if (first == "GROUPBOX" || first == "PUSHBUTTON" || first == "DEFPUSHBUTTON") {
      found[f.at(1)] = {number(2), number(3), number(4), number(5)};
    }
  }
  return found;
}

// The nearest dialog units of pixels, in MS Sans Serif 8's base units (6 x 13).
Rect DialogUnits(const ControlPlace& p) {
  auto x = [](int pixels) { return static_cast<int>(std::lround(pixels * 4.0 / 6.0)); };
  auto y = [](int pixels) { return static_cast<int>(std::lround(pixels * 8.0 / 13.0)); };
  return {x(p.left), y(p.top), x(p.width), y(p.height)};
}

std::string ResourceId(std::string_view name) {
  std::string id = "IDC_";
  for (char c : name) id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

TEST(LayoutTest, TheQtFormDescriptionPlacesEveryControlAsTheTableDoes) {
  const std::map<std::string, Rect> ui = UiGeometry(FileText(std::string(KUP_SOURCE_DIR) + "/ui/qt/KupMain.ui"));
  ASSERT_TRUE(ui.count("TKUpForm")) << "no form in KupMain.ui";
  EXPECT_EQ(ui.at("TKUpForm").width, ui::form::ClientWidth);
  EXPECT_EQ(ui.at("TKUpForm").height, ui::form::ClientHeight);
  for (const ControlPlace& place : FormLayout) {
    SCOPED_TRACE(std::string(place.name));
    ASSERT_TRUE(ui.count(std::string(place.name)));
    EXPECT_EQ(ui.at(std::string(place.name)), (Rect{place.left, place.top, place.width, place.height}));
  }
  EXPECT_EQ(ui.size(), FormLayout.size() + 1);  // no control the table lacks
}

TEST(LayoutTest, TheWin32ResourceHasTheNearestDialogUnitsOfTheTable) {
  const std::map<std::string, Rect> rc = RcGeometry(FileText(std::string(KUP_SOURCE_DIR) + "/ui/win32/KupMain.rc"));
  ASSERT_TRUE(rc.count("DIALOG")) << "no dialog in KupMain.rc";
  EXPECT_EQ(rc.at("DIALOG"), DialogUnits({"", 0, 0, ui::form::ClientWidth, ui::form::ClientHeight}));
  for (const ControlPlace& place : FormLayout) {
    SCOPED_TRACE(std::string(place.name));
    const std::string id = ResourceId(place.name);
    ASSERT_TRUE(rc.count(id)) << id;
    EXPECT_EQ(rc.at(id), DialogUnits(place));
  }
  EXPECT_EQ(rc.size(), FormLayout.size() + 1);
}

TEST(LayoutTest, TheLogIsHighEnoughForItsLinesAndNoMore) {
  const ControlPlace* log = nullptr;
  for (const ControlPlace& place : FormLayout) {
    if (place.name == "ListBox") log = &place;
  }
  ASSERT_NE(log, nullptr);
  EXPECT_GE(log->height, ui::form::LogLinesInView * ui::form::LogLineHeight);
  EXPECT_LT(log->height, (ui::form::LogLinesInView + 1) * ui::form::LogLineHeight);
}

}  // namespace
}  // namespace kup::test
