/*
 * Shows the About dialog in two stages: the constructor lays out labels without text at fixed
 * places, and OnInitDialog fills them, finding each label by the control number given to it at
 * construction, so the numbers in both must agree. The logo is painted to the size its label
 * already has. The build date is read from the compiler's spelling and written again by the UI
 * language's pattern and month names, with the compiler's spelling as the fallback.
 */
#include "ui/main/CAboutBrenkoDlg.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

// The logo: a trail drawn over the program's name, painted so that no picture file is needed.
QPixmap PaintLogo(QSize size, const QFont& baseFont) {
  QPixmap pixmap(size);
  // A new pixmap holds undefined pixels; cleared to transparent, the corners outside the rounded
  // rectangle let the dialog show through.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(38, 84, 124));
  sky.setColorAt(1, QColor(74, 138, 178));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 6, 6);
  QPainterPath trail;
  double w = size.width();
  double h = size.height();
  // The trail's points are fractions of the size, so the curve keeps its shape in a logo of any
  // size.
  trail.moveTo(w * 0.04, h * 0.82);
  trail.cubicTo(w * 0.20, h * 0.45, w * 0.30, h * 0.95, w * 0.45, h * 0.62);
  trail.cubicTo(w * 0.58, h * 0.35, w * 0.72, h * 0.80, w * 0.96, h * 0.30);
  // The line is 5% of the height but never under 2 pixels: a height of 100 gives 5, while below 40
  // the minimum holds.
  p.setPen(QPen(QColor(246, 196, 83), std::max(2.0, h * 0.05), Qt::DashLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(trail);
  QFont font = baseFont;
  font.setBold(true);
  // The letters take 36% of the height, at least 10 pixels: a height of 100 gives 36, one of 20
  // would give 7 and gets 10.
  font.setPixelSize(std::max(10, static_cast<int>(h * 0.36)));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, w, h * 0.62), Qt::AlignCenter, QStringLiteral("Brenko Trail Desk"));
  return pixmap;
}

constexpr unsigned kDatePattern = 4424;     // "MMM d yyyy": the build date's layout, Qt's date format
constexpr unsigned kCopyrightText = 4425;   // the copyright line
constexpr unsigned kTrademarkText = 4426;   // the trademark notice's first line
constexpr unsigned kTrademarkText2 = 4427;  // and its second

// The locale of the UI language, for the month names of the date.
QLocale UiLocale() {
  const uint16_t langId = UiResourceManager::Get().GetDesiredLanguage();
  for (const UiLanguage& lang : UiLanguages()) {
    if (lang.langId == langId && lang.qtName[0] != 0) {
      return QLocale(QString::fromLatin1(lang.qtName));
    }
  }
  // A language that is not in the list, or has no Qt name there, gets English month names.
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace

CAboutBrenkoDlg::CAboutBrenkoDlg(QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("c302"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* logo = new QLabel(this);
  logo->setObjectName(ControlName(1007));
  logo->setGeometry(Dlu(41, 9, 265, 54));
  logo->setAttribute(Qt::WA_TranslucentBackground);

  auto* version = new QLabel(this);
  version->setObjectName(ControlName(1008));
  version->setGeometry(Dlu(41, 67, 144, 8));
  auto* buildDate = new QLabel(this);
  buildDate->setObjectName(ControlName(1033));
  buildDate->setGeometry(Dlu(41, 76, 283, 8));
  auto* copyright = new QLabel(this);
  copyright->setObjectName(ControlName(1009));
  copyright->setGeometry(Dlu(41, 100, 283, 12));
  auto* trademark = new QLabel(this);
  trademark->setObjectName(ControlName(1010));
  trademark->setGeometry(Dlu(41, 114, 283, 32));
  trademark->setWordWrap(true);
  trademark->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(Dlu(12, 150, 322, 1).adjusted(0, 0, 0, 1));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(ControlName(IDOK));
  ok->setGeometry(Dlu(148, 157, 50, 16));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });

  setFixedSize(Dlu(0, 0, 348, 179).size());
}

QString CAboutBrenkoDlg::BuildDate() { return QStringLiteral(__DATE__); }

// For a day below ten the compiler writes two blanks, as in "Aug  5 2022"; simplified() folds them
// into one, so that the single "d" of the parse pattern fits.
QString CAboutBrenkoDlg::BuildDateText() {
  // The compiler's date is "Mmm dd yyyy" with a blank for a leading zero, month names in English.
  const QDate day = QDate::fromString(BuildDate().simplified(), QStringLiteral("MMM d yyyy"));
  const QString pattern = UiText(kDatePattern);
  // An empty pattern would format to an empty text, so a missing string shows the compiler's date
  // instead of none.
  if (!day.isValid() || pattern.isEmpty()) {
    return BuildDate();
  }
  return UiLocale().toString(day, pattern);
}

void CAboutBrenkoDlg::OnInitDialog() {
  setSizeGripEnabled(false);
  setWindowTitle(UiText(149));
  auto* logo = Control<QLabel>(1007);
  // The label's size comes from the geometry set in the constructor, so the pixmap fills it
  // without scaling.
  logo->setPixmap(PaintLogo(logo->size(), font()));
  Control<QLabel>(1008)->setText(Qs(kVersionText));
  Control<QLabel>(1033)->setText(UiText(58) + BuildDateText());
  Control<QLabel>(1009)->setText(UiText(kCopyrightText));
  Control<QLabel>(1010)->setText(UiText(kTrademarkText) + QLatin1Char('\n') + UiText(kTrademarkText2));
}

}  // namespace btd
