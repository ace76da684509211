// Undo and redo in the main window: one stack of steps per document, the
// group that hands Undo and Redo to the current document's stack, the
// document's modified mark following the stack's clean state, and the text
// boxes of the panel, whose own typing is taken back before any step. The
// typing of one visit to a box is one step: moving the focus seals it.
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_ParamsPanel.h"
#include "Class_DlgTreeModel.h"
#include "Class_UndoCommand.h"
#include "Header_Guarded.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

// The undo of one text box: a line edit, a memo, or the line edit of an
// editable drop-down box.
struct TBoxUndo
{
  QLineEdit* Line = nullptr;
  QPlainTextEdit* Memo = nullptr;

  explicit TBoxUndo(QObject* Box)
  {
    if (auto* Combo = qobject_cast<QComboBox*>(Box))
      Line = Combo->lineEdit();
    else if (!(Line = qobject_cast<QLineEdit*>(Box)))
      Memo = qobject_cast<QPlainTextEdit*>(Box);
    if (Line && Line->isReadOnly())
      Line = nullptr;
    if (Memo && (Memo->isReadOnly() || !Memo->isUndoRedoEnabled()))
      Memo = nullptr;
  }

  bool Can(bool Redo) const
  {
    if (Line)
      return Redo ? Line->isRedoAvailable() : Line->isUndoAvailable();
    if (Memo)
      return Redo ? Memo->document()->isRedoAvailable() : Memo->document()->isUndoAvailable();
    return false;
  }

  void Step(bool Redo) const
  {
    if (Line)
      Redo ? Line->redo() : Line->undo();
    else if (Memo)
      Redo ? Memo->redo() : Memo->undo();
  }
};

// Inside a text box the keys of Undo and Redo take back (or bring back) the
// typing of that box first, as every text box does; when the box has nothing
// left to take back they reach the window's actions and the document's
// steps. The box's own keys would keep them from the actions for good, and
// the window's shortcuts would otherwise take them from the box.
class TTextBoxUndo : public QObject
{
public:
  TTextBoxUndo(QAction* Undo, QAction* Redo, QObject* Parent) : QObject(Parent), FUndo(Undo), FRedo(Redo) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    return RunGuarded(false, [&] {
      if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress)
        return false;
      auto* Key = static_cast<QKeyEvent*>(Event);
      const QKeySequence Pressed(Key->keyCombination());
      const bool IsUndo = Matches(FUndo, Pressed);
      if (!IsUndo && !Matches(FRedo, Pressed))
        return false;
      const TBoxUndo Box(Watched);
      const bool Can = Box.Can(!IsUndo);
      if (Event->type() == QEvent::ShortcutOverride) {
        // Accepted, the key goes to the box as a key press; ignored, the
        // window's shortcut runs.
        Key->setAccepted(Can);
        return true;
      }
      if (Can)
        Box.Step(!IsUndo);
      return Can;
    });
  }

private:
  static bool Matches(const QAction* Action, const QKeySequence& Pressed)
  {
    for (const QKeySequence& Shortcut : Action->shortcuts())
      if (Shortcut.matches(Pressed) == QKeySequence::ExactMatch)
        return true;
    return false;
  }

  QAction* FUndo;
  QAction* FRedo;
};

// "Undo Delete", "Redo Edit Text"; the verb alone with no step to take.
void ShowStep(QAction* Action, const QString& Verb, const QString& Step)
{
  const QString Caption = Step.isEmpty() ? Verb : Verb + QLatin1Char(' ') + Step;
  Action->setText(Caption);
  Action->setToolTip(Caption);
  Action->setProperty("Hint", Caption);
}

} // namespace

void TfmMurmelo::SetupUndo()
{
  actRedo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y"), QKeySequence::PortableText),
                         QKeySequence(QStringLiteral("Ctrl+Shift+Z"), QKeySequence::PortableText)});
  const QString UndoVerb = actUndo->text();
  const QString RedoVerb = actRedo->text();
  actUndo->setEnabled(false);
  actRedo->setEnabled(false);
  connect(UndoGroup, &QUndoGroup::canUndoChanged, actUndo, &QAction::setEnabled);
  connect(UndoGroup, &QUndoGroup::canRedoChanged, actRedo, &QAction::setEnabled);
  connect(UndoGroup, &QUndoGroup::undoTextChanged, actUndo,
          Guarded([this, UndoVerb](const QString& Step) { ShowStep(actUndo, UndoVerb, Step); }));
  connect(UndoGroup, &QUndoGroup::redoTextChanged, actRedo,
          Guarded([this, RedoVerb](const QString& Step) { ShowStep(actRedo, RedoVerb, Step); }));
  connect(actUndo, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actUndoExecute));
  connect(actRedo, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actRedoExecute));
  connect(qApp, &QApplication::focusChanged, this, Guarded([this] { SealLastStep(); }));

  auto* BoxUndo = new TTextBoxUndo(actUndo, actRedo, this);
  for (QWidget* Box : pcPages->findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(Box) || qobject_cast<QPlainTextEdit*>(Box) || qobject_cast<QComboBox*>(Box))
      Box->installEventFilter(BoxUndo);
}

void TfmMurmelo::PushCommand(TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
{
  Rec.Push(std::move(Command));
}

void TfmMurmelo::FollowCurrentDocument()
{
  TDlgRec* Rec = DocumentAt(-1);
  UndoGroup->setActiveStack(Rec ? Rec->UndoStack.get() : nullptr);
}

void TfmMurmelo::SealLastStep()
{
  QUndoStack* Stack = UndoGroup->activeStack();
  if (!Stack || Stack->index() == 0)
    return;
  // The stack hands out its steps as const; they are ours, made in
  // PushCommand.
  if (auto* Step = dynamic_cast<const TUndoCommand*>(Stack->command(Stack->index() - 1)))
    const_cast<TUndoCommand*>(Step)->Seal();
}

void TfmMurmelo::UndoStepDone(TDlgRec& Rec, TDlgTreeNode* Selection, bool Replayed)
{
  if (&Rec != DocumentAt(-1))
    return;
  if (Selection && Selection->IsInTree() && Selection->Tree() == Rec.Tree.get())
    SelectTreeNode(Selection);
  // Nodes a step takes out stay alive in it, so the tree tells no deletion
  // for them.
  if (Rec.CurNode() && !Rec.CurNode()->IsInTree())
    Rec.SetCurNode(nullptr);
  if (Replayed)
    RefillPanel();
}

void TfmMurmelo::RefillPanel()
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec || !CurrentView())
    return;
  Panel->ShowFileValues();
  tvDlgChange(CurrentView(), CurNode());
}

void TfmMurmelo::actUndoExecute()
{
  UndoGroup->undo();
}

void TfmMurmelo::actRedoExecute()
{
  UndoGroup->redo();
}
