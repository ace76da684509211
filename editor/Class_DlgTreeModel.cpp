#include "Class_DlgTreeModel.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include "Class_CodePage.h"
#include "Class_ImageList.h"
#include "Header_Guarded.h"
#include "Header_TreeTexts.h"

#include <QPainter>

QString CaptionText(std::string_view Bytes)
{
  return QString::fromStdU16String(DecodeText(Bytes, NoLanguage));
}

std::string CaptionBytes(const QString& Text)
{
  std::string Bytes;
  std::u16string Unstorable;
  // Windows-1252 lacks a few characters; they cannot come from a loaded
  // caption, and an edited one loses only them.
  if (!EncodeText(Text.toStdU16String(), NoLanguage, Bytes, Unstorable)) {
    QString Storable = Text;
    for (char16_t Character : Unstorable)
      Storable.remove(QChar(Character));
    EncodeText(Storable.toStdU16String(), NoLanguage, Bytes, Unstorable);
  }
  return Bytes;
}

QString CaptionText(std::string_view Bytes, int LanguageId)
{
  return QString::fromStdU16String(DecodeText(Bytes, LanguageId));
}

std::string CaptionBytes(const QString& Text, int LanguageId)
{
  std::string Bytes;
  std::u16string Unstorable;
  // What the language's page cannot hold shows as the question mark the
  // game itself would show, where the user can see it and write it otherwise.
  if (!EncodeText(Text.toStdU16String(), LanguageId, Bytes, Unstorable)) {
    QString Storable = Text;
    for (char16_t Character : Unstorable)
      Storable.replace(QChar(Character), QLatin1Char('?'));
    EncodeText(Storable.toStdU16String(), LanguageId, Bytes, Unstorable);
  }
  return Bytes;
}

int TextLanguage(const TDlgNode* Node)
{
  if (Node && Node->IsLink && Node->Target)
    Node = Node->Target;
  const int32_t Key = Node ? Node->Text.GetLanguage(0) : -1;
  return Key < 0 ? NoLanguage : Key / 2;
}

// ---------------------------------------------------------------------------
// TDlgTreeModel

const QColor TDlgTreeModel::EntryColour(255, 0, 0);
const QColor TDlgTreeModel::ReplyColour(0, 0, 255);
const QColor TDlgTreeModel::LinkColour(128, 128, 128);
const QColor TDlgTreeModel::ReferencedColour(150, 150, 150);
const QColor TDlgTreeDelegate::BookmarkColour(230, 110, 0);

QColor TDlgTreeModel::ReadableColour(const QColor& Colour)
{
  // Pure red and blue are dark inks: on a dark base they are lightened,
  // keeping their hue, so entries stay red and replies blue.
  if (QApplication::palette().color(QPalette::Base).lightness() >= 128)
    return Colour;
  if (Colour == LinkColour)
    return QColor(170, 170, 170);
  if (Colour == ReferencedColour)
    return QColor(140, 140, 140);
  const float Hue = Colour.hslHueF();
  return QColor::fromHslF(Hue, 1.0f, 0.72f);
}

TDlgTreeModel::TDlgTreeModel(TDlgTree* Tree, const TImageList* Images, QObject* Parent)
    : QAbstractItemModel(Parent), FTree(Tree), FImages(Images)
{
  if (FTree)
    FTree->AddObserver(this);
}

TDlgTreeModel::~TDlgTreeModel()
{
  if (FTree)
    FTree->RemoveObserver(this);
}

TDlgTreeNode* TDlgTreeModel::NodeAt(const QModelIndex& Index) const
{
  if (!Index.isValid() || Index.model() != this)
    return nullptr;
  return static_cast<TDlgTreeNode*>(Index.internalPointer());
}

QModelIndex TDlgTreeModel::IndexOf(const TDlgTreeNode* Node) const
{
  if (!Node || !FTree || Node->Tree() != FTree || !Node->IsInTree())
    return QModelIndex();
  return createIndex(Node->Row(), 0, const_cast<TDlgTreeNode*>(Node));
}

QModelIndex TDlgTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
  if (!FTree || Column != 0 || Row < 0)
    return QModelIndex();
  if (!Parent.isValid()) {
    TDlgTreeNode* Node = FTree->TopLevel(Row);
    return Node ? createIndex(Row, 0, Node) : QModelIndex();
  }
  if (Parent.column() != 0)
    return QModelIndex();
  TDlgTreeNode* Node = NodeAt(Parent)->Child(Row);
  return Node ? createIndex(Row, 0, Node) : QModelIndex();
}

QModelIndex TDlgTreeModel::parent(const QModelIndex& Child) const
{
  const TDlgTreeNode* Node = NodeAt(Child);
  return Node ? IndexOf(Node->Parent()) : QModelIndex();
}

int TDlgTreeModel::rowCount(const QModelIndex& Parent) const
{
  if (!FTree)
    return 0;
  if (!Parent.isValid())
    return FTree->TopLevelCount();
  return Parent.column() == 0 ? NodeAt(Parent)->ChildCount() : 0;
}

int TDlgTreeModel::columnCount(const QModelIndex&) const
{
  return 1;
}

bool TDlgTreeModel::hasChildren(const QModelIndex& Parent) const
{
  return rowCount(Parent) > 0;
}

QVariant TDlgTreeModel::data(const QModelIndex& Index, int Role) const
{
  // A view asks while it draws.
  return RunGuardedDrawing(QVariant(), [&]() -> QVariant {
    const TDlgTreeNode* Node = NodeAt(Index);
    if (!Node)
      return QVariant();
    switch (Role) {
    case Qt::DisplayRole:
      if (!Node->Data())
        return CaptionText(TreeCaptionOf(*Node));
      return TreeTexts::ShownLineText(Node->Data(), FTalkTables.get());
    case Qt::FontRole: {
      bool Referenced = false;
      if (Node->Data() && FTalkTables && !FTalkTables->IsEmpty())
        TreeTexts::ShownLineText(Node->Data(), FTalkTables.get(), &Referenced);
      if (!Referenced)
        return QVariant();
      // Only the italics: the view's own font stays the rest.
      QFont Italic;
      Italic.setItalic(true);
      return Italic;
    }
    case Qt::DecorationRole:
      return IconAt(TreeImageOf(*Node));
    case SelectedIconRole:
      return IconAt(TreeSelectedImageOf(*Node));
    case Qt::ForegroundRole: {
      const TDlgNode* N = Node->Data();
      if (!N)
        return QVariant();
      bool Referenced = false;
      if (FTalkTables && !FTalkTables->IsEmpty())
        TreeTexts::ShownLineText(N, FTalkTables.get(), &Referenced);
      if (Referenced && !N->IsLink)
        return QVariant::fromValue(ReadableColour(ReferencedColour));
      return QVariant::fromValue(ReadableColour(N->IsLink    ? LinkColour
                                                : N->IsReply ? ReplyColour
                                                             : EntryColour));
    }
    case Qt::BackgroundRole:
    case BookmarkRole:
      return FRowLook ? FRowLook(*Node, Role) : QVariant();
    default:
      return QVariant();
    }
  });
}

void TDlgTreeModel::SetRowLook(TRowLook Look)
{
  FRowLook = std::move(Look);
  RefreshLook();
}

void TDlgTreeModel::SetTalkTables(std::shared_ptr<const TTalkTables> Tables)
{
  FTalkTables = std::move(Tables);
  // Every caption may have changed; the rows stay as they are.
  Q_EMIT layoutAboutToBeChanged();
  Q_EMIT layoutChanged();
}

void TDlgTreeModel::RefreshLook()
{
  if (!FTree || FTree->TopLevelCount() == 0)
    return;
  const QList<int> Roles = {Qt::BackgroundRole, BookmarkRole};
  Q_EMIT dataChanged(index(0, 0), index(FTree->TopLevelCount() - 1, 0), Roles);
  for (const TDlgTreeNode* Node = FTree->FirstTopLevel(); Node; Node = Node->GetNext())
    if (Node->ChildCount() > 0) {
      const QModelIndex Parent = IndexOf(Node);
      Q_EMIT dataChanged(index(0, 0, Parent), index(Node->ChildCount() - 1, 0, Parent), Roles);
    }
}

void TDlgTreeModel::RefreshLook(const TDlgTreeNode* Node)
{
  const QModelIndex Index = IndexOf(Node);
  if (Index.isValid())
    Q_EMIT dataChanged(Index, Index, {Qt::BackgroundRole, BookmarkRole});
}

// No value for no image, so that a view draws nothing there.
QVariant TDlgTreeModel::IconAt(int ImageIndex) const
{
  if (!FImages || ImageIndex < 0 || ImageIndex >= FImages->Count())
    return QVariant();
  return FImages->Icon(ImageIndex);
}

Qt::ItemFlags TDlgTreeModel::flags(const QModelIndex& Index) const
{
  if (!Index.isValid())
    return Qt::NoItemFlags;
  // Captions are not edited in place: the panel edits a line's text.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TDlgTreeModel::BeforeInsertRows(TDlgTreeNode* Parent, int First, int Last)
{
  beginInsertRows(IndexOf(Parent), First, Last);
}

void TDlgTreeModel::AfterInsertRows(TDlgTreeNode*, int, int)
{
  endInsertRows();
}

void TDlgTreeModel::BeforeRemoveRows(TDlgTreeNode* Parent, int First, int Last)
{
  beginRemoveRows(IndexOf(Parent), First, Last);
}

void TDlgTreeModel::AfterRemoveRows(TDlgTreeNode*, int, int)
{
  endRemoveRows();
}

void TDlgTreeModel::BeforeMoveRows(TDlgTreeNode* SourceParent, int First, int Last, TDlgTreeNode* DestParent,
                                   int DestRow)
{
  // The tree refuses every move Qt would refuse (into the moved subtree, or
  // onto the rows themselves), so the call always succeeds.
  const bool Accepted = beginMoveRows(IndexOf(SourceParent), First, Last, IndexOf(DestParent), DestRow);
  Q_ASSERT(Accepted);
  Q_UNUSED(Accepted);
}

void TDlgTreeModel::AfterMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int)
{
  endMoveRows();
}

void TDlgTreeModel::NodeChanged(TDlgTreeNode* Node)
{
  const QModelIndex Index = IndexOf(Node);
  if (Index.isValid())
    Q_EMIT dataChanged(Index, Index, {Qt::DisplayRole, Qt::DecorationRole, SelectedIconRole});
}

void TDlgTreeModel::NodeDeleting(TDlgTreeNode* Node)
{
  Q_EMIT DeletingNode(Node);
}

void TDlgTreeModel::TreeDestroying(TDlgTree*)
{
  // The nodes went row by row before this: the model is empty already and
  // stays so.
  FTree = nullptr;
}

// ---------------------------------------------------------------------------
// TDlgTreeDelegate

void TDlgTreeDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const
{
  RunGuardedDrawing([&] {
    QStyledItemDelegate::paint(Painter, Option, Index);
    // A bookmark is a ribbon at the row's left edge, where it shows whatever
    // the row's tint or selection.
    if (Index.data(TDlgTreeModel::BookmarkRole).toBool()) {
      const QRect Row = Option.rect;
      const int Width = 5;
      Painter->save();
      Painter->setPen(Qt::NoPen);
      Painter->setBrush(BookmarkColour);
      const QPolygon Ribbon({QPoint(Row.left(), Row.top()), QPoint(Row.left() + Width, Row.top()),
                             QPoint(Row.left() + Width, Row.bottom()), QPoint(Row.left() + Width / 2, Row.bottom() - 3),
                             QPoint(Row.left(), Row.bottom())});
      Painter->drawPolygon(Ribbon);
      Painter->restore();
    }
  });
}

QSize TDlgTreeDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  return RunGuardedDrawing(QSize(), [&] { return QStyledItemDelegate::sizeHint(Option, Index); });
}

void TDlgTreeDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const
{
  QStyledItemDelegate::initStyleOption(Option, Index);
  if (Option->state & QStyle::State_Selected)
    Option->icon = qvariant_cast<QIcon>(Index.data(TDlgTreeModel::SelectedIconRole));
  // Every item keeps the room of an image, so captions line up whether or
  // not an item shows one (the root has none until it is selected).
  Option->features |= QStyleOptionViewItem::HasDecoration;
  Option->decorationSize = QSize(TImageList::ImageSize, TImageList::ImageSize);
}
