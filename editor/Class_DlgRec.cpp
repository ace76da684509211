#include "Class_DlgRec.h"

TDlgRec::TDlgRec() : Tree(std::make_unique<TDlgTree>()), UndoStack(std::make_unique<QUndoStack>()) {}

TDlgRec::~TDlgRec()
{
  // The stack tells of its emptying while it goes; nobody may hear that of
  // a document half gone.
  QObject::disconnect(UndoStack.get(), nullptr, nullptr, nullptr);
  UndoStack.reset();
  Tree.reset();
  Model.reset();
}
