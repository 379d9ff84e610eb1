/*
 * Shows message boxes and file dialogs through Qt for callers that speak in Windows-style flags
 * and answers. MakeMessageBox builds a box from a request; QtPrompter::MessageBox runs it, with a
 * countdown if asked, and turns the clicked button back into an answer code. FileDialog translates
 * filters, flags and default extensions into QFileDialog settings and the choice back into paths
 * and a filter index. Once a quit is requested, neither opens a window. SetUiPrompter can put
 * another prompter in place of the default one.
 */
#include "ui/common/UiPrompter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>
#include <algorithm>

#include "ui/common/BtdDialog.h"
#include "ui/common/QtText.h"
#include "ui/common/QuitRequest.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WindowFit.h"

namespace btd {

namespace {

// Not owned: whoever sets a prompter keeps it alive until it is replaced. Null means the default
// prompter.
UiPrompter* g_uiPrompter = nullptr;

// A message box whose frame stays on the screen once it has taken its size for its text.
class ScreenMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    // Comes after the base call, when the box has its final size.
    KeepOnScreen(*this);
  }
};

// Qt's file dialog, within the screen's room and with its frame on the screen.
class ScreenFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void showEvent(QShowEvent* event) override {
    // The size is limited before the dialog is shown, and the position is corrected after it.
    FitScreenRoom(*this);
    QFileDialog::showEvent(event);
    KeepOnScreen(*this);
  }
};

QtPrompter& DefaultPrompter() {
  static QtPrompter prompter;
  return prompter;
}

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// The order of the buttons matters: MakeMessageBox uses the style's default button index to pick
// from this list. MessageBox calls this again with the same style to find the answer, so both see
// the same rows.
std::vector<ButtonAnswer> ButtonsOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// "GPX File(*.gpx)|*.gpx" becomes Qt's "GPX File (*.gpx)": the patterns shown once, the ones the
// dialog really matches.
QStringList QtFilters(const FileDialogRequest& request) {
  QStringList filters;
  for (const auto& [name, patterns] : SplitFileFilter(request.filter)) {
    QString p = Qs(patterns);
    // Windows filters part their patterns with semicolons, Qt's with blanks: "*.gpx;*.xml" becomes
    // "*.gpx *.xml".
    p.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString shown = Qs(name);
    // Only a bracket at the end of the name is cut off, since the patterns are added again below.
    // The test for > 0 keeps a name that is nothing but a bracket from becoming empty.
    if (shown.endsWith(QLatin1Char(')')) && shown.lastIndexOf(QLatin1Char('(')) > 0) {
      shown.truncate(shown.lastIndexOf(QLatin1Char('(')));
    }
    filters << shown.trimmed() + QStringLiteral(" (") + p + QLatin1Char(')');
  }
  return filters;
}

constexpr unsigned kAllFilesType = 4418;  // "All files"

QString AllFilesFilter() { return UiText(kAllFilesType) + QStringLiteral(" (*)"); }

// The extension that a name typed without one gets: the chosen filter's, else the first default.
QString SuffixFor(const FileDialogRequest& request, int filterIndex) {
  // Without a default extension the typed name stays as it is, whatever filter is chosen.
  if (request.defaultExt.empty()) {
    return QString();
  }
  auto pairs = SplitFileFilter(request.filter);
  // filterIndex counts from 1; 0 stands for no filter of the request and leads to the default
  // below.
  if (filterIndex >= 1 && filterIndex <= static_cast<int>(pairs.size())) {
    // Only the first pattern counts: "*.gpx;*.xml" gives "gpx". A pattern such as "*.*" has a
    // second star, names no extension and falls through.
    QString pattern = Qs(pairs[filterIndex - 1].second).section(QLatin1Char(';'), 0, 0);
    if (pattern.startsWith(QStringLiteral("*.")) && !pattern.mid(1).contains(QLatin1Char('*'))) {
      return pattern.mid(2);
    }
  }
  // The default may list several extensions parted by blanks; "gpx xml" gives "gpx".
  return Qs(request.defaultExt).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request) {
  std::unique_ptr<QMessageBox> box = std::make_unique<ScreenMessageBox>(
      IconOf(request.style), Qs(request.caption.empty() ? kAppName : request.caption), Qs(request.text),
      QMessageBox::NoButton, static_cast<QWidget*>(request.parent));
  const auto buttons = ButtonsOf(request.style);
  for (const ButtonAnswer& b : buttons) {
    box->addButton(b.button);
  }
  if (request.style & MB_TOPMOST) {
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  if (!request.checkText.empty()) {
    // The box is the parent of the check box and deletes it.
    box->setCheckBox(new QCheckBox(Qs(request.checkText), box.get()));
  }
  // Enter presses the style's default button.
  const int defaultIndex = DefaultButtonIndex(request.style);
  // A style can name a default button that its set lacks, such as the third of two; no default is
  // set then, and MessageBox runs no countdown.
  if (defaultIndex < static_cast<int>(buttons.size())) {
    if (auto* defaultButton = qobject_cast<QPushButton*>(box->button(buttons[defaultIndex].button))) {
      box->setDefaultButton(defaultButton);
      defaultButton->setFocus();
    }
  }
  // The box sizes itself to its layout when shown: a row as wide as the title needs keeps the title
  // from being cut by the window manager.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const QMargins margins = grid->contentsMargins();
    // The title may not push the box beyond the room on the screen. The margins come off because
    // the spacer lies inside them: a need of 400 with margins of 11 on each side gives a spacer of
    // 378.
    const int need = std::min(TitleWidthNeed(*box), WindowRoom(*box).width()) - margins.left() - margins.right();
    // The spacer has no height and takes a new row below the others across all columns, so it sets
    // a least width and leaves the existing cells alone.
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  std::max(1, grid->columnCount()));
  }
  return box;
}

int QtPrompter::MessageBox(const MessageBoxRequest& request) {
  // A program on its way out asks nothing: the answer is the one that changes nothing.
  if (QuitRequested()) {
    return CautiousAnswer(request.style);
  }
  // Runs only when a box will really be shown, so not on the quit path above.
  RunBeforeMessageHook();
  std::unique_ptr<QMessageBox> owned = MakeMessageBox(request);
  QMessageBox& box = *owned;
  const auto buttons = ButtonsOf(request.style);
  QCheckBox* check = box.checkBox();
  // A countdown runs on the default button.
  QPushButton* defaultButton = box.defaultButton();
  QPushButton* countdownButton = nullptr;
  QTimer countdown;
  int secondsLeft = request.timeoutSeconds;
  if (secondsLeft > 0) {
    countdownButton = defaultButton;
  }
  if (countdownButton) {
    const QString text = countdownButton->text();
    // By value: the timer outlives this block's locals while the box runs.
    auto show = [countdownButton, text, &secondsLeft] {
      countdownButton->setText(QStringLiteral("%1 = %2").arg(text).arg(secondsLeft));
    };
    show();
    countdown.setInterval(1000);
    // With 3 seconds the button first shows "= 3", then 2 and 1, and the third tick clicks it. The
    // click ends exec() as a user's click would, so the answer is found in the same way.
    // secondsLeft is held by reference and must live in this function, outside the block.
    QObject::connect(&countdown, &QTimer::timeout, &box, [&countdown, &secondsLeft, countdownButton, show] {
      if (--secondsLeft <= 0) {
        countdown.stop();
        countdownButton->click();
        return;
      }
      show();
    });
    countdown.start();
  }
  box.exec();
  countdown.stop();
  // The check box is reported however the box was closed, by Esc too.
  if (check && request.checked) {
    *request.checked = check->isChecked();
  }
  // Null when no button closed the box, in which case the loop finds no match.
  QAbstractButton* clicked = box.clickedButton();
  for (const ButtonAnswer& b : buttons) {
    if (clicked && box.standardButton(clicked) == b.button) {
      return b.answer;
    }
  }
  return CautiousAnswer(request.style);  // closed with Esc or the close box
}

bool QtPrompter::FileDialog(const FileDialogRequest& request, FileDialogResult* out) {
  if (QuitRequested()) {
    return false;
  }
  ScreenFileDialog dialog(static_cast<QWidget*>(request.parent), Qs(request.title), Qs(request.initialDir));
  const QStringList filters = QtFilters(request);
  if (!filters.isEmpty()) {
    // filters stays as the request gave it, without the extra entry, because the index
    // calculations below count in it.
    QStringList offered = filters;
    if (!request.save) {
      offered << AllFilesFilter();  // the command still goes by the chosen file's extension
    }
    dialog.setNameFilters(offered);
    // An index out of range picks the first filter.
    int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
    // The first suffix is set here because the filterSelected handler is connected only
    // afterwards.
    dialog.setDefaultSuffix(SuffixFor(request, index));
  } else {
    dialog.setDefaultSuffix(SuffixFor(request, 0));
  }
  // Keeps the suffix in step with the chosen filter. For the added all-files entry indexOf gives
  // -1, so SuffixFor gets 0 and returns the first default extension.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    dialog.setDefaultSuffix(SuffixFor(request, static_cast<int>(filters.indexOf(filter)) + 1));
  });
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option has the opposite sense of the flag: Qt asks before overwriting unless told not
    // to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OFN_OVERWRITEPROMPT));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Multiple selection is tested first and wins when both flags are set; Qt's ExistingFiles mode
    // demands existing files as well.
    dialog.setFileMode((request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                       : (request.flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
  }
  if (!request.fileName.empty()) {
    dialog.selectFile(Qs(request.fileName));
  }
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  // The result is touched only after the user accepts, so a cancelled dialog leaves the caller's
  // values alone.
  out->paths.clear();
  for (const QString& path : dialog.selectedFiles()) {
    out->paths.push_back(U16(path));
  }
  out->filterIndex = filters.isEmpty() ? 1 : static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  // The all-files entry is not in filters and yields 0, which is reported as the first filter.
  if (out->filterIndex < 1) {
    out->filterIndex = 1;
  }
  return !out->paths.empty();
}

int QtPrompter::RunDialog(BtdDialog& dialog) { return dialog.exec(); }

UiPrompter& GetUiPrompter() { return g_uiPrompter ? *g_uiPrompter : DefaultPrompter(); }

// Returns the previous pointer, null for the default, so that a caller can pass it back later to
// restore the old state.
UiPrompter* SetUiPrompter(UiPrompter* prompter) {
  UiPrompter* old = g_uiPrompter;
  g_uiPrompter = prompter;
  // The platform layer's prompter is switched along with this one, and null is replaced by the
  // default here, as GetUiPrompter does for itself.
  SetPrompter(prompter ? static_cast<Prompter*>(prompter) : &DefaultPrompter());
  return old;
}

}  // namespace btd
