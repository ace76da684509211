// The window's side of the open documents: the commands New, Open, Save and
// Close handed to the document manager, the view each document gets, and the
// tab change that shows the current document in the panel. The documents and
// their flows are the manager's (Class_DocumentManager.h).
#include "Form_Murmelo.h"

#include "Form_Options.h"

#include "Class_DlgDocument.h"
#include "Class_DlgWriter.h"
#include "Class_DocumentManager.h"
#include "Class_ParamsPanel.h"
#include "Class_TreeCommands.h"
#include "Header_Guarded.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeView>

TDlgNode* TfmMurmelo::NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
}

TDlgRec* TfmMurmelo::DocumentAt(int TabIndex) const
{
  return Manager->Document(TabIndex);
}

QTreeView* TfmMurmelo::CurrentView() const
{
  TDlgRec* Rec = DocumentAt(-1);
  return Rec ? Rec->TreeView : nullptr;
}

void TfmMurmelo::SetupDocumentTree(TDlgRec& Rec)
{
  Rec.Model = std::make_unique<TDlgTreeModel>(Rec.Tree.get(), &imgIcons);
  Rec.Model->SetTalkTables(Rec.TalkTables);
  auto* View = new TDlgTreeView(DlgTabs);
  View->setObjectName(QStringLiteral("tvDocument"));
  SetupTreeView(View);
  View->setModel(Rec.Model.get());
  ConnectTreeEvents(View);
  Rec.TreeView = View;
  connect(Rec.Model.get(), &TDlgTreeModel::DeletingNode, this,
          Guarded([this, &Rec](TDlgTreeNode* Node) { tvDlgDeletion(Rec, Node); }));
  connect(&Rec, &TDlgDocument::StepDone, this,
          Guarded([this, &Rec](TDlgTreeNode* Selection, bool Replayed) { UndoStepDone(Rec, Selection, Replayed); }));
  // The placeholder is shown only while no document is open; otherwise the
  // tab change brings the current document's tree to the front.
  if (DlgTabs->FrontTree() == tvDlg)
    DlgTabs->BringToFront(View);
  else
    DlgTabs->AddTree(View);
}

void TfmMurmelo::LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName,
                            QStringList* Failures)
{
  Manager->LoadDialog(File, ResName, Failures);
}

void TfmMurmelo::OpenFiles(const QStringList& FileNames)
{
  Manager->OpenFiles(FileNames);
}

void TfmMurmelo::CreateDocumentCommands()
{
  pbStatus = new QProgressBar(statusBar());
  pbStatus->setObjectName(QStringLiteral("pbStatus"));
  pbStatus->setTextVisible(false);
  pbStatus->setFixedWidth(120);
  pbStatus->hide();
  statusBar()->addPermanentWidget(pbStatus);

  Manager = std::make_unique<TDocumentManager>(this, DlgTabs, StatusText, pbStatus);
  UndoGroup = Manager->UndoGroup();
  connect(Manager.get(), &TDocumentManager::DocumentCreated, this,
          Guarded([this](TDlgDocument& Rec) { SetupDocumentTree(Rec); }));
  // The window forgets the current line of a document that goes.
  // The panel's parts forget a document that goes.
  connect(Manager.get(), &TDocumentManager::DocumentClosing, this, Guarded([this](TDlgDocument& Rec) {
            if (Panel->Document() == &Rec)
              SetPartsDocument(nullptr);
          }));
  connect(Manager.get(), &TDocumentManager::CurrentChanged, this, Guarded([this] {
            DlgTabsChange();
            KeepSession();
            // A branch another Murmelo put on the clipboard before this
            // window started pastes as soon as there is a document for it.
            EnablePaste();
          }));

  connect(actNew, &QAction::triggered, this, Guarded([this] { Manager->New(); }));
  connect(actOpen, &QAction::triggered, this, Guarded([this] { Manager->Open(); }));
  connect(actSave, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actSaveExecute));
  connect(actClose, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCloseExecute));
}

void TfmMurmelo::actSaveExecute()
{
  repaint();
  if (TDlgRec* Rec = DocumentAt(-1))
    Manager->Save(*Rec);
}

void TfmMurmelo::SetCurrentTab(int Index)
{
  Manager->SetCurrentQuietly(Index);
}

bool TfmMurmelo::SaveAsDlgFile(TDlgRec& Rec, std::string FileName)
{
  return Manager->SaveAsFile(Rec, std::move(FileName));
}

void TfmMurmelo::actCloseExecute()
{
  CloseDocument(DlgTabs->Tabs()->currentIndex());
}

bool TfmMurmelo::CloseDocument(int TabIndex)
{
  return Manager->Close(TabIndex);
}

bool TfmMurmelo::FormCloseQuery()
{
  return Manager->CloseAll();
}

void TfmMurmelo::closeEvent(QCloseEvent* Event)
{
  // Whatever goes wrong while closing, the documents that are left stay.
  // What was open is named before the close question empties the tabs.
  const QStringList WereOpen = RunGuarded(QStringList(), [this] { return OpenFileNames(); });
  if (RunGuarded(false, [this] { return FormCloseQuery(); })) {
    RunGuarded([this, &WereOpen] {
      SaveSettings();
      Options::KeepOpenFiles(WereOpen);
      // The run ends as it should: nothing to offer at the next start.
      Options::KeepSessionFiles({});
    });
    Event->accept();
  }
  else
    Event->ignore();
}

void TfmMurmelo::KeepSession()
{
  // Written as the open files change, so that a run that ends without its
  // window being closed (a crash, a killed process) leaves them named.
  const QStringList Now = OpenFileNames();
  if (Now == FSessionFiles)
    return;
  FSessionFiles = Now;
  Options::KeepSessionFiles(Now);
}

void TfmMurmelo::DlgTabsChange()
{
  FollowChartDocument();
  Panel->ReportUnstorable();
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec) {
    EnableDocActions(false);
    DlgTabs->BringToFront(tvDlg);
    return;
  }
  QTreeView* View = Rec->TreeView;
  DlgTabs->BringToFront(View);
  View->setFocus();
  EnableDocActions(true);
  FollowCurrentDocument();
  Panel->ShowDocument();
  tvDlgChange(View, Rec->Model->NodeAt(View->currentIndex()));
}

void TfmMurmelo::SetPartsDocument(TDlgRec* Rec)
{
  Params->SetDocument(Rec);
  Panel->SetDocument(Rec);
  TreeCommands->SetDocument(Rec);
}
