#pragma once
// The controls of TKUPFORM by the names of form::FormLayout: the dialog units of the
// resource only come near its pixels, so the view places every control from that table
// when the dialog opens.
#include <string_view>

namespace kup::ui::win32 {

// The control id of the form description's control of that name; 0 for none.
int ControlId(std::string_view name);

}  // namespace kup::ui::win32
