#include "Class_DocumentManager.h"

#include <QFileInfo>

#include "Class_Dialogs.h"
#include "Class_DlgTabs.h"
#include "Class_Recovery.h"
#include "Form_Wiz.h"
#include "Header_DocumentTexts.h"
#include "Header_KovaErrors.h"
#include "Header_WaitCursor.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QUndoGroup>

namespace {

// The file name part of FileName, as the user reads it.
QString FileNameText(const std::string& FileName)
{
  const size_t Slash = FileName.find_last_of('/');
  return QFile::decodeName(
      QByteArray::fromStdString(Slash == std::string::npos ? FileName : FileName.substr(Slash + 1)));
}

// The status bar's progress bar, following the resources a container reports
// while it is read or written, and hidden again when the work is over.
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
    if (Stage != ProgressResource || Total <= 0)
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

TDocumentManager::TDocumentManager(QWidget* Window, TDlgTabs* Tabs, QLabel* Status, QProgressBar* Progress)
    : FWindow(Window), FTabs(Tabs), FStatus(Status), FProgress(Progress),
      FUndoGroup(new QUndoGroup(this)), FRecovery(std::make_unique<TRecoveryKeeper>())
{
  FUndoGroup->setObjectName(QStringLiteral("UndoGroup"));
  connect(FTabs->Tabs(), &TMultiRowTabs::currentChanged, this, [this](int) { TellCurrent(); });
}

TDocumentManager::~TDocumentManager()
{
  while (!FDocuments.empty()) {
    // The view goes first: a closing document is not redrawn row by row.
    delete FDocuments.back()->TreeView;
    FDocuments.back()->TreeView = nullptr;
    FDocuments.pop_back();
  }
}

int TDocumentManager::Count() const
{
  return static_cast<int>(FDocuments.size());
}

TDlgDocument* TDocumentManager::Document(int Index) const
{
  if (Index == -1)
    Index = FTabs->Tabs()->currentIndex();
  if (Index < 0 || Index >= Count())
    return nullptr;
  return FDocuments[static_cast<size_t>(Index)].get();
}

TDlgDocument* TDocumentManager::Current() const
{
  return Document(-1);
}

int TDocumentManager::IndexOf(const TDlgDocument* Document) const
{
  for (int Index = 0; Document && Index < Count(); ++Index)
    if (FDocuments[static_cast<size_t>(Index)].get() == Document)
      return Index;
  return -1;
}

QUndoGroup* TDocumentManager::UndoGroup() const
{
  return FUndoGroup;
}

TRecoveryKeeper* TDocumentManager::Recovery() const
{
  return FRecovery.get();
}

void TDocumentManager::SetCurrentQuietly(int Index)
{
  const QSignalBlocker Quiet(FTabs->Tabs());
  FTabs->Tabs()->setCurrentIndex(Index);
}

void TDocumentManager::TellCurrent()
{
  TDlgDocument* Document = Current();
  FUndoGroup->setActiveStack(Document ? Document->UndoStack.get() : nullptr);
  Q_EMIT CurrentChanged(Document);
}

TDlgDocument* TDocumentManager::Add(std::unique_ptr<TDlgDocument> Document)
{
  TDlgDocument* Added = Document.get();
  Q_EMIT DocumentCreated(*Added);
  FUndoGroup->addStack(Added->UndoStack.get());
  // The caption follows the document's name and its modified state.
  auto Retitle = [this, Added] {
    if (const int Index = IndexOf(Added); Index >= 0)
      FTabs->Tabs()->setTabText(Index, Added->Caption());
  };
  connect(Added, &TDlgDocument::ModifiedChanged, this, Retitle);
  connect(Added, &TDlgDocument::NameChanged, this, Retitle);
  FDocuments.push_back(std::move(Document));
  FRecovery->Watch(*Added);
  // Adding the first tab makes it current; that is no choice of the user's.
  const QSignalBlocker Quiet(FTabs->Tabs());
  FTabs->AddTab(Added->Caption());
  return Added;
}

void TDocumentManager::New()
{
  TDlgDocument* Added = Add(TDlgDocument::CreateNew(DocumentTexts::NewDialogName().toStdString()));
  if (Added->TreeView)
    Added->TreeView->setCurrentIndex(Added->Model->index(0, 0));
  SetCurrentQuietly(Count() - 1);
  TellCurrent();
}

void TDocumentManager::Open()
{
  TfmWiz Wiz(FWindow);
  Wiz.StartOpen();
  const bool Accepted = Dialogs().RunModal(Wiz) == QDialog::Accepted;
  FWindow->repaint();
  OpenFromWizard(Wiz, Accepted);
}

void TDocumentManager::OpenFiles(const QStringList& FileNames)
{
  // Each line names a file and why it did not open; the next file may.
  QStringList Failures;
  for (const QString& FileName : FileNames) {
    TfmWiz Wiz(FWindow);
    // Known by its whole path: its saves and the session find it from any
    // current folder.
    if (!Wiz.StartPick(FileName.isEmpty() ? FileName : QFileInfo(FileName).absoluteFilePath())) {
      Failures << FileName + QStringLiteral(": ") +
                      (Wiz.OpenResult() == rcBadJson ? DocumentTexts::BadJson(Wiz.JsonError().Message())
                                                     : DocumentTexts::OpenFailureReason(FileName, Wiz.OpenResult()));
      continue;
    }
    if (Wiz.CurrentPage() == TfmWiz::piPickOpen && Wiz.lvPickOpen->count() == 0 &&
        Wiz.lbLeftOut->isHidden()) {
      Failures << FileName + QStringLiteral(": ") + DocumentTexts::HoldsNoDialogs();
      continue;
    }
    // Someone who names a container wants to see a conversation of it:
    // Finish alone opens the first.
    if (Wiz.CurrentPage() == TfmWiz::piPickOpen && Wiz.lvPickOpen->count() > 0)
      Wiz.lvPickOpen->item(0)->setSelected(true);
    // A standalone file has finished the wizard already.
    const bool Accepted = Wiz.result() == QDialog::Accepted || Dialogs().RunModal(Wiz) == QDialog::Accepted;
    FWindow->repaint();
    OpenFromWizard(Wiz, Accepted, &Failures);
  }
  // Over the window, which is on the screen by now, whatever wizard came
  // before.
  if (!Failures.isEmpty())
    ShowError(FWindow, DocumentTexts::OpenFailures(Failures));
}

void TDocumentManager::LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName,
                                  QStringList* Failures)
{
  if (!File) {
    ShowError(FWindow, DocumentTexts::FailedToOpenFile());
    return;
  }
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Loaded;
  {
    TWaitCursor Wait;
    Loaded = TDlgDocument::Load(File, ResName, Result);
  }
  if (!Loaded) {
    const QString Reason = DocumentTexts::LoadResult(Result);
    const QString Name = CaptionText(ResName);
    if (Failures) {
      *Failures << DocumentTexts::LoadFailureLine(QFile::decodeName(QByteArray::fromStdString(File->FileName)),
                                                  Name, Reason);
      return;
    }
    if (Result == dlrFailedToOpen)
      ShowError(FWindow, File->IsOpen && !ResName.empty()
                             ? Reason + QLatin1Char(' ') + Name
                             : Reason + QStringLiteral(": ") + FileNameText(File->FileName));
    else
      ShowError(FWindow,
                Reason + QStringLiteral(": ") + (ResName.empty() ? FileNameText(File->FileName) : Name));
    return;
  }
  TWaitCursor Wait;
  TDlgDocument* Added = Add(std::move(Loaded));
  if (QTreeView* View = Added->TreeView) {
    const QModelIndex Root = Added->Model->index(0, 0);
    View->expand(Root);
    View->setCurrentIndex(Root);
  }
}

void TDocumentManager::OpenFromWizard(TfmWiz& Wiz, bool Accepted, QStringList* Failures)
{
  // Goes at the end unless a document took it over.
  std::shared_ptr<TKovaFile> File;
  if (Accepted)
    File = Wiz.TakeFile();
  if (Accepted && Wiz.IsSourceFolder()) {
    OpenFolderDialogs(Wiz.SelectedFiles(), Failures);
  } else if (File && File->IsGff()) {
    LoadDialog(File, {}, Failures);
  } else if (File && File->IsContainer()) {
    const QStringList Names = Wiz.SelectedNames();
    TStatusProgress Progress(FProgress);
    const TProgressEvent Step = Progress.Event();
    for (qsizetype Index = 0; Index < Names.size(); ++Index) {
      Step(nullptr, ProgressResource, static_cast<int>(Index), static_cast<int>(Names.size()), {});
      const std::string Name = Names[Index].toLatin1().toStdString();
      {
        TWaitCursor Wait;
        File->PickResource(Name + ".dlg");
      }
      LoadDialog(File, Name, Failures);
    }
  }
  SetCurrentQuietly(Count() - 1);
  TellCurrent();
}

void TDocumentManager::AddRestored(std::unique_ptr<TDlgDocument> Document, const TRecoveredDocument& From)
{
  if (!Document)
    return;
  TDlgDocument* Added = Add(std::move(Document));
  FRecovery->TakeOver(*Added, From);
  if (QTreeView* View = Added->TreeView) {
    const QModelIndex Root = Added->Model->index(0, 0);
    View->expand(Root);
    View->setCurrentIndex(Root);
  }
  SetCurrentQuietly(Count() - 1);
  TellCurrent();
}

void TDocumentManager::OpenFolderDialogs(const QStringList& FileNames, QStringList* Failures)
{
  // Each file opens on its own, as a standalone conversation with its
  // folder's scripts and journal; one that cannot be read is told and the
  // others open. Without a list of the caller's, they are told together.
  QStringList Own;
  QStringList* Told = Failures ? Failures : &Own;
  TStatusProgress Progress(FProgress);
  const TProgressEvent Step = Progress.Event();
  for (qsizetype Index = 0; Index < FileNames.size(); ++Index) {
    Step(nullptr, ProgressResource, static_cast<int>(Index), static_cast<int>(FileNames.size()), {});
    const QString& FileName = FileNames[Index];
    auto File = std::make_shared<TKovaFile>();
    TResultCode Opened;
    {
      TWaitCursor Wait;
      Opened = File->Open(QFile::encodeName(FileName).toStdString(), rmFull);
    }
    if (!File->IsOpen || !File->IsGff()) {
      *Told << FileName + QStringLiteral(": ") +
                   (Opened == rcBadJson ? DocumentTexts::BadJson(File->JsonError.Message())
                                        : DocumentTexts::OpenFailureReason(FileName, Opened == rcOK ? rcNotGff : Opened));
      continue;
    }
    LoadDialog(File, {}, Told);
  }
  if (!Failures && !Own.isEmpty())
    ShowError(FWindow, DocumentTexts::OpenFailures(Own));
}

bool TDocumentManager::Save(TDlgDocument& Document)
{
  TfmWiz Wiz(FWindow);
  Wiz.StartSave(QString::fromLatin1(Document.ResName.data(), static_cast<qsizetype>(Document.ResName.size())),
                QFile::decodeName(Document.NamingFileName().c_str()));
  const bool Accepted = Dialogs().RunModal(Wiz) == QDialog::Accepted;
  FWindow->repaint();
  if (!Accepted)
    return false;
  if (Wiz.SaveAsDlg())
    return SaveAsFile(Document, QFile::encodeName(Wiz.FileName()).toStdString());
  std::unique_ptr<TKovaFile> File = Wiz.TakeFile();
  if (File && File->IsContainer())
    return SaveIntoContainer(Document, *File, Wiz.ResName().toLatin1().toStdString());
  return false;
}

bool TDocumentManager::SaveAll()
{
  for (int Index = 0; Index < Count(); ++Index)
    if (TDlgDocument* Document = this->Document(Index); Document->IsModified() && !Save(*Document))
      return false;
  return true;
}

bool TDocumentManager::SaveAsFile(TDlgDocument& Document, std::string FileName)
{
  TWaitCursor Wait;
  TSaveError Error;
  TGffJsonError Json;
  if (const TResultCode Result = Document.SaveAsFile(std::move(FileName), &Error, &Json); Result != rcOK) {
    ShowError(FWindow, Result == rcUnstorableText || Json.Code != rcOK ? DocumentTexts::JsonSaveRefused(Json.Message())
                                                                         : DocumentTexts::SaveError(Error));
    return false;
  }
  FStatus->setText(DocumentTexts::Saved(FileNameText(Document.FileName)));
  return true;
}

bool TDocumentManager::SaveIntoContainer(TDlgDocument& Document, TKovaFile& File, const std::string& Name)
{
  if (!File.IsContainer())
    return false;
  TWaitCursor Wait;
  TResultCode Result;
  TSaveError Error;
  {
    TStatusProgress Progress(FProgress);
    Result = Document.SaveIntoContainer(File, Name, Progress.Event(), &Error);
  }
  if (Result == rcTruncated) {
    // Part of the container could not be read: writing it over its file
    // would lose those resources for good.
    ShowError(FWindow, DocumentTexts::LeftOut(File.Erf->LeftOut()));
    return false;
  }
  if (Result == rcBadResName) {
    ShowError(FWindow, DocumentTexts::BadResName());
    return false;
  }
  if (Result != rcOK) {
    ShowError(FWindow, DocumentTexts::SaveError(Error));
    return false;
  }
  FStatus->setText(DocumentTexts::SavedInto(CaptionText(Name), FileNameText(File.FileName)));
  return true;
}

bool TDocumentManager::Close(int Index)
{
  TDlgDocument* Document = this->Document(Index);
  if (!Document || Index < 0)
    return true;
  FWindow->repaint();
  if (Document->IsModified()) {
    QString Name = CaptionText(Document->ResName);
    const QString FilePart = FileNameText(Document->NamingFileName());
    // Dialogs of two modules may share a name: the question names the
    // module too.
    if (Name.isEmpty())
      Name = FilePart;
    else if (!FilePart.isEmpty())
      Name = DocumentTexts::DialogInContainer(Name, FilePart);
    if (Name.isEmpty())
      Name = DocumentTexts::UnnamedDialog();
    // Edits are lost only when the user says so: a cancelled question, a
    // cancelled wizard and a failed save all keep the document open.
    const TModalResult Answer = AskYesNoCancel(FWindow, DocumentTexts::SaveChangesQuestion(Name));
    if (Answer == mrCancel || (Answer == mrYes && !Save(*Document)))
      return false;
  }
  // Closed without saving: what was kept of its changes goes too.
  FRecovery->Forget(*Document);
  Q_EMIT DocumentClosing(*Document);
  TWaitCursor Wait;
  bool Shared = false;
  for (int Other = 0; Other < Count(); ++Other)
    if (Other != Index && this->Document(Other)->SourceFile == Document->SourceFile)
      Shared = true;
  if (!Shared)
    ReleaseFile(std::move(Document->SourceFile), Document->NamingFileName());
  // The view goes first: a closing document is not redrawn row by row.
  delete Document->TreeView;
  Document->TreeView = nullptr;
  std::unique_ptr<TDlgDocument> Going = std::move(FDocuments[static_cast<size_t>(Index)]);
  FDocuments.erase(FDocuments.begin() + Index);
  {
    const QSignalBlocker Quiet(FTabs->Tabs());
    FTabs->Tabs()->removeTab(Index);
  }
  Going.reset();
  if (Count() > 0)
    SetCurrentQuietly(Index > 0 ? Index - 1 : 0);
  TellCurrent();
  return true;
}

bool TDocumentManager::CloseAll()
{
  for (int Index = Count() - 1; Index >= 0; --Index)
    if (!Close(Index))
      return false;
  return true;
}

void TDocumentManager::ReleaseFile(std::shared_ptr<TKovaFile> File, const std::string& FileName)
{
  if (!File)
    return;
  FStatus->setText(DocumentTexts::Closing(FileNameText(FileName)));
  FStatus->repaint();
  File.reset();
  FStatus->clear();
}
