#include "Form_Murmelo.h"

#include "Class_DlgLoader.h"
#include "Class_DlgRec.h"
#include "Class_DlgTreeModel.h"
#include "TestDialogs.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct TfmMurmeloProbe
{
  static TDlgTreeNode*& CurNode(TfmMurmelo& Form) { return Form.FCurNode; }
  static QTreeView*& CurTree(TfmMurmelo& Form) { return Form.FCurTree; }
  static TDlgTreeNode*& CopyNode(TfmMurmelo& Form) { return Form.FCopyNode; }
  static TDlgTreeNode*& CutNode(TfmMurmelo& Form) { return Form.FCutNode; }
  static void MarkModified(TfmMurmelo& Form, TDlgRec* Rec) { Form.MarkModified(Rec); }
  static std::unique_ptr<TGffFile> BuildDialogGff(TfmMurmelo& Form, TDlgRec& Rec)
  {
    return Form.BuildDialogGff(Rec);
  }
};
using Probe = TfmMurmeloProbe;

namespace {

const std::string ModulePath = MURMELO_FIXTURE_DIR "/mod/sample.mod";

std::shared_ptr<TKovaFile> OpenFile(const std::string& Path)
{
  auto File = std::make_shared<TKovaFile>();
  EXPECT_EQ(File->Open(Path), rcOK) << Path;
  return File;
}

// What a document's view shows, walked through its model.
struct TShown
{
  int Nodes = 0;
  int Links = 0;
  int BoundLinks = 0;
  int CaptionsMatchingText = 0;
  bool ImagesRight = true;
  bool KindsAlternate = true;
};

TShown Walk(const TDlgTreeModel& Model, const QModelIndex& Parent)
{
  TShown Result;
  std::vector<QModelIndex> Work{Parent};
  while (!Work.empty()) {
    const QModelIndex Index = Work.back();
    Work.pop_back();
    for (int Row = 0; Row < Model.rowCount(Index); ++Row) {
      const QModelIndex Child = Model.index(Row, 0, Index);
      const TDlgNode* Node = TfmMurmelo::NodeOf(Model.NodeAt(Child));
      const TDlgNode* ParentNode = TfmMurmelo::NodeOf(Model.NodeAt(Index));
      ++Result.Nodes;
      Work.push_back(Child);
      if (!Node)
        continue;
      Result.KindsAlternate &= Node->IsReply == (ParentNode && !ParentNode->IsReply);
      Result.ImagesRight &= Model.NodeAt(Child)->ImageIndex() == NodeImageIndex(*Node) &&
                            Model.NodeAt(Child)->SelectedIndex() == imgSelected;
      Result.CaptionsMatchingText += Child.data().toString() == CaptionText(Node->Text.GetDefault());
      if (Node->IsLink) {
        ++Result.Links;
        Result.BoundLinks += Node->Target && Node->Target->TreeNode &&
                             Node->Target->TreeNode->Tree() == Model.Tree() && !Node->Target->IsLink &&
                             Node->Target->IsReply == Node->IsReply && Model.rowCount(Child) == 0;
      }
    }
  }
  return Result;
}

class Documents : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Form = std::make_unique<TfmMurmelo>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }

  QTabBar* Tabs() const { return Form->DlgTabs->Tabs(); }

  TScriptedDialogs Script;
  std::unique_ptr<TfmMurmelo> Form;
};

TEST_F(Documents, AFileAndAModuleDialogBecomeTabsWithTheirTrees)
{
  auto Banker = OpenFile(MURMELO_FIXTURE_DIR "/dlg/kpb_banker.dlg");
  Form->LoadDialog(Banker, "");
  auto Module = OpenFile(ModulePath);
  ASSERT_EQ(Module->PickResource("pgs_messenger.dlg"), rcOK);
  Form->LoadDialog(Module, "pgs_messenger");
  ASSERT_EQ(Module->PickResource("1to4.dlg"), rcOK);
  Form->LoadDialog(Module, "1to4");
  EXPECT_TRUE(Script.Messages.empty());

  ASSERT_EQ(Tabs()->count(), 3);
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("kpb_banker.dlg"));
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("sample.mod: pgs_messenger"));
  EXPECT_EQ(Tabs()->tabText(2), QStringLiteral("sample.mod: 1to4"));
  EXPECT_EQ(Tabs()->currentIndex(), 0) << "loading leaves the current tab alone";

  TDlgRec* First = Form->DocumentAt(0);
  TDlgRec* Second = Form->DocumentAt(1);
  ASSERT_TRUE(First && Second && Form->DocumentAt(2));
  EXPECT_EQ(Form->DocumentAt(-1), First);
  EXPECT_EQ(Form->DocumentAt(3), nullptr);
  EXPECT_EQ(Form->DocumentAt(-2), nullptr);
  EXPECT_EQ(Second->SourceFile, Form->DocumentAt(2)->SourceFile) << "one opener for one container";
  EXPECT_EQ(Module.use_count(), 3);
  EXPECT_FALSE(First->Scripts);
  ASSERT_TRUE(Second->Scripts);
  EXPECT_EQ(
      *Second->Scripts,
      (std::vector<std::string>{"lot_magicmushrm", "lot_musheattest", "pgs_mssngr_cmmnd", "pgs_mssngr_follw",
                                "pgs_mssngr_listn", "pgs_mssngr_rem", "ta_merch_dibbler"}));
  EXPECT_EQ(Second->Values.NumWords, 63u);
  EXPECT_FALSE(First->Modified);

  // The newest document's view is the current tree: "Root" expanded one
  // level and selected.
  TDlgRec* Last = Form->DocumentAt(2);
  EXPECT_EQ(Probe::CurTree(*Form), Last->TreeView);
  for (TDlgRec* Rec : {First, Second, Last}) {
    QTreeView* View = Rec->TreeView;
    ASSERT_EQ(View->model(), Rec->Model.get());
    const QModelIndex Root = Rec->Model->index(0, 0);
    EXPECT_EQ(Rec->Model->rowCount(), 1);
    EXPECT_EQ(Root.data().toString(), QStringLiteral("Root"));
    EXPECT_EQ(TfmMurmelo::NodeOf(Rec->Model->NodeAt(Root)), nullptr);
    EXPECT_EQ(Rec->Model->NodeAt(Root)->ImageIndex(), imgNone);
    EXPECT_EQ(Rec->Model->NodeAt(Root)->SelectedIndex(), imgSelected);
    EXPECT_TRUE(View->isExpanded(Root));
    EXPECT_EQ(View->currentIndex(), Root);
    EXPECT_TRUE(View->selectionModel()->isSelected(Root));
    for (int Row = 0; Row < Rec->Model->rowCount(Root); ++Row)
      EXPECT_FALSE(View->isExpanded(Rec->Model->index(Row, 0, Root))) << "one level only";

    const TShown Shown = Walk(*Rec->Model, QModelIndex());
    EXPECT_EQ(Shown.Nodes, Rec->Tree->NodeCount());
    EXPECT_EQ(Shown.BoundLinks, Shown.Links);
    EXPECT_EQ(Shown.CaptionsMatchingText, Shown.Nodes - 1);
    EXPECT_TRUE(Shown.ImagesRight);
    EXPECT_TRUE(Shown.KindsAlternate);
  }
  EXPECT_EQ(First->Tree->NodeCount(), 113);
  EXPECT_EQ(Second->Tree->NodeCount(), 14);
  EXPECT_EQ(Walk(*First->Model, QModelIndex()).Links, 35);
  EXPECT_EQ(Walk(*Second->Model, QModelIndex()).Links, 3);
  EXPECT_EQ(Last->Tree->NodeCount(), 2) << "Root and its one entry";
  const QModelIndex Greeting = Second->Model->index(0, 0, Second->Model->index(0, 0));
  EXPECT_TRUE(
      Greeting.data().toString().startsWith(QStringLiteral("<StartAction>Like a loyal and faithful")));
  EXPECT_EQ(Second->Model->rowCount(Greeting), 3);

  // The document in front is the first one opened; the placeholder hides.
  EXPECT_EQ(Form->DlgTabs->FrontTree(), First->TreeView);
  EXPECT_FALSE(Form->tvDlg->isVisible());
  EXPECT_TRUE(First->TreeView->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Tabs()->height() > 0; }, 2000)) << "the tabs show";
}

// A window that shows up only after its documents were loaded shows their
// tabs too.
TEST_F(Documents, TabsShowWhenTheWindowAppearsLater)
{
  Form = std::make_unique<TfmMurmelo>();
  Form->LoadDialog(OpenFile(MURMELO_FIXTURE_DIR "/dlg/1to4.dlg"), "");
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Tabs()->height() > 0; }, 2000));
}

TEST_F(Documents, AccentedCaptionsShowAsTheirLetters)
{
  Form->LoadDialog(OpenFile(MURMELO_FIXTURE_DIR "/dlg/carpa_chat.dlg"), "");
  TDlgRec* Rec = Form->DocumentAt(0);
  ASSERT_TRUE(Rec);
  Rec->TreeView->expandAll();
  QStringList Captions;
  for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
    Captions << Rec->Model->IndexOf(Node).data().toString();
  EXPECT_TRUE(Captions.join(QLatin1Char('\n')).contains(QString::fromUtf8("des\u00e1rmala")));
}

TEST_F(Documents, FailuresAreToldAndAddNoTab)
{
  auto Module = OpenFile(ModulePath);
  struct TCase
  {
    std::shared_ptr<TKovaFile> File;
    std::string PickFirst;
    std::string ResName;
    QString Text;
  };
  auto NotOpen = std::make_shared<TKovaFile>();
  NotOpen->Open(MURMELO_FIXTURE_DIR "/dlg/no_such_file.dlg");
  const TCase Cases[] = {
      {nullptr, "", "", QStringLiteral("Failed to open file!")},
      {NotOpen, "", "", QStringLiteral("Failed to open: no_such_file.dlg")},
      {NotOpen, "", "shop", QStringLiteral("Failed to open: no_such_file.dlg")},
      // An open container with nothing picked: no GFF.
      {OpenFile(ModulePath), "", "shop", QStringLiteral("Failed to open shop")},
      {Module, "acidgolem.utc", "acidgolem", QStringLiteral("Invalid or corrupt DLG: acidgolem")},
      {Module, "module.ifo", "", QStringLiteral("Invalid or corrupt DLG: sample.mod")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text.toStdString());
    if (!Case.PickFirst.empty()) {
      ASSERT_EQ(Case.File->PickResource(Case.PickFirst), rcOK);
    }
    Script.Messages.clear();
    Form->LoadDialog(Case.File, Case.ResName);
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Buttons, mbOK);
    EXPECT_EQ(Script.Messages[0].Text, Case.Text);
    EXPECT_EQ(Tabs()->count(), 0);
  }
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->tvDlg);
}

TEST_F(Documents, MarkModifiedShowsTheStarOnTheCurrentTab)
{
  auto File = OpenFile(MURMELO_FIXTURE_DIR "/dlg/1to4.dlg");
  Form->LoadDialog(File, "");
  TDlgRec* Rec = Form->DocumentAt(-1);
  ASSERT_TRUE(Rec);
  Probe::MarkModified(*Form, nullptr);
  Probe::CurTree(*Form) = nullptr;
  Probe::MarkModified(*Form, Rec);
  EXPECT_FALSE(Rec->Modified) << "no current tree, no change";
  Probe::CurTree(*Form) = Rec->TreeView;
  Probe::MarkModified(*Form, Rec);
  EXPECT_TRUE(Rec->Modified);
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("1to4.dlg *"));
}

// Deleting through a document's tree: links vanish from every branch, the
// model stays consistent, and the window forgets the nodes that went. In
// kpb_banker the most linked line holds its links in its own subtree; in
// legionmerch the link lies in another branch.
TEST_F(Documents, DeletingForgetsTheNodesThatGo)
{
  for (const char* Name : {"kpb_banker.dlg", "legionmerch.dlg"}) {
    SCOPED_TRACE(Name);
    Form->LoadDialog(OpenFile(std::string(MURMELO_FIXTURE_DIR "/dlg/") + Name), "");
    TDlgRec* Rec = Form->DocumentAt(Tabs()->count() - 1);
    ASSERT_TRUE(Rec);
    QAbstractItemModelTester Tester(Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Rec->TreeView->expandAll();

    // The line with the most links to it, and the last of those links.
    TDlgTreeNode* Target = nullptr;
    TDlgTreeNode* LinkNode = nullptr;
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && (!Target || Node->Data()->OnDestroy.Count() > Target->Data()->OnDestroy.Count()))
        Target = Node;
    ASSERT_TRUE(Target);
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && Node->Data()->Target == Target->Data())
        LinkNode = Node;
    ASSERT_TRUE(LinkNode);
    const int Links = Target->Data()->OnDestroy.Count();
    TDlgTreeNode* Survivor = Rec->Tree->FirstTopLevel();

    Probe::CurNode(*Form) = Target;
    Probe::CopyNode(*Form) = LinkNode;
    Probe::CutNode(*Form) = Survivor;
    const int LinksBefore = Walk(*Rec->Model, QModelIndex()).Links;
    QSignalSpy Resets(Rec->Model.get(), &QAbstractItemModel::modelReset);
    Rec->Tree->DeleteNode(Target);
    EXPECT_EQ(Resets.count(), 0);
    EXPECT_EQ(Probe::CurNode(*Form), nullptr);
    EXPECT_EQ(Probe::CopyNode(*Form), nullptr) << "a link that went with its target";
    EXPECT_EQ(Probe::CutNode(*Form), Survivor);
    const TShown After = Walk(*Rec->Model, QModelIndex());
    EXPECT_EQ(After.Nodes, Rec->Tree->NodeCount());
    EXPECT_LE(After.Links, LinksBefore - Links);
    EXPECT_EQ(After.BoundLinks, After.Links);
  }
}

TEST_F(Documents, BuildDialogGffWritesWhatReloadsIntoTheSameTree)
{
  auto Module = OpenFile(ModulePath);
  ASSERT_EQ(Module->PickResource("pgs_messenger.dlg"), rcOK);
  Form->LoadDialog(Module, "pgs_messenger");
  TDlgRec* Rec = Form->DocumentAt(0);
  ASSERT_TRUE(Rec);
  std::unique_ptr<TGffFile> Gff = Probe::BuildDialogGff(*Form, *Rec);
  ASSERT_TRUE(Gff);
  TDlgTree Again;
  TDlgFileValues Values;
  ASSERT_EQ(LoadDialogTree(Gff.get(), Again, Values), dlrOK);
  EXPECT_EQ(Again.NodeCount(), Rec->Tree->NodeCount());
  EXPECT_EQ(Values.NumWords, Rec->Values.NumWords);
}

// Closing the window frees every document, its tree and its share of the
// opener; the leak checker sees the rest.
TEST_F(Documents, ClosingTheWindowFreesEverything)
{
  auto Module = OpenFile(ModulePath);
  for (const char* Name : {"ta_dibbler", "legionmerch", "pgs_messenger"}) {
    ASSERT_EQ(Module->PickResource(std::string(Name) + ".dlg"), rcOK);
    Form->LoadDialog(Module, Name);
  }
  ASSERT_EQ(Tabs()->count(), 3);
  std::weak_ptr<TKovaFile> Watch = Module;
  Module.reset();
  EXPECT_FALSE(Watch.expired());
  Probe::CurNode(*Form) = Form->DocumentAt(1)->Tree->FirstTopLevel();
  Form.reset();
  EXPECT_TRUE(Watch.expired()) << "released with the last document";
}

} // namespace
