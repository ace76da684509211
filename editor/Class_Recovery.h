// Keeping unsaved work through a crash: while a document is modified, its
// current state lies in a recovery file of the user's own data folder, and
// the next start offers what a run left behind.
//
// Layout. The recovery folder ("recovery" in the application's data folder,
// user-only) holds one folder per run, named after its start and process,
// with a lock file that the run holds while it lives. A document of that run
// has one conversation file there, "<n>.dlg" or "<n>.dlg.json" in the
// document's own form, and beside it its record "<n>.record" (JSON): its
// name, where it came from, when it was written, the form and the name of the
// conversation file. The conversation is written first, the record second,
// each by the one crash-safe save; a run killed between the two leaves a
// conversation without a record, which the next start still offers.
//
// Only a modified document has files, and only one state of it: a few
// seconds after the last change the state is made (on the UI thread, by the
// direct writer) and handed as bytes to a worker thread that writes it; the
// files go when the document is saved, turned back to its saved state, or
// closed without saving, and the run's folder goes with the last of them.
// The worker takes its jobs in order, so a removal never comes before the
// write it follows; a write still waiting when a newer one of the same
// document comes is replaced by it.
//
// What a crash can reach. An exception that no handler caught reaches the
// crash reporter on the UI thread, and std::terminate and qFatal run on the
// thread that failed: from the UI thread, all three write every modified
// document at once, synchronously. A fatal signal (a segmentation fault, an
// abort) or a killed process runs no code of ours: what the last write left
// is what the next start finds, at most the last few seconds short. Nothing
// is written from a signal handler: making the bytes needs the heap and the
// document, neither of which a signal handler may touch.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLockFile;
class QTimer;
class TDlgDocument;
class TRecoveryWriter;

// Where a recovered document came from.
enum TRecoveryOrigin {
  roFile,     // a standalone file: FileName
  roResource, // the resource ResName of the container FileName
  roNew       // a new dialog, never saved
};

// One document a run left behind, as its files tell it.
struct TRecoveredDocument
{
  // The run's folder, and the document's files in it (either may be empty
  // when the run left only the other).
  QString Folder;
  QString RecordFile;
  QString DataFile;
  // Its tab's name then, where it came from, and when it was written.
  QString Name;
  TRecoveryOrigin Origin = roNew;
  QString FileName;
  QString ResName;
  QDateTime Time;
  // Empty when the document can be restored; otherwise why it cannot.
  QString Damage;
};

namespace Recovery {

// How long after the last change a document is written.
inline constexpr int DefaultDelay = 3000;

// The recovery folder: "recovery" in the application's data folder, unless a
// test named one of its own (empty gives the usual one back).
QString Folder();
void UseFolder(const QString& Folder);

// What runs that are over left behind, oldest first; runs that still live
// (another editor open now) are not looked at.
std::vector<TRecoveredDocument> FindLeftBehind();
// The document again, from its conversation file, named and placed as it
// was: it saves to where it came from (into its container for a resource),
// or, when that is gone, it is a new document named like it. Modified. On
// failure nullptr, with Why saying it.
std::unique_ptr<TDlgDocument> Restore(const TRecoveredDocument& Recovered, QString* Why);
// Removes the document's files, and its run's folder when nothing else is
// left in it.
void Discard(const TRecoveredDocument& Recovered);
// Removes the run's folder when no document is left in it.
void RemoveFolderIfEmpty(const QString& Folder);

// Writes every modified document of every keeper now, from the UI thread;
// nothing from another thread. For the crash reporter; never throws.
void WriteEverythingNow() noexcept;

} // namespace Recovery

// Keeps the recovery files of the documents it watches: one keeper for the
// documents of one window, its files in one run folder of its own.
class TRecoveryKeeper : public QObject
{
  Q_OBJECT

public:
  explicit TRecoveryKeeper(QObject* Parent = nullptr);
  // Waits for the writes under way, and removes the run's folder when no
  // document is left in it.
  ~TRecoveryKeeper() override;
  TRecoveryKeeper(const TRecoveryKeeper&) = delete;
  TRecoveryKeeper& operator=(const TRecoveryKeeper&) = delete;

  // From now on the document's changes are kept; at once when it is
  // modified already.
  void Watch(TDlgDocument& Document);
  // The document closes without being saved: its files go.
  void Forget(TDlgDocument& Document);
  // Document was restored from Old: it is written at once, and Old's files
  // go once that is done.
  void TakeOver(TDlgDocument& Document, const TRecoveredDocument& Old);

  // Every modified document written now, synchronously, and every write
  // under way finished; false when one could not be made or written.
  bool WriteNow();
  // Waits until the worker has done everything handed to it.
  void Flush();

  // How long after the last change a document is written.
  void SetDelay(int Milliseconds);
  // The run's folder; empty until the first document was written.
  QString RunFolder() const;
  // The conversation file of Document, when it has one on its way.
  QString DataFileOf(const TDlgDocument& Document) const;
  // Whether a write of Document waits for its delay.
  bool IsPending(const TDlgDocument& Document) const;

private:
  struct TWatched;
  TWatched* Find(const TDlgDocument& Document) const;
  void Changed(TWatched& Watched);
  // Hands the document's state to the worker; false when it could not be
  // made. With Removes, those files go once it is written.
  bool Write(TWatched& Watched, const QStringList& Removes = {});
  void RemoveFiles(TWatched& Watched);
  bool OpenRunFolder();

  int FDelay = Recovery::DefaultDelay;
  int FNextId = 1;
  QString FRunFolder;
  std::unique_ptr<QLockFile> FLock;
  std::vector<std::unique_ptr<TWatched>> FWatched;
  std::unique_ptr<TRecoveryWriter> FWriter;
};
