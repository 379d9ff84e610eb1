#pragma once
// The program's main window: the command buttons with their run-time captions, the track grid over
// the point grid with the POI controls between them, the anchored layout, and the listener that
// keeps both grids in step with the active project. Esc and Enter keep it open, the close box ends
// the run.
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <set>

#include "ui/common/AnchorLayout.h"
#include "ui/common/BtdDialog.h"

class QCheckBox;

namespace btd {

class CTrackObjGridListWnd;
class CWpGridListWnd;

// The window caption: "Brenko", a blank and the version line.
QString MainWindowCaption();

class CroamFolio_prjDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CroamFolio_prjDlg(QWidget* parent = nullptr);
  ~CroamFolio_prjDlg() override;

  // Re-reads the button captions and the track grid's first titles in the current UI language.
  void LoadTexts();
  // Refills both grids from the active project and shows the first track's points.
  void RefreshGrids();
  // Save to file needs a track; Show on Map and Merge Tracks stay hidden.
  void UpdateButtons();
  static void OnProjectEvent(int senderId, int eventCode, void* payload, void* userData);

  void OnAbout();
  void OnSysAbout();
  void OnOptions();
  void OnLogFormatSetting();
  void OnMergeTracks();
  // Publishes the ticked tracks as a web-map page and opens it (the button stays hidden).
  void OnShowOnMap();
  void OnExit();
  void OnClose();
  void OnReadFromFile();
  void OnReadFromDevice();
  void OnEraseDevice();
  void OnResetDevice();
  // Configure: the settings dialog of the attached logger.
  void OnConfigDevice();
  void OnSaveToFile();
  void OnHighlightPoi();
  void OnFirstPoi();
  void OnPrevPoi();
  void OnNextPoi();
  void OnLastPoi();

  QPushButton* Button(int id) const { return Control<QPushButton>(id); }
  CTrackObjGridListWnd* TrackGrid() const { return trackGrid_; }
  CWpGridListWnd* PointGrid() const { return pointGrid_; }
  int GetListenerId() const { return listenerId_; }

  void reject() override;  // Esc and the cancel command do nothing

  // The drive-logger kind (0 to 7) of the attached drive, or -1; unset: the removable drives are asked.
  std::function<int()> driveLoggerKind;

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void HandleProjectEvent(int eventCode, void* payload);
  // The ids of the active project's tracks, taken before a read.
  std::set<int32_t> TrackIds() const;
  // After a read: the first track that is not among those ids is focused, scrolled into view and shown
  // in the point grid, so that the user sees what came in; without one nothing changes.
  void ShowFirstNewTrack(const std::set<int32_t>& before);
  // Paints both banner pictures for their labels' sizes and the screen's pixel ratio.
  void UpdateBanners();

  CTrackObjGridListWnd* trackGrid_;
  CWpGridListWnd* pointGrid_;
  QCheckBox* highlight_;
  int listenerId_ = 0;
  AnchorLayout anchors_;
  bool anchored_ = false;
};

// The main window of the run, or none; RefreshMainWindowTexts re-titles it.
CroamFolio_prjDlg* GetMainWindow();
void SetMainWindow(CroamFolio_prjDlg* dialog);
void RefreshMainWindowTexts();

}  // namespace btd
