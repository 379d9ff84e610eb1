/*
 * Runs a key pad that edits value_ through the text of a display label. Digits, the point and
 * delete change the text and parse value_ back from it, while clear and the steps set value_ and
 * write the text. decimalEntered_ tells whether a point has been entered, which decides how the
 * next digit or point is taken. value_ and decimalAllowed_ must be set before initialisation,
 * since OnInitDialog reads them once; the limits apply only when OnOk ends the dialog.
 */
#include "ui/common/CDlgNumPad.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <climits>
#include <cmath>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/QtText.h"

namespace btd {

namespace {

constexpr int kDisplay = 1160;
// Indexed by the digit itself, and the ids do not run through: 0 to 6 are 1012 to 1018, but 7 to 9
// are 1008 to 1010.
constexpr int kDigitIds[10] = {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1008, 1009, 1010};
constexpr int kPoint = 1026;
constexpr int kDelete = 1020;
constexpr int kClear = 1021;
constexpr int kOk = 1019;
constexpr int kNumPadCancel = 1011;
constexpr int kStepIds[4] = {1022, 1023, 1024, 1025};
// Runs parallel to kStepIds and to the captions in the constructor; all three must keep the same
// order.
constexpr int kSteps[4] = {10, 1, -1, -10};

// The truncated value as "%d" shows it; kept within int so that a huge value cannot overflow.
int TruncatedInt(double value) {
  double t = std::trunc(value);
  // Only NaN differs from itself, and it would pass both range checks below; it becomes 0.
  if (!(t == t)) {
    return 0;
  }
  // Converting a double outside the range of int is undefined, so the limits are tested first: 3e9
  // gives 2147483647, and -2.7 simply gives -2.
  if (t >= static_cast<double>(INT_MAX)) {
    return INT_MAX;
  }
  if (t <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  return static_cast<int>(t);
}

bool HasFraction(float value) { return value - std::trunc(value) != 0.0f; }

}  // namespace

CDlgNumPad::CDlgNumPad(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c443"));
  setWindowTitle(QString());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* display = new QLabel(QStringLiteral("123456"), this);
  display->setObjectName(ControlName(kDisplay));
  display->setGeometry(Dlu(7, 7, 116, 18));
  display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  display->setAutoFillBackground(true);
  display->setBackgroundRole(QPalette::Base);
  QFont big = display->font();
  // A font is sized either in points or in pixels, and the unused size reads as -1, so the one in
  // use is enlarged: 12 pixels become 18.
  if (big.pointSizeF() > 0) {
    big.setPointSizeF(big.pointSizeF() * 1.5);
  } else if (big.pixelSize() > 0) {
    big.setPixelSize(big.pixelSize() * 3 / 2);
  }
  display->setFont(big);

  auto key = [this](int id, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(ControlName(id));
    button->setGeometry(geometry);
    // The keyboard goes to the pad, never to a key, so that Enter is always OK.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
  };
  // Columns and rows of the keys, in dialog units.
  const int x[4] = {7, 37, 67, 97};
  const int y[4] = {30, 54, 78, 102};
  const int w = 26, h = 20;
  const int grid[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      int d = grid[row][col];
      QPushButton* b = key(kDigitIds[d], QString::number(d), Dlu(x[col], y[row], w, h));
      // d is captured by value because it is gone when the key is clicked.
      connect(b, &QPushButton::clicked, this, [this, d] { OnDigit(d); });
    }
  }
  // Covers two columns: two keys of 26 units and the gap of 4 between them make 56.
  QPushButton* zero = key(kDigitIds[0], QStringLiteral("0"), Dlu(x[0], y[3], 56, h));
  connect(zero, &QPushButton::clicked, this, [this] { OnDigit(0); });
  QPushButton* point = key(kPoint, QStringLiteral("."), Dlu(x[2], y[3], w, h));
  connect(point, &QPushButton::clicked, this, [this] { OnDecimalPoint(); });
  QPushButton* del = key(kDelete, QString(), Dlu(x[3], y[0], w, h));
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  QPushButton* clear = key(kClear, QStringLiteral("C"), Dlu(x[3], y[1], w, h));
  connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
  QPushButton* ok = key(kOk, QString(), Dlu(x[3], y[2], w, h));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  QPushButton* cancel = key(kNumPadCancel, QString(), Dlu(x[3], y[3], w, h));
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

  const char* stepCaptions[4] = {"+10>>", "+1>", "<-1", "<<-10"};
  for (int i = 0; i < 4; ++i) {
    QPushButton* step = key(kStepIds[i], QString::fromLatin1(stepCaptions[i]), Dlu(7 + 30 * i, 126, w, 14));
    // The step keys start hidden and would reach down to 140 units, below the dialog's height of
    // 130, so showing them takes a taller dialog too.
    step->hide();
    int by = kSteps[i];
    connect(step, &QPushButton::clicked, this, [this, by] { OnStep(by); });
  }

  setFixedSize(Dlu(0, 0, 130, 130).size());
}

void CDlgNumPad::OnInitDialog() {
  // A value of 12.5 opens as "12.500" with the point counted as entered, so a second one is
  // refused; 12 opens as "12".
  if (value_ - std::trunc(value_) > 0.0f) {
    ShowText(Qs(FormatWide(u"%.3f", static_cast<double>(value_))));
    decimalEntered_ = true;
  } else {
    ShowText(Qs(FormatWide(u"%d", TruncatedInt(value_))));
    decimalEntered_ = false;
  }
  Control<QPushButton>(kPoint)->setEnabled(decimalAllowed_);
  const QSize iconSize(24, 24);
  struct {
    int id;
    QStyle::StandardPixmap pixmap;
  } icons[] = {{kOk, QStyle::SP_DialogOkButton},
               {kNumPadCancel, QStyle::SP_DialogCancelButton},
               {kDelete, QStyle::SP_ArrowBack}};
  for (const auto& icon : icons) {
    QPushButton* button = Control<QPushButton>(icon.id);
    button->setIcon(style()->standardIcon(icon.pixmap, nullptr, button));
    button->setIconSize(iconSize);
  }
}

QString CDlgNumPad::DisplayText() const { return Control<QLabel>(kDisplay)->text(); }

void CDlgNumPad::ShowText(const QString& text) { Control<QLabel>(kDisplay)->setText(text); }

// value_ is a float, so a long entry is rounded while the display keeps what was typed: 16777217
// is stored as 16777216.
void CDlgNumPad::ParseDisplay() { value_ = static_cast<float>(ParseDouble(U16(DisplayText()).c_str())); }

void CDlgNumPad::OnDigit(int digit) {
  QString digitText = QString::number(digit);
  // A lone 0 is replaced, so 0 then 5 gives "5" and not "05". Once a point is entered digits are
  // appended even at value zero, which lets "0." become "0.5".
  ShowText(value_ != 0.0f || decimalEntered_ ? DisplayText() + digitText : digitText);
  ParseDisplay();
}

void CDlgNumPad::OnDecimalPoint() {
  if (decimalEntered_) {
    return;
  }
  ShowText(DisplayText() + QLatin1Char('.'));
  ParseDisplay();
  // The flag is needed because "12." and "12" are the same number, so value_ cannot show that a
  // point was typed.
  decimalEntered_ = true;
}

void CDlgNumPad::OnDelete() {
  QString text = DisplayText();
  text.chop(1);
  ShowText(text);
  ParseDisplay();
  if (!HasFraction(value_)) {
    decimalEntered_ = false;
  }
}

void CDlgNumPad::OnClear() {
  value_ = 0.0f;
  ShowText(QStringLiteral("0"));
  if (decimalAllowed_) {
    decimalEntered_ = false;
  }
}

void CDlgNumPad::OnStep(int step) {
  // The limits are not applied here, so the display may pass them until OK is pressed.
  value_ += static_cast<float>(step);
  if (decimalEntered_) {
    ShowText(Qs(FormatWide(u"%.1f", static_cast<double>(value_))));
  } else {
    ShowText(Qs(FormatWide(u"%d", TruncatedInt(value_))));
  }
}

void CDlgNumPad::OnOk() {
  // Brings the value into range instead of refusing it: with limits 0 and 100, an entry of 250
  // ends as 100.
  if (value_ < minimum_) {
    value_ = minimum_;
  } else if (value_ > maximum_) {
    value_ = maximum_;
  }
  EndDialog(IDOK);
}

// value_ keeps what was typed, without the limits applied, so a caller must check the end code
// before using it.
void CDlgNumPad::OnCancel() { EndDialog(IDCANCEL); }

void CDlgNumPad::keyPressEvent(QKeyEvent* event) {
  // Main-keyboard and keypad digits alike; the event then takes the dialog's usual way.
  int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    OnDigit(key - Qt::Key_0);
  }
  // The base handling is still needed: it makes Enter press the default OK key and Escape end the
  // dialog with IDCANCEL.
  BtdDialog::keyPressEvent(event);
}

}  // namespace btd
