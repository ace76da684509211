// The commands that change the shape of a conversation: Add, Copy, Cut,
// Paste, Paste As Link and Delete, with Expand All, Collapse All, Focus
// Dialog, the tree's two keys and the popup's preparation.
//
// The handlers only gather what the user pointed at; the conversation
// library decides whether a change may happen and makes it as a command, and
// every command reaches its document through ExecuteCommand.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgEdits.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Header_Guarded.h"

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

void ShowRefusal(QWidget* Parent, TDlgEditResult Result)
{
  if (const char* Text = DlgEditMessage(Result); *Text)
    ShowError(Parent, QString::fromLatin1(Text));
}

} // namespace

void TfmMurmelo::ConnectTreeCommands()
{
  connect(actAdd, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actAddExecute));
  connect(actCopy, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCopyExecute));
  connect(actCut, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCutExecute));
  connect(actPaste, &QAction::triggered, this, Guarded([this] { actPasteExecute(false); }));
  connect(actPasteLink, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actPasteLinkExecute));
  connect(actDelete, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actDeleteExecute));
  connect(actExpand, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actExpandExecute));
  connect(actCollapse, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCollapseExecute));
  connect(actFocus, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actFocusExecute));
  // A marked node that goes leaves nothing to link to; its snapshot can
  // still be pasted.
  FMarks.OnDropped = [this] { EnablePaste(); };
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
  FCurNode = Rec->Model->NodeAt(Index);
  Rec->TreeView->setCurrentIndex(Index);
  Rec->TreeView->scrollTo(Index);
}

void TfmMurmelo::ClearMarks()
{
  FMarks.Clear();
  EnablePaste();
}

void TfmMurmelo::actAddExecute()
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec)
    return;
  if (!FCurNode)
    FCurNode = DialogRoot(*Rec->Tree);
  TDlgEditResult Result = deOK;
  std::unique_ptr<TDlgCommand> Command = MakeAddCommand(*Rec->Tree, FCurNode, Result);
  if (!Command) {
    ShowRefusal(this, Result);
    return;
  }
  ExecuteCommand(*Rec, std::move(Command));
  meText->setFocus();
}

void TfmMurmelo::actCopyExecute()
{
  if (FMarks.Copy(FCurNode))
    MarksTaken();
}

void TfmMurmelo::actCutExecute()
{
  if (FMarks.Cut(FCurNode))
    MarksTaken();
}

void TfmMurmelo::actPasteExecute(bool AsLink)
{
  if (!AsLink && PasteFromClipboard())
    return;
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec || !CurrentView() || (AsLink ? !FMarks.Source() : !FMarks.CanPaste())) {
    ClearMarks();
    return;
  }
  TDlgPasteInfo Info;
  std::unique_ptr<TDlgCommand> Command = MakeMarkedPasteCommand(FMarks, FCurNode, AsLink, Info);
  if (!Command) {
    ShowRefusal(this, Info.Result);
    if (DlgEditDropsMarks(Info.Result))
      ClearMarks();
    return;
  }
  TDlgTreeNode* Parent = FCurNode;
  ExecuteCommand(*Rec, std::move(Command));
  if (Info.Moves) {
    // The moved node stays marked, so a second Paste makes a copy of it.
    FMarks.CutPasted();
    if (Info.Result == deOK)
      CurrentView()->expand(Rec->Model->IndexOf(Parent));
  }
  TellCopiedTargets(Info.CopiedTargets);
}

void TfmMurmelo::actPasteLinkExecute()
{
  actPasteExecute(true);
}

void TfmMurmelo::actDeleteExecute()
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec || !NodeOf(FCurNode))
    return;
  if (const int Links = LinksReferringTo(FCurNode);
      Links > 0 && !WarnYesNo(this, QString::fromStdString(DeleteQuestion(Links))))
    return;
  ExecuteCommand(*Rec, MakeDeleteCommand(FCurNode));
}

void TfmMurmelo::actExpandExecute()
{
  auto* View = qobject_cast<TDlgTreeView*>(CurrentView());
  if (!View)
    return;
  TWaitCursor Wait;
  View->ExpandBranch();
}

void TfmMurmelo::TellDepthLimit()
{
  StatusText->setText(QStringLiteral("Lines more than %1 levels deep stay collapsed: the tree cannot show "
                                     "them")
                          .arg(TDlgTreeView::MaxOpenLevel));
}

void TfmMurmelo::actCollapseExecute()
{
  if (CurrentView())
    CurrentView()->collapseAll();
}

void TfmMurmelo::actFocusExecute()
{
  if (CurrentView())
    CurrentView()->setFocus();
}

void TfmMurmelo::tvDlgKeyUp(QTreeView* Sender, int Key)
{
  // The placeholder shown while no document is open answers no key.
  if (!Sender || Sender != CurrentView())
    return;
  if (Key == Qt::Key_Insert)
    actAddExecute();
  else if (Key == Qt::Key_Delete)
    actDeleteExecute();
}

void TfmMurmelo::popTreePopup(const QPoint& PopupPoint)
{
  FCurNode = nullptr;
  QModelIndex Index;
  if (CurrentView()) {
    Index = CurrentView()->indexAt(CurrentView()->viewport()->mapFromGlobal(PopupPoint));
    if (auto* Model = qobject_cast<TDlgTreeModel*>(CurrentView()->model()))
      FCurNode = Model->NodeAt(Index);
  }
  EnableNodeControls(FCurNode != nullptr);
  if (FCurNode)
    CurrentView()->setCurrentIndex(Index);
  else if (CurrentView())
    CurrentView()->selectionModel()->clear();
}
