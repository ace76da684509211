// Room for a few lines of text in a box, or rows in a table, that follows
// the box's font: the panel's previews and parameter tables share their
// page, and neither may shrink below what can still be read, whatever font
// the user picks.
#pragma once

class QPlainTextEdit;
class QTableView;

// The least height that shows Lines lines of Memo's font, with its frame,
// margins and a horizontal scroll bar when it has one always.
int HeightForLines(const QPlainTextEdit& Memo, int Lines);
// The height of Rows rows of Table with its header and frame.
int HeightForRows(const QTableView& Table, int Rows);

// Memo's minimum height: Lines lines, kept when its font or style changes.
void KeepRoomForLines(QPlainTextEdit* Memo, int Lines);
// Table's rows as high as its font's text plus a small margin, and its
// height MinRows rows at least, kept when its font or style changes.
void KeepRoomForRows(QTableView* Table, int MinRows);
