#include "ui/win32/PortTips.h"

#include <commctrl.h>

#include "platform/PortNames.h"
#include "ui/win32/Text.h"

namespace kup::ui::win32 {

PortTips::~PortTips() {
  if (FTips) DestroyWindow(FTips);
}

void PortTips::Attach(HWND dialog, const int* itemIds, int count) {
  FDialog = dialog;
  FItemIds = itemIds;
  FCount = count;
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  FTips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, nullptr, nullptr);
  // No tips is no failure: the items work without them.
  if (!FTips) return;
  for (int i = 0; i < count; ++i) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, itemIds[i]));
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(FTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

bool PortTips::Notify(const NMHDR& header) {
  if (!FTips || header.hwndFrom != FTips || header.code != TTN_GETDISPINFOW) return false;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the system's record begins with the header
  auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
  for (int i = 0; i < FCount; ++i) {
    if (header.idFrom == reinterpret_cast<UINT_PTR>(GetDlgItem(FDialog, FItemIds[i]))) {
      FShown = Widened(Text(i));
      info.lpszText = FShown.data();
      return true;
    }
  }
  return false;
}

std::string PortTips::Text(int item) { return platform::PortDevice(platform::ComPortName(item + 1)); }

}  // namespace kup::ui::win32
