#include "Class_Recovery.h"

#include "Class_DlgDocument.h"
#include "Class_DlgJson.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "Class_ModuleContext.h"
#include "Class_Stream.h"
#include "Header_DocumentTexts.h"
#include "Header_Guarded.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const QString RecordSuffix = QStringLiteral(".record");
const QString DlgSuffix = QStringLiteral(".dlg");
const QString JsonSuffix = QStringLiteral(".dlg.json");
const QString LockName = QStringLiteral("lock");

QString& FolderOverride()
{
  static QString Folder;
  return Folder;
}

std::vector<TRecoveryKeeper*>& Keepers()
{
  static std::vector<TRecoveryKeeper*> List;
  return List;
}

std::string Encoded(const QString& FileName)
{
  return QFile::encodeName(FileName).toStdString();
}

QString Decoded(const std::string& FileName)
{
  return QFile::decodeName(QByteArray::fromStdString(FileName));
}

// A folder only its user may enter; false when it cannot be made so.
bool MakePrivateFolder(const QString& Folder)
{
  if (!QDir().mkpath(Folder))
    return false;
  return ::chmod(QFile::encodeName(Folder).constData(), S_IRWXU) == 0;
}

QString OriginName(TRecoveryOrigin Origin)
{
  switch (Origin) {
  case roFile:
    return QStringLiteral("file");
  case roResource:
    return QStringLiteral("resource");
  case roNew:
    break;
  }
  return QStringLiteral("new");
}

TRecoveryOrigin OriginOf(const QString& Name)
{
  if (Name == QLatin1String("file"))
    return roFile;
  if (Name == QLatin1String("resource"))
    return roResource;
  return roNew;
}

QString Tr(const char* Text)
{
  return QCoreApplication::translate("Recovery", Text);
}

// Whether the conversation file reads as a conversation; otherwise why not.
QString DamageOf(const QString& DataFile)
{
  auto File = std::make_shared<TKovaFile>(Encoded(DataFile));
  if (!File->IsGff())
    return Tr("The recovered file cannot be read.");
  TDlgLoadResult Result;
  if (!TDlgDocument::Load(File, {}, Result))
    return Tr("The recovered file is damaged: %1").arg(DocumentTexts::LoadResult(Result));
  return {};
}

// The documents of one run's folder: every record, and every conversation
// file that lost its record.
void ReadRunFolder(const QString& Folder, std::vector<TRecoveredDocument>& Found)
{
  const QDir Dir(Folder);
  const QStringList Names = Dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  QStringList Bases;
  for (const QString& Name : Names) {
    QString Base;
    if (Name.endsWith(RecordSuffix))
      Base = Name.chopped(RecordSuffix.size());
    else if (Name.endsWith(JsonSuffix))
      Base = Name.chopped(JsonSuffix.size());
    else if (Name.endsWith(DlgSuffix))
      Base = Name.chopped(DlgSuffix.size());
    if (!Base.isEmpty() && !Bases.contains(Base))
      Bases << Base;
  }
  for (const QString& Base : Bases) {
    TRecoveredDocument Doc;
    Doc.Folder = Folder;
    const QString Record = Dir.filePath(Base + RecordSuffix);
    // The conversation's name comes from the record's form, never from a
    // name written in it: a record may not point anywhere else.
    QString Data;
    if (QFileInfo::exists(Record)) {
      Doc.RecordFile = Record;
      QFile File(Record);
      QJsonParseError Error;
      const QJsonDocument Json =
          File.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(File.read(64 * 1024), &Error) : QJsonDocument();
      if (Json.isObject()) {
        const QJsonObject Object = Json.object();
        Doc.Name = Object.value(QStringLiteral("name")).toString();
        Doc.Origin = OriginOf(Object.value(QStringLiteral("origin")).toString());
        Doc.FileName = Object.value(QStringLiteral("file")).toString();
        Doc.ResName = Object.value(QStringLiteral("resource")).toString();
        Doc.Time = QDateTime::fromString(Object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        Data = Dir.filePath(Base + (Object.value(QStringLiteral("form")).toString() == QLatin1String("dlg.json")
                                        ? JsonSuffix
                                        : DlgSuffix));
      } else
        Doc.Damage = Tr("The record of this recovered file cannot be read.");
    }
    if (!QFileInfo::exists(Data))
      Data = QFileInfo::exists(Dir.filePath(Base + DlgSuffix)) ? Dir.filePath(Base + DlgSuffix)
             : QFileInfo::exists(Dir.filePath(Base + JsonSuffix)) ? Dir.filePath(Base + JsonSuffix)
                                                                   : QString();
    Doc.DataFile = Data;
    if (Doc.Name.isEmpty())
      Doc.Name = Data.isEmpty() ? Base : QFileInfo(Data).fileName();
    if (!Doc.Time.isValid())
      Doc.Time = QFileInfo(Data.isEmpty() ? Record : Data).lastModified();
    if (Data.isEmpty())
      Doc.Damage = Tr("The recovered conversation is missing; only its record is left.");
    else if (Doc.Damage.isEmpty())
      Doc.Damage = DamageOf(Data);
    Found.push_back(std::move(Doc));
  }
}

} // namespace

// One piece of work for the worker: files to write, in order, and files to
// remove once every one of them was written. Id names the document; two
// waiting writes of one document are one.
struct TRecoveryJob
{
  int Id = 0;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
  std::vector<std::string> Removes;
};

// The worker thread that writes the recovery files, one job after the other.
class TRecoveryWriter
{
public:
  TRecoveryWriter() : FThread([this] { Run(); }) {}
  // Finishes every job first.
  ~TRecoveryWriter()
  {
    {
      const std::lock_guard Lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TRecoveryWriter(const TRecoveryWriter&) = delete;
  TRecoveryWriter& operator=(const TRecoveryWriter&) = delete;

  void Add(TRecoveryJob Job)
  {
    {
      const std::lock_guard Lock(FMutex);
      auto Last = std::find_if(FJobs.rbegin(), FJobs.rend(), [&](const TRecoveryJob& J) { return J.Id == Job.Id; });
      if (Job.Id != 0 && Last != FJobs.rend() && !Last->Files.empty() && !Job.Files.empty()) {
        // Only the newest state is worth writing.
        Last->Files = std::move(Job.Files);
        Last->Removes.insert(Last->Removes.end(), Job.Removes.begin(), Job.Removes.end());
      } else
        FJobs.push_back(std::move(Job));
    }
    FWake.notify_all();
  }

  // Does every waiting job on the calling thread, once the one under way is
  // done; false when a write failed, or the worker did not finish its job in
  // time (it may hang on a dead disk; the caller must not).
  bool RunNow()
  {
    std::unique_lock Lock(FMutex);
    if (!FIdle.wait_for(Lock, std::chrono::seconds(5), [this] { return !FBusy; }))
      return false;
    bool Ok = true;
    while (!FJobs.empty()) {
      TRecoveryJob Job = std::move(FJobs.front());
      FJobs.pop_front();
      Ok = Do(Job) && Ok;
    }
    return Ok;
  }

  void Flush()
  {
    std::unique_lock Lock(FMutex);
    FIdle.wait(Lock, [this] { return FJobs.empty() && !FBusy; });
  }

private:
  void Run()
  {
    std::unique_lock Lock(FMutex);
    for (;;) {
      FWake.wait(Lock, [this] { return FStop || !FJobs.empty(); });
      if (FJobs.empty())
        return;
      TRecoveryJob Job = std::move(FJobs.front());
      FJobs.pop_front();
      FBusy = true;
      Lock.unlock();
      Do(Job);
      Lock.lock();
      FBusy = false;
      FIdle.notify_all();
    }
  }

  static bool Do(const TRecoveryJob& Job)
  {
    for (const auto& [FileName, Bytes] : Job.Files) {
      if (!SaveFileSafely(FileName, Bytes.data(), Bytes.size()))
        return false;
      // The folder is the user's alone already; the file says so too.
      ::chmod(FileName.c_str(), S_IRUSR | S_IWUSR);
    }
    for (const std::string& FileName : Job.Removes)
      std::remove(FileName.c_str());
    return true;
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<TRecoveryJob> FJobs;
  bool FBusy = false;
  bool FStop = false;
  std::thread FThread;
};

namespace Recovery {

QString Folder()
{
  if (!FolderOverride().isEmpty())
    return FolderOverride();
  const QString Data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return Data.isEmpty() ? QString() : QDir(Data).filePath(QStringLiteral("recovery"));
}

void UseFolder(const QString& Folder)
{
  FolderOverride() = Folder;
}

std::vector<TRecoveredDocument> FindLeftBehind()
{
  std::vector<TRecoveredDocument> Found;
  const QString Root = Folder();
  if (Root.isEmpty())
    return Found;
  const QDir Dir(Root);
  for (const QString& Run : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString RunFolder = Dir.filePath(Run);
    // A run that lives holds its lock; the lock of a run that is over names
    // a process that is gone, and is taken over at once, whatever its age.
    QLockFile Lock(QDir(RunFolder).filePath(LockName));
    Lock.setStaleLockTime(0);
    if (!Lock.tryLock(0))
      continue;
    ReadRunFolder(RunFolder, Found);
    Lock.unlock();
    RemoveFolderIfEmpty(RunFolder);
  }
  std::stable_sort(Found.begin(), Found.end(),
                   [](const TRecoveredDocument& A, const TRecoveredDocument& B) { return A.Time < B.Time; });
  return Found;
}

std::unique_ptr<TDlgDocument> Restore(const TRecoveredDocument& Recovered, QString* Why)
{
  const auto Fail = [Why](const QString& Text) {
    if (Why)
      *Why = Text;
    return nullptr;
  };
  if (Recovered.DataFile.isEmpty())
    return Fail(Recovered.Damage);
  auto Data = std::make_shared<TKovaFile>(Encoded(Recovered.DataFile));
  if (!Data->IsGff())
    return Fail(Tr("The recovered file cannot be read."));
  TDlgLoadResult Result;
  std::unique_ptr<TDlgDocument> Document = TDlgDocument::Load(Data, {}, Result);
  if (!Document)
    return Fail(Tr("The recovered file is damaged: %1").arg(DocumentTexts::LoadResult(Result)));
  Document->Scripts.reset();
  Document->Journal.reset();

  // Where it came from, when that is still there; else a new document with
  // the name it had.
  const QFileInfo Origin(Recovered.FileName);
  if (Recovered.Origin == roResource && Origin.isFile()) {
    auto Container = std::make_shared<TKovaFile>(Encoded(Recovered.FileName));
    if (Container->IsContainer()) {
      Document->SourceFile = Container;
      Document->ResName = Recovered.ResName.toLatin1().toStdString();
      Document->JsonForm = false;
      Document->Scripts = ContainerScriptNames(*Container);
      Document->Journal = ContainerJournal(*Container);
    }
  }
  if (Document->SourceFile == Data) {
    if (Recovered.Origin == roFile && Origin.isFile())
      Data->FileName = Encoded(Recovered.FileName);
    else if (Recovered.Origin == roNew) {
      // A new dialog keeps the name it had: one that was restored before
      // and lost its origin goes on being named like it.
      Data->FileName = Encoded(Recovered.Name.isEmpty() ? DocumentTexts::NewDialogName() : Recovered.Name);
      Document->Untitled = true;
    } else {
      // Named like it, without a folder, so that saving asks where.
      const QString Like = Recovered.Origin == roResource ? Recovered.ResName + QStringLiteral(".dlg")
                                                          : Origin.fileName();
      Data->FileName = Encoded(Like.isEmpty() ? DocumentTexts::NewDialogName() : Like);
      Document->Untitled = true;
    }
  }
  // Modified until it is saved where it belongs.
  Document->UndoStack->resetClean();
  return Document;
}

void Discard(const TRecoveredDocument& Recovered)
{
  if (!Recovered.RecordFile.isEmpty())
    QFile::remove(Recovered.RecordFile);
  if (!Recovered.DataFile.isEmpty())
    QFile::remove(Recovered.DataFile);
  RemoveFolderIfEmpty(Recovered.Folder);
}

void RemoveFolderIfEmpty(const QString& Folder)
{
  // Only an empty folder goes: a run that lives keeps its lock in it.
  if (!Folder.isEmpty())
    QDir().rmdir(Folder);
}

void WriteEverythingNow() noexcept
{
  static bool Writing = false;
  try {
    const QCoreApplication* App = QCoreApplication::instance();
    if (Writing || !App || QThread::currentThread() != App->thread())
      return;
    Writing = true;
    for (TRecoveryKeeper* Keeper : Keepers())
      Keeper->WriteNow();
  } catch (...) {
  }
  Writing = false;
}

} // namespace Recovery

struct TRecoveryKeeper::TWatched
{
  TDlgDocument* Document = nullptr;
  int Id = 0;
  // The delay; the document's connections hang on it, so they go with it.
  std::unique_ptr<QTimer> Timer;
  // The files it has, or is about to have.
  QString DataFile;
  QString RecordFile;
};

TRecoveryKeeper::TRecoveryKeeper(QObject* Parent)
    : QObject(Parent), FWriter(std::make_unique<TRecoveryWriter>())
{
  Keepers().push_back(this);
}

TRecoveryKeeper::~TRecoveryKeeper()
{
  std::erase(Keepers(), this);
  FWatched.clear();
  FWriter.reset();
  if (FLock)
    FLock->unlock();
  Recovery::RemoveFolderIfEmpty(FRunFolder);
}

TRecoveryKeeper::TWatched* TRecoveryKeeper::Find(const TDlgDocument& Document) const
{
  for (const auto& Watched : FWatched)
    if (Watched->Document == &Document)
      return Watched.get();
  return nullptr;
}

void TRecoveryKeeper::Watch(TDlgDocument& Document)
{
  if (Find(Document))
    return;
  auto Watched = std::make_unique<TWatched>();
  TWatched* W = Watched.get();
  W->Document = &Document;
  W->Id = FNextId++;
  W->Timer = std::make_unique<QTimer>();
  W->Timer->setSingleShot(true);
  FWatched.push_back(std::move(Watched));
  QTimer* Timer = W->Timer.get();
  connect(Timer, &QTimer::timeout, Timer, Guarded([this, W] { Write(*W); }));
  connect(Document.UndoStack.get(), &QUndoStack::indexChanged, Timer, Guarded([this, W] { Changed(*W); }));
  connect(&Document, &TDlgDocument::ModifiedChanged, Timer, Guarded([this, W] { Changed(*W); }));
  // A document freed without closing (the window goes) keeps its files.
  connect(&Document, &QObject::destroyed, Timer, [this, W] {
    std::erase_if(FWatched, [W](const std::unique_ptr<TWatched>& Each) { return Each.get() == W; });
  });
  if (Document.IsModified())
    Changed(*W);
}

void TRecoveryKeeper::Forget(TDlgDocument& Document)
{
  TWatched* W = Find(Document);
  if (!W)
    return;
  RemoveFiles(*W);
  std::erase_if(FWatched, [W](const std::unique_ptr<TWatched>& Each) { return Each.get() == W; });
}

void TRecoveryKeeper::TakeOver(TDlgDocument& Document, const TRecoveredDocument& Old)
{
  Watch(Document);
  TWatched* W = Find(Document);
  QStringList Removes;
  if (!Old.DataFile.isEmpty())
    Removes << Old.DataFile;
  if (!Old.RecordFile.isEmpty())
    Removes << Old.RecordFile;
  // When the new files cannot be made the old ones stay: the next start
  // offers them again.
  if (W)
    Write(*W, Removes);
}

void TRecoveryKeeper::Changed(TWatched& Watched)
{
  if (!Watched.Document->IsModified()) {
    Watched.Timer->stop();
    RemoveFiles(Watched);
    return;
  }
  // Every change starts the delay again: a burst of typing is one write.
  Watched.Timer->start(FDelay);
}

bool TRecoveryKeeper::OpenRunFolder()
{
  if (!FRunFolder.isEmpty())
    return true;
  const QString Root = Recovery::Folder();
  if (Root.isEmpty() || !MakePrivateFolder(Root))
    return false;
  static int Runs = 0;
  const QString Name = QStringLiteral("%1-%2-%3")
                           .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                           .arg(QCoreApplication::applicationPid())
                           .arg(++Runs);
  const QString Folder = QDir(Root).filePath(Name);
  if (!MakePrivateFolder(Folder))
    return false;
  auto Lock = std::make_unique<QLockFile>(QDir(Folder).filePath(LockName));
  if (!Lock->tryLock(0)) {
    Recovery::RemoveFolderIfEmpty(Folder);
    return false;
  }
  FLock = std::move(Lock);
  FRunFolder = Folder;
  return true;
}

bool TRecoveryKeeper::Write(TWatched& Watched, const QStringList& Removes)
{
  Watched.Timer->stop();
  const TDlgDocument& Document = *Watched.Document;
  if (!OpenRunFolder())
    return false;
  std::vector<uint8_t> Bytes;
  bool Json = false;
  try {
    // The document's own form; a text the JSON form cannot hold still has
    // the binary one.
    if (Document.JsonForm) {
      std::string Text;
      if (WriteDialogJson(*Document.Tree, Document.Values, Text) == rcOK) {
        Bytes.assign(Text.begin(), Text.end());
        Json = true;
      }
    }
    if (!Json) {
      TMemoryStream Stream;
      WriteDialogToStream(*Document.Tree, Document.Values, &Stream);
      Bytes = Stream.Release();
    }
  } catch (...) {
    // What was written last stays.
    return false;
  }

  TRecoveryOrigin Origin = roFile;
  QString FileName;
  if (Document.Untitled)
    Origin = roNew;
  else {
    FileName = QFileInfo(Decoded(Document.NamingFileName())).absoluteFilePath();
    if (!Document.ResName.empty())
      Origin = roResource;
  }
  QJsonObject Record;
  Record.insert(QStringLiteral("name"), Document.DisplayName());
  Record.insert(QStringLiteral("origin"), OriginName(Origin));
  Record.insert(QStringLiteral("file"), FileName);
  Record.insert(QStringLiteral("resource"), QString::fromLatin1(Document.ResName.c_str()));
  Record.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  Record.insert(QStringLiteral("form"), Json ? QStringLiteral("dlg.json") : QStringLiteral("dlg"));
  const QByteArray RecordBytes = QJsonDocument(Record).toJson();

  const QString Base = QDir(FRunFolder).filePath(QString::number(Watched.Id));
  TRecoveryJob Job;
  Job.Id = Watched.Id;
  Watched.DataFile = Base + (Json ? JsonSuffix : DlgSuffix);
  Watched.RecordFile = Base + RecordSuffix;
  Job.Files.emplace_back(Encoded(Watched.DataFile), std::move(Bytes));
  Job.Files.emplace_back(Encoded(Watched.RecordFile), std::vector<uint8_t>(RecordBytes.begin(), RecordBytes.end()));
  // The other form's file, from before a change of form, would be found
  // beside the record at the next start.
  Job.Removes.push_back(Encoded(Base + (Json ? DlgSuffix : JsonSuffix)));
  for (const QString& Name : Removes)
    Job.Removes.push_back(Encoded(Name));
  FWriter->Add(std::move(Job));
  return true;
}

void TRecoveryKeeper::RemoveFiles(TWatched& Watched)
{
  Watched.Timer->stop();
  if (Watched.DataFile.isEmpty())
    return;
  const QString Base = QDir(FRunFolder).filePath(QString::number(Watched.Id));
  TRecoveryJob Job;
  Job.Id = Watched.Id;
  Job.Removes = {Encoded(Base + DlgSuffix), Encoded(Base + JsonSuffix), Encoded(Watched.RecordFile)};
  FWriter->Add(std::move(Job));
  Watched.DataFile.clear();
  Watched.RecordFile.clear();
}

bool TRecoveryKeeper::WriteNow()
{
  bool Ok = true;
  for (const auto& Watched : FWatched)
    if (Watched->Document->IsModified())
      Ok = Write(*Watched) && Ok;
  return FWriter->RunNow() && Ok;
}

void TRecoveryKeeper::Flush()
{
  FWriter->Flush();
}

void TRecoveryKeeper::SetDelay(int Milliseconds)
{
  FDelay = Milliseconds;
}

QString TRecoveryKeeper::RunFolder() const
{
  return FRunFolder;
}

QString TRecoveryKeeper::DataFileOf(const TDlgDocument& Document) const
{
  const TWatched* W = Find(Document);
  return W ? W->DataFile : QString();
}

bool TRecoveryKeeper::IsPending(const TDlgDocument& Document) const
{
  const TWatched* W = Find(Document);
  return W && W->Timer->isActive();
}
