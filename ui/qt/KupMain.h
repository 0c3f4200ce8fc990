#pragma once
// TKUpForm: the operator's dialog on Qt. What it does lives in form::FormCore; this class
// builds the widgets of the form description (form::FormLayout), binds them to the core's
// handlers and shows what the core tells it.
#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "ui/form/FormCore.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kup::ui {

class TGauge;

class TKUpForm : public QDialog, public form::FormCore {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TKUpForm)

 public:
  explicit TKUpForm(QWidget* parent = nullptr);
  ~TKUpForm() override;

  // The components, named as in the form description (Serial is the core's).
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
  // The tool tip of port item n now: the device behind COM(n+1).
  static std::string PortTip(int item);

  QPushButton* ButtonOf(form::Button button) const;

 public slots:
  // Esc is the dialog's own key: it never rejects the dialog.
  void reject() override {}

 protected:
  // FormCore's view.
  void ShowLogCleared() override;
  void ShowLogLine(const std::string& line, int topLine) override;
  void ShowButtonEnabled(form::Button button, bool enabled) override;
  void ShowGauge(const form::GaugeModel& gauge) override;
  int SelectedPort() const override { return RGComIndex(); }
  bool MemClearChecked() const override;
  void Quit() override;
  void ShowFailure(const std::string& message) override;
  void RecolourLogos() override;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Makes the widgets of the form description, in its order, which is also the tab order.
  void BuildControls();
  // Which of the three push buttons the widget is, if any.
  std::optional<form::Button> ButtonAt(const QObject* widget) const;
  // Each port item's tool tip: the device behind it ("COM 1": what COM1 stands for).
  void ShowPortDevices();
  // Centres the window with its frame, as far as the frame is known yet.
  void Centre();

  std::array<QRadioButton*, 2> FPortItems{};
  bool FCentredWithFrame = false;
};

}  // namespace kup::ui
