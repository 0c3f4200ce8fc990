#pragma once
// The controls of the dialog by the names of form::FormLayout: their ids, their exact pixel
// places (the dialog units of the template only come near them), and the pictures they show.
#include "ui/win32/WindowsApi.h"

#include <string>
#include <string_view>

namespace kup::ui::win32 {

// The control id of the form description's control of that name; 0 for none.
int ControlId(std::string_view name);

// Puts every control of the dialog at its rectangle of the description and gives the dialog
// the description's client size. After the pictures are set: a bitmap static takes the size
// of its picture.
void PlaceControls(HWND dialog);

// The bitmap resource of a picture of the description: "logo-upper" is LOGO_UPPER.
std::wstring PictureResource(std::string_view picture);

// Whether the program has every picture the dialog shows; false with the system's code of the
// failure as the last error.
bool HasPictures(HINSTANCE instance);

}  // namespace kup::ui::win32
