#include "Class_DlgTreeModel.h"

#include "Class_ImageList.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Dialog nodes that count their own ends.
int Alive = 0;
struct TCountedNode : TDlgNode
{
  TCountedNode() { ++Alive; }
  ~TCountedNode() override { --Alive; }
};

// A tree with a model over it, the model watched by Qt's own model checker
// (any inconsistency aborts the test) and every deletion counted.
class DlgTreeModel : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Alive = 0;
    Tree = std::make_unique<TDlgTree>();
    Root = Tree->AddChild(nullptr, nullptr);
    Model = std::make_unique<TDlgTreeModel>(Tree.get(), &Images);
    Tester = std::make_unique<QAbstractItemModelTester>(
        Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QObject::connect(Model.get(), &TDlgTreeModel::DeletingNode, [this](TDlgTreeNode* Node) {
      EXPECT_TRUE(Deleted.insert(Node).second) << "told once per node";
      EXPECT_FALSE(Model->IndexOf(Node).isValid()) << "its rows are gone first";
    });
  }

  void TearDown() override
  {
    Tester.reset();
    Model.reset();
    Tree.reset();
    EXPECT_EQ(Alive, 0) << "every dialog node freed";
  }

  // A new last child of Parent with Text in English; the kind alternates,
  // entries under the root.
  TDlgTreeNode* Add(TDlgTreeNode* Parent, const std::string& Text)
  {
    auto Node = std::make_unique<TCountedNode>();
    Node->IsReply = Parent->Data() && !Parent->Data()->IsReply;
    Node->Text.SetString(0, Text);
    return Tree->AddChild(Parent, std::move(Node));
  }

  // A link under Parent to Target.
  TDlgTreeNode* Link(TDlgTreeNode* Parent, TDlgTreeNode* Target)
  {
    TDlgTreeNode* Result = Add(Parent, TreeCaptionOf(*Target));
    Result->Data()->IsLink = true;
    Result->Data()->SetTarget(Target->Data());
    return Result;
  }

  QString Caption(const QModelIndex& Index) const { return Index.data(Qt::DisplayRole).toString(); }

  TImageList Images;
  std::unique_ptr<TDlgTree> Tree;
  TDlgTreeNode* Root = nullptr;
  std::unique_ptr<TDlgTreeModel> Model;
  std::unique_ptr<QAbstractItemModelTester> Tester;
  std::set<TDlgTreeNode*> Deleted;
};

TEST_F(DlgTreeModel, ShowsCaptionsImagesAndStructure)
{
  TDlgTreeNode* A = Add(Root, "Hello \xe9t\xe9 \x80\x9f");
  TDlgTreeNode* B = Add(A, "Reply");
  A->Data()->Active = "cond";
  Tree->NodeChanged(A);
  Add(Root, "");

  const QModelIndex RootIndex = Model->index(0, 0);
  EXPECT_EQ(Model->rowCount(), 1);
  EXPECT_EQ(Model->rowCount(RootIndex), 2);
  EXPECT_EQ(Model->NodeAt(RootIndex), Root);
  EXPECT_EQ(Caption(RootIndex), QStringLiteral("Root"));
  EXPECT_FALSE(RootIndex.data(Qt::DecorationRole).isValid()) << "no image";
  EXPECT_EQ(qvariant_cast<QIcon>(RootIndex.data(TDlgTreeModel::SelectedIconRole)).pixmap(16).toImage(),
            Images.Pixmap(imgSelected).toImage());

  const QModelIndex AIndex = Model->index(0, 0, RootIndex);
  // Windows-1252: accented letters, the euro sign and a C1-range character.
  EXPECT_EQ(Caption(AIndex), QString::fromUtf8("Hello \u00e9t\u00e9 \u20ac\u0178"));
  EXPECT_EQ(CaptionBytes(Caption(AIndex)), TreeCaptionOf(*A)) << "the bytes come back unchanged";
  EXPECT_EQ(qvariant_cast<QIcon>(AIndex.data(Qt::DecorationRole)).pixmap(16).toImage(),
            Images.Pixmap(imgEntryActive).toImage());
  const QModelIndex BIndex = Model->IndexOf(B);
  EXPECT_EQ(BIndex.parent(), AIndex);
  EXPECT_EQ(qvariant_cast<QIcon>(BIndex.data(Qt::DecorationRole)).pixmap(16).toImage(),
            Images.Pixmap(imgReply).toImage());
  EXPECT_EQ(qvariant_cast<QIcon>(Model->index(1, 0, RootIndex).data(Qt::DecorationRole)).pixmap(16).toImage(),
            Images.Pixmap(imgEntry).toImage());
  EXPECT_FALSE(Model->flags(AIndex) & Qt::ItemIsEditable);

  // Every byte value survives the way to Qt and back.
  std::string AllBytes;
  for (int Byte = 1; Byte < 256; ++Byte)
    AllBytes.push_back(static_cast<char>(Byte));
  EXPECT_EQ(CaptionBytes(CaptionText(AllBytes)), AllBytes);
}

TEST_F(DlgTreeModel, PassesEveryEditOnWithoutAReset)
{
  QSignalSpy Resets(Model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy Inserts(Model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy Removes(Model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy Moves(Model.get(), &QAbstractItemModel::rowsMoved);
  QSignalSpy Changes(Model.get(), &QAbstractItemModel::dataChanged);

  TDlgTreeNode* E1 = Add(Root, "e1");
  TDlgTreeNode* E2 = Add(Root, "e2");
  TDlgTreeNode* R1 = Add(E1, "r1");
  TDlgTreeNode* R2 = Add(E2, "r2");
  TDlgTreeNode* E3 = Add(R1, "e3");
  Link(R2, E3);
  Link(R2, E1);
  Tree->InsertChild(Root, 0, std::make_unique<TCountedNode>());
  EXPECT_EQ(Inserts.count(), 8);
  EXPECT_EQ(Model->IndexOf(E1).row(), 1);

  Changes.clear();
  E2->Data()->Text.SetString(0, "second");
  Tree->NodeChanged(E2);
  ASSERT_EQ(Changes.count(), 1);
  EXPECT_EQ(Changes[0][0].value<QModelIndex>(), Model->IndexOf(E2));
  EXPECT_EQ(Caption(Model->IndexOf(E2)), QStringLiteral("second"));
  // A line with a link: both rows are told.
  Changes.clear();
  E1->Data()->Text.SetString(0, "first");
  Tree->NodeChanged(E1);
  ASSERT_EQ(Changes.count(), 2);
  EXPECT_EQ(Changes[0][0].value<QModelIndex>(), Model->IndexOf(E1));
  EXPECT_EQ(Changes[1][0].value<QModelIndex>(), Model->index(1, 0, Model->IndexOf(R2)));
  EXPECT_EQ(Caption(Model->index(1, 0, Model->IndexOf(R2))), QStringLiteral("first"));

  // Moves: to another parent, and within the same one.
  ASSERT_TRUE(Tree->MoveSubtree(R1, E2));
  EXPECT_EQ(Model->IndexOf(R1).parent(), Model->IndexOf(E2));
  EXPECT_EQ(Model->IndexOf(E3).parent(), Model->IndexOf(R1));
  ASSERT_TRUE(Tree->MoveNode(E2, Root, 0));
  EXPECT_EQ(Model->IndexOf(E2).row(), 0);
  // Down within the same parent: before row 3 of three, so last.
  ASSERT_TRUE(Tree->MoveNode(E2, Root, 3));
  EXPECT_EQ(Model->IndexOf(E2).row(), 2);
  EXPECT_EQ(Caption(Model->index(2, 0, Model->IndexOf(Root))), QStringLiteral("second"));
  EXPECT_FALSE(Tree->MoveSubtree(E2, E3)) << "not into its own subtree";
  EXPECT_EQ(Moves.count(), 3);

  // Taking E3 out takes the link to it too; putting back restores both.
  const int64_t Before = Tree->NodeCount();
  std::unique_ptr<TDlgTakenNodes> Taken = Tree->TakeOut(E3);
  ASSERT_TRUE(Taken);
  EXPECT_EQ(Tree->NodeCount(), Before - 2);
  EXPECT_FALSE(Model->IndexOf(E3).isValid());
  Taken->PutBack();
  EXPECT_EQ(Tree->NodeCount(), Before);
  EXPECT_EQ(Model->IndexOf(E3).parent(), Model->IndexOf(R1));
  EXPECT_EQ(Model->rowCount(Model->IndexOf(R2)), 2);

  // Deleting E1 takes the link to it from the other branch.
  Removes.clear();
  Tree->DeleteNode(E1);
  EXPECT_EQ(Removes.count(), 2);
  EXPECT_EQ(Deleted.size(), 2u);
  EXPECT_EQ(Model->rowCount(Model->IndexOf(R2)), 1);

  // A take-out freed without being put back frees its nodes through the model.
  Deleted.clear();
  Taken = Tree->TakeOut(R1);
  Taken.reset();
  EXPECT_EQ(Deleted.size(), 3u) << "r1, e3 and the link to e3";
  EXPECT_EQ(Resets.count(), 0);
}

// The cases that make deleting hard, each checked for a consistent model,
// links gone wherever they were, and each dialog node freed once.
TEST_F(DlgTreeModel, DeletesSafelyWhateverTheLinks)
{
  // An entry with three links elsewhere.
  TDlgTreeNode* Hub = Add(Root, "hub");
  TDlgTreeNode* Other = Add(Root, "other");
  TDlgTreeNode* OtherReply = Add(Other, "r");
  Add(Hub, "hub reply");
  for (int i = 0; i < 3; ++i)
    Link(OtherReply, Hub);
  Link(Add(Hub, "hub reply 2"), Hub);
  Tree->DeleteNode(Hub);
  EXPECT_EQ(Deleted.size(), 7u) << "the hub, its two replies and four links";
  EXPECT_EQ(Model->rowCount(Model->IndexOf(OtherReply)), 0);
  EXPECT_EQ(Alive, 2);

  // A subtree holding a target and a link to it.
  Deleted.clear();
  TDlgTreeNode* Top = Add(Root, "top");
  TDlgTreeNode* Reply = Add(Top, "reply");
  TDlgTreeNode* Inner = Add(Reply, "inner");
  Link(Add(Inner, "inner reply"), Inner);
  Tree->DeleteNode(Top);
  EXPECT_EQ(Deleted.size(), 5u);

  // A link whose target is its own ancestor's sibling.
  Deleted.clear();
  TDlgTreeNode* Left = Add(Root, "left");
  TDlgTreeNode* Right = Add(Root, "right");
  Link(Add(Right, "right reply"), Left);
  Tree->DeleteNode(Left);
  EXPECT_EQ(Deleted.size(), 2u);
  EXPECT_EQ(Model->rowCount(Model->IndexOf(Right->FirstChild())), 0);

  // A link that is the next sibling of its target.
  Deleted.clear();
  TDlgTreeNode* Parent = Add(Right, "parent");
  TDlgTreeNode* Target = Add(Parent, "target");
  Link(Parent, Target);
  Add(Parent, "after");
  Tree->DeleteNode(Target);
  EXPECT_EQ(Deleted.size(), 2u);
  ASSERT_EQ(Model->rowCount(Model->IndexOf(Parent)), 1);
  EXPECT_EQ(Caption(Model->index(0, 0, Model->IndexOf(Parent))), QStringLiteral("after"));
}

TEST_F(DlgTreeModel, ClosingADocumentWithHundredsOfLinksEmptiesTheModel)
{
  std::vector<TDlgTreeNode*> Entries, Replies;
  for (int i = 0; i < 50; ++i) {
    Entries.push_back(Add(Root, std::to_string(i)));
    Replies.push_back(Add(Entries.back(), "r"));
    Add(Replies.back(), "e");
  }
  for (size_t i = 0; i < 400; ++i)
    Link(Replies[i % 50], Entries[(i * 7) % 50]);
  const int64_t Count = Tree->NodeCount();
  EXPECT_EQ(Alive, Count - 1);
  QSignalSpy Removes(Model.get(), &QAbstractItemModel::rowsRemoved);
  Tree.reset();
  EXPECT_EQ(static_cast<int64_t>(Deleted.size()), Count);
  EXPECT_EQ(Alive, 0);
  EXPECT_EQ(Model->Tree(), nullptr);
  EXPECT_EQ(Model->rowCount(), 0);
  EXPECT_GE(Removes.count(), 1);
}

// A view keeps what it shows expanded and selected through edits elsewhere.
TEST_F(DlgTreeModel, ViewKeepsExpansionAndSelectionThroughEdits)
{
  TDlgTreeNode* E1 = Add(Root, "e1");
  TDlgTreeNode* R1 = Add(E1, "r1");
  TDlgTreeNode* E2 = Add(R1, "e2");
  Add(E2, "r2");
  TDlgTreeNode* Victim = Add(Root, "victim");
  TDlgTreeNode* VictimReply = Add(Victim, "victim reply");
  Link(Add(VictimReply, "e"), E2);
  TDlgTreeNode* Far = Add(Root, "far");
  TDlgTreeNode* FarReply = Add(Far, "far reply");
  Link(FarReply, Victim);

  QTreeView View;
  View.setModel(Model.get());
  View.setItemDelegate(new TDlgTreeDelegate(&View));
  for (TDlgTreeNode* Node : {Root, E1, R1, E2, Far})
    View.expand(Model->IndexOf(Node));
  View.setCurrentIndex(Model->IndexOf(E2));
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));

  auto ExpectKept = [&] {
    for (TDlgTreeNode* Node : {Root, E1, R1, E2, Far})
      EXPECT_TRUE(View.isExpanded(Model->IndexOf(Node))) << TreeCaptionOf(*Node);
    EXPECT_EQ(Model->NodeAt(View.currentIndex()), E2);
    ASSERT_EQ(View.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(Model->NodeAt(View.selectionModel()->selectedIndexes().front()), E2);
  };

  Tree->DeleteNode(Victim);
  ExpectKept();
  EXPECT_EQ(Model->rowCount(Model->IndexOf(FarReply)), 0) << "the link to the victim went too";
  ASSERT_TRUE(Tree->MoveSubtree(R1, Far));
  ExpectKept();
  EXPECT_EQ(Model->IndexOf(R1).parent(), Model->IndexOf(Far));
  EXPECT_TRUE(View.isExpanded(Model->IndexOf(R1))) << "a moved node stays expanded";
  E2->Data()->Text.SetString(0, "renamed");
  Tree->NodeChanged(E2);
  ExpectKept();
}

TEST_F(DlgTreeModel, SelectedItemsShowTheirSelectedImage)
{
  TDlgTreeNode* E1 = Add(Root, "e1");
  QTreeView View;
  View.setModel(Model.get());
  struct TProbe : TDlgTreeDelegate
  {
    using TDlgTreeDelegate::initStyleOption;
  } Probe;
  View.setItemDelegate(&Probe);
  for (bool Selected : {false, true})
    for (TDlgTreeNode* Node : {Root, E1}) {
      QStyleOptionViewItem Option;
      Option.initFrom(&View);
      Option.state = Selected ? QStyle::State_Selected : QStyle::State_None;
      Probe.initStyleOption(&Option, Model->IndexOf(Node));
      const int Image = Selected ? imgSelected : Node == Root ? imgNone : imgEntry;
      EXPECT_EQ(Option.icon.pixmap(16).toImage(), Images.Pixmap(Image).toImage()) << TreeCaptionOf(*Node);
      EXPECT_TRUE(Option.features & QStyleOptionViewItem::HasDecoration) << "room for an image on every row";
      EXPECT_EQ(Option.decorationSize, QSize(16, 16));
    }
  View.setItemDelegate(nullptr);
}

// Each kind of row: its caption, its image, its image when selected and the
// ink of its caption, all worked out from the dialog node when asked.
TEST_F(DlgTreeModel, EachKindOfRowShowsItsCaptionImageAndInk)
{
  TDlgTreeNode* Entry = Add(Root, "plain entry");
  TDlgTreeNode* Reply = Add(Entry, "reply");
  TDlgTreeNode* Guarded = Add(Reply, "guarded entry");
  Guarded->Data()->Active = "cond";
  TDlgTreeNode* ToEntry = Link(Add(Entry, "other reply"), Guarded);
  TDlgTreeNode* ToReply = Link(Add(Root, "another entry"), Reply);
  ToReply->Data()->Active = "own_cond";
  struct TRow
  {
    const char* Name;
    TDlgTreeNode* Node;
    QString Caption;
    int Image;
    QVariant Ink;
  };
  const QVariant NoInk;
  for (const TRow& Row : {
           TRow{"root", Root, QStringLiteral("Root"), imgNone, NoInk},
           TRow{"entry", Entry, QStringLiteral("plain entry"), imgEntry, TDlgTreeModel::EntryColour},
           TRow{"entry with a condition", Guarded, QStringLiteral("guarded entry"), imgEntryActive,
                TDlgTreeModel::EntryColour},
           TRow{"reply", Reply, QStringLiteral("reply"), imgReply, TDlgTreeModel::ReplyColour},
           // A link's own condition decides its image, its line its caption.
           TRow{"link to an entry", ToEntry, QStringLiteral("guarded entry"), imgEntry,
                TDlgTreeModel::LinkColour},
           TRow{"link to a reply", ToReply, QStringLiteral("reply"), imgReply, TDlgTreeModel::LinkColour},
       }) {
    SCOPED_TRACE(Row.Name);
    const QModelIndex Index = Model->IndexOf(Row.Node);
    EXPECT_EQ(Caption(Index), Row.Caption);
    if (Row.Image == imgNone)
      EXPECT_FALSE(Index.data(Qt::DecorationRole).isValid());
    else
      EXPECT_EQ(qvariant_cast<QIcon>(Index.data(Qt::DecorationRole)).pixmap(16).toImage(),
                Images.Pixmap(Row.Image).toImage());
    EXPECT_EQ(qvariant_cast<QIcon>(Index.data(TDlgTreeModel::SelectedIconRole)).pixmap(16).toImage(),
              Images.Pixmap(imgSelected).toImage());
    EXPECT_EQ(Index.data(Qt::ForegroundRole), Row.Ink);
  }
  EXPECT_EQ(TDlgTreeModel::EntryColour, QColor(255, 0, 0));
  EXPECT_EQ(TDlgTreeModel::ReplyColour, QColor(0, 0, 255));
  EXPECT_EQ(TDlgTreeModel::LinkColour, QColor(128, 128, 128));
}

// A link shows its line's text in the code page of the line's language,
// whatever the link's own copy of the text says.
TEST_F(DlgTreeModel, ALinkShowsItsLinesTextInItsLinesCodePage)
{
  TDlgTreeNode* Line = Add(Root, "");
  TDlgTreeNode* LinkNode = Link(Add(Line, "r"), Line);
  LinkNode->Data()->Text.SetString(0, "stale copy");
  // Polish (5) uses Windows-1250, where 0xB9 is a-ogonek.
  Line->Data()->Text.Clear();
  Line->Data()->Text.SetString(10, "Dzi\xb9");
  Tree->NodeChanged(Line);
  EXPECT_EQ(Caption(Model->IndexOf(Line)), QString::fromUtf8("Dzi\u0105"));
  EXPECT_EQ(Caption(Model->IndexOf(LinkNode)), QString::fromUtf8("Dzi\u0105"));
}

} // namespace
