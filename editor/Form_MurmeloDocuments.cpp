// The open documents of the main window: loading a conversation into a new
// tab, finding the document of a tab, its caption and modified mark, and
// building its DLG field tree. Each tab's data is its TDlgRec; the tabs are
// the list of documents.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgLoader.h"
#include "Class_DlgRec.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgWriter.h"
#include "Header_Guarded.h"

#include <QFile>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeView>

namespace {

// The text after the last path separator.
std::string FileNamePart(const std::string& FileName)
{
  const size_t Slash = FileName.find_last_of('/');
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

QString FileNameText(const std::string& FileName)
{
  return QFile::decodeName(QByteArray::fromStdString(FileNamePart(FileName)));
}

// The container's script names, lower case, without ".nss", in its order.
std::vector<std::string> ScriptNames(const TErfFile& Erf)
{
  std::vector<std::string> Names = Erf.ListResources("*.nss");
  for (std::string& Name : Names) {
    Name = AsciiLowerText(Name);
    if (const size_t At = Name.find(".nss"); At != std::string::npos)
      Name.erase(At, 4);
  }
  return Names;
}

} // namespace

TDlgNode* TfmMurmelo::NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
}

TDlgRec* TfmMurmelo::DocumentAt(int TabIndex) const
{
  QTabBar* Tabs = DlgTabs->Tabs();
  if (TabIndex == -1)
    TabIndex = Tabs->currentIndex();
  if (TabIndex < 0 || TabIndex >= Tabs->count())
    return nullptr;
  return static_cast<TDlgRec*>(Tabs->tabData(TabIndex).value<void*>());
}

QString TfmMurmelo::DocumentCaption(const TDlgRec& Rec)
{
  QString Caption = Rec.SourceFile ? FileNameText(Rec.SourceFile->FileName) : QString();
  if (!Rec.ResName.empty())
    Caption += QStringLiteral(": ") + CaptionText(Rec.ResName);
  if (Rec.Modified)
    Caption += QStringLiteral(" *");
  return Caption;
}

void TfmMurmelo::MarkModified(TDlgRec* Rec)
{
  if (!Rec || !FCurTree)
    return;
  Rec->Modified = true;
  DlgTabs->Tabs()->setTabText(DlgTabs->Tabs()->currentIndex(), DocumentCaption(*Rec));
}

void TfmMurmelo::SetupDocumentTree(TDlgRec& Rec)
{
  Rec.Model = std::make_unique<TDlgTreeModel>(Rec.Tree.get(), &imgIcons);
  auto* View = new QTreeView(DlgTabs);
  View->setObjectName(QStringLiteral("tvDocument"));
  SetupTreeView(View);
  View->setModel(Rec.Model.get());
  Rec.TreeView = View;
  connect(Rec.Model.get(), &TDlgTreeModel::DeletingNode, this, Guarded(this, &TfmMurmelo::tvDlgDeletion));
  // The placeholder is shown only while no document is open; otherwise the
  // tab change brings the current document's tree to the front.
  if (DlgTabs->FrontTree() == tvDlg)
    DlgTabs->BringToFront(View);
  else
    DlgTabs->AddTree(View);
}

void TfmMurmelo::LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName)
{
  if (!File) {
    ShowError(this, QStringLiteral("Failed to open file!"));
    return;
  }
  auto Rec = std::make_unique<TDlgRec>();
  TDlgLoadResult Result;
  {
    TWaitCursor Wait;
    Result = LoadDialogTree(File->Gff, *Rec->Tree, Rec->Values);
  }
  if (Result != dlrOK) {
    const QString Reason = QString::fromLatin1(DlgLoadResultText(Result));
    const QString Name = CaptionText(ResName);
    if (Result == dlrFailedToOpen)
      ShowError(this, File->IsOpen && !ResName.empty()
                          ? Reason + QLatin1Char(' ') + Name
                          : Reason + QStringLiteral(": ") + FileNameText(File->FileName));
    else
      ShowError(this,
                Reason + QStringLiteral(": ") + (ResName.empty() ? FileNameText(File->FileName) : Name));
    return;
  }

  TWaitCursor Wait;
  Rec->SourceFile = File;
  Rec->ResName = ResName;
  if (File->IsContainer())
    Rec->Scripts = ScriptNames(*File->Erf);
  SetupDocumentTree(*Rec);
  Rec->Modified = false;
  {
    // Adding the first tab makes it current; that is no choice of the user's.
    const QSignalBlocker Quiet(DlgTabs->Tabs());
    DlgTabs->AddTab(DocumentCaption(*Rec), QVariant::fromValue(static_cast<void*>(Rec.get())));
  }
  // From here the tab owns the document (FreeDocument).
  TDlgRec* Added = Rec.release();

  FCurTree = Added->TreeView;
  const QModelIndex Root = Added->Model->index(0, 0);
  FCurTree->expand(Root);
  FCurTree->setCurrentIndex(Root);
}

std::unique_ptr<TGffFile> TfmMurmelo::BuildDialogGff(TDlgRec& Rec)
{
  return ::BuildDialogGff(*Rec.Tree, Rec.Values);
}

void TfmMurmelo::FreeDocument(TDlgRec* Rec)
{
  if (!Rec)
    return;
  if (FCurTree == Rec->TreeView)
    FCurTree = nullptr;
  // The view goes first: a closing document is not redrawn row by row.
  delete Rec->TreeView;
  Rec->TreeView = nullptr;
  delete Rec;
}
