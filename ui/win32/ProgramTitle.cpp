/*
 * Derives the title from the executable's path, lowering letters by the ANSI code page.
 */
#include "ui/win32/ProgramTitle.h"

#include <span>

#include "ui/form/Application.h"
#include "ui/win32/WindowsApi.h"

namespace kup::ui::win32 {

namespace {

void LowerInAnsiCodePage(std::span<char> text) { CharLowerBuffA(text.data(), static_cast<DWORD>(text.size())); }

}  // namespace

std::string TitleOf(std::string_view programPath) { return form::ApplicationTitle(programPath, LowerInAnsiCodePage); }

std::string ProgramTitle() {
  char path[MAX_PATH];
  // A path too long comes back cut to MAX_PATH characters, so the view stays inside the buffer.
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return TitleOf(std::string_view(path, length));
}

}  // namespace kup::ui::win32
