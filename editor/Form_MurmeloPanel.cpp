// The window's side of the editing panel: the panel and its parameters made
// over the window's controls, the trees' selection handed to the current
// document, and the double click that follows a link. What the panel shows
// and how its edits reach the document are the panel's (Class_DlgPanel.h,
// Class_ParamsPanel.h).
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgTreeModel.h"
#include "Class_ParamsPanel.h"
#include "Header_Guarded.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

void TfmMurmelo::CreatePanelParts()
{
  Panel = new TDlgPanel(this, TPanelWidgets{edSpeaker, meText, bbtToken, btLangs, cbActive, meActive, cbScript,
                                            meScript, cbAnim, edSound, edQuest, meComments, ckNoZoom, cbNormal,
                                            cbAbort, meFile});
  Params = new TParamsPanel(this, TParamsWidgets{sgActiveParams, sgScriptParams, edQuest, cbQuestEntry});
  connect(Panel, &TDlgPanel::StatusMessage, StatusText, &QLabel::setText);
  connect(Panel, &TDlgPanel::ScriptShown, Params,
          Guarded([this](bool Pointer, const QString& Name) { Params->UpdateParamHints(Pointer, Name); }));
  connect(Panel, &TDlgPanel::QuestChanged, Params, Guarded([this] { Params->ShowJournal(); }));
  connect(Panel, &TDlgPanel::TextsReplaced, this, Guarded([this] { tvDlgChange(CurrentView(), CurNode()); }));
}

TDlgTreeNode* TfmMurmelo::CurNode() const
{
  const TDlgRec* Rec = DocumentAt(-1);
  return Rec ? Rec->CurNode() : nullptr;
}

void TfmMurmelo::ConnectTreeEvents(QTreeView* Tree)
{
  auto* Model = qobject_cast<TDlgTreeModel*>(Tree->model());
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this, Tree, Model](const QModelIndex& Current) {
            // The panel shows the current document: a view behind it, made
            // ready by a load, speaks for nothing.
            if (Tree != CurrentView())
              return;
            tvDlgChange(Tree, Model ? Model->NodeAt(Current) : nullptr);
          }));
  connect(Tree, &QTreeView::doubleClicked, this, Guarded([this, Tree] { tvDlgDblClick(Tree); }));
}

void TfmMurmelo::tvDlgChange(QTreeView* Sender, TDlgTreeNode* Node)
{
  Q_UNUSED(Sender);
  TDlgRec* Rec = DocumentAt(-1);
  // The box the user typed into still shows what was not stored: say so
  // before the panel shows another line.
  if (Node != CurNode())
    Panel->ReportUnstorable();
  // The panel shows the current document's line.
  SetPartsDocument(Rec);
  if (Rec)
    Rec->SetCurNode(Node);
  if (!NodeOf(Node) || !Rec) {
    ClearPanel(false);
    EnableNodeControls(false);
    return;
  }
  Params->ShowNode();
  Panel->ShowNode();
  EnableNodeControls(!NodeOf(Node)->IsLink);
  Panel->ShowNodeKind();
}

void TfmMurmelo::tvDlgDblClick(QTreeView* Sender)
{
  const TDlgNode* N = NodeOf(CurNode());
  if (!N || !N->IsLink || !N->Target || !N->Target->TreeNode)
    return;
  QTreeView* View = Sender ? Sender : CurrentView();
  auto* Model = View ? qobject_cast<TDlgTreeModel*>(View->model()) : nullptr;
  if (!Model)
    return;
  QModelIndex Target = Model->IndexOf(N->Target->TreeNode);
  if (!Target.isValid())
    return;
  // A target too deep to show is stood for by the deepest line above it.
  if (auto* Deep = qobject_cast<TDlgTreeView*>(View))
    Target = Deep->Reveal(Target);
  View->scrollTo(Target);
  View->setCurrentIndex(Target);
}

void TfmMurmelo::tvDlgDeletion(TDlgRec& Rec, TDlgTreeNode* Node)
{
  // The tree frees the dialog node itself; the document only forgets the
  // node. The marks of Copy and Cut watch the tree and forget theirs by
  // themselves.
  Rec.ForgetNode(Node);
}
