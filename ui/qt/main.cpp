// The program: the application object, the dialog, the message loop.
#include "platform/StandardStreams.h"
#include "ui/qt/KupApplication.h"
#include "ui/qt/KupMain.h"
#include "ui/qt/ScriptView.h"

int main(int argc, char** argv) {
  if (!kup::platform::EnsureStandardDescriptors()) return 1;
  kup::ui::KupApplication app(argc, argv);
  kup::ui::TKUpForm form;
  form.show();
  kup::ui::ScriptView::StartFromEnvironment(form);
  app.exec();
  return 0;
}
