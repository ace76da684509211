// The open documents of the main window: New, Open, Save and Close, the
// close question, the tab change, loading a conversation into a new tab, the
// captions with their modified mark, and building a document's DLG field
// tree. Each tab's data is its TDlgRec; the tabs are the list of documents.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgLoader.h"
#include "Class_DlgRec.h"
#include "Class_DlgSave.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgWriter.h"
#include "Class_Stream.h"
#include "Form_Wiz.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeView>

#include <optional>
#include <span>

namespace {

constexpr const char* NewDialogName = "New dialog";

// Whatever failed, the user is told where to look, never what broke inside.
constexpr const char* SaveErrorText = "There was an error saving the file. The file may be in use.\n\n"
                                      "If you have the file open in the Toolset, close it and try again.";

// Why a save failed, for the line below the save error: the system's own
// words where it gave some, for the failures it does not name ours.
QString SaveFailureText(const TSaveError& Error)
{
  switch (Error.Failure) {
  case sfNone:
    return {};
  case sfNoFileName:
    return QStringLiteral("No file name was given.");
  case sfIsFolder:
    return QStringLiteral("The name is that of a folder.");
  case sfNoFolder:
    return QStringLiteral("The folder does not exist.");
  case sfLinkLoop:
    return QStringLiteral("The name is a symbolic link that leads round in a loop.");
  case sfTooLarge:
    return QStringLiteral("The file would be larger than its format allows (4 GiB).");
  case sfBadName:
    return QStringLiteral("The name would reach another folder.");
  case sfPermissionDenied:
  case sfNoSpace:
  case sfSystem:
    break;
  }
  if (!Error.Detail.empty())
    return QString::fromLocal8Bit(Error.Detail.c_str()) + QLatin1Char('.');
  return Error.Failure == sfPermissionDenied ? QStringLiteral("Permission denied.")
         : Error.Failure == sfNoSpace        ? QStringLiteral("No space left on device.")
                                             : QString();
}

// The save error, and on a line of its own why, when that is known.
QString SaveErrorMessage(const TSaveError& Error)
{
  const QString Why = SaveFailureText(Error);
  QString Text = QString::fromLatin1(SaveErrorText);
  if (!Why.isEmpty())
    Text += QStringLiteral("\n\n") + Why;
  return Text;
}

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

// The container's journal, read from a private copy of its bytes so that the
// resource stays as it was read; none when it is missing or unreadable.
std::optional<TJournal> ModuleJournal(const TErfFile& Erf)
{
  const TErfStruct* Res = Erf.FindResource("module.jrl");
  if (!Res)
    return std::nullopt;
  const std::span<const uint8_t> Bytes = Res->Data.Bytes();
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  TGffFile Gff;
  TJournal Journal;
  if (Gff.LoadFromStream(&In) != rcOK || !ReadJournal(Gff, Journal))
    return std::nullopt;
  return Journal;
}

} // namespace

TDlgNode* TfmMurmelo::NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
}

TDlgRec* TfmMurmelo::DocumentAt(int TabIndex) const
{
  TMultiRowTabs* Tabs = DlgTabs->Tabs();
  if (TabIndex == -1)
    TabIndex = Tabs->currentIndex();
  if (TabIndex < 0 || TabIndex >= Tabs->count())
    return nullptr;
  return static_cast<TDlgRec*>(Tabs->tabData(TabIndex).value<void*>());
}

const std::string& TfmMurmelo::DocumentFileName(const TDlgRec& Rec)
{
  static const std::string None;
  if (!Rec.FileName.empty() || !Rec.SourceFile)
    return Rec.FileName.empty() ? None : Rec.FileName;
  return Rec.SourceFile->FileName;
}

QString TfmMurmelo::DocumentCaption(const TDlgRec& Rec)
{
  QString Caption = FileNameText(DocumentFileName(Rec));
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
  RetitleDocument(*Rec);
}

void TfmMurmelo::RetitleDocument(const TDlgRec& Rec)
{
  if (const int Index = TabOf(&Rec); Index >= 0)
    DlgTabs->Tabs()->setTabText(Index, DocumentCaption(Rec));
}

void TfmMurmelo::SetupDocumentTree(TDlgRec& Rec)
{
  Rec.Model = std::make_unique<TDlgTreeModel>(Rec.Tree.get(), &imgIcons);
  auto* View = new TDlgTreeView(DlgTabs);
  View->setObjectName(QStringLiteral("tvDocument"));
  SetupTreeView(View);
  View->setModel(Rec.Model.get());
  ConnectTreeEvents(View);
  Rec.TreeView = View;
  connect(Rec.Model.get(), &TDlgTreeModel::DeletingNode, this, Guarded(this, &TfmMurmelo::tvDlgDeletion));
  SetupDocumentUndo(Rec);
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
    if (Failures) {
      const QString Where = QFile::decodeName(QByteArray::fromStdString(File->FileName));
      *Failures << (ResName.empty() ? Where : Where + QStringLiteral(", dialog ") + Name) +
                       QStringLiteral(": ") + Reason;
      return;
    }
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
  if (File->IsContainer()) {
    Rec->Scripts = ScriptNames(*File->Erf);
    Rec->Journal = ModuleJournal(*File->Erf);
  }
  SetupDocumentTree(*Rec);
  Rec->Modified = false;
  TDlgRec* Added = AddDocumentTab(std::move(Rec));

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

TDlgRec* TfmMurmelo::AddDocumentTab(std::unique_ptr<TDlgRec> Rec)
{
  // Adding the first tab makes it current; that is no choice of the user's.
  const QSignalBlocker Quiet(DlgTabs->Tabs());
  DlgTabs->AddTab(DocumentCaption(*Rec), QVariant::fromValue(static_cast<void*>(Rec.get())));
  // From here the tab owns the document (FreeDocument).
  return Rec.release();
}

int TfmMurmelo::TabOf(const TDlgRec* Rec) const
{
  for (int Index = 0; Rec && Index < DlgTabs->Tabs()->count(); ++Index)
    if (DocumentAt(Index) == Rec)
      return Index;
  return -1;
}

void TfmMurmelo::SetCurrentTab(int Index)
{
  const QSignalBlocker Quiet(DlgTabs->Tabs());
  DlgTabs->Tabs()->setCurrentIndex(Index);
}

// -- The commands -------------------------------------------------------------

namespace {

// The status bar's progress bar, following the stages a container reports
// while it is written, and hidden again when the work is over.
class TStatusProgress
{
public:
  explicit TStatusProgress(QProgressBar* Bar) : FBar(Bar) {}
  ~TStatusProgress() { FBar->hide(); }
  TStatusProgress(const TStatusProgress&) = delete;
  TStatusProgress& operator=(const TStatusProgress&) = delete;

  TProgressEvent Event()
  {
    return [this](TObject*, int Stage, int Position, int Total, const std::string&) {
      Show(Stage, Position, Total);
    };
  }

private:
  void Show(int Stage, int Position, int Total)
  {
    if (Stage != 1 || Total <= 0)
      return;
    FBar->setMaximum(Total);
    FBar->setValue(Position + 1);
    if (FBar->isHidden()) {
      FBar->show();
      // The work runs without the event loop: the bar needs its place now.
      if (QLayout* Layout = FBar->parentWidget()->layout())
        Layout->activate();
    }
    // One repaint a percent keeps a container of thousands of resources fast.
    const int Now = static_cast<int>(static_cast<int64_t>(Position + 1) * 100 / Total);
    if (Now != FPercent && FBar->isVisible())
      FBar->repaint();
    FPercent = Now;
  }

  QProgressBar* FBar;
  int FPercent = -1;
};

} // namespace

void TfmMurmelo::CreateDocumentCommands()
{
  pbStatus = new QProgressBar(statusBar());
  pbStatus->setObjectName(QStringLiteral("pbStatus"));
  pbStatus->setTextVisible(false);
  pbStatus->setFixedWidth(120);
  pbStatus->hide();
  statusBar()->addPermanentWidget(pbStatus);

  connect(actNew, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actNewExecute));
  connect(actOpen, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actOpenExecute));
  connect(actSave, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actSaveExecute));
  connect(actClose, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCloseExecute));
  connect(DlgTabs->Tabs(), &TMultiRowTabs::currentChanged, this, Guarded([this](int) { DlgTabsChange(); }));
}

void TfmMurmelo::actNewExecute()
{
  std::shared_ptr<TKovaFile> File = TKovaFile::CreateNew(ftGFF, {});
  auto Rec = std::make_unique<TDlgRec>();
  Rec->SourceFile = File;
  SetupDocumentTree(*Rec);
  Rec->Modified = false;
  File->FileName = NewDialogName;
  TDlgRec* Added = AddDocumentTab(std::move(Rec));
  Added->Tree->AddChild(nullptr, nullptr);
  Added->TreeView->setCurrentIndex(Added->Model->index(0, 0));
  SetCurrentTab(DlgTabs->Tabs()->count() - 1);
  DlgTabsChange();
  EnableDocActions(true);
}

void TfmMurmelo::actOpenExecute()
{
  TfmWiz Wiz(this);
  Wiz.StartOpen();
  const bool Accepted = Dialogs().RunModal(Wiz) == QDialog::Accepted;
  repaint();
  OpenFromWizard(Wiz, Accepted);
}

void TfmMurmelo::OpenFiles(const QStringList& FileNames)
{
  // Each line names a file and why it did not open; the next file may.
  QStringList Failures;
  for (const QString& FileName : FileNames) {
    TfmWiz Wiz(this);
    if (!Wiz.StartPick(FileName)) {
      Failures << FileName + QStringLiteral(": ") + OpenFailureReason(FileName, Wiz.OpenResult());
      continue;
    }
    if (Wiz.CurrentPage() == TfmWiz::piPickOpen && Wiz.lvPickOpen->count() == 0 &&
        Wiz.lbLeftOut->isHidden()) {
      Failures << FileName + QStringLiteral(": it holds no dialogs");
      continue;
    }
    // Someone who names a container wants to see a conversation of it:
    // Finish alone opens the first.
    if (Wiz.CurrentPage() == TfmWiz::piPickOpen && Wiz.lvPickOpen->count() > 0)
      Wiz.lvPickOpen->item(0)->setSelected(true);
    // A standalone file has finished the wizard already.
    const bool Accepted = Wiz.result() == QDialog::Accepted || Dialogs().RunModal(Wiz) == QDialog::Accepted;
    repaint();
    OpenFromWizard(Wiz, Accepted, &Failures);
  }
  if (Failures.isEmpty())
    return;
  // Over the window, which is on the screen by now, whatever wizard came
  // before.
  ShowError(this, (Failures.size() == 1 ? QStringLiteral("This file could not be opened:\n\n")
                                        : QStringLiteral("These files could not be opened:\n\n")) +
                      Failures.join(QLatin1Char('\n')));
}

QString TfmMurmelo::OpenFailureReason(const QString& FileName, TResultCode Result)
{
  const QFileInfo Info(FileName);
  switch (Result) {
  case rcNoFile:
    return QStringLiteral("the file does not exist");
  case rcFileError:
    if (Info.isDir())
      return QStringLiteral("it is a folder");
    if (!Info.isReadable())
      return QStringLiteral("permission denied");
    if (Info.size() > int64_t(UINT32_MAX))
      return QStringLiteral("it is larger than 4 GB");
    return QStringLiteral("it could not be read");
  case rcUnknownKind:
    return QStringLiteral("it is neither a DLG file nor a module, ERF or HAK");
  default:
    return QStringLiteral("it is damaged");
  }
}

void TfmMurmelo::OpenFromWizard(TfmWiz& Wiz, bool Accepted, QStringList* Failures)
{
  // Goes at the end unless a document took it over.
  std::shared_ptr<TKovaFile> File;
  if (Accepted)
    File = Wiz.TakeFile();
  if (File && File->IsGff()) {
    LoadDialog(File, {}, Failures);
  } else if (File && File->IsContainer()) {
    const QStringList Names = Wiz.SelectedNames();
    TStatusProgress Progress(pbStatus);
    const TProgressEvent Step = Progress.Event();
    for (qsizetype Index = 0; Index < Names.size(); ++Index) {
      Step(nullptr, 1, static_cast<int>(Index), static_cast<int>(Names.size()), {});
      const std::string Name = Names[Index].toLatin1().toStdString();
      {
        TWaitCursor Wait;
        File->PickResource(Name + ".dlg");
      }
      LoadDialog(File, Name, Failures);
    }
  }
  SetCurrentTab(DlgTabs->Tabs()->count() - 1);
  DlgTabsChange();
  if (DocumentAt(-1))
    EnableDocActions(true);
}

void TfmMurmelo::actSaveExecute()
{
  repaint();
  if (TDlgRec* Rec = DocumentAt(-1))
    SaveDocument(*Rec);
}

bool TfmMurmelo::SaveDocument(TDlgRec& Rec)
{
  TfmWiz Wiz(this);
  Wiz.StartSave(QString::fromLatin1(Rec.ResName.data(), static_cast<qsizetype>(Rec.ResName.size())),
                QFile::decodeName(DocumentFileName(Rec).c_str()));
  const bool Accepted = Dialogs().RunModal(Wiz) == QDialog::Accepted;
  repaint();
  if (!Accepted)
    return false;
  if (Wiz.SaveAsDlg())
    return SaveAsDlgFile(Rec, QFile::encodeName(Wiz.FileName()).toStdString());
  std::unique_ptr<TKovaFile> File = Wiz.TakeFile();
  if (File && File->IsContainer())
    return SaveIntoContainer(Rec, *File, Wiz.ResName().toLatin1().toStdString());
  return false;
}

bool TfmMurmelo::SaveAsDlgFile(TDlgRec& Rec, std::string FileName)
{
  TWaitCursor Wait;
  const std::string Name = FileNamePart(FileName);
  const size_t Dot = Name.find_last_of('.');
  if (Dot == std::string::npos || AsciiLowerText(Name.substr(Dot)) != ".dlg")
    FileName += ".dlg";
  TSaveError Error;
  if (SaveDialogAsFile(*Rec.Tree, Rec.Values, FileName, &Error) != rcOK) {
    ShowError(this, SaveErrorMessage(Error));
    return false;
  }
  Rec.FileName = FileName;
  Rec.ResName.clear();
  MarkSaved(Rec);
  StatusText->setText(FileNameText(FileName) + QStringLiteral(" saved"));
  return true;
}

bool TfmMurmelo::SaveIntoContainer(TDlgRec& Rec, TKovaFile& File, const std::string& Name)
{
  if (!File.IsContainer())
    return false;
  TWaitCursor Wait;
  TResultCode Result;
  TSaveError Error;
  {
    TStatusProgress Progress(pbStatus);
    Result = SaveDialogIntoContainer(*Rec.Tree, Rec.Values, File, Name, Progress.Event(), &Error);
  }
  if (Result == rcTruncated) {
    // Part of the container could not be read: writing it over its file
    // would lose those resources for good.
    ShowError(this, QString::fromStdString(File.Erf->LeftOutMessage()));
    return false;
  }
  if (Result == rcBadResName) {
    ShowError(this, QString::fromStdString(ResultCodeMessage(Result)));
    return false;
  }
  if (Result != rcOK) {
    ShowError(this, SaveErrorMessage(Error));
    return false;
  }
  Rec.FileName = File.FileName;
  Rec.ResName = Name;
  MarkSaved(Rec);
  StatusText->setText(CaptionText(Name) + QStringLiteral(" saved into ") + FileNameText(File.FileName));
  return true;
}

void TfmMurmelo::actCloseExecute()
{
  CloseDocument(DlgTabs->Tabs()->currentIndex());
}

bool TfmMurmelo::CloseDocument(int TabIndex)
{
  TMultiRowTabs* Tabs = DlgTabs->Tabs();
  if (TabIndex < 0 || TabIndex >= Tabs->count())
    return true;
  repaint();
  TDlgRec* Rec = DocumentAt(TabIndex);
  if (Rec && Rec->Modified) {
    QString Name = CaptionText(Rec->ResName);
    const QString FilePart = FileNameText(DocumentFileName(*Rec));
    // Dialogs of two modules may share a name: the question names the
    // module too.
    if (Name.isEmpty())
      Name = FilePart;
    else if (!FilePart.isEmpty())
      Name += QStringLiteral(" in ") + FilePart;
    if (Name.isEmpty())
      Name = QStringLiteral("new dialog");
    // Edits are lost only when the user says so: a cancelled question, a
    // cancelled wizard and a failed save all keep the document open.
    const TModalResult Answer =
        AskYesNoCancel(this, QStringLiteral("Save changes to ") + Name + QLatin1Char('?'));
    if (Answer == mrCancel || (Answer == mrYes && !SaveDocument(*Rec)))
      return false;
  }
  FCurNode = nullptr;
  FCurTree = nullptr;
  TWaitCursor Wait;
  if (Rec) {
    bool Shared = false;
    for (int Index = 0; Index < Tabs->count(); ++Index)
      if (Index != TabIndex && DocumentAt(Index) && DocumentAt(Index)->SourceFile == Rec->SourceFile)
        Shared = true;
    if (!Shared)
      ReleaseFile(std::move(Rec->SourceFile), DocumentFileName(*Rec));
    FreeDocument(Rec);
  }
  {
    const QSignalBlocker Quiet(Tabs);
    Tabs->removeTab(TabIndex);
  }
  if (Tabs->count() == 0) {
    EnableDocActions(false);
    DlgTabs->BringToFront(tvDlg);
  } else
    SetCurrentTab(TabIndex > 0 ? TabIndex - 1 : 0);
  DlgTabsChange();
  return true;
}

void TfmMurmelo::ReleaseFile(std::shared_ptr<TKovaFile> File, const std::string& FileName)
{
  if (!File)
    return;
  StatusText->setText(QStringLiteral("Closing ") + FileNameText(FileName));
  StatusText->repaint();
  File.reset();
  StatusText->clear();
}

bool TfmMurmelo::FormCloseQuery()
{
  for (int Index = DlgTabs->Tabs()->count() - 1; Index >= 0; --Index)
    if (!CloseDocument(Index))
      return false;
  return true;
}

void TfmMurmelo::closeEvent(QCloseEvent* Event)
{
  // Whatever goes wrong while closing, the documents that are left stay.
  if (RunGuarded(false, [this] { return FormCloseQuery(); }))
    Event->accept();
  else
    Event->ignore();
}

void TfmMurmelo::DlgTabsChange()
{
  ReportUnstorable();
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec) {
    EnableDocActions(false);
    return;
  }
  FCurTree = Rec->TreeView;
  DlgTabs->BringToFront(FCurTree);
  FCurTree->setFocus();
  EnableDocActions(true);
  FollowCurrentDocument();

  FUpdating = true;
  QStringList Scripts;
  if (Rec->Scripts)
    for (const std::string& Script : *Rec->Scripts)
      Scripts << CaptionText(Script);
  for (QComboBox* Box : {cbActive, cbScript, cbNormal, cbAbort}) {
    Box->clear();
    Box->addItems(Scripts);
    Box->setCurrentIndex(-1);
  }
  FUpdating = false;
  ShowFileValues(*Rec);
  // The panel shows this document's node: an edit typed next is this
  // document's step and changes nothing of another.
  cbActiveChange(cbActive);
  cbActiveChange(cbScript);
  tvDlgChange(FCurTree, Rec->Model->NodeAt(FCurTree->currentIndex()));
}

void TfmMurmelo::ShowFileValues(const TDlgRec& Rec)
{
  FUpdating = true;
  ckNoZoom->setChecked(Rec.Values.PreventZoomIn);
  cbNormal->setEditText(CaptionText(Rec.Values.EndConversation));
  cbAbort->setEditText(CaptionText(Rec.Values.EndConverAbort));
  FUpdating = false;
  cbActiveChange(cbNormal);
}
