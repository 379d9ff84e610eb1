#pragma once
// Base of every dialog: ends with the Windows-style codes (IDOK, IDCANCEL, ...), runs modally
// through the UI prompter so that tests can answer it, initialises once before it is first shown,
// and places controls in dialog units of its own font.
#include <QDialog>
#include <QRect>
#include <QString>

namespace btd {

class BtdDialog : public QDialog {
  Q_OBJECT

 public:
  explicit BtdDialog(QWidget* parent = nullptr);

  // Runs the dialog modally (through the installed UI prompter) and returns its end code; a dialog
  // that ended itself while initialising returns that code without being shown.
  int DoModal();
  // Ends the modal run (or hides a modeless dialog) with the code.
  void EndDialog(int code);
  // Runs OnInitDialog once; showing the dialog does it too.
  void EnsureInitialized();
  bool IsInitialized() const { return initialized_; }

  // The widget whose objectName is "c<id>".
  template <class W>
  W* Control(int id) const {
    return findChild<W*>(ControlName(id));
  }
  static QString ControlName(int id) { return QStringLiteral("c%1").arg(id); }
  // Gives the widget the name Control(id) finds it by.
  template <class W>
  static W* Named(W* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
  }
  // The title of a group box, the text of a label or a button; other controls are left alone.
  static void SetControlText(QWidget* control, const QString& text);

  // Dialog units to pixels for the dialog's font (a quarter of the average character width, an
  // eighth of the line height, as the dialog templates count).
  QRect Dlu(int x, int y, int width, int height) const;
  int DluX(int x) const;
  int DluY(int y) const;

  void accept() override;  // IDOK
  void reject() override;  // IDCANCEL
  void done(int code) override;

 protected:
  virtual void OnInitDialog() {}
  // Before the dialog first shows, after OnInitDialog: room for the texts in the UI language. The title
  // is fitted after it, and the dialog is placed on the screen with the size it then has.
  virtual void FitBeforeFirstShow() {}
  void showEvent(QShowEvent* event) override;
  // A title changed while the dialog shows gets its room too.
  void changeEvent(QEvent* event) override;

 private:
  bool initialized_ = false;
  bool initializing_ = false;
  bool endedWhileInitializing_ = false;
  bool fitted_ = false;
};

}  // namespace btd
