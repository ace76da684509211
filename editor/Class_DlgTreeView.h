// The tree view of a conversation.
//
// Qt's tree view lays out its expanded rows by calling itself once for every
// level it goes down, on the stack of the main thread. A conversation from the
// wild may be a chain a hundred thousand lines deep; opened all the way down,
// it overflows the stack and takes the window, and every other open document,
// with it. So this view never holds a row open that lies MaxOpenLevel or more
// levels below the top: Expand All and the '*' key open everything above that
// and stop there, and a deeper row that gets expanded in any other way (a
// click, a key, Qt opening the parents of a row it scrolls to) is collapsed
// again at once. Lines below that depth stay in the conversation, are saved
// with it, and are only not shown.
#pragma once

#include <QTreeView>

class TDlgTreeView : public QTreeView
{
  Q_OBJECT

public:
  // The level (0 for a top-level row) from which on rows stay collapsed.
  // Laying out one level costs Qt's tree view 320 bytes of stack, with or
  // without our sanitizers (the recursion is all inside Qt), so the 8 MB of
  // the main thread run out at about 26,000 levels; 2,000 levels take 640 KB
  // and leave the rest to everything else.
  static constexpr int MaxOpenLevel = 2000;

  explicit TDlgTreeView(QWidget* Parent = nullptr);

  // Expands Index and every row below it that lies above MaxOpenLevel (an
  // invalid Index: the whole tree), with one layout at the end. False when
  // rows were left collapsed because they lie too deep.
  bool ExpandBranch(const QModelIndex& Index = QModelIndex());
  // The row nearest to Index that can be shown: Index itself, or its ancestor
  // at MaxOpenLevel when Index lies deeper. Every row above it is expanded.
  QModelIndex Reveal(const QModelIndex& Index);

  // The level of Index, counted up to MaxOpenLevel + 1 at most; -1 for an
  // invalid index.
  static int Level(const QModelIndex& Index);

Q_SIGNALS:
  // Rows were left collapsed, or collapsed again, because they lie too deep.
  void DepthLimitReached();

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void KeepShallow(const QModelIndex& Index);

  // Set while ExpandBranch opens rows it has checked already.
  bool FExpanding = false;
};
