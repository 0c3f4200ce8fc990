// The program: the application object, the dialog, the message loop.
#include "platform/LastResort.h"
#include "platform/StandardStreams.h"
#include "ui/qt/KupApplication.h"
#include "ui/qt/KupMain.h"
#include "ui/qt/ScriptView.h"

int main(int argc, char** argv) {
  if (!kup::platform::EnsureStandardDescriptors()) return 1;
  // What no handler caught (the dialog's making, before the loop) is said and ends the
  // program with 1 rather than an abort.
  return kup::platform::RunToTheEnd("kup", 1, [&] {
    kup::ui::KupApplication app(argc, argv);
    kup::ui::TKUpForm form;
    form.show();
    kup::ui::ScriptView::StartFromEnvironment(form);
    app.exec();
    return 0;
  });
}
