// The window's side of the tree commands: the actions handed to them (their
// work is Class_TreeCommands.h), the trees' two keys, the popup's
// preparation, the selection of a step's line, and the status text of a
// tree too deep to show.
#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_TreeCommands.h"
#include "Header_Guarded.h"
#include "Header_TreeTexts.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeView>

#include <functional>

namespace {

// Hands the release of Insert and Delete in a conversation tree to the
// window. A key held down repeats its press and release; only the real
// release counts, so holding Delete does not delete line after line.
class TTreeKeys : public QObject
{
public:
  TTreeKeys(QTreeView* Tree, std::function<void(QTreeView*, int)> OnKeyUp)
      : QObject(Tree), FTree(Tree), FOnKeyUp(std::move(OnKeyUp))
  {
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    return RunGuarded(false, [&] {
      if (Event->type() == QEvent::KeyRelease) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (!Key->isAutoRepeat() && (Key->key() == Qt::Key_Insert || Key->key() == Qt::Key_Delete))
          FOnKeyUp(FTree, Key->key());
      }
      return QObject::eventFilter(Watched, Event);
    });
  }

private:
  QTreeView* FTree;
  std::function<void(QTreeView*, int)> FOnKeyUp;
};

} // namespace

void TfmMurmelo::ConnectTreeCommands()
{
  TreeCommands = new TTreeCommands(this);
  // Each command acts on the document current when it runs.
  auto Run = [this](void (TTreeCommands::*Command)()) {
    return Guarded([this, Command] { RunTreeCommand(Command); });
  };
  connect(actAdd, &QAction::triggered, this, Run(&TTreeCommands::actAddExecute));
  connect(actCopy, &QAction::triggered, this, Run(&TTreeCommands::actCopyExecute));
  connect(actCut, &QAction::triggered, this, Run(&TTreeCommands::actCutExecute));
  connect(actPaste, &QAction::triggered, this, Guarded([this] { actPasteExecute(false); }));
  connect(actPasteLink, &QAction::triggered, this, Guarded([this] { actPasteExecute(true); }));
  connect(actDelete, &QAction::triggered, this, Run(&TTreeCommands::actDeleteExecute));
  connect(actExpand, &QAction::triggered, this, Run(&TTreeCommands::actExpandExecute));
  connect(actCollapse, &QAction::triggered, this, Run(&TTreeCommands::actCollapseExecute));
  connect(actFocus, &QAction::triggered, this, Run(&TTreeCommands::actFocusExecute));
  // Paste takes what the marks hold, or a branch another Murmelo put on the
  // clipboard; Paste As Link needs the live line.
  connect(TreeCommands, &TTreeCommands::PasteEnabled, this, Guarded([this](bool) { EnablePaste(); }));
  connect(TreeCommands, &TTreeCommands::MarksTaken, this, Guarded([this] { MarksTaken(); }));
  connect(TreeCommands, &TTreeCommands::CopiedTargets, this,
          Guarded([this](int Copied) { TellCopiedTargets(Copied); }));
  // What the user types after Add is the new line's text.
  connect(TreeCommands, &TTreeCommands::LineAdded, this, Guarded([this] { meText->setFocus(); }));
}

void TfmMurmelo::RunTreeCommand(void (TTreeCommands::*Command)())
{
  TreeCommands->SetDocument(DocumentAt(-1));
  (TreeCommands->*Command)();
}

void TfmMurmelo::actPasteExecute(bool AsLink)
{
  if (!AsLink && PasteFromClipboard())
    return;
  TreeCommands->SetDocument(DocumentAt(-1));
  TreeCommands->actPasteExecute(AsLink);
}

void TfmMurmelo::WatchTreeKeys(QTreeView* Tree)
{
  Tree->installEventFilter(
      new TTreeKeys(Tree, [this](QTreeView* Sender, int Key) { tvDlgKeyUp(Sender, Key); }));
}

void TfmMurmelo::ExecuteCommand(TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
{
  // A step of the document's undo stack: done now, selected by UndoStepDone.
  PushCommand(Rec, std::move(Command));
}

void TfmMurmelo::SelectTreeNode(TDlgTreeNode* Node)
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec || !Rec->TreeView)
    return;
  QModelIndex Index = Rec->Model->IndexOf(Node);
  if (!Index.isValid())
    return;
  // A line too deep to be shown leaves the selection on the deepest line
  // above it that is.
  Index = Rec->TreeView->Reveal(Index);
  Rec->SetCurNode(Rec->Model->NodeAt(Index));
  Rec->TreeView->setCurrentIndex(Index);
  Rec->TreeView->scrollTo(Index);
}

void TfmMurmelo::ClearMarks()
{
  TreeCommands->ClearMarks();
}

void TfmMurmelo::TellDepthLimit()
{
  StatusText->setText(TreeTexts::DepthLimit(TDlgTreeView::MaxOpenLevel));
}

void TfmMurmelo::tvDlgKeyUp(QTreeView* Sender, int Key)
{
  // The placeholder shown while no document is open answers no key.
  if (!Sender || Sender != CurrentView())
    return;
  TreeCommands->SetDocument(DocumentAt(-1));
  if (Key == Qt::Key_Insert)
    TreeCommands->actAddExecute();
  else if (Key == Qt::Key_Delete)
    TreeCommands->actDeleteExecute();
}

void TfmMurmelo::popTreePopup(const QPoint& PopupPoint)
{
  TDlgRec* Rec = DocumentAt(-1);
  QModelIndex Index;
  TDlgTreeNode* Node = nullptr;
  if (CurrentView()) {
    Index = CurrentView()->indexAt(CurrentView()->viewport()->mapFromGlobal(PopupPoint));
    if (auto* Model = qobject_cast<TDlgTreeModel*>(CurrentView()->model()))
      Node = Model->NodeAt(Index);
  }
  if (Rec)
    Rec->SetCurNode(Node);
  const TDlgTreeNode* Current = Node;
  EnableNodeControls(Current != nullptr);
  if (Current)
    CurrentView()->setCurrentIndex(Index);
  else if (CurrentView())
    CurrentView()->selectionModel()->clear();
}
