/*
 * Keeps one application object for the whole test program and runs its events on behalf of the
 * tests. The environment is registered during static initialisation, but the application exists
 * only from its SetUp to its TearDown, so App() must not be called outside that span. Message
 * boxes are found by a polling timer, which also fires in a nested event loop, so a test blocked
 * inside a click still gets its box answered.
 */
#include "GuiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace kup::ui::test {

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so both must outlive it; locals would dangle
    // once SetUp returns.
    static int argc = 1;
    static char name[] = "gui_dialog_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<KupApplication>(argc, argv);
  }
  void TearDown() override { app.reset(); }
  std::unique_ptr<KupApplication> app;
};

QtEnvironment* const environment = static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

}  // namespace

KupApplication& App() { return *environment->app; }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    // The condition gets a last look, since it may have come true during the final wait.
    if (clock.elapsed() > timeoutMs) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(1);
  }
  return true;
}

int ExecWithin(int timeoutMs) {
  QTimer limit;  // dies with this call: it must not end a later test's loop
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  limit.start(timeoutMs);
  return QCoreApplication::exec();
}

BoxWatcher::BoxWatcher() {
  FTimer.setInterval(10);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
  FTimer.start();
}

void BoxWatcher::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  BoxSeen seen{box->windowTitle(), box->text(), box->icon(), {}};
  for (QAbstractButton* button : box->buttons()) seen.buttons << button->text().remove(u'&');
  FSeen.push_back(seen);
  // The callback runs before the click, while the box is still open.
  if (OnBox) OnBox(seen);
  QAbstractButton* answer = box->button(QMessageBox::Ok);
  if (!answer && box->buttons().size() == 1) answer = box->buttons().front();
  if (answer) QTest::mouseClick(answer, Qt::LeftButton);
}

void DialogTest::SetUp() {
  App();
  form = std::make_unique<TKUpForm>();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void DialogTest::TearDown() { form.reset(); }

void DialogTest::Type(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(form->windowHandle(), key, modifiers);
}

void DialogTest::Type(char character) { QTest::keyClick(form->windowHandle(), character); }

}  // namespace kup::ui::test
