/*
 * Turns the tree's actions into edits of one conversation. Add, Paste and Delete build a command
 * around the document's current node and push it onto the document; Copy, Cut and Copy Branch only
 * set FMarks, which a later paste reads. A refused Add or Paste comes back as a null command with
 * a result code, which ShowRefusal turns into an error box. Without a document the commands do
 * nothing, except that Paste also drops the marks.
 */
#include "Class_TreeCommands.h"

#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgEdits.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Header_TreeTexts.h"
#include "Header_WaitCursor.h"

#include <QTreeView>

namespace {

void ShowRefusal(QWidget* Parent, TDlgEditResult Result)
{
  // A result that has no text is passed over in silence.
  if (const QString Text = TreeTexts::EditRefusal(Result); !Text.isEmpty())
    ShowError(Parent, Text);
}

TDlgNode* NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
}

} // namespace

TTreeCommands::TTreeCommands(QWidget* Window) : QObject(Window), FWindow(Window)
{
  // A marked node that goes leaves nothing to paste.
  FMarks.OnDropped = [this] { Q_EMIT PasteEnabled(false); };
}

void TTreeCommands::SetDocument(TDlgDocument* Document)
{
  // The marks are left alone, so a line copied in one conversation can still be pasted into the
  // next.
  FDocument = Document;
}

void TTreeCommands::ClearMarks()
{
  FMarks.Clear();
  Q_EMIT PasteEnabled(false);
}

void TTreeCommands::actAddExecute()
{
  TDlgDocument* Rec = FDocument;
  if (!Rec)
    return;
  if (!Rec->CurNode())
    Rec->SetCurNode(DialogRoot(*Rec->Tree));
  TDlgEditResult Result = deOK;
  std::unique_ptr<TDlgCommand> Command = MakeAddCommand(*Rec->Tree, Rec->CurNode(), Result);
  if (!Command) {
    ShowRefusal(FWindow, Result);
    return;
  }
  // A step of the document's undo stack: done now, its new line selected.
  Rec->Push(std::move(Command));
  Q_EMIT LineAdded();
}

void TTreeCommands::actCopyExecute()
{
  if (FDocument && FMarks.Copy(FDocument->CurNode()))
    Q_EMIT MarksTaken();
}

void TTreeCommands::actCutExecute()
{
  if (FDocument && FMarks.Cut(FDocument->CurNode()))
    Q_EMIT MarksTaken();
}

void TTreeCommands::actCopyBranchExecute()
{
  if (FDocument && FMarks.CopyBranch(FDocument->CurNode()))
    Q_EMIT MarksTaken();
}

void TTreeCommands::actPasteExecute(bool AsLink)
{
  TDlgDocument* Rec = FDocument;
  // A link asks the marks for Source(), a plain paste for CanPaste(). Failing here also switches
  // the paste actions off, through ClearMarks.
  if (!Rec || !Rec->TreeView || (AsLink ? !FMarks.Source() : !FMarks.CanPaste())) {
    ClearMarks();
    return;
  }
  TDlgTreeNode* Parent = Rec->CurNode();
  TDlgPasteInfo Info;
  std::unique_ptr<TDlgCommand> Command = MakeMarkedPasteCommand(FMarks, Parent, AsLink, Info);
  if (!Command) {
    ShowRefusal(FWindow, Info.Result);
    // After the other refusals the marks stay, so the user can pick another line and paste again.
    if (DlgEditDropsMarks(Info.Result))
      ClearMarks();
    return;
  }
  Rec->Push(std::move(Command));
  if (Info.Moves) {
    // The moved node stays marked, so a second Paste makes a copy of it.
    FMarks.CutPasted();
    if (Info.Result == deOK)
      Rec->TreeView->expand(Rec->Model->IndexOf(Parent));
  }
  Q_EMIT CopiedTargets(Info.CopiedTargets);
}

void TTreeCommands::actDeleteExecute()
{
  TDlgDocument* Rec = FDocument;
  if (!Rec || !NodeOf(Rec->CurNode()))
    return;
  TDlgTreeNode* Node = Rec->CurNode();
  // Only a node that links refer to costs a question; with 0 links it goes at once.
  if (const int Links = LinksReferringTo(Node);
      Links > 0 && !WarnYesNo(FWindow, TreeTexts::DeleteQuestion(Links)))
    return;
  Rec->Push(MakeDeleteCommand(Node));
}

void TTreeCommands::actExpandExecute()
{
  if (!FDocument || !FDocument->TreeView)
    return;
  TWaitCursor Wait;
  FDocument->TreeView->ExpandBranch();
}

void TTreeCommands::actCollapseExecute()
{
  if (FDocument && FDocument->TreeView)
    FDocument->TreeView->collapseAll();
}

void TTreeCommands::actFocusExecute()
{
  if (FDocument && FDocument->TreeView)
    FDocument->TreeView->setFocus();
}
