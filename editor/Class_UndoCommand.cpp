/*
 * Runs a library command under Qt's undo stack and reports each step through FStepDone; FDone
 * tells the first redo from later ones.
 */
#include "Class_UndoCommand.h"

#include "Header_Guarded.h"

TUndoCommand::TUndoCommand(std::unique_ptr<TDlgCommand> Command, TStepDone StepDone)
    : FCommand(std::move(Command)), FStepDone(std::move(StepDone))
{
  setText(QString::fromStdString(FCommand->Caption()));
}

// The stack calls these from inside Qt's own frames.
void TUndoCommand::redo()
{
  RunGuarded([this] {
    FCommand->Redo();
    const bool Replayed = FDone;
    if (!FDone) {
      FDone = true;
      // A change to what is there already is no step.
      setObsolete(FCommand->IsNoOp());
    }
    Done(Replayed);
  });
}

void TUndoCommand::undo()
{
  RunGuarded([this] {
    FCommand->Undo();
    Done(true);
  });
}

int TUndoCommand::id() const
{
  return FCommand->MergeId();
}

bool TUndoCommand::mergeWith(const QUndoCommand* Other)
{
  const auto* Next = dynamic_cast<const TUndoCommand*>(Other);
  // The order matters: FCommand->MergeWith takes the other change over, so the seal and the type
  // must be checked before it is called.
  if (FSealed || !Next || !FCommand->MergeWith(*Next->FCommand))
    return false;
  setObsolete(FCommand->IsNoOp());
  return true;
}

void TUndoCommand::Done(bool Replayed)
{
  if (FStepDone)
    FStepDone(FCommand->Selection(), Replayed);
}
