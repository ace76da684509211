// The undo stack's command: one undoable change of a conversation, carried
// from the conversation library onto Qt's undo stack.
//
// The library's command does the work; this adapter gives the stack its
// caption, its merge rule and its order of steps, and tells the window after
// every step which node to show. Qt's push runs the first redo, so the
// command is done from the moment it is on the stack.
#pragma once

#include "Class_DlgCommands.h"

#include <QUndoCommand>

#include <functional>
#include <memory>

class TUndoCommand : public QUndoCommand
{
public:
  // Told after every redo and undo with the node to select (nullptr leaves
  // the selection) and whether the step was replayed: false for the first
  // redo, which the window is making itself, true for every later one, after
  // which the window shows the document's values again.
  using TStepDone = std::function<void(TDlgTreeNode* Selection, bool Replayed)>;

  TUndoCommand(std::unique_ptr<TDlgCommand> Command, TStepDone StepDone);

  void redo() override;
  void undo() override;
  int id() const override;
  // Takes over a later command of the same id; when the two together change
  // nothing (typing back to where it started) this one becomes obsolete and
  // the stack drops it.
  bool mergeWith(const QUndoCommand* Other) override;
  // Takes over no later command any more: the typing of one visit to a box
  // is one step, the next visit starts another.
  void Seal() { FSealed = true; }

  TDlgCommand& Command() const { return *FCommand; }

private:
  void Done(bool Replayed);

  std::unique_ptr<TDlgCommand> FCommand;
  TStepDone FStepDone;
  bool FDone = false;
  bool FSealed = false;
};
