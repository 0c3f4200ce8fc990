#pragma once
// The tool tips of the port group's items: the port each item leads to ("COM 1": where the
// port map sends COM1, else COM1 itself), asked anew whenever a tip shows, so that a map
// changed while the dialog is open shows at once. As the Qt view's items do.
#include "ui/win32/WindowsApi.h"

#include <string>

namespace kup::ui::win32 {

class PortTips {
 public:
  PortTips() = default;
  PortTips(const PortTips&) = delete;
  PortTips& operator=(const PortTips&) = delete;
  ~PortTips();

  // A tip for each of the dialog's port items, item n (from 0) standing for COM(n+1).
  void Attach(HWND dialog, const int* itemIds, int count);
  // Answers a tip's request for its text (WM_NOTIFY, TTN_GETDISPINFOW); false for any other.
  bool Notify(const NMHDR& header);
  // The text of item n's tip now.
  static std::string Text(int item);

 private:
  HWND FDialog = nullptr;
  HWND FTips = nullptr;
  const int* FItemIds = nullptr;
  int FCount = 0;
  std::wstring FShown;  // the text of the tip on show: the system reads it after Notify
};

}  // namespace kup::ui::win32
