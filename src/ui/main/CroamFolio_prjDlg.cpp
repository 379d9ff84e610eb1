/*
 * Builds the main window from tables of dialog-unit rectangles, caption ids and anchor
 * percentages, and passes its commands to other modules. Project events enter through
 * OnProjectEvent and mostly end in RefreshGrids, which refills the track grid and then gives the
 * focused track to the point grid. The point grid's shownTrack holds which track is on display and
 * has to change together with the grid's content. The constructor creates the controls and
 * registers the listener; OnInitDialog sets up the anchors, the first fill and the texts.
 */
#include "ui/main/CroamFolio_prjDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QResizeEvent>

#include "base/PtrList.h"
#include "config/MassStorageLogger.h"
#include "log/LogImport.h"
#include "platform/Prompter.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/common/Artwork.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/DriveConfigDispatch.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/grids/LineSelectRows.h"
#include "ui/main/CAboutBrenkoDlg.h"
#include "ui/main/COptionsDlg.h"
#include "ui/main/DeviceCommands.h"
#include "ui/main/MergeTracksCommand.h"
#include "ui/main/ReadFromFileCmd.h"
#include "ui/main/SaveToFileCmd.h"
#include "ui/main/ShowOnMapCommand.h"
#include "ui/serial/CLogFormatSettingDlg.h"
#include "ui/serial/SerialConfigCommand.h"

namespace btd {

namespace {

// Not owned. InitInstance sets it around the modal run, and outside that run it is null, so users
// have to test it.
CroamFolio_prjDlg* g_mainWindow = nullptr;

// The rectangle is in dialog units and goes through Dlu before use. The text is a placeholder that
// LoadTexts replaces for the ids in kCaptions; the four arrow buttons keep theirs.
struct ButtonSpec {
  int id;
  int x, y, width, height;
  const char* templateText;
};

// In the order of the members.
constexpr ButtonSpec kButtons[] = {
    {1014, 3, 67, 96, 22, "Read from device"},
    {1015, 101, 67, 96, 22, "Erase device"},
    {1016, 101, 329, 96, 22, "Config device"},
    {1021, 199, 67, 96, 22, "Merge Tracks..."},
    {1017, 297, 329, 96, 22, "Options"},
    {1020, 494, 329, 96, 22, "About..."},
    {1018, 395, 67, 96, 22, "Save to file"},
    {1019, 494, 329, 96, 22, "Exit"},
    {1023, 3, 330, 96, 22, "Log Format Setting"},
    {1008, 494, 67, 96, 22, "Read from file"},
    {1009, 199, 67, 96, 22, "Show on Map"},
    {1223, 199, 329, 96, 22, "Reset Device"},
    {1010, 558, 168, 10, 10, ">"},
    {1013, 546, 168, 10, 10, "<"},
    {1012, 570, 168, 16, 10, ">>"},
    {1024, 528, 168, 16, 10, "<<"},
};

// Each id needs an entry in kButtons as well, because LoadTexts uses the button it looks up
// without a test.
struct CaptionSpec {
  int id;
  unsigned stringId;
};

// The twelve command buttons, in the order their captions are set.
constexpr CaptionSpec kCaptions[] = {
    {1014, 230}, {1015, 232}, {1016, 233}, {1017, 61194}, {1018, 367}, {1019, 57665},
    {1021, 434}, {1020, 433}, {1023, 435}, {1008, 412},   {1009, 445}, {1223, 282},
};

// Each corner follows the given share of the window's growth, horizontal then vertical. Equal
// corners move a control without resizing it; different ones stretch it.
struct AnchorSpec {
  int id;
  AnchorPercent leftTop;
  AnchorPercent rightBottom;
};

// Control 1233 ends and 1234 begins at 30 percent of the height, and the row between them (1150
// and the arrows) is anchored there too, so the gap stays constant: 100 pixels more height moves
// all of these edges down by 30. Controls without an entry, such as 1014 and 1015, keep their
// place at the top left.
constexpr AnchorSpec kAnchors[] = {
    {1018, {100, 0}, {100, 0}},     {1008, {100, 0}, {100, 0}},     {1016, {0, 100}, {0, 100}},
    {1223, {0, 100}, {0, 100}},     {1017, {0, 100}, {0, 100}},     {1023, {0, 100}, {0, 100}},
    {1020, {100, 100}, {100, 100}}, {1019, {100, 100}, {100, 100}}, {1233, {0, 0}, {100, 30}},
    {1234, {0, 30}, {100, 100}},    {1022, {0, 0}, {100, 0}},       {1150, {100, 30}, {100, 30}},
    {1010, {100, 30}, {100, 30}},   {1013, {100, 30}, {100, 30}},   {1012, {100, 30}, {100, 30}},
    {1024, {100, 30}, {100, 30}},
};

krnProject_C* ActiveProject() { return GetProjectMgr()->project; }

// The smallest client size in dialog units: "About" (right-anchored) stays clear of "Options", and
// the track grid keeps two rows in view.
constexpr unsigned kHighlightPoiText = 4423;  // "Highlight POI"

// "Options" ends at 297 + 96 = 393. At 496 the window is 97 units narrower than its template width
// of 593, which brings "About" from 494 to 397, 4 units clear.
constexpr int kMinimumWidthDlu = 496;
// 54 units less than the template's 354. The upper grid gives up 30 percent of that, about 16 of
// its 72 units, and the lower one the remaining 38 of its 139.
constexpr int kMinimumHeightDlu = 300;

}  // namespace

QString MainWindowCaption() { return QStringLiteral("Brenko") + QLatin1Char(' ') + Qs(kVersionText); }

// The connections look buttons up by id, so they have to follow the loop that creates them. The
// listener is registered last, so no project event can reach a window whose grids do not exist
// yet.
CroamFolio_prjDlg::CroamFolio_prjDlg(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c102"));
  // setWindowFlags replaces the whole set, so the title, system menu and close button have to be
  // named along with the minimise and maximise buttons.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  auto* banner = new QLabel(this);
  banner->setObjectName(ControlName(1007));
  banner->setGeometry(Dlu(3, 3, 400, 55));
  auto* banner2 = new QLabel(this);
  banner2->setObjectName(ControlName(1022));
  banner2->setGeometry(Dlu(190, 3, 400, 55));
  // The two banners overlap from 190 to 403 units. This one goes underneath, so that 1007 stays
  // whole while 1022 stretches to the right with the window.
  banner2->lower();
  for (const ButtonSpec& b : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(b.templateText), this);
    // No command is Enter's: it would start the first one, which talks to the logger.
    button->setAutoDefault(false);
    button->setObjectName(ControlName(b.id));
    button->setGeometry(Dlu(b.x, b.y, b.width, b.height));
  }
  highlight_ = new QCheckBox(QStringLiteral("Highlight POI"), this);
  highlight_->setObjectName(ControlName(1150));
  // Wider than its template, to the left, so that the longer translations fit.
  highlight_->setGeometry(Dlu(420, 168, 105, 10));
  trackGrid_ = new CTrackObjGridListWnd(this);
  trackGrid_->setGeometry(Dlu(3, 92, 587, 72));
  pointGrid_ = new CWpGridListWnd(this);
  pointGrid_->setGeometry(Dlu(3, 181, 587, 139));
  // The same size as the anchor base in OnInitDialog; the two have to change together.
  resize(Dlu(0, 0, 593, 354).size());
  // Below this the bottom buttons would run into each other and the grids would have no rows left.
  setMinimumSize(Dlu(0, 0, kMinimumWidthDlu, kMinimumHeightDlu).size());
  setWindowIcon(ApplicationIcon());
  setSizeGripEnabled(true);
  connect(Button(1020), &QPushButton::clicked, this, [this] { OnAbout(); });
  connect(Button(1017), &QPushButton::clicked, this, [this] { OnOptions(); });
  connect(Button(1023), &QPushButton::clicked, this, [this] { OnLogFormatSetting(); });
  connect(Button(1021), &QPushButton::clicked, this, [this] { OnMergeTracks(); });
  connect(Button(1009), &QPushButton::clicked, this, [this] { OnShowOnMap(); });
  connect(Button(1019), &QPushButton::clicked, this, [this] { OnExit(); });
  connect(Button(1008), &QPushButton::clicked, this, [this] { OnReadFromFile(); });
  connect(Button(1018), &QPushButton::clicked, this, [this] { OnSaveToFile(); });
  connect(Button(1223), &QPushButton::clicked, this, [this] { OnResetDevice(); });
  connect(Button(1014), &QPushButton::clicked, this, [this] { OnReadFromDevice(); });
  connect(Button(1015), &QPushButton::clicked, this, [this] { OnEraseDevice(); });
  connect(Button(1016), &QPushButton::clicked, this, [this] { OnConfigDevice(); });
  // The point grid's hook runs the same command as button 1018.
  pointGrid_->onExportInstead = [this] { OnSaveToFile(); };
  connect(highlight_, &QCheckBox::clicked, this, [this] { OnHighlightPoi(); });
  connect(Button(1024), &QPushButton::clicked, this, [this] { OnFirstPoi(); });
  connect(Button(1013), &QPushButton::clicked, this, [this] { OnPrevPoi(); });
  connect(Button(1010), &QPushButton::clicked, this, [this] { OnNextPoi(); });
  connect(Button(1012), &QPushButton::clicked, this, [this] { OnLastPoi(); });
  listenerId_ = RegisterProjectListener(&CroamFolio_prjDlg::OnProjectEvent, this);
}

// Unregistering stops events from arriving with a pointer to a destroyed window. The global is
// cleared only when it names this window, so another one that has been set since is kept.
CroamFolio_prjDlg::~CroamFolio_prjDlg() {
  UnregisterProjectListener(listenerId_);
  if (g_mainWindow == this) {
    g_mainWindow = nullptr;
  }
}

void CroamFolio_prjDlg::OnInitDialog() {
  setWindowTitle(MainWindowCaption());
  // The controls stand where the template puts them for its own size, whatever size the window
  // has been given since.
  anchors_.SetBase(Dlu(0, 0, 593, 354).size());
  for (const AnchorSpec& a : kAnchors) {
    anchors_.Add(Control<QWidget>(a.id), a.leftTop, a.rightBottom);
  }
  // Until now resizeEvent has left the controls alone. The Apply that follows catches up with any
  // size the window was given in the meantime.
  anchored_ = true;
  anchors_.Apply(size());
  // Exit has the same rectangle as About, and 1009 the same as 1021, so showing both of a pair
  // would stack them.
  Button(1019)->hide();
  Button(1009)->hide();
  Button(1021)->hide();
  RefreshGrids();
  LoadTexts();
  // The first focus is on the tracks: Enter or Space must not start a command that talks to a logger.
  trackGrid_->setFocus(Qt::OtherFocusReason);
}

// Can run again at any time, as RefreshMainWindowTexts does: it sets captions and column titles
// and leaves the choice of track alone.
void CroamFolio_prjDlg::LoadTexts() {
  for (const CaptionSpec& c : kCaptions) {
    Button(c.id)->setText(UiText(c.stringId));
  }
  highlight_->setText(UiText(kHighlightPoiText));
  trackGrid_->SetColumnTitles();
  pointGrid_->SetColumnTitles();
}

// Rebuilds both grids from the active project, or empties them when there is none. The view has to
// be saved before Fill replaces the rows; if it cannot be restored, the focus goes to the first
// listed track.
void CroamFolio_prjDlg::RefreshGrids() {
  krnProject_C* project = ActiveProject();
  // A store that cannot be read until its volume has room still lists its tracks, from memory.
  PtrList tracks;
  if (project) {
    project->ListLines(tracks, nullptr, true);
  }
  // A refill (a read, an Options change) keeps the user's row and view while that track stands; the
  // first new track of a read is shown by the read itself.
  const CTrackObjGridListWnd::ViewState view = trackGrid_->SaveView();
  trackGrid_->Fill(project);
  if (!trackGrid_->RestoreView(view)) {
    trackGrid_->FocusTrackRow(static_cast<krnLine_C*>(tracks.GetHead()));
  }
  krnLine_C* focused = trackGrid_->GetFocusedTrack();
  trackGrid_->SetLastShownTrack(focused);
  // Compared before shownTrack is overwritten. The same track is only refreshed; a different one,
  // or none, goes through ShowTrack.
  const bool sameTrack = focused && focused == pointGrid_->shownTrack;
  pointGrid_->shownTrack = focused;
  if (sameTrack) {
    pointGrid_->RefreshTrack(focused);
  } else {
    pointGrid_->ShowTrack(focused);
  }
  UpdateButtons();
}

// A snapshot taken before a read, for ShowFirstNewTrack to compare with afterwards. Empty when no
// project is open.
std::set<int32_t> CroamFolio_prjDlg::TrackIds() const {
  std::set<int32_t> ids;
  PtrList tracks;
  if (krnProject_C* project = ActiveProject()) {
    project->ListLines(tracks, nullptr, true);
  }
  for (PtrListNode* n = tracks.GetHeadPosition(); n; n = n->next) {
    ids.insert(static_cast<krnLine_C*>(n->value)->GetId());
  }
  return ids;
}

// Focuses the first listed track whose id is not in the earlier snapshot: with {1, 2} before and
// 1, 2, 5, 6 now, that is 5. A read that added nothing leaves the focus where it was.
void CroamFolio_prjDlg::ShowFirstNewTrack(const std::set<int32_t>& before) {
  PtrList tracks;
  if (krnProject_C* project = ActiveProject()) {
    project->ListLines(tracks, nullptr, true);
  }
  krnLine_C* first = nullptr;
  for (PtrListNode* n = tracks.GetHeadPosition(); n && !first; n = n->next) {
    auto* track = static_cast<krnLine_C*>(n->value);
    if (!before.count(track->GetId())) {
      first = track;
    }
  }
  if (!first) {
    return;
  }
  trackGrid_->FocusTrackRow(first);
  if (trackGrid_->GetFocusedTrack() != first) {
    return;  // the grid has not been refilled with it
  }
  trackGrid_->SetLastShownTrack(first);
  // Skips a second load when the refill has already put this track in the point grid.
  if (pointGrid_->shownTrack != first) {
    pointGrid_->shownTrack = first;
    pointGrid_->ShowTrack(first);
  }
}

// Saving needs one track and merging two, so a single track enables 1018 but not 1021. With no
// project the count is 0 and all three are disabled. Buttons 1009 and 1021 stay hidden whatever
// the count.
void CroamFolio_prjDlg::UpdateButtons() {
  krnProject_C* project = ActiveProject();
  PtrList tracks;
  const int count = project ? project->ListLines(tracks, nullptr, true) : 0;
  Button(1018)->setEnabled(count != 0);
  Button(1009)->setEnabled(count != 0);
  Button(1009)->hide();
  Button(1021)->setEnabled(count >= 2);
  Button(1021)->hide();
}

// The static entry point for the listener list; userData is the window given at registration.
// Events sent under this window's own listener id are dropped, so it does not react to itself.
void CroamFolio_prjDlg::OnProjectEvent(int senderId, int eventCode, void* payload, void* userData) {
  auto* self = static_cast<CroamFolio_prjDlg*>(userData);
  if (!self || senderId == self->listenerId_) {
    return;
  }
  self->HandleProjectEvent(eventCode, payload);
}

// Unit and time-zone changes alter the displayed values, not the tracks, yet take the same full
// refill as added tracks. Other event codes are ignored.
void CroamFolio_prjDlg::HandleProjectEvent(int eventCode, void* payload) {
  switch (eventCode) {
    case PEV_TRACKS_ADDED:
    case PEV_OBJECTS_CHANGED:
    case PEV_UNITS_CHANGED:
    case PEV_TIMEZONE_CHANGED:
      RefreshGrids();
      break;
    case PEV_SHOW_TRACK: {
      // An event without a payload counts as no track.
      krnLine_C* track = payload ? static_cast<ShowTrackPayload*>(payload)->track : nullptr;
      pointGrid_->shownTrack = track;
      pointGrid_->ShowTrack(track);
      break;
    }
    case PEV_PROJECT_CLOSED:
      // The rows point into the project that goes now.
      trackGrid_->Fill(nullptr);
      // RefreshGrids compares tracks by address, so a stale pointer here could match a new track
      // that was allocated at the same place.
      pointGrid_->shownTrack = nullptr;
      pointGrid_->ResetLayout();
      pointGrid_->PointLogMap.Clear();
      break;
    default:
      break;
  }
}

// The clicked signal comes after the box has changed, so this reads the new state.
void CroamFolio_prjDlg::OnHighlightPoi() { pointGrid_->SetHighlightPoi(highlight_->isChecked()); }

void CroamFolio_prjDlg::OnFirstPoi() { pointGrid_->GoFirstPoi(); }

void CroamFolio_prjDlg::OnPrevPoi() { pointGrid_->GoPrevPoi(); }

void CroamFolio_prjDlg::OnNextPoi() { pointGrid_->GoNextPoi(); }

void CroamFolio_prjDlg::OnLastPoi() { pointGrid_->GoLastPoi(); }

void CroamFolio_prjDlg::OnAbout() {
  CAboutBrenkoDlg about(this);
  about.DoModal();
}

void CroamFolio_prjDlg::OnSysAbout() { OnAbout(); }

// Nothing is refilled afterwards: unit and time-zone changes reach the grids as project events.
void CroamFolio_prjDlg::OnOptions() {
  COptionsDlg options(this);
  options.DoModal();
}

// The ids have to be taken before the command runs. The callbacks let it refill the grids, which
// ShowFirstNewTrack relies on to find the new row.
void CroamFolio_prjDlg::OnReadFromDevice() {
  const std::set<int32_t> before = TrackIds();
  ReadFromDeviceCommand(
      *pointGrid_, this, [this] { RefreshGrids(); }, [this] { UpdateButtons(); });
  ShowFirstNewTrack(before);
}

void CroamFolio_prjDlg::OnEraseDevice() { EraseDeviceCommand(this); }

void CroamFolio_prjDlg::OnResetDevice() { ResetDeviceCommand(this); }

// A mass-storage logger takes precedence; the serial one is configured only when no such drive is
// found.
void CroamFolio_prjDlg::OnConfigDevice() {
  int kind = kDriveNone;
  std::u16string root;
  FindMassStorageLogger(&kind, &root);
  if (kind != kDriveNone) {
    OpenDriveConfigDialog(kind, root, this);
    return;
  }
  ConfigureSerialLogger(this);
}

void CroamFolio_prjDlg::OnLogFormatSetting() {
  int kind = -1;
  // When set, driveLoggerKind answers in place of the drive search. Any result other than -1 shows
  // message 500 and ends the command.
  if (driveLoggerKind) {
    kind = driveLoggerKind();
  } else {
    std::u16string root;
    FindMassStorageLogger(&kind, &root);
  }
  if (kind != -1) {
    ShowMessageBox(LoadUiString(500), MB_OK, this);
    return;
  }
  // It works on the serial logger itself.
  CLogFormatSettingDlg logFormat;
  logFormat.DoModal();
}

void CroamFolio_prjDlg::OnShowOnMap() {
  PtrList ticked;
  trackGrid_->CollectCheckedTracks(ticked);
  ShowOnMapCommand(ticked);
}

// Returns silently with fewer than two tracks or when the selection is cancelled. The flags in
// ticked run parallel to lines, so the chosen tracks keep the project's order.
void CroamFolio_prjDlg::OnMergeTracks() {
  krnProject_C* project = ActiveProject();
  PtrList all;
  if (!project || project->ListLines(all, nullptr, true) < 2) {
    return;
  }
  std::vector<krnLine_C*> lines;
  for (PtrListNode* n = all.GetHeadPosition(); n; n = n->next) {
    lines.push_back(static_cast<krnLine_C*>(n->value));
  }
  std::vector<bool> ticked;
  if (SelectTracks(lines, 345, this, &ticked) != IDOK) {
    return;
  }
  PtrList chosen;
  for (size_t i = 0; i < lines.size() && i < ticked.size(); ++i) {
    if (ticked[i]) {
      chosen.AddTail(lines[i]);
    }
  }
  int refused = 0;
  // With fewer than two ticked the merge is not called, so refused stays 0 and the message is text
  // 349, followed by the unrestored tracks if there are any. Status 1 is the only success.
  if (chosen.GetCount() < 2 || MergeTracksCommand(chosen, &refused)->status != 1) {
    // A merge the working folder refused is taken back and says why; tracks it could not give back
    // are named.
    // "The tracks were not merged: the working folder %2 cannot be written (%3)."
    constexpr unsigned kMergeRefusedText = 4593;
    const std::u16string unrestored = UnrestoredTracksText();
    const std::u16string failed = LoadUiString(349);
    ShowMessageBox(refused != 0         ? StoreRefusedText(kMergeRefusedText, u"", GetProjectMgr()->project, refused)
                   : unrestored.empty() ? failed
                                        : failed + u"\n\n" + unrestored,
                   MB_OK | MB_ICONERROR, this);
  }
  UpdateButtons();
}

// Leaves the modal loop with IDOK, while closing the window leaves it with IDCANCEL.
void CroamFolio_prjDlg::OnExit() { done(IDOK); }

void CroamFolio_prjDlg::OnClose() { done(IDCANCEL); }

void CroamFolio_prjDlg::OnReadFromFile() {
  const std::set<int32_t> before = TrackIds();
  ReadFromFile(*pointGrid_, [this] { RefreshGrids(); });
  ShowFirstNewTrack(before);
}

void CroamFolio_prjDlg::OnSaveToFile() { SaveToFile(*pointGrid_, trackGrid_->GetWaypointIconFlag(), this); }

// QDialog calls this on Escape; left empty, it keeps a stray key press from ending the program.
void CroamFolio_prjDlg::reject() {}

// QDialog's own handler closes through reject, which does nothing here, so the base is not called
// and OnClose ends the modal loop directly.
void CroamFolio_prjDlg::closeEvent(QCloseEvent* event) {
  OnClose();
  event->accept();
}

void CroamFolio_prjDlg::resizeEvent(QResizeEvent* event) {
  BtdDialog::resizeEvent(event);
  if (anchored_) {
    anchors_.Apply(event->size());
  }
  // Comes after Apply, since banner 1022 has its final width only then.
  UpdateBanners();
}

void CroamFolio_prjDlg::showEvent(QShowEvent* event) {
  BtdDialog::showEvent(event);
  UpdateBanners();
}

// Repaints a banner only when its logical size or the pixel ratio has changed. A 1200 by 165
// pixmap at ratio 1.5 counts as 800 by 110 and is kept for a label of that size; at ratio 2 it is
// painted anew.
void CroamFolio_prjDlg::UpdateBanners() {
  for (int id : {1007, 1022}) {
    QLabel* banner = Control<QLabel>(id);
    const qreal ratio = devicePixelRatioF();
    const QPixmap current = banner->pixmap();
    if (!current.isNull() && current.deviceIndependentSize().toSize() == banner->size() &&
        current.devicePixelRatio() == ratio) {
      continue;
    }
    banner->setPixmap(PaintBanner(id, banner->size(), ratio));
  }
}

CroamFolio_prjDlg* GetMainWindow() { return g_mainWindow; }

// Stores the pointer without taking ownership; the caller has to pass null before the dialog goes
// out of use.
void SetMainWindow(CroamFolio_prjDlg* dialog) { g_mainWindow = dialog; }

// Does nothing while no main window is set, as during start-up, when OnInitDialog has yet to load
// the texts.
void RefreshMainWindowTexts() {
  if (g_mainWindow) {
    g_mainWindow->LoadTexts();
  }
}

}  // namespace btd
