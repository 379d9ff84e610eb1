#include "ui/CroamFolio_prjDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTableView>

#include "platform/Prompter.h"
#include "ui/CAboutBrenkoDlg.h"
#include "ui/QtText.h"
#include "ui/UiStrings.h"

namespace btd {

namespace {

CroamFolio_prjDlg* g_mainWindow = nullptr;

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

struct CaptionSpec {
  int id;
  unsigned stringId;
};

// The twelve command buttons, in the order their captions are set.
constexpr CaptionSpec kCaptions[] = {
    {1014, 230}, {1015, 232}, {1016, 233}, {1017, 61194}, {1018, 367}, {1019, 57665},
    {1021, 434}, {1020, 433}, {1023, 435}, {1008, 412},   {1009, 445}, {1223, 282},
};

struct AnchorSpec {
  int id;
  AnchorPercent leftTop;
  AnchorPercent rightBottom;
};

constexpr AnchorSpec kAnchors[] = {
    {1018, {100, 0}, {100, 0}},     {1008, {100, 0}, {100, 0}},     {1016, {0, 100}, {0, 100}},
    {1223, {0, 100}, {0, 100}},     {1017, {0, 100}, {0, 100}},     {1023, {0, 100}, {0, 100}},
    {1020, {100, 100}, {100, 100}}, {1019, {100, 100}, {100, 100}}, {1233, {0, 0}, {100, 30}},
    {1234, {0, 30}, {100, 100}},    {1022, {0, 0}, {100, 0}},       {1150, {100, 30}, {100, 30}},
    {1010, {100, 30}, {100, 30}},   {1013, {100, 30}, {100, 30}},   {1012, {100, 30}, {100, 30}},
    {1024, {100, 30}, {100, 30}},
};

QTableView* MakeGrid(QWidget* parent, int id) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(BtdDialog::ControlName(id));
  grid->verticalHeader()->hide();
  return grid;
}

}  // namespace

QString MainWindowCaption() { return QStringLiteral("Brenko") + QLatin1Char(' ') + Qs(kVersionText); }

CroamFolio_prjDlg::CroamFolio_prjDlg(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c102"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  auto* banner = new QLabel(this);
  banner->setObjectName(ControlName(1007));
  banner->setGeometry(Dlu(3, 3, 400, 55));
  auto* banner2 = new QLabel(this);
  banner2->setObjectName(ControlName(1022));
  banner2->setGeometry(Dlu(190, 3, 400, 55));
  banner2->lower();
  for (const ButtonSpec& b : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(b.templateText), this);
    button->setObjectName(ControlName(b.id));
    button->setGeometry(Dlu(b.x, b.y, b.width, b.height));
  }
  auto* highlight = new QCheckBox(QStringLiteral("Highlight POI"), this);
  highlight->setObjectName(ControlName(1150));
  highlight->setGeometry(Dlu(468, 168, 57, 10));
  MakeGrid(this, 1233)->setGeometry(Dlu(3, 92, 587, 72));
  MakeGrid(this, 1234)->setGeometry(Dlu(3, 181, 587, 139));
  resize(Dlu(0, 0, 593, 354).size());
  setSizeGripEnabled(true);
  connect(Button(1020), &QPushButton::clicked, this, [this] { OnAbout(); });
}

CroamFolio_prjDlg::~CroamFolio_prjDlg() {
  if (g_mainWindow == this) {
    g_mainWindow = nullptr;
  }
}

void CroamFolio_prjDlg::OnInitDialog() {
  setWindowTitle(MainWindowCaption());
  anchors_.SetBase(size());
  for (const AnchorSpec& a : kAnchors) {
    anchors_.Add(Control<QWidget>(a.id), a.leftTop, a.rightBottom);
  }
  anchored_ = true;
  Button(1019)->hide();
  Button(1009)->hide();
  Button(1021)->hide();
  LoadTexts();
}

void CroamFolio_prjDlg::LoadTexts() {
  for (const CaptionSpec& c : kCaptions) {
    Button(c.id)->setText(UiText(c.stringId));
  }
}

void CroamFolio_prjDlg::OnAbout() {
  CAboutBrenkoDlg about(this);
  about.DoModal();
}

void CroamFolio_prjDlg::OnClose() { done(IDCANCEL); }

void CroamFolio_prjDlg::reject() {}

void CroamFolio_prjDlg::closeEvent(QCloseEvent* event) {
  OnClose();
  event->accept();
}

void CroamFolio_prjDlg::resizeEvent(QResizeEvent* event) {
  BtdDialog::resizeEvent(event);
  if (anchored_) {
    anchors_.Apply(event->size());
  }
}

CroamFolio_prjDlg* GetMainWindow() { return g_mainWindow; }

void SetMainWindow(CroamFolio_prjDlg* dialog) { g_mainWindow = dialog; }

void RefreshMainWindowTexts() {
  if (g_mainWindow) {
    g_mainWindow->LoadTexts();
  }
}

}  // namespace btd
