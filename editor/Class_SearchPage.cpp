/*
 * Searches open documents or files for a pattern and lists the matches as rows of a tree. Both
 * kinds of search begin with Clear, make each match a row in AddHit and finish in Ended, which
 * emits Finished. Documents are searched directly, while files are searched on a thread that fills
 * a TQueue under its lock and posts calls of Drain to the page. FHits holds the data behind the
 * rows, and each row stores its index there. FThread and FQueue stay set from SearchFiles until
 * the Drain that sees Done.
 */
#include "Class_SearchPage.h"

#include "Class_DlgDocument.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

namespace {

enum TResultColumn { rcoConversation, rcoLine, rcoField, rcoText, ResultColumnCount };

constexpr int HitRole = Qt::UserRole + 11;
// How much of a long field a row shows before its first match, and in all.
constexpr int ExcerptLead = 30;
constexpr int ExcerptLength = 200;

// The path "/m/a.dlg" gives "a.dlg", a name without a slash comes back whole, and a path ending in
// a slash gives an empty string.
QString FileNamePart(const std::string& FileName)
{
  const QString Name = QFile::decodeName(QByteArray::fromStdString(FileName));
  return Name.section(QLatin1Char('/'), -1);
}

} // namespace

const QColor TSearchHitDelegate::MatchColour(255, 230, 80);

QString SearchFieldName(const TDlgFieldRef& Ref)
{
  const QString Row = QString::number(Ref.Row + 1);
  switch (Ref.Field) {
  case dsfText: {
    // Ref.Language packs two things: half of it is the language id, and an odd value means the
    // female text. So 5 is the female text of language 2. An id without a name falls back to plain
    // "Text".
    const QString Language = LangIdToName(Ref.Language / 2);
    const QString Name = Language.isEmpty() ? TSearchPage::tr("Text") : TSearchPage::tr("Text (%1)").arg(Language);
    return Ref.Language % 2 ? TSearchPage::tr("%1, female").arg(Name) : Name;
  }
  case dsfSpeaker:
    return TSearchPage::tr("Speaker");
  case dsfCondition:
    return TSearchPage::tr("Condition script");
  case dsfConditionParamKey:
    return TSearchPage::tr("Condition parameter %1, key").arg(Row);
  case dsfConditionParamValue:
    return TSearchPage::tr("Condition parameter %1, value").arg(Row);
  case dsfAction:
    return TSearchPage::tr("Action script");
  case dsfActionParamKey:
    return TSearchPage::tr("Action parameter %1, key").arg(Row);
  case dsfActionParamValue:
    return TSearchPage::tr("Action parameter %1, value").arg(Row);
  case dsfComment:
    return TSearchPage::tr("Comment");
  case dsfSound:
    return TSearchPage::tr("Sound");
  case dsfQuest:
    return TSearchPage::tr("Quest");
  }
  return {};
}

// What the search thread leaves for the page, under one lock.
struct TSearchPage::TQueue
{
  // Guards the other fields except Cancel, which is atomic so that the page can raise it without
  // waiting for the lock.
  std::mutex Lock;
  std::vector<TDlgFileHit> Hits;
  std::vector<TDlgFileError> Errors;
  // Only the latest progress is held: each report overwrites the one before, so a busy page skips
  // steps instead of falling behind.
  std::string File;
  int Position = 0;
  int Total = 0;
  bool Done = false;
  TDlgFindSummary Summary;
  // A drain is on its way to the page.
  bool Posted = false;
  std::atomic<bool> Cancel{false};
};

TSearchPage::TSearchPage(QWidget* Parent) : QWidget(Parent)
{
  setObjectName(QStringLiteral("SearchPage"));
  lbSearch = new QLabel(this);
  lbSearch->setObjectName(QStringLiteral("lbSearch"));
  pbSearch = new QProgressBar(this);
  pbSearch->setObjectName(QStringLiteral("pbSearch"));
  pbSearch->setTextVisible(false);
  pbSearch->setFixedWidth(120);
  pbSearch->hide();
  btCancelSearch = new QPushButton(tr("Cancel"), this);
  btCancelSearch->setObjectName(QStringLiteral("btCancelSearch"));
  btCancelSearch->hide();
  meSearch = new QTreeWidget(this);
  meSearch->setObjectName(QStringLiteral("meSearch"));
  meSearch->setColumnCount(ResultColumnCount);
  meSearch->setHeaderLabels({tr("Conversation"), tr("Line"), tr("Field"), tr("Text")});
  meSearch->setRootIsDecorated(false);
  meSearch->setUniformRowHeights(true);
  meSearch->setAllColumnsShowFocus(true);
  meSearch->setItemDelegateForColumn(rcoText, new TSearchHitDelegate(meSearch));
  meSearch->header()->setStretchLastSection(true);
  meSearch->setColumnWidth(rcoConversation, 150);
  meSearch->setColumnWidth(rcoLine, 60);
  meSearch->setColumnWidth(rcoField, 110);

  auto* Top = new QHBoxLayout;
  Top->setContentsMargins(4, 2, 4, 0);
  Top->addWidget(lbSearch, 1);
  Top->addWidget(pbSearch);
  Top->addWidget(btCancelSearch);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);
  Layout->addLayout(Top);
  Layout->addWidget(meSearch, 1);

  connect(btCancelSearch, &QPushButton::clicked, this, Guarded([this] { Cancel(); }));
  connect(meSearch, &QTreeWidget::itemActivated, this, Guarded([this](QTreeWidgetItem* Item) {
            if (const TSearchHit* Hit = HitOf(Item))
              Q_EMIT HitActivated(*Hit);
          }));
}

// The thread's function uses this page to post its calls, so the page must not go before the
// thread has ended. Results still queued are not shown, and Qt discards posted calls whose
// receiver is destroyed.
TSearchPage::~TSearchPage()
{
  if (FQueue)
    FQueue->Cancel = true;
  if (FThread) {
    FThread->wait();
    delete FThread;
  }
}

bool TSearchPage::IsRunning() const
{
  // Stays true until Drain has taken the last results, which can be a little after the thread
  // itself has ended.
  return FThread != nullptr;
}

void TSearchPage::Cancel()
{
  // Only raises the flag handed to FindInFiles. The end of the search still arrives through Drain
  // and Ended.
  if (FQueue)
    FQueue->Cancel = true;
}

void TSearchPage::WaitForEnd()
{
  if (!FThread)
    return;
  // While this blocks the page's thread, the posted Drain cannot run, so Drain is called by hand.
  // Done is set by then, so that call also deletes the thread and reports the end; the posted one
  // later finds another FQueue and does nothing.
  FThread->wait();
  Drain();
}

const TSearchHit* TSearchPage::HitOf(const QTreeWidgetItem* Item) const
{
  if (!Item)
    return nullptr;
  // FHits only grows between two calls of Clear, so the index stays right. The pointer holds until
  // the next Clear, since each hit has its own allocation that does not move when the vector
  // grows.
  const qsizetype Index = Item->data(0, HitRole).toLongLong();
  return Index >= 0 && Index < static_cast<qsizetype>(FHits.size()) ? FHits[Index].get() : nullptr;
}

void TSearchPage::Clear(const TDlgSearchOptions& Options)
{
  // The old search has to be drained to its end before the rows go, or its late hits would land
  // among the new ones. Its Finished is therefore emitted before the new search starts.
  if (FThread) {
    Cancel();
    WaitForEnd();
  }
  meSearch->clear();
  FHits.clear();
  FErrors = 0;
  lbSearch->setText(tr("Searching for \"%1\"...").arg(QString::fromStdU16String(Options.Pattern)));
}

void TSearchPage::SearchDocuments(const std::vector<TDlgDocument*>& Documents, const TDlgSearchOptions& Options)
{
  Clear(Options);
  TDlgMatcher Matcher(Options);
  TDlgFindSummary Summary;
  // An invalid matcher searches nothing, yet Ended still runs, so Finished comes either way.
  if (Matcher.IsValid())
    for (TDlgDocument* Document : Documents) {
      ++Summary.Conversations;
      Summary.Hits += FindInDialog(Matcher, *Document->Tree, Document->NamingFileName(), Document->ResName,
                                   [this](const TDlgFileHit& Hit) { AddHit(Hit); });
    }
  Ended(Summary);
}

void TSearchPage::SearchFiles(const std::vector<std::string>& Paths, const TDlgSearchOptions& Options)
{
  Clear(Options);
  // Shared by the page, the thread and each posted call, so a late call can still compare queues
  // after the page has let go of its own.
  auto Queue = std::make_shared<TQueue>();
  FQueue = Queue;
  // An empty range shows a busy bar until Drain learns a Total above zero.
  pbSearch->setRange(0, 0);
  pbSearch->show();
  btCancelSearch->show();
  // Paths and Options are captured by value, as the caller's objects may be gone while the thread
  // still runs.
  FThread = QThread::create([this, Queue, Paths, Options] {
    // Each batch is one queued call to the page, however many hits it holds.
    auto Post = [this, Queue] {
      // Must be called with the lock held. Drain clears Posted under the same lock as it takes the
      // data, so whatever is queued later posts anew: 500 hits found before the page gets its turn
      // cost one call, not 500.
      if (Queue->Posted)
        return;
      Queue->Posted = true;
      QMetaObject::invokeMethod(
          this, [this, Queue] { RunGuarded([&] {
            // Skips a call left over from a search that has already been drained to its end.
            if (Queue == FQueue)
              Drain();
          }); },
          Qt::QueuedConnection);
    };
    TDlgFindEvents Events;
    Events.OnHit = [&](const TDlgFileHit& Hit) {
      const std::lock_guard Held(Queue->Lock);
      Queue->Hits.push_back(Hit);
      Post();
    };
    Events.OnError = [&](const TDlgFileError& Error) {
      const std::lock_guard Held(Queue->Lock);
      Queue->Errors.push_back(Error);
      Post();
    };
    Events.OnProgress = [&](const std::string& FileName, int Position, int Total) {
      const std::lock_guard Held(Queue->Lock);
      Queue->File = FileName;
      Queue->Position = Position;
      Queue->Total = Total;
      Post();
    };
    // Runs without the lock; the callbacks take it for each event, so the page can drain in
    // between.
    const TDlgFindSummary Summary = FindInFiles(Paths, Options, Events, &Queue->Cancel);
    const std::lock_guard Held(Queue->Lock);
    Queue->Summary = Summary;
    Queue->Done = true;
    Post();
  });
  FThread->start();
}

void TSearchPage::Drain()
{
  if (!FQueue)
    return;
  std::vector<TDlgFileHit> Hits;
  std::vector<TDlgFileError> Errors;
  std::string File;
  int Position = 0, Total = 0;
  bool Done = false;
  TDlgFindSummary Summary;
  {
    // The lock is held just for swaps and copies. The rows are built after it is released, so the
    // search does not wait for the tree.
    const std::lock_guard Held(FQueue->Lock);
    Hits.swap(FQueue->Hits);
    Errors.swap(FQueue->Errors);
    File = FQueue->File;
    Position = FQueue->Position;
    Total = FQueue->Total;
    Done = FQueue->Done;
    Summary = FQueue->Summary;
    FQueue->Posted = false;
  }
  for (const TDlgFileHit& Hit : Hits)
    AddHit(Hit);
  FErrors += static_cast<int64_t>(Errors.size());
  if (Done) {
    // Done is set shortly before the thread's function returns, and a QThread must not be deleted
    // while it runs. Both members are cleared before Ended, so a slot on Finished sees no search
    // running and may start another.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    FQueue.reset();
    Ended(Summary);
    return;
  }
  if (Total > 0) {
    pbSearch->setRange(0, Total);
    pbSearch->setValue(Position);
  }
  if (!File.empty())
    lbSearch->setText(tr("Searching %1...").arg(FileNamePart(File)));
}

void TSearchPage::AddHit(const TDlgFileHit& Hit)
{
  auto Kept = std::make_unique<TSearchHit>();
  Kept->FileName = Hit.FileName;
  Kept->ResName = Hit.ResName;
  Kept->Path = Hit.Path;
  Kept->Ref = Hit.Ref;
  if (!Hit.Spans.empty())
    Kept->Span = Hit.Spans.front();

  // A long field shows from a little before its first match; its breaks
  // are spaces, one for one, so the spans stay where they were.
  QString Text = QString::fromStdU16String(Hit.Text);
  // Spans count UTF-16 units, as QString does, so they can be used as positions in Text directly.
  const int First = Hit.Spans.empty() ? 0 : Hit.Spans.front().Start;
  int From = First > ExcerptLead ? First - ExcerptLead : 0;
  QString Excerpt = Text.mid(From, ExcerptLength);
  for (QChar& Character : Excerpt)
    if (Character == QLatin1Char('\n') || Character == QLatin1Char('\r') || Character == QLatin1Char('\t'))
      Character = QLatin1Char(' ');
  // Turns a position in the field into one in the excerpt. A first match at 100 gives From 70 and,
  // with the ellipsis in front, a Shift of -69, so the match starts at 31. A first match at 30 or
  // less leaves both at zero.
  int Shift = -From;
  if (From > 0) {
    Excerpt.prepend(QChar(0x2026));
    Shift += 1;
  }
  QVariantList Spans;
  for (const TTextSpan& Span : Hit.Spans) {
    const int Start = Span.Start + Shift;
    // A match running past the excerpt is cut at its end, and one starting beyond it is dropped.
    // In a full excerpt of 201 characters, a span from 196 of length 10 keeps 5.
    const int End = std::min<int>(Start + Span.Length, static_cast<int>(Excerpt.size()));
    if (Start >= 0 && Start < End) {
      Spans << Start << End - Start;
    }
  }

  QString Conversation = FileNamePart(Hit.FileName);
  if (!Hit.ResName.empty())
    Conversation += QStringLiteral(": ") + QString::fromLatin1(Hit.ResName.data(), static_cast<qsizetype>(Hit.ResName.size()));
  auto* Item = new QTreeWidgetItem(meSearch);
  Item->setText(rcoConversation, Conversation);
  Item->setText(rcoLine, QString::fromStdString(DlgPathText(Hit.Path)));
  Item->setText(rcoField, SearchFieldName(Hit.Ref));
  Item->setText(rcoText, Excerpt);
  Item->setToolTip(rcoText, Text);
  Item->setData(rcoText, TSearchHitDelegate::SpansRole, Spans);
  // Taken before the push_back below, so the size is the index this hit is about to get.
  Item->setData(0, HitRole, static_cast<qlonglong>(FHits.size()));
  FHits.push_back(std::move(Kept));
}

void TSearchPage::Ended(const TDlgFindSummary& Summary)
{
  pbSearch->hide();
  btCancelSearch->hide();
  const qsizetype Hits = static_cast<qsizetype>(FHits.size());
  QString Text = (Hits == 1 ? tr("1 match") : tr("%1 matches").arg(Hits)) + QLatin1Char(' ') +
                 (Summary.Conversations == 1 ? tr("in 1 conversation.")
                                             : tr("in %1 conversations.").arg(Summary.Conversations));
  // Both counts are of the same search, so the larger is shown, not their sum. A search of
  // documents leaves FErrors at zero.
  const int64_t Errors = std::max<int64_t>(FErrors, Summary.Errors);
  if (Errors > 0)
    Text += QLatin1Char(' ') + (Errors == 1 ? tr("1 could not be searched.")
                                            : tr("%1 could not be searched.").arg(Errors));
  if (Summary.Cancelled)
    Text = tr("Cancelled: %1").arg(Text);
  lbSearch->setText(Text);
  Q_EMIT Finished();
}

// ---------------------------------------------------------------------------
// TSearchHitDelegate

void TSearchHitDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const
{
  RunGuardedDrawing([&] {
    QStyleOptionViewItem Item = Option;
    initStyleOption(&Item, Index);
    const QString Text = Item.text;
    // With the text emptied, the style draws just the background, selection and focus; the text
    // follows in pieces, each with its own colours.
    Item.text.clear();
    QStyle* Style = Item.widget ? Item.widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_ItemViewItem, &Item, Painter, Item.widget);
    const QRect Area = Style->subElementRect(QStyle::SE_ItemViewItemText, &Item, Item.widget).adjusted(2, 0, -2, 0);
    const QVariantList Spans = Index.data(SpansRole).toList();
    const QFontMetrics Metrics(Item.font);
    Painter->save();
    Painter->setClipRect(Area);
    Painter->setFont(Item.font);
    const bool Selected = Item.state & QStyle::State_Selected;
    const QColor Ink = Item.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text);
    int X = Area.left();
    int Done = 0;
    // Draws one piece at X and moves X on by its measured width, so the pieces must come from left
    // to right. Empty pieces, such as the gap before a match at the very start, are skipped.
    auto Draw = [&](int From, int Length, bool IsMatch) {
      if (Length <= 0)
        return;
      const QString Part = Text.mid(From, Length);
      const int Width = Metrics.horizontalAdvance(Part);
      const QRect Box(X, Area.top(), Width, Area.height());
      if (IsMatch) {
        Painter->fillRect(Box, MatchColour);
        Painter->setPen(Qt::black);
      } else {
        Painter->setPen(Ink);
      }
      Painter->drawText(Box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Part);
      X += Width;
    };
    // Each pair draws the plain text since the last match and then the match. For 20 characters
    // with the pair (5, 3), that is 0 to 4 plain and 5 to 7 marked, and the call after the loop
    // draws 8 to 19.
    for (qsizetype At = 0; At + 1 < Spans.size(); At += 2) {
      const int Start = Spans[At].toInt();
      const int Length = Spans[At + 1].toInt();
      Draw(Done, Start - Done, false);
      Draw(Start, Length, true);
      Done = Start + Length;
    }
    Draw(Done, static_cast<int>(Text.size()) - Done, false);
    Painter->restore();
  });
}
