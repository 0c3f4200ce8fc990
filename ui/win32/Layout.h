#pragma once
// Where each control of TKUPFORM sits, in client pixels: the dialog units of the resource
// only come near, so the view places every control from this table when the dialog opens.
#include <array>

namespace kup::ui::win32 {

struct ControlRect {
  int id;
  int left, top, width, height;
};

inline constexpr int ClientWidth = 475;
inline constexpr int ClientHeight = 130;

// Every control of the form description; the port items inside the group's frame.
const std::array<ControlRect, 11>& FormLayout();

}  // namespace kup::ui::win32
