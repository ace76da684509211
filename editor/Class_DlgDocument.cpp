/*
 * Loads or creates a conversation document, runs its edits through an undo stack, finds its talk
 * tables and saves it to a file or into a container. Load fills the tree first, then takes
 * scripts, journal and talk table name from the folder or container around it, and looks for the
 * talk tables last. Edits enter by Push, and the stack's signals lead to FollowStack, which
 * reports a change of the modified state. Both ways of saving end in Saved only on success, which
 * renames the document and marks the stack clean.
 */
#include "Class_DlgDocument.h"

#include "Class_DlgJson.h"
#include "Class_DlgSave.h"
#include "Class_ModuleContext.h"
#include "Class_UndoCommand.h"
#include "Form_Options.h"

#include <QFile>

#include <span>

namespace {

// The text after the last path separator.
std::string FileNamePart(const std::string& FileName)
{
  // "/mods/inn.dlg" gives "inn.dlg"; a name without a slash is returned whole.
  const size_t Slash = FileName.find_last_of('/');
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

} // namespace

TDlgDocument::TDlgDocument() : Tree(std::make_unique<TDlgTree>()), UndoStack(std::make_unique<QUndoStack>())
{
  // After every step, not only when the clean state changes: a stack whose
  // saved state was dropped is never clean again, without saying so.
  connect(UndoStack.get(), &QUndoStack::indexChanged, this, &TDlgDocument::FollowStack);
  connect(UndoStack.get(), &QUndoStack::cleanChanged, this, &TDlgDocument::FollowStack);
}

TDlgDocument::~TDlgDocument()
{
  // The stack tells of its emptying while it goes; nobody may hear that of
  // a document half gone.
  QObject::disconnect(UndoStack.get(), nullptr, nullptr, nullptr);
  FCurNode = nullptr;
  UndoStack.reset();
  Tree.reset();
  Model.reset();
}

std::unique_ptr<TDlgDocument> TDlgDocument::Load(const std::shared_ptr<TKovaFile>& File,
                                                 const std::string& ResName, TDlgLoadResult& Result)
{
  auto Document = std::make_unique<TDlgDocument>();
  if (!File)
    Result = dlrFailedToOpen;
  else if (File->IsJson && File->Gff)
    Result = LoadDialogJsonGff(*File->Gff, *Document->Tree, Document->Values);
  else if (File->IsOpen && File->GffBytes.Size > 0) {
    Result = ReadDialogFromBytes(std::span<const uint8_t>(File->GffBytes.Data(), File->GffBytes.Size),
                                 *Document->Tree, Document->Values)
                 .Dialog;
    // The conversation is all the document needs of them.
    File->GffBytes = {};
  } else
    Result = LoadDialogTree(File->Gff, *Document->Tree, Document->Values);
  // The half-filled document goes with its unique_ptr here, so a caller gets a complete document
  // or none.
  if (Result != dlrOK)
    return nullptr;
  Document->JsonForm = File->IsJson;
  Document->SourceFile = File;
  Document->ResName = ResName;
  if (File->IsGff()) {
    // A standalone conversation takes what the module source folder it sits
    // in offers, as a container's conversation takes its container's.
    TFolderContext Context = StandaloneDialogContext(File->FileName);
    Document->SourceFolder = std::move(Context.Folder);
    Document->Scripts = std::move(Context.Scripts);
    Document->Journal = std::move(Context.Journal);
  } else {
    Document->Scripts = ContainerScriptNames(*File);
    Document->Journal = ContainerJournal(*File);
    Document->CustomTlk = ContainerCustomTalkTable(*File);
  }
  // Has to come after the steps above: it uses SourceFile and CustomTlk, and the texts of the
  // loaded tree may decide the language.
  Document->FindTalkTables();
  return Document;
}

std::unique_ptr<TDlgDocument> TDlgDocument::CreateNew(const std::string& Name)
{
  auto Document = std::make_unique<TDlgDocument>();
  Document->SourceFile = TKovaFile::CreateNew(ftGFF, {});
  Document->SourceFile->FileName = Name;
  Document->Untitled = true;
  Document->Tree->AddChild(nullptr, nullptr);
  return Document;
}

bool TDlgDocument::IsModified() const
{
  return !UndoStack->isClean();
}

const std::string& TDlgDocument::NamingFileName() const
{
  // Static, because the function returns a reference that must outlive the call.
  static const std::string None;
  if (!FileName.empty())
    return FileName;
  return SourceFile ? SourceFile->FileName : None;
}

QString TDlgDocument::DisplayName() const
{
  // File names are held as bytes in the system's encoding and decoded only for display.
  // "/mods/inn.mod" with the resource "guard" shows as "inn.mod: guard".
  QString Name = QFile::decodeName(QByteArray::fromStdString(FileNamePart(NamingFileName())));
  if (!ResName.empty())
    Name += QStringLiteral(": ") + CaptionText(ResName);
  return Name;
}

QString TDlgDocument::Caption() const
{
  return IsModified() ? DisplayName() + QStringLiteral(" *") : DisplayName();
}

void TDlgDocument::Push(std::unique_ptr<TDlgCommand> Command)
{
  if (!Command)
    return;
  // The stack takes ownership of the step and runs its redo inside push, so the change is already
  // made when Push returns. Capturing this is sound because the document owns the stack and frees
  // it in its destructor.
  UndoStack->push(new TUndoCommand(std::move(Command), [this](TDlgTreeNode* Selection, bool Replayed) {
    Q_EMIT StepDone(Selection, Replayed);
  }));
}

int32_t TDlgDocument::NewTextKey() const
{
  // A key is twice the language number, so language 2 gives key 4.
  if (const int Chosen = Options::NewTextLanguage(); Chosen != Options::FollowConversation)
    return Chosen * 2;
  if (!Tree)
    return 0;
  // Walks the tree without recursion. Rows are pushed last to first so that they are popped in
  // tree order: a top line A with children B and C, followed by D, is visited as A, B, C, D. Links
  // are passed over as a source of text.
  std::vector<const TDlgTreeNode*> Pending;
  for (int Row = Tree->TopLevelCount() - 1; Row >= 0; --Row)
    Pending.push_back(Tree->TopLevel(Row));
  while (!Pending.empty()) {
    const TDlgTreeNode* Node = Pending.back();
    Pending.pop_back();
    const TDlgNode* N = Node->Data();
    if (N && !N->IsLink && N->Text.Count() > 0)
      return N->Text.GetLanguage(0);
    for (int Row = Node->ChildCount() - 1; Row >= 0; --Row)
      Pending.push_back(Node->Child(Row));
  }
  return 0;
}

void TDlgDocument::FindTalkTables()
{
  TTalkTablePlaces Places;
  Places.GameFolder = QFile::encodeName(Options::GameFolder()).toStdString();
  Places.UserFolder = QFile::encodeName(Options::UserFolder()).toStdString();
  Places.ModuleFile = SourceFile ? SourceFile->FileName : std::string();
  Places.CustomTlk = CustomTlk;
  // Back from key to language number: key 5 gives 2.
  Places.LanguageId = NewTextKey() / 2;
  TalkTables = std::make_shared<const TTalkTables>(::FindTalkTables(Places));
  // Load calls this before any model is set; a model made later has to be given TalkTables by
  // whoever makes it.
  if (Model)
    Model->SetTalkTables(TalkTables);
}

TScriptSource TDlgDocument::ScriptSource(const std::string& Name) const
{
  if (!SourceFolder.empty())
    return ListedFolderScriptSource(SourceFolder, Scripts, Name);
  return ListedScriptSource(SourceFile.get(), Scripts, Name);
}

TResultCode TDlgDocument::SaveAsFile(std::string Name, TSaveError* Error, TGffJsonError* Json)
{
  // Only the name part is searched for a dot, so one in a folder name does not count: "/a.b/inn"
  // becomes "/a.b/inn.dlg", and "inn.v2" becomes "inn.v2.dlg".
  const std::string Part = FileNamePart(Name);
  const size_t Dot = Part.find_last_of('.');
  const bool JsonName = IsDialogJsonName(Part);
  if (!JsonName && (Dot == std::string::npos || AsciiLowerText(Part.substr(Dot)) != ".dlg"))
    Name += ".dlg";
  // A JSON file read by its content keeps its form under whatever name it
  // has; only a save elsewhere chooses the form by the name.
  const bool AsJson = JsonName || (JsonForm && ResName.empty() && Name == NamingFileName());
  const TResultCode Result = AsJson ? SaveDialogAsJsonFile(*Tree, Values, Name, Json, Error)
                                    : SaveDialogAsFile(*Tree, Values, Name, Error);
  if (Result == rcOK) {
    JsonForm = AsJson;
    Saved(Name, {});
  }
  return Result;
}

TResultCode TDlgDocument::SaveIntoContainer(TKovaFile& File, const std::string& Name,
                                            const TProgressEvent& OnProgress, TSaveError* Error)
{
  const TResultCode Result = SaveDialogIntoContainer(*Tree, Values, File, Name, OnProgress, Error);
  if (Result == rcOK) {
    JsonForm = false;
    Saved(File.FileName, Name);
  }
  return Result;
}

void TDlgDocument::Saved(std::string SavedFileName, std::string SavedResName)
{
  // Taken before FileName and ResName change, since DisplayName is built from them.
  const QString OldName = DisplayName();
  FileName = std::move(SavedFileName);
  ResName = std::move(SavedResName);
  Untitled = false;
  UndoStack->setClean();
  // setClean may already have led here through cleanChanged; the second call then finds nothing
  // new and stays silent.
  FollowStack();
  if (DisplayName() != OldName)
    Q_EMIT NameChanged();
}

void TDlgDocument::FollowStack()
{
  const bool Modified = IsModified();
  // One step can raise both indexChanged and cleanChanged, and only the first call that sees a new
  // state goes on.
  if (Modified == FWasModified)
    return;
  // Stored before the signal, so a slot that leads back here does not have the same change told
  // twice.
  FWasModified = Modified;
  Q_EMIT ModifiedChanged(Modified);
}
