// Whole update runs started from the dialog, against kup-sim on a pseudo-terminal.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <set>
#include <tuple>

#include "GuiSupport.h"
#include "tests/support/ShippedImage.h"
#include "ui/qt/Gauge.h"

namespace kup::ui::test {
namespace {

// kup-sim on its pty; the dialog's COMn names it. Its output is read by the event loop, so
// it never stalls on a full pipe while a run keeps the test busy.
class Device {
 public:
  explicit Device(QStringList args) {
    args.prepend("50");
    args.prepend("--power-delay");
    sim.setProgram(KUP_SIM);
    sim.setArguments(args);
    sim.start();
    if (!sim.waitForStarted(10000)) return;
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    port = QString::fromLocal8Bit(sim.readLine()).trimmed();
  }
  ~Device() {
    if (sim.state() != QProcess::NotRunning) {
      sim.kill();
      sim.waitForFinished(5000);
    }
  }
  // The simulator's exit code once it has ended (it does once the port was closed after a
  // power-up), with everything it wrote to standard error.
  int Finish(QString& errors) {
    const bool ended = sim.waitForFinished(10000);
    errors = QString::fromLocal8Bit(sim.readAllStandardError());
    return ended && sim.exitStatus() == QProcess::NormalExit ? sim.exitCode() : -1;
  }

  QProcess sim;
  QString port;
};

QStringList Log(const TKUpForm& form) {
  QStringList lines;
  for (int i = 0; i < form.ListBox->count(); ++i) lines << form.ListBox->item(i)->text();
  return lines;
}

using Buttons = std::tuple<bool, bool, bool>;  // Start, Exit, Abbruch enabled

Buttons ButtonsOf(const TKUpForm& form) {
  return {form.BtnStart->isEnabled(), form.BtnExit->isEnabled(), form.BtnCancel->isEnabled()};
}

const Buttons Idle{true, true, true};
const Buttons AwaitingPowerUp{false, false, true};
const Buttons Dialogue{false, false, false};

class RunTest : public DialogTest {
 protected:
  // Starts the device and the dialog; port 1 or 2 names the device.
  void Start(const QStringList& simArgs, int port = 1) {
    device = std::make_unique<Device>(simArgs);
    ASSERT_FALSE(device->port.isEmpty()) << "kup-sim gave no port";
    envName = QByteArray("KUP_COM") + QByteArray::number(port);
    qputenv(envName.constData(), device->port.toLocal8Bit());
    DialogTest::SetUp();
  }
  void SetUp() override {}  // each test starts its device first
  void TearDown() override {
    DialogTest::TearDown();
    device.reset();
    if (!envName.isEmpty()) qunsetenv(envName.constData());
  }

  // Watches the dialog while a run goes on: button states, the gauge and the log.
  void Watch() {
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (!form) return;
      states.insert(ButtonsOf(*form));
      maxProgress = std::max(maxProgress, GaugeFigures(*form).Progress());
    });
    watch.start();
  }

  // The clean-up of the run is complete.
  void ExpectCleanedUp() {
    EXPECT_EQ(ButtonsOf(*form), Idle);
    EXPECT_EQ(GaugeFigures(*form).Progress(), 0);
    EXPECT_FALSE(form->Cancelled());
    EXPECT_FALSE(form->Serial->Active());
  }

  std::unique_ptr<Device> device;
  QByteArray envName;
  QTimer watch;
  std::set<Buttons> states;
  int maxProgress = 0;
};

QStringList Success(bool memClear = false) {
  QStringList lines;
  for (const std::string& line : kup::test::SuccessfulLog(memClear)) lines << QString::fromStdString(line);
  return lines;
}

TEST_F(RunTest, AClickOnStartRunsTheWholeUpdate) {
  // The device takes its time over the last records, so that the full gauge is seen.
  const QString endRecord = QString::number(kup::test::ShippedImage().EndRecord());
  Start({"--expect-image", KUP_IMAGE, "--fault", "delay-at=" + endRecord + ":300", "--fault",
         "delay-at=" + QString::number(endRecord.toInt() + 1) + ":300"});
  BoxWatcher boxes;
  Watch();
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);  // returns when the run has ended

  EXPECT_EQ(Log(*form), Success());
  EXPECT_EQ(form->ListBox->indexAt(QPoint(4, 6)).row(), Success().size() - 3);  // the last three lines in view
  EXPECT_TRUE(boxes.Seen().empty());
  ExpectCleanedUp();
  EXPECT_EQ(maxProgress, kup::test::ShippedImage().blocks);
  // Between the states of the run, and nothing else.
  for (const Buttons& state : states) EXPECT_TRUE(state == Idle || state == AwaitingPowerUp || state == Dialogue);
  EXPECT_TRUE(states.count(Dialogue));
  QString errors;
  EXPECT_EQ(device->Finish(errors), 0) << errors.toStdString();
  EXPECT_TRUE(errors.contains("verdict: good")) << errors.toStdString();
}

TEST_F(RunTest, TheMemoryClearBoxTickedDuringThePowerUpWaitCounts) {
  // The device powers up late enough for the operator to tick the box while the run waits.
  Start({"--power-delay", "1500", "--expect-image", KUP_IMAGE});
  BoxWatcher boxes;
  bool ticked = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (ticked || form->ListBox->count() == 0) return;
    ticked = true;
    EXPECT_EQ(ButtonsOf(*form), AwaitingPowerUp);
    QTest::mouseClick(form->CBMemClear, Qt::LeftButton);
  });
  ticker.start(20);
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);

  EXPECT_TRUE(ticked);
  EXPECT_TRUE(form->CBMemClear->isChecked());
  EXPECT_EQ(Log(*form), Success(true));
  EXPECT_TRUE(boxes.Seen().empty());
  ExpectCleanedUp();
  QString errors;
  EXPECT_EQ(device->Finish(errors), 0) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QString::fromStdString("chips erased: " + kup::test::ErasedChipsText(true) + ";")))
      << errors.toStdString();
}

TEST_F(RunTest, AbbruchDuringThePowerUpWaitEndsTheRunSilently) {
  Start({"--fault", "silent"});
  BoxWatcher boxes;
  Watch();
  bool clicked = false;
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    if (clicked || form->ListBox->count() == 0) return;
    clicked = true;
    EXPECT_EQ(ButtonsOf(*form), AwaitingPowerUp);
    QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
  });
  clicker.start(20);
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);

  EXPECT_TRUE(clicked);
  EXPECT_EQ(Log(*form), QStringList{"Connect Korvald to AC !"});
  EXPECT_TRUE(boxes.Seen().empty());
  ExpectCleanedUp();
}

TEST_F(RunTest, EscDuringALaterWaitEndsTheRunSilently) {
  // An acknowledgement near block record 100 comes late: the run cannot end before Esc.
  Start({"--fault", "delay-at=105:20000"});
  BoxWatcher boxes;
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (pressed || GaugeFigures(*form).Progress() < 90) return;
    pressed = true;
    EXPECT_EQ(ButtonsOf(*form), Dialogue);
    // The focus left the Start button when the run disabled it: Esc reaches the dialog.
    EXPECT_EQ(QApplication::focusWidget(), form.get());
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
  });
  presser.start(20);
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);

  EXPECT_TRUE(pressed);
  EXPECT_EQ(Log(*form), Success().mid(0, Success().size() - 1));
  EXPECT_TRUE(boxes.Seen().empty());
  ExpectCleanedUp();
}

TEST_F(RunTest, AFailedRunShowsItsMessageAfterTheCleanUp) {
  Start({"--fault", "wrong-id"});
  BoxWatcher boxes;
  Buttons whileShown{};
  bool portOpenWhileShown = true;
  boxes.OnBox = [&](const BoxSeen&) {
    whileShown = ButtonsOf(*form);
    portOpenWhileShown = form->Serial->Active();
  };
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);

  ASSERT_EQ(boxes.Seen().size(), 1u);
  const BoxSeen& box = boxes.Seen().front();
  EXPECT_EQ(box.text, "Hardware antwortet falsch !.");
  EXPECT_EQ(box.title, KupApplication::Title());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{"OK"});
  EXPECT_EQ(whileShown, Idle);
  EXPECT_FALSE(portOpenWhileShown);
  EXPECT_EQ(Log(*form), QStringList{"Connect Korvald to AC !"});
  ExpectCleanedUp();
}

TEST_F(RunTest, ACloseRequestDuringARunTakesEffectAfterIt) {
  Start({"--expect-image", KUP_IMAGE}, 2);
  form->RGCom->findChild<QRadioButton*>("RBCom2")->setChecked(true);
  BoxWatcher boxes;
  bool closed = false;
  bool visibleAfterClose = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (closed || GaugeFigures(*form).Progress() < 50) return;
    closed = true;
    form->close();  // what the window system's close request does
    visibleAfterClose = form->isVisible();
  });
  closer.start(20);
  QTimer::singleShot(0, [&] { QTest::mouseClick(form->BtnStart, Qt::LeftButton); });
  EXPECT_EQ(ExecWithin(240000), 0);

  EXPECT_TRUE(closed);
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_EQ(Log(*form), Success());  // the run went on to its end on port 2
  ExpectCleanedUp();
  EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(RunTest, APortThatDoesNotExistShowsTheSystemsText) {
  QTemporaryDir dir;
  envName = "KUP_COM1";
  qputenv("KUP_COM1", dir.filePath("ttyMissing").toLocal8Bit());
  DialogTest::SetUp();
  BoxWatcher boxes;
  form->AddLog("from before");
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);

  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen().front().title, "Fehler");
  EXPECT_EQ(boxes.Seen().front().text, "No such file or directory");
  EXPECT_EQ(boxes.Seen().front().buttons, QStringList{"OK"});
  EXPECT_TRUE(Log(*form).isEmpty());  // cleared by the run, nothing written
  ExpectCleanedUp();
}

// Points XDG_CONFIG_HOME at a folder of the test's for the life of the object, and keeps
// KUP_COM1 and KUP_COM2 unset: the ports are named by the user's port map alone.
class UserPortMap {
 public:
  UserPortMap() : oldConfig_(qgetenv("XDG_CONFIG_HOME")), hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qunsetenv("KUP_COM1");
    qunsetenv("KUP_COM2");
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    QDir(dir_.path()).mkpath("kup");
  }
  ~UserPortMap() {
    if (hadConfig_) {
      qputenv("XDG_CONFIG_HOME", oldConfig_);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
  }
  UserPortMap(const UserPortMap&) = delete;
  UserPortMap& operator=(const UserPortMap&) = delete;
  void Write(const QString& text) const {
    QFile file(dir_.filePath("kup/ports.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toLocal8Bit());
  }
  QString File() const { return dir_.filePath("kup/ports.conf"); }

 private:
  QTemporaryDir dir_;
  QByteArray oldConfig_;
  bool hadConfig_;
};

// An operator started from the desktop sets no variable: COM 1 reaches kup-sim through the
// user's port map, each item shows its device as a tool tip, and a mapped port that does not
// open gives the system's text in the "Fehler" box as ever.
TEST_F(RunTest, APortOfTheUsersMapIsUpdatedAndShownAsItsItemsToolTip) {
  device = std::make_unique<Device>(QStringList{"--expect-image", KUP_IMAGE});
  ASSERT_FALSE(device->port.isEmpty()) << "kup-sim gave no port";
  const UserPortMap map;
  QTemporaryDir missing;
  const QString absent = missing.filePath("ttyUSB-unplugged");
  map.Write("# the station's adapters\nCOM1=" + device->port + "\nCOM2=" + absent + "\n");
  DialogTest::SetUp();
  auto* com1 = form->findChild<QRadioButton*>("RBCom1");
  auto* com2 = form->findChild<QRadioButton*>("RBCom2");
  ASSERT_NE(com1, nullptr);
  ASSERT_NE(com2, nullptr);
  EXPECT_EQ(com1->toolTip(), device->port);
  EXPECT_EQ(com2->toolTip(), absent);

  BoxWatcher boxes;
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);
  EXPECT_EQ(Log(*form), Success());
  EXPECT_TRUE(boxes.Seen().empty());
  ExpectCleanedUp();
  QString errors;
  EXPECT_EQ(device->Finish(errors), 0) << errors.toStdString();
  EXPECT_TRUE(errors.contains("verdict: good")) << errors.toStdString();

  com2->setChecked(true);
  QTest::mouseClick(form->BtnStart, Qt::LeftButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen().front().title, "Fehler");
  EXPECT_EQ(boxes.Seen().front().text, "No such file or directory");
  ExpectCleanedUp();

  // A map changed while the dialog is open shows at the next tool tip.
  map.Write("COM2=/dev/serial/by-id/usb-FTDI_FT232R_A10KX3QZ-if00-port0\n");
  QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), com2->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(com2, &hover);
  EXPECT_EQ(com2->toolTip(), "/dev/serial/by-id/usb-FTDI_FT232R_A10KX3QZ-if00-port0");
}

// A map that is a folder is no map: the dialog comes up, its ports lead where nothing names
// them, and nothing is opened to find that out.
TEST_F(RunTest, AUsersMapThatIsAFolderIsPassedOver) {
  const UserPortMap map;
  ASSERT_TRUE(QDir().mkpath(map.File()));
  DialogTest::SetUp();
  auto* com1 = form->findChild<QRadioButton*>("RBCom1");
  ASSERT_NE(com1, nullptr);
  EXPECT_EQ(com1->toolTip(), "/dev/ttyS0");
  EXPECT_TRUE(form->BtnStart->isEnabled());
}

}  // namespace
}  // namespace kup::ui::test
