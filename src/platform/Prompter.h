#pragma once
// Message boxes and file dialogs go through one installed prompter, so that every layer can ask the
// user and tests can answer in its place. The styles and answers carry the Windows values the callers
// were written against.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace btd {

// The caption of every plain message box.
inline constexpr char16_t kAppName[] = u"Brenko Trail Desk";

// Message-box styles.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  // Which button Enter presses, counted from the first; a question that wipes data takes the one
  // that keeps it.
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

// Answers of message boxes, and the end codes of dialogs.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

// File-dialog options.
enum : unsigned {
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
  OFN_ALLOWMULTISELECT = 0x200,
};

struct MessageBoxRequest {
  std::u16string text;
  std::u16string caption;  // empty: the application name
  unsigned style = MB_OK;
  void* parent = nullptr;  // a window of the UI layer, or none
  // A check box under the text ("Don't show again"); empty: none. Its state goes to *checked.
  std::u16string checkText;
  bool* checked = nullptr;
  // Above 0: the default button counts the seconds down in its text ("%s = %d") and the box closes
  // as if it was pressed when the count runs out.
  int timeoutSeconds = 0;
};

struct FileDialogRequest {
  bool save = false;
  std::u16string title;       // empty: the platform's own title
  std::u16string filter;      // "Name(*.ext)|*.ext|Other|*.a;*.b||"
  std::u16string defaultExt;  // without dot; blank-separated list allowed
  std::u16string fileName;    // initial name or path
  std::u16string initialDir;
  unsigned flags = 0;   // OFN_*
  int filterIndex = 1;  // 1-based
  void* parent = nullptr;
};

struct FileDialogResult {
  std::vector<std::u16string> paths;  // one, or several with OFN_ALLOWMULTISELECT
  int filterIndex = 1;                // the filter the user ended with, 1-based
};

class Prompter {
 public:
  virtual ~Prompter();
  // Returns one of the ID* answers.
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // True when the user chose a file; out receives the choice.
  virtual bool FileDialog(const FileDialogRequest& request, FileDialogResult* out) = 0;
};

// The installed prompter; without one, a stand-in that writes the text to stderr and gives the
// cautious answer (OK for MB_OK, else No, Cancel or Abort) and cancels every file dialog.
Prompter& GetPrompter();
// Installs a prompter (nullptr: the stand-in) and returns the one installed before.
Prompter* SetPrompter(Prompter* prompter);

// The answer that a user who only closes the box gives for a style.
int CautiousAnswer(unsigned style);
// The index, from 0, of the button that Enter presses in a box of the style: its MB_DEFBUTTON
// number, the first button when the style's buttons are fewer.
int DefaultButtonIndex(unsigned style);

// Runs before every message box of ShowMessageBox: the UI hides its progress windows there, so that
// no job's window covers the message or keeps it from the mouse. Returns the hook installed before.
std::function<void()> SetBeforeMessageHook(std::function<void()> hook);
void RunBeforeMessageHook();

// A plain message box with the application name as caption.
int ShowMessageBox(std::u16string_view text, unsigned style = MB_OK, void* parent = nullptr);

// The filter text split into (name, patterns) pairs; "||" or the end stops it.
std::vector<std::pair<std::u16string, std::u16string>> SplitFileFilter(std::u16string_view filter);

}  // namespace btd
