/*
 * Turns a list of tracks into a web page and shows it in the browser. The command runs as a chain
 * in which each step needs the one before: a temp folder, the page written there under a progress
 * window, the upload, the id read from the reply, and the address built from that id. The first
 * step that fails ends the chain with false.
 */
#include "ui/main/ShowOnMapCommand.h"

#include <random>

#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "platform/DesktopOpener.h"
#include "store/ProjectPaths.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/progress/ProgressWindow.h"
#include "web/MapPreviewPage.h"
#include "web/WebReplies.h"
#include "web/WebServiceCalls.h"

namespace btd {

namespace {

constexpr unsigned kPreparingPhotoList = 182;
constexpr unsigned kCancel = 61196;

QString Qs(const WideString& text) {
  return QString::fromUtf16(text.GetBuffer(), static_cast<qsizetype>(text.GetLength()));
}

}  // namespace

// Returning false asks the page assembly to stop; without a window there is nothing to cancel, so
// the answer is true.
bool PageProgressCallback(int position, const char16_t* text, void* progressWindow) {
  auto* progress = static_cast<ProgressWindow*>(progressWindow);
  if (progress == nullptr) {
    return true;
  }
  ProgressWindow::Yield();
  if (progress->IsCancelled()) {
    return false;
  }
  progress->SetLabel(2, text != nullptr ? std::u16string(text) : std::u16string());
  progress->SetPos(position);
  return true;
}

bool WriteMapPreviewPage(const WideString& pageFolder, const WideString& pagePath, PtrList* tracks) {
  WaitCursor wait;
  ProgressWindow progress;
  const std::u16string caption = LoadUiString(kPreparingPhotoList);
  progress.SetCaption(caption);
  progress.SetCancelText(LoadUiString(kCancel));
  progress.SetLabel(1, caption);
  // No window exists before Start's delay has passed, so this only stores the range of 100 that
  // each later SetPos applies to the bar.
  progress.SetPosRange(0, 100);
  progress.Start();
  return AssembleMapPreviewPage(pageFolder, pagePath, tracks, &PageProgressCallback, &progress);
}

WideString NextMapPageId() {
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> draw(0, 999999);
  WideString id;
  // A draw of 0 gives "1" and one of 999999 gives "1000000", so the id is never "0".
  id.Format(u"%d", draw(generator) + 1);
  return id;
}

QUrl UserPageAddress(const WideString& projectType, const WideString& projectId) {
  // Both ids become parts of the URL path, so a '/' or '.' in either must not get through; type
  // trailDesk with id 42 ends in "trailDesk/42.html".
  if (!IsPlainProjectId(projectType) || !IsPlainProjectId(projectId)) {
    return QUrl();
  }
  const WideString origin = ServiceOrigin(u"https", GetUserPageHost());
  if (origin.IsEmpty()) {
    return QUrl();
  }
  QUrl url(Qs(origin), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) {
    return QUrl();
  }
  url.setPath(QStringLiteral("/Relaymark/userData/KRN/%1/%2.html").arg(Qs(projectType), Qs(projectId)),
              QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

bool ShowOnMapCommand(PtrList& tracks) {
  WideString pageFolder;
  // The separator must be there because the file name is appended directly below.
  SetTrailingBackslash(pageFolder, MakeTempFolder().GetBuffer(), true);
  if (pageFolder.IsEmpty()) {
    return false;
  }
  WideString pagePath = pageFolder;
  pagePath.AppendText(kMapPageFileName);
  if (!WriteMapPreviewPage(pageFolder, pagePath, &tracks)) {
    return false;
  }
  WideString reply;
  if (UploadHtmlFile(kMapProjectType, NextMapPageId(), pagePath, reply) != 0) {
    return false;
  }
  WideString projectId;
  if (!ReadUploadReply(reply, &projectId)) {
    return false;
  }
  // The address uses the id from the reply, not the one drawn for the upload.
  const QUrl address = UserPageAddress(kMapProjectType, projectId);
  if (address.isEmpty()) {
    return false;
  }
  return OpenWithDesktop(address.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace btd
