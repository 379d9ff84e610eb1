#pragma once
// What a window may take of its screen and what its texts need of it: the frame an ordinary window
// manager draws, the width a title needs beside the frame's buttons, the width a control's caption
// needs, and the widening of a dialog whose controls are placed by hand so that every caption fits
// while the dialog stays on the screen.
#include <QSize>
#include <QString>
#include <vector>

class QTableView;
class QWidget;

namespace btd {

// The frame of an ordinary window manager: the title bar above the window, a border on each side.
inline constexpr int kFrameTitleBarHeight = 32;
inline constexpr int kFrameBorder = 4;
// Beside the title text, the title bar carries the window's icon and its minimise, maximise and close
// buttons.
inline constexpr int kTitleBarButtonsRoom = 150;

// The width the window needs for its title to be shown whole in the title bar; 0 without a title.
int TitleWidthNeed(const QWidget& window);
// The size a window may take inside the frame on its screen's available area.
QSize WindowRoom(const QWidget& window);
// No larger than the room inside the frame on its screen's available area; a minimum beyond that room
// gives way to it, and a fixed dialog whose controls are placed by hand moves its rows closer together. Its screen is
// the one under the window's centre, the primary screen when that lies on none.
void FitScreenRoom(QWidget& window);
// That, and the window placed so that its frame lies wholly on that area: a place kept from a screen
// that is gone, or beyond the screen's edge, is brought back onto a screen there is.
void KeepOnScreen(QWidget& window);
// The width a control needs for its caption on one line (a combo box for its widest entry); 0 for a
// control without one or a label that wraps.
int CaptionWidthNeed(QWidget* control);

// Moves and stretches the dialog's own controls along the width so that each shown control gets the
// width its caption needs: a control that needs more pushes everything to its right by what it lacks,
// so columns stay columns and nothing comes to overlap. The dialog grows by what the columns gained,
// never past maxWidth; beyond that every position is scaled back into maxWidth. Returns the dialog's
// new width.
int WidenPlacedControls(QWidget& dialog, int maxWidth);
// Scales the positions and widths of the dialog's own controls and the dialog's width by the factor.
void ScalePlacedControls(QWidget& dialog, double factor);

// Before a window first shows: at least as wide as its title needs, within the screen. A dialog laid
// out by a layout or resizable by the user takes the width as its minimum; a fixed dialog whose
// controls are placed by hand widens its controls with it.
void FitTitle(QWidget& window);

// Column widths of a grid that never cuts a title or a shown cell: each column takes at least its given
// width and what its title and shown cells need; the filler column takes what is left over. Where the
// room is short, the columns keep what they need and the grid scrolls across. Returns what the room
// lacks, 0 when every column fits.
int FitColumns(QTableView& grid, const std::vector<int>& minimumWidths, int filler);
// FitColumns now and whenever the grid changes size or rows, until the user sizes a column (a reset
// of the rows fits them afresh). Until its window has first shown, a resizable window grows by what
// the columns lack, within the screen.
void AutoFitColumns(QTableView& grid, std::vector<int> minimumWidths, int filler);
// What a column's title and shown cells need.
int ColumnWidthNeed(const QTableView& grid, int column);

}  // namespace btd
