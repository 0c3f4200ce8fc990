// The dialog is described once (form::FormLayout) and each view builds from it: the
// description must make sense as a dialog, its pictures must be those of resources/, and the
// names the core and the operator script go by must be in it. The built dialogs are held to
// it by the views' own tests (gui/dialog, wine/display).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "ui/form/FormCore.h"
#include "ui/form/Layout.h"

namespace kup::test {
namespace {

using ui::form::Control;
using ui::form::ControlKind;
using ui::form::FormLayout;

bool Inside(const Control& inner, const Control& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

bool Overlap(const Control& a, const Control& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

TEST(LayoutTest, EveryControlHasANameOfItsOwnAndLiesInTheDialog) {
  const Control client{ControlKind::Group, "", "", 0, 0, ui::form::ClientWidth, ui::form::ClientHeight};
  std::set<std::string_view> names;
  for (const Control& control : FormLayout) {
    SCOPED_TRACE(std::string(control.name));
    EXPECT_TRUE(names.insert(control.name).second) << "a second control of that name";
    EXPECT_EQ(ui::form::ControlNamed(control.name), &control);
    EXPECT_GT(control.width, 0);
    EXPECT_GT(control.height, 0);
    EXPECT_TRUE(Inside(control, client));
    // No accelerators: an "&" would be drawn as an underline by both views.
    EXPECT_EQ(control.caption.find('&'), std::string_view::npos);
  }
  EXPECT_EQ(ui::form::ControlNamed("Nothing"), nullptr);
}

// A group's items lie in its frame and come after it, so that a view can make the group
// first; nothing else overlaps but the two pictures, the later drawn over the earlier.
TEST(LayoutTest, GroupsHoldTheirItemsAndOnlyThePicturesOverlap) {
  for (std::size_t i = 0; i < FormLayout.size(); ++i) {
    const Control& control = FormLayout[i];
    SCOPED_TRACE(std::string(control.name));
    if (!control.inside.empty()) {
      const Control* group = ui::form::ControlNamed(control.inside);
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->kind, ControlKind::Group);
      EXPECT_LT(group, &control);
      EXPECT_TRUE(Inside(control, *group));
    }
    for (std::size_t j = i + 1; j < FormLayout.size(); ++j) {
      const Control& other = FormLayout[j];
      if (other.inside == control.name || !Overlap(control, other)) continue;
      EXPECT_TRUE(control.kind == ControlKind::Picture && other.kind == ControlKind::Picture) << other.name;
    }
  }
}

// The port items: a choice with the first item chosen, which is its only tab stop and the
// first of the dialog, so that it has the focus when the dialog opens.
TEST(LayoutTest, TheChosenPortComesFirstAndEachChoiceHasOneItemChosen) {
  const Control* firstStop = nullptr;
  for (const Control& control : FormLayout) {
    if ((control.style & ui::form::TabStop) != 0 && !firstStop) firstStop = &control;
  }
  ASSERT_NE(firstStop, nullptr);
  EXPECT_EQ(firstStop->name, "RBCom1");
  EXPECT_NE(firstStop->style & ui::form::Checked, 0U);
  for (const Control& group : FormLayout) {
    if (group.kind != ControlKind::Group) continue;
    SCOPED_TRACE(std::string(group.name));
    int items = 0, chosen = 0, stops = 0;
    bool first = true;
    for (const Control& item : FormLayout) {
      if (item.inside != group.name) continue;
      EXPECT_EQ(item.kind, ControlKind::RadioItem);
      // The first item starts the arrow keys' group; the others belong to it.
      EXPECT_EQ((item.style & ui::form::StartsGroup) != 0, first) << item.name;
      first = false;
      ++items;
      if ((item.style & ui::form::Checked) != 0) ++chosen;
      if ((item.style & ui::form::TabStop) != 0) ++stops;
    }
    EXPECT_EQ(items, 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(stops, 1);
  }
}

TEST(LayoutTest, TheCoresButtonsArePushButtonsAndStartIsTheDefault) {
  std::set<const Control*> seen;
  for (ui::form::Button button : ui::form::Buttons) {
    const Control& control = ui::form::ButtonControl(button);
    EXPECT_EQ(control.kind, ControlKind::PushButton) << control.name;
    EXPECT_TRUE(seen.insert(&control).second) << control.name;
    EXPECT_EQ((control.style & ui::form::Default) != 0, button == ui::form::Button::Start) << control.name;
  }
  int defaults = 0;
  for (const Control& control : FormLayout) defaults += (control.style & ui::form::Default) != 0 ? 1 : 0;
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(ui::form::ButtonControl(ui::form::Button::Cancel).caption, "Abbruch");
}

// A bitmap's width and height, from its file's header; 0 x 0 where it cannot be read.
std::pair<int, int> BitmapSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[26] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M') return {0, 0};
  auto little = [&](int at) {
    return static_cast<std::int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                     static_cast<std::uint32_t>(header[at + 3]) << 24);
  };
  return {little(18), little(22) < 0 ? -little(22) : little(22)};
}

// A picture's control is as large as its picture, which the Win32 view's bitmap static would
// take on anyway.
TEST(LayoutTest, EachPictureIsABitmapOfResourcesOfItsControlsSize) {
  int pictures = 0;
  for (const Control& control : FormLayout) {
    if (control.kind != ControlKind::Picture) {
      EXPECT_TRUE(control.picture.empty()) << control.name;
      continue;
    }
    SCOPED_TRACE(std::string(control.name));
    ++pictures;
    const std::string file = std::string(KUP_SOURCE_DIR) + "/resources/" + std::string(control.picture) + ".bmp";
    EXPECT_EQ(BitmapSize(file), std::make_pair(control.width, control.height)) << file;
  }
  EXPECT_EQ(pictures, 2);
}

TEST(LayoutTest, TheLogIsHighEnoughForItsLinesAndNoMore) {
  const Control* log = ui::form::ControlNamed("ListBox");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->kind, ControlKind::List);
  EXPECT_GE(log->height, ui::form::LogLinesInView * ui::form::LogLineHeight);
  EXPECT_LT(log->height, (ui::form::LogLinesInView + 1) * ui::form::LogLineHeight);
}

}  // namespace
}  // namespace kup::test
