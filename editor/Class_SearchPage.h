// The Search page: Find In Files and its results.
//
// A search of files runs on a thread of its own, so the window stays usable
// while a module is searched: the thread opens the files by name and shares
// nothing with the open documents (Class_DlgFindInFiles.h). Its hits are
// queued and handed to the page in batches on the window's thread, where
// they appear as they come, each a row: the conversation, the line's path in
// the tree, the field, and the field's text with the match shown. A search
// of the open documents reads their trees, so it runs on the window's thread
// and is done at once.
//
// A double click on a row asks the window to open the conversation (if it is
// not open) and select the line.
#pragma once

#include "Class_DlgFindInFiles.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class TDlgDocument;

// One row of the results, as the window needs it to show the line.
struct TSearchHit
{
  std::string FileName;
  std::string ResName;
  std::vector<int32_t> Path;
  TDlgFieldRef Ref;
  TTextSpan Span;
};

class TSearchPage : public QWidget
{
  Q_OBJECT

public:
  explicit TSearchPage(QWidget* Parent = nullptr);
  // Cancels a search still running and waits for its thread.
  ~TSearchPage() override;

  // Searches the files (containers, standalone conversations, source
  // folders) in the background; a search still running is cancelled first.
  void SearchFiles(const std::vector<std::string>& Paths, const TDlgSearchOptions& Options);
  // Searches the open documents, at once.
  void SearchDocuments(const std::vector<TDlgDocument*>& Documents, const TDlgSearchOptions& Options);
  // Stops a search of files; its results so far stay.
  void Cancel();
  bool IsRunning() const;
  // Waits until the search of files has ended and its results are shown.
  void WaitForEnd();

  // The hit a row stands for; nullptr for no row or a row of no hit.
  const TSearchHit* HitOf(const QTreeWidgetItem* Item) const;

  // The results: one row per field that matched.
  QTreeWidget* meSearch;
  QLabel* lbSearch;
  QProgressBar* pbSearch;
  QPushButton* btCancelSearch;

Q_SIGNALS:
  // A row was double-clicked.
  void HitActivated(const TSearchHit& Hit);
  // A search ended (all searched, or cancelled).
  void Finished();

private:
  struct TQueue;
  void Clear(const TDlgSearchOptions& Options);
  void AddHit(const TDlgFileHit& Hit);
  // Takes what the thread queued onto the page.
  void Drain();
  void Ended(const TDlgFindSummary& Summary);

  std::shared_ptr<TQueue> FQueue;
  QThread* FThread = nullptr;
  std::vector<std::unique_ptr<TSearchHit>> FHits;
  int64_t FErrors = 0;
};

// Draws the text column of a result with its matches marked.
class TSearchHitDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The matches of a row's text, as (start, length) pairs in a QVariantList.
  static constexpr int SpansRole = Qt::UserRole + 10;
  static const QColor MatchColour;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The name of a field as the results call it.
QString SearchFieldName(const TDlgFieldRef& Ref);
