#pragma once
// The program's main window. For now the frame without the project: command buttons with their
// run-time captions, the anchored layout, the POI controls and empty grids; Esc and Enter keep it
// open, the close box ends the run.
#include <QPushButton>

#include "ui/AnchorLayout.h"
#include "ui/BtdDialog.h"

namespace btd {

// The window caption: "Brenko", a blank and the version line.
QString MainWindowCaption();

class CroamFolio_prjDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CroamFolio_prjDlg(QWidget* parent = nullptr);
  ~CroamFolio_prjDlg() override;

  // Re-reads the button captions in the current UI language.
  void LoadTexts();

  void OnAbout();
  void OnClose();

  QPushButton* Button(int id) const { return Control<QPushButton>(id); }

  void reject() override;  // Esc and the cancel command do nothing

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  AnchorLayout anchors_;
  bool anchored_ = false;
};

// The main window of the run, or none; RefreshMainWindowTexts re-titles it.
CroamFolio_prjDlg* GetMainWindow();
void SetMainWindow(CroamFolio_prjDlg* dialog);
void RefreshMainWindowTexts();

}  // namespace btd
