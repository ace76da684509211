// The Qt face of a conversation tree: an item model over one TDlgTree, and
// the delegate that draws its items.
//
// The model keeps no copy of the tree. An index carries its TDlgTreeNode, and
// the tree knows every node's row and parent, so index() and parent() cost no
// walk. What a row shows (caption, image, colour) is worked out from its
// dialog node each time a view asks, so it is never out of date: a link
// shows its line's text as it is now. The tree tells the model before and after every change, and the model
// passes each change on as the matching begin/end row call of Qt: a view over
// it keeps its expansion and selection through every edit, and no single
// change ever resets the model.
#pragma once

#include "Class_DlgTree.h"
#include "Class_TalkTables.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class TImageList;

// A caption's bytes as shown, and an edited text as stored. Captions keep
// the bytes of the file; every byte value has a character of its own, so a
// caption that goes to Qt and back is unchanged.
QString CaptionText(std::string_view Bytes);
std::string CaptionBytes(const QString& Text);
// The same in the code page of a language (Class_CodePage.h); unstorable
// characters are stored as "?".
QString CaptionText(std::string_view Bytes, int LanguageId);
std::string CaptionBytes(const QString& Text, int LanguageId);
// The language a line's texts are shown in: that of its text's first entry
// (for a link, its target's); NoLanguage for a text without entries.
int TextLanguage(const TDlgNode* Node);

class TDlgTreeModel : public QAbstractItemModel, private TDlgTreeObserver
{
  Q_OBJECT

public:
  // The icon a node shows while it is selected (Qt::DecorationRole is the
  // one it shows otherwise).
  static constexpr int SelectedIconRole = Qt::UserRole + 1;
  // Whether a row is bookmarked (a bool); the delegate draws the mark.
  static constexpr int BookmarkRole = Qt::UserRole + 2;
  // What a row shows beyond its own values, asked for Qt::BackgroundRole
  // (the tint of a highlight) and BookmarkRole; no value for nothing.
  using TRowLook = std::function<QVariant(const TDlgTreeNode& Node, int Role)>;

  // The ink of a row's caption (Qt::ForegroundRole): the root keeps the
  // view's own.
  static const QColor EntryColour;
  static const QColor ReplyColour;
  static const QColor LinkColour;
  // The ink of a line that shows its talk table's text, in italics: the
  // text is not the line's own and is not edited here.
  static const QColor ReferencedColour;
  // Colour as shown on the application's palette: lighter on a dark base.
  static QColor ReadableColour(const QColor& Colour);

  // Shows Tree with the pictures of Images; neither is owned. The model
  // follows the tree until either goes.
  TDlgTreeModel(TDlgTree* Tree, const TImageList* Images, QObject* Parent = nullptr);
  ~TDlgTreeModel() override;

  // The tree shown; nullptr once it was destroyed.
  TDlgTree* Tree() const { return FTree; }
  // The node of an index; nullptr for an invalid index.
  TDlgTreeNode* NodeAt(const QModelIndex& Index) const;
  // The index of a node of this tree; invalid for nullptr and for a node
  // that is not in the tree.
  QModelIndex IndexOf(const TDlgTreeNode* Node) const;
  void SetRowLook(TRowLook Look);
  // The tables whose texts lines without texts of their own show; the
  // views show every row again.
  void SetTalkTables(std::shared_ptr<const TTalkTables> Tables);
  const TTalkTables* TalkTables() const { return FTalkTables.get(); }
  // The views ask every row's look again (a highlight was switched).
  void RefreshLook();
  // ... or one row's (it was bookmarked).
  void RefreshLook(const TDlgTreeNode* Node);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

Q_SIGNALS:
  // A node is being deleted, after its rows are gone and before its dialog
  // node is freed: whoever keeps a reference to it forgets it now.
  void DeletingNode(TDlgTreeNode* Node);

private:
  void BeforeInsertRows(TDlgTreeNode* Parent, int First, int Last) override;
  void AfterInsertRows(TDlgTreeNode* Parent, int First, int Last) override;
  void BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last) override;
  void AfterRemoveRows(TDlgTreeNode* Parent, int First, int Last) override;
  void BeforeMoveRows(TDlgTreeNode* SourceParent, int First, int Last, TDlgTreeNode* DestParent,
                      int DestRow) override;
  void AfterMoveRows(TDlgTreeNode* SourceParent, int First, int Last, TDlgTreeNode* DestParent,
                     int DestRow) override;
  void NodeChanged(TDlgTreeNode* Node) override;
  void NodeDeleting(TDlgTreeNode* Node) override;
  void TreeDestroying(TDlgTree* Tree) override;

  QVariant IconAt(int ImageIndex) const;

  TDlgTree* FTree;
  const TImageList* FImages;
  TRowLook FRowLook;
  std::shared_ptr<const TTalkTables> FTalkTables;
};

// Draws the items of a conversation tree: a selected item shows its selected
// image instead of its image, and its caption in the style's selection
// colours whatever its ink.
class TDlgTreeDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The ribbon of a bookmarked row.
  static const QColor BookmarkColour;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};
