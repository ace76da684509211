#include "Class_DlgTreeView.h"

#include "Header_Guarded.h"

#include <QKeyEvent>

#include <utility>
#include <vector>

TDlgTreeView::TDlgTreeView(QWidget* Parent) : QTreeView(Parent)
{
  // Every way of expanding a row ends in this signal, before a relayout of
  // the whole view could go down through the row.
  connect(this, &QTreeView::expanded, this, Guarded(this, &TDlgTreeView::KeepShallow));
}

int TDlgTreeView::Level(const QModelIndex& Index)
{
  int Result = -1;
  for (QModelIndex At = Index; At.isValid() && Result <= MaxOpenLevel; At = At.parent())
    ++Result;
  return Result;
}

bool TDlgTreeView::ExpandBranch(const QModelIndex& Index)
{
  const QAbstractItemModel* Model = model();
  if (!Model)
    return true;
  std::vector<std::pair<QModelIndex, int>> Work;
  if (Index.isValid())
    Work.emplace_back(Index, Level(Index));
  else
    for (int Row = Model->rowCount(); Row-- > 0;)
      Work.emplace_back(Model->index(Row, 0), 0);

  bool Whole = true;
  // With a layout pending, expanding a row only records it; the one layout
  // at the end goes over what was recorded. Expanding row by row would lay
  // out the rows below each row again.
  scheduleDelayedItemsLayout();
  FExpanding = true;
  while (!Work.empty()) {
    const auto [Row, Level] = Work.back();
    Work.pop_back();
    const int Children = Model->rowCount(Row);
    if (Children == 0)
      continue;
    if (Level >= MaxOpenLevel) {
      Whole = false;
      continue;
    }
    expand(Row);
    // Backwards, so that the rows come off the stack in their order.
    for (int Child = Children; Child-- > 0;)
      Work.emplace_back(Model->index(Child, 0, Row), Level + 1);
  }
  FExpanding = false;
  executeDelayedItemsLayout();
  if (!Whole)
    Q_EMIT DepthLimitReached();
  return Whole;
}

QModelIndex TDlgTreeView::Reveal(const QModelIndex& Index)
{
  if (!Index.isValid())
    return Index;
  // Every row above Index, nearest first; Above[K] lies at level
  // Above.size() - 1 - K.
  std::vector<QModelIndex> Above;
  for (QModelIndex At = Index.parent(); At.isValid(); At = At.parent())
    Above.push_back(At);
  QModelIndex Shown = Index;
  size_t First = 0;
  if (Above.size() > static_cast<size_t>(MaxOpenLevel)) {
    First = Above.size() - MaxOpenLevel;
    Shown = Above[First - 1];
  }
  FExpanding = true;
  // From below: rows under a collapsed one are only recorded, and the one
  // that is shown lays out the chain below it at once.
  for (size_t K = First; K < Above.size(); ++K)
    expand(Above[K]);
  FExpanding = false;
  if (Shown != Index)
    Q_EMIT DepthLimitReached();
  return Shown;
}

void TDlgTreeView::keyPressEvent(QKeyEvent* Event)
{
  RunGuarded([&] {
    // Qt's own '*' opens the whole branch, however deep it goes.
    if (Event->key() == Qt::Key_Asterisk && currentIndex().isValid()) {
      ExpandBranch(currentIndex());
      Event->accept();
      return;
    }
    QTreeView::keyPressEvent(Event);
  });
}

void TDlgTreeView::KeepShallow(const QModelIndex& Index)
{
  if (FExpanding || Level(Index) < MaxOpenLevel)
    return;
  collapse(Index);
  Q_EMIT DepthLimitReached();
}
