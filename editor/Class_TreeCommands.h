// The commands that change the shape of a conversation: Add, Copy, Cut,
// Paste, Paste As Link and Delete, with Expand All, Collapse All and Focus
// Dialog.
//
// They act on the document they are given and its current line, and know
// nothing else of the window: what they cannot do they tell in an error box
// through the dialog seam, what follows (the paste actions' state, the focus
// after Add) they tell by signals. The conversation library decides whether
// a change may happen and makes it as a command; every command is one step
// of the document's undo stack.
#pragma once

#include "Class_DlgMarks.h"

#include <QObject>

class QWidget;
class TDlgDocument;

class TTreeCommands : public QObject
{
  Q_OBJECT

public:
  // Window is the parent of every question and error box.
  explicit TTreeCommands(QWidget* Window);

  // The document the commands act on; nullptr for none.
  void SetDocument(TDlgDocument* Document);

  void actAddExecute();
  void actCopyExecute();
  void actCutExecute();
  // Marks the current line with everything below it.
  void actCopyBranchExecute();
  // Paste As Link when AsLink, plain Paste otherwise.
  void actPasteExecute(bool AsLink);
  void actDeleteExecute();
  void actExpandExecute();
  void actCollapseExecute();
  void actFocusExecute();
  // Drops both marks (PasteEnabled follows).
  void ClearMarks();
  // The marks of Copy and Cut.
  const TDlgMarks& Marks() const;
  TDlgMarks& Marks();

Q_SIGNALS:
  // Whether something is marked to be pasted.
  void PasteEnabled(bool Enabled);
  // A line was added: its text is what the user types next.
  void LineAdded();
  // Copy, Cut or Copy Branch marked a line.
  void MarksTaken();
  // A paste copied this many lines that links pointed at and the
  // conversation pasted into lacks.
  void CopiedTargets(int Count);

private:
  QWidget* FWindow;
  TDlgDocument* FDocument = nullptr;
  // The marks of Copy and Cut, FCopyNode and FCutNode: FMarks.CopyNode() and
  // FMarks.CutNode(). At most one is set; it is dropped the moment its node
  // leaves its tree.
  TDlgMarks FMarks;
};

inline const TDlgMarks& TTreeCommands::Marks() const
{
  return FMarks;
}

inline TDlgMarks& TTreeCommands::Marks()
{
  return FMarks;
}
