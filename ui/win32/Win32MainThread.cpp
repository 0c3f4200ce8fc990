/*
 * Runs the main thread's messages and brings calls from other threads onto it. Post queues a call
 * under the lock and wakes the message-only window, whose procedure runs the queue through
 * RunCalls. Run and ProcessMessages share Dispatch, so keys act alike in the main loop and inside
 * a handler. A quit met by ProcessMessages is held until Run is back at the top of its loop.
 */
#include "ui/win32/Win32MainThread.h"

#include "platform/FailureText.h"
#include "ui/win32/KupMain.h"
#include "ui/win32/ProgramTitle.h"

namespace kup::ui::win32 {

namespace {

constexpr UINT RunCallsMessage = WM_APP + 1;
constexpr wchar_t CallWindowClass[] = L"KupMainThreadCalls";

}  // namespace

Win32MainThread::Win32MainThread(HINSTANCE instance) : FInstance(instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CallWindowProc;
  windowClass.hInstance = FInstance;
  windowClass.lpszClassName = CallWindowClass;
  RegisterClassW(&windowClass);
  FCallWindow = CreateWindowExW(0, CallWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, FInstance, nullptr);
  SetWindowLongPtrW(FCallWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32MainThread::~Win32MainThread() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Calls still queued are dropped without being run.
    FCalls.clear();
  }
  // The window goes before its class, which cannot be unregistered while a window of it exists.
  if (FCallWindow) DestroyWindow(FCallWindow);
  UnregisterClassW(CallWindowClass, FInstance);
}

void Win32MainThread::Run() {
  MSG msg;
  for (;;) {
    // The top of the loop: no handler runs here.
    if (const std::optional<int> exitCode = FHeldQuit.Release(true)) PostQuitMessage(*exitCode);
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) return;
    Dispatch(msg);
  }
}

void Win32MainThread::Dispatch(MSG& msg) {
  // The form sees a key first, because the dialog manager would otherwise use up keys such as Tab,
  // Enter and Esc.
  if (FForm && FForm->PreviewKey(msg)) return;
  if (FForm && FForm->Handle() && IsDialogMessageW(FForm->Handle(), &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Win32MainThread::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posting the quit again here would make this same loop meet it over and over.
      FHeldQuit.Request(static_cast<int>(msg.wParam));
      continue;
    }
    Dispatch(msg);
  }
}

void Win32MainThread::WaitForMessages(std::chrono::milliseconds bound) {
  // A negative bound would turn into a huge unsigned wait.
  if (bound.count() <= 0) return;
  // MWMO_INPUTAVAILABLE makes input that was already seen but not yet removed end the wait as
  // well.
  MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(bound.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32MainThread::Post(std::function<void()> call) {
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(FLock);
    first = FCalls.empty();
    FCalls.push_back(std::move(call));
  }
  // One message runs every call queued until it is handled.
  if (first) PostMessageW(FCallWindow, RunCallsMessage, 0, 0);
}

void Win32MainThread::RunCalls() {
  // Only what is queued now: a call that posts again runs at the next message.
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> guard(FLock);
    pending.swap(FCalls);
  }
  // Run outside the lock, so that a call may itself use Post without a deadlock.
  for (auto& call : pending) call();
}

LRESULT CALLBACK Win32MainThread::CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != RunCallsMessage) return DefWindowProcW(window, message, wParam, lParam);
  auto* services = reinterpret_cast<Win32MainThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!services) return 0;
  // Nothing may unwind through the window system's frames.
  try {
    services->RunCalls();
  } catch (const std::exception& e) {
    services->ShowException(e);
  }
  return 0;
}

void Win32MainThread::ShowErrorDialog(const std::string& text) {
  MessageBoxA(FForm ? FForm->Handle() : nullptr, text.c_str(), platform::ErrorTitle, MB_OK | MB_ICONSTOP);
}

void Win32MainThread::ShowException(const std::exception& e) {
  if (FForm) {
    FForm->ShowDefault(e);
    return;
  }
  // An exception without a failure text shows no box.
  if (const std::optional<std::string> message = platform::FailureText(e)) {
    MessageBoxA(nullptr, message->c_str(), ProgramTitle().c_str(), MB_OK | MB_ICONSTOP);
  }
}

}  // namespace kup::ui::win32
