#pragma once
// TKUpForm: the operator's dialog. The operator picks the port, starts an update run,
// follows it in the gauge and the three-line log, and cancels or leaves.
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/TSerial.h"
#include "update/UpdateHost.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace Ui {
class TKUpForm;
}

namespace kup::ui {

class TGauge;

class TKUpForm : public QDialog, public update::UpdateHost {
  Q_OBJECT

 public:
  explicit TKUpForm(QWidget* parent = nullptr);
  ~TKUpForm() override;

  // The components, named as in the form description.
  std::unique_ptr<serial::TSerial> Serial;
  QGroupBox* RGCom = nullptr;
  QPushButton* BtnStart = nullptr;
  TGauge* Gauge = nullptr;
  QPushButton* BtnExit = nullptr;
  QPushButton* BtnCancel = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QListWidget* ListBox = nullptr;
  QTimer* Timer1 = nullptr;
  QCheckBox* CBMemClear = nullptr;

  // The port group's selected item: 0 for "COM 1", 1 for "COM 2".
  int RGComIndex() const;

  // Handlers.
  void FormCreate();
  void BtnStartClick();
  void BtnExitClick();
  void BtnCancelClick();
  // Sees every character typed in the dialog before the focused control; a character set
  // to 0 here reaches no control.
  void FormKeyPress(char16_t& key);
  void Timer1Timer();

  // UpdateHost.
  void ClearLog() override;
  // Appends a line and keeps the last three lines in view.
  void AddLog(const std::string& line) override;
  void PhaseChanged(update::RunPhase phase) override;
  int Progress() const override;
  void SetProgress(int progress) override;
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  bool MemClear() const override;
  bool Cancelled() const override { return FCancel; }
  void ClearCancel() override { FCancel = false; }
  std::int32_t Ticks() const override { return FTicks; }

 public slots:
  // Esc is the dialog's own key: it never rejects the dialog.
  void reject() override {}

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Enter, without Shift, Ctrl or Alt: the focused push button if one has the focus, else
  // the default button; a disabled button ignores it.
  void DefaultButtonKey();
  // The button that Enter presses while the given widget has the focus.
  QPushButton* EnterButton(const QObject* focused) const;
  // Centres the window with its frame, as far as the frame is known yet.
  void Centre();
  // A control that loses its enabled state while it has the focus hands the focus to the
  // dialog itself, so that Esc still reaches FormKeyPress.
  void SetControlEnabled(QWidget* control, bool enabled);

  std::unique_ptr<Ui::TKUpForm> FUi;
  std::array<QRadioButton*, 2> FPortItems{};
  bool FCancel = false;
  bool FCentredWithFrame = false;
  std::int32_t FTicks = 0;
};

}  // namespace kup::ui
