/*
 * Checks how the editor window opens, shows, edits, saves and closes dialog documents, each on a
 * tab of its own. Tests on Documents mostly hand an opened TKovaFile straight to LoadDialog, while
 * those on DocumentCommands trigger the window's actions and work on a copy of the sample module
 * in a temporary folder. Nobody sits at the dialogs: answers, file names and modal handlers are
 * queued in Script before an action is triggered, and Script.Messages and Script.Modals tell
 * afterwards what was shown. Saved files are opened again apart from the window and compared with
 * the tree as it stood before.
 */
#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgCompare.h"
#include "Class_DlgLoader.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Fixtures.h"
#include "Form_Wiz.h"
#include "EditorFixture.h"
#include "TestDialogs.h"
#include "Class_TreeCommands.h"
#include "ReferenceDlgWriter.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>


namespace {

// Tests that save must not use this path: it is the shared fixture itself, and DocumentCommands
// copies it for them.
const std::string ModulePath = FixturePath("mod/sample.mod");

// What a document's view shows, walked through its model.
struct TShown
{
  // Counts the rows at every depth, Root included, so that it can be compared with the tree's own
  // NodeCount().
  int Nodes = 0;
  int Links = 0;
  // Equals Links when every link leads to a proper line of the same tree.
  int BoundLinks = 0;
  // Root carries no line and is left out, so a fully matching tree gives Nodes - 1.
  int CaptionsMatchingText = 0;
  // Both flags start true and are only ever and-ed, so one wrong row anywhere clears them for
  // good.
  bool ImagesRight = true;
  bool KindsAlternate = true;
};

// Goes through the model with a work list instead of recursion, so a deep conversation costs no
// call stack. Parent itself is not counted; an invalid index takes in the whole model, Root
// included.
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
      // Pushed before the check for a line, as Root has none and its children would otherwise
      // never be visited.
      Work.push_back(Child);
      if (!Node)
        continue;
      // A row must be a reply exactly when its parent is an entry. Below Root there is no parent
      // line, so the right side is false and the row must be an entry; below that entry the right
      // side is true and the row must be a reply.
      Result.KindsAlternate &= Node->IsReply == (ParentNode && !ParentNode->IsReply);
      // A reply has one image whether or not it has an Active script; for an entry the script
      // decides between two.
      const int Image = Node->IsReply ? imgReply : Node->Active.empty() ? imgEntry : imgEntryActive;
      Result.ImagesRight &= TreeImageOf(*Model.NodeAt(Child)) == Image &&
                            TreeSelectedImageOf(*Model.NodeAt(Child)) == imgSelected;
      // The comparison adds 1 or 0, so the field ends as the number of matches.
      Result.CaptionsMatchingText += Child.data().toString() == CaptionText(Node->Text.GetDefault());
      if (Node->IsLink) {
        ++Result.Links;
        // The order of the tests guards the pointers: Target and its TreeNode are checked before
        // they are followed. A bound link leads to a real line, not to another link, of its own
        // kind and in this tree, and has no rows below it, since the conversation goes on at the
        // target.
        Result.BoundLinks += Node->Target && Node->Target->TreeNode &&
                             Node->Target->TreeNode->Tree() == Model.Tree() && !Node->Target->IsLink &&
                             Node->Target->IsReply == Node->IsReply && Model.rowCount(Child) == 0;
      }
    }
  }
  return Result;
}

class Documents : public TEditorFixture
{
protected:

  // Looked up through Form at each call and not kept, because a test may replace the window.
  TMultiRowTabs* Tabs() const { return Form->DlgTabs->Tabs(); }

};

TEST_F(Documents, AFileAndAModuleDialogBecomeTabsWithTheirTrees)
{
  NEED_FIXTURES();
  auto Banker = OpenKovaFile(FixturePath("dlg/kpb_banker.dlg"));
  Form->LoadDialog(Banker, "");
  auto Module = OpenKovaFile(ModulePath);
  // LoadDialog takes whatever resource the container has picked at that moment; the name passed
  // with it goes into the caption. So each pick has to come right before its load.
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
  // -1 stands for the current document, here tab 0. Other numbers outside the tabs, one past the
  // end or below -1, give null.
  EXPECT_EQ(Form->DocumentAt(-1), First);
  EXPECT_EQ(Form->DocumentAt(3), nullptr);
  EXPECT_EQ(Form->DocumentAt(-2), nullptr);
  EXPECT_EQ(Second->SourceFile, Form->DocumentAt(2)->SourceFile) << "one opener for one container";
  // One share is the local Module, the other two belong to the documents loaded from it.
  EXPECT_EQ(Module.use_count(), 3);
  // A plain DLG file has no container to list scripts from, so Scripts stays null and has to be
  // tested before use.
  EXPECT_FALSE(First->Scripts);
  ASSERT_TRUE(Second->Scripts);
  EXPECT_EQ(
      *Second->Scripts,
      (std::vector<std::string>{"lot_magicmushrm", "lot_musheattest", "pgs_mssngr_cmmnd", "pgs_mssngr_follw",
                                "pgs_mssngr_listn", "pgs_mssngr_rem", "ta_merch_dibbler"}));
  EXPECT_EQ(Second->Values.NumWords, 63u);
  EXPECT_FALSE(First->IsModified());

  // The current tree is the current tab's; every view has "Root" expanded
  // one level and selected.
  TDlgRec* Last = Form->DocumentAt(2);
  EXPECT_EQ(Probe::CurTree(*Form), First->TreeView);
  // The same checks run on a plain file, a module dialog of some size and one with a single entry,
  // so they must not depend on where a document came from.
  for (TDlgRec* Rec : {First, Second, Last}) {
    QTreeView* View = Rec->TreeView;
    ASSERT_EQ(View->model(), Rec->Model.get());
    const QModelIndex Root = Rec->Model->index(0, 0);
    EXPECT_EQ(Rec->Model->rowCount(), 1);
    EXPECT_EQ(Root.data().toString(), QStringLiteral("Root"));
    // Root is a tree node without a line. Code that asks NodeOf for a line has to expect null
    // here.
    EXPECT_EQ(TfmMurmelo::NodeOf(Rec->Model->NodeAt(Root)), nullptr);
    EXPECT_EQ(TreeImageOf(*Rec->Model->NodeAt(Root)), imgNone);
    EXPECT_EQ(TreeSelectedImageOf(*Rec->Model->NodeAt(Root)), imgSelected);
    EXPECT_TRUE(View->isExpanded(Root));
    EXPECT_EQ(View->currentIndex(), Root);
    EXPECT_TRUE(View->selectionModel()->isSelected(Root));
    for (int Row = 0; Row < Rec->Model->rowCount(Root); ++Row)
      EXPECT_FALSE(View->isExpanded(Rec->Model->index(Row, 0, Root))) << "one level only";

    const TShown Shown = Walk(*Rec->Model, QModelIndex());
    EXPECT_EQ(Shown.Nodes, Rec->Tree->NodeCount());
    EXPECT_EQ(Shown.BoundLinks, Shown.Links);
    // One less than the rows, because Root shows a fixed caption and has no text to match.
    EXPECT_EQ(Shown.CaptionsMatchingText, Shown.Nodes - 1);
    EXPECT_TRUE(Shown.ImagesRight);
    EXPECT_TRUE(Shown.KindsAlternate);
  }
  // Fixed by the fixture file: 113 nodes are Root and 112 lines, 35 of which are links according
  // to the walk below. Another fixture file needs new numbers.
  EXPECT_EQ(First->Tree->NodeCount(), 113);
  EXPECT_EQ(Second->Tree->NodeCount(), 14);
  EXPECT_EQ(Walk(*First->Model, QModelIndex()).Links, 35);
  EXPECT_EQ(Walk(*Second->Model, QModelIndex()).Links, 3);
  EXPECT_EQ(Last->Tree->NodeCount(), 2) << "Root and its one entry";
  const QModelIndex Greeting = Second->Model->index(0, 0, Second->Model->index(0, 0));
  // The tag at the start belongs to the text: captions show such marks as they are written and do
  // not strip them.
  EXPECT_TRUE(
      Greeting.data().toString().startsWith(QStringLiteral("<StartAction>Like a loyal and faithful")));
  EXPECT_EQ(Second->Model->rowCount(Greeting), 3);

  // The document in front is the first one opened; the placeholder hides.
  EXPECT_EQ(Form->DlgTabs->FrontTree(), First->TreeView);
  // tvDlg is the tree shown while no document is open; it must give way once a document's own view
  // is in front.
  EXPECT_FALSE(Form->tvDlg->isVisible());
  EXPECT_TRUE(First->TreeView->isVisible());
  // The tab bar gets its height when events are processed, not inside LoadDialog, so the test
  // waits for up to two seconds instead of looking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Tabs()->height() > 0; }, 2000)) << "the tabs show";
}

// A window that shows up only after its documents were loaded shows their
// tabs too.
TEST_F(Documents, TabsShowWhenTheWindowAppearsLater)
{
  NEED_FIXTURES();
  // Takes the place of the fixture's window, so that loading happens before the first show().
  // Tabs() follows the change because it goes through Form.
  Form = std::make_unique<TfmMurmelo>();
  Form->LoadDialog(OpenKovaFile(FixturePath("dlg/1to4.dlg")), "");
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Tabs()->height() > 0; }, 2000));
}

TEST_F(Documents, AccentedCaptionsShowAsTheirLetters)
{
  NEED_FIXTURES();
  Form->LoadDialog(OpenKovaFile(FixturePath("dlg/carpa_chat.dlg")), "");
  TDlgRec* Rec = Form->DocumentAt(0);
  ASSERT_TRUE(Rec);
  Rec->TreeView->expandAll();
  QStringList Captions;
  // GetNext() passes through the whole tree, not just one level, so the word may stand in any
  // line.
  for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
    Captions << Rec->Model->IndexOf(Node).data().toString();
  // Joined with line breaks, so the word cannot arise from the end of one caption and the start of
  // the next.
  EXPECT_TRUE(Captions.join(QLatin1Char('\n')).contains(QString::fromUtf8("des\u00e1rmala")));
}

// Each case must give exactly one error box with an OK button and leave the window without a tab.
TEST_F(Documents, FailuresAreToldAndAddNoTab)
{
  NEED_FIXTURES();
  auto Module = OpenKovaFile(ModulePath);
  struct TCase
  {
    std::shared_ptr<TKovaFile> File;
    // The resource to pick before loading; left empty, the opener goes in as it is.
    std::string PickFirst;
    std::string ResName;
    QString Text;
  };
  // An opener whose file does not exist. It is a valid object all the same, so LoadDialog has to
  // tell it apart from a null pointer, and the two give different messages.
  auto NotOpen = std::make_shared<TKovaFile>();
  NotOpen->Open(FixturePath("dlg/no_such_file.dlg"));
  // The cases fix which name the message carries. An opener that failed is named by its file, even
  // when a resource name was given; otherwise the resource name is used, and without one the file
  // name again. So module.ifo loaded without a name is reported as sample.mod.
  const TCase Cases[] = {
      {nullptr, "", "", QStringLiteral("Failed to open file!")},
      {NotOpen, "", "", QStringLiteral("Failed to open: no_such_file.dlg")},
      {NotOpen, "", "shop", QStringLiteral("Failed to open: no_such_file.dlg")},
      // An open container with nothing picked: no GFF.
      {OpenKovaFile(ModulePath), "", "shop", QStringLiteral("Failed to open shop")},
      {Module, "acidgolem.utc", "acidgolem", QStringLiteral("Invalid or corrupt DLG: acidgolem")},
      {Module, "module.ifo", "", QStringLiteral("Invalid or corrupt DLG: sample.mod")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text.toStdString());
    // The last two cases share one opener, so each has to pick its own resource anew.
    if (!Case.PickFirst.empty()) {
      ASSERT_EQ(Case.File->PickResource(Case.PickFirst), rcOK);
    }
    Script.Messages.clear();
    Form->LoadDialog(Case.File, Case.ResName);
    // Asserted, not just expected, because the next lines read the first message.
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Buttons, mbOK);
    EXPECT_EQ(Script.Messages[0].Text, Case.Text);
    EXPECT_EQ(Tabs()->count(), 0);
  }
  // With no document the empty placeholder tree stays in front.
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->tvDlg);
}

TEST_F(Documents, TheStarOnTheTabFollowsTheUndoStack)
{
  NEED_FIXTURES();
  Form->LoadDialog(OpenKovaFile(FixturePath("dlg/1to4.dlg")), "");
  Form->LoadDialog(OpenKovaFile(FixturePath("dlg/kpb_banker.dlg")), "");
  TDlgRec* Rec = Form->DocumentAt(1);
  ASSERT_TRUE(Rec);
  EXPECT_FALSE(Rec->IsModified());
  // The document is not the current one: its own tab shows it all the same.
  Rec->Push(std::make_unique<TDlgSetFileValueCommand>(Rec->Values, dffPreventZoomIn, uint32_t(1)));
  // One pushed command is enough to leave the clean state. The star follows that state through the
  // undo stack, without a save or a change of tabs.
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg *"));
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("1to4.dlg"));
  // Undo goes back to the position that was marked clean, so the star must go too; being modified
  // is a matter of position in the stack, not of having been edited once.
  Rec->UndoStack->undo();
  EXPECT_FALSE(Rec->IsModified());
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg"));
  Rec->UndoStack->redo();
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("kpb_banker.dlg *"));
}

// Deleting through a document's tree: links vanish from every branch, the
// model stays consistent, and the window forgets the nodes that went. In
// kpb_banker the most linked line holds its links in its own subtree; in
// legionmerch the link lies in another branch.
TEST_F(Documents, DeletingForgetsTheNodesThatGo)
{
  NEED_FIXTURES();
  // The first document stays open while the second is tested, which is why the document is taken
  // from the last tab and not from tab 0.
  for (const char* Name : {"kpb_banker.dlg", "legionmerch.dlg"}) {
    SCOPED_TRACE(Name);
    Form->LoadDialog(OpenKovaFile(FixturePath(std::string("dlg/") + Name)), "");
    TDlgRec* Rec = Form->DocumentAt(Tabs()->count() - 1);
    ASSERT_TRUE(Rec);
    // Listens to the model's signals while the deletion runs and aborts the test at the first
    // inconsistency, for example a row count that does not fit the rows announced as removed.
    QAbstractItemModelTester Tester(Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Rec->TreeView->expandAll();

    // The line with the most links to it, and the last of those links.
    TDlgTreeNode* Target = nullptr;
    TDlgTreeNode* LinkNode = nullptr;
    // Each link to a line is counted in that line's OnDestroy list, so its length ranks the lines.
    // Root is passed over for having no data, and with equal counts the earlier line wins.
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && (!Target || Node->Data()->OnDestroy.Count() > Target->Data()->OnDestroy.Count()))
        Target = Node;
    ASSERT_TRUE(Target);
    // Later matches overwrite earlier ones, which leaves the last link in tree order.
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && Node->Data()->Target == Target->Data())
        LinkNode = Node;
    ASSERT_TRUE(LinkNode);
    const int Links = Target->Data()->OnDestroy.Count();

    // The window's current node and its copy mark are set on nodes about to be deleted. If the
    // window kept either pointer, it would point to freed memory; the checks for null after the
    // deletion show that both were dropped.
    Probe::SetCurNode(*Form, Target);
    ASSERT_TRUE(Probe::Marks(*Form).Copy(LinkNode));
    const int LinksBefore = Walk(*Rec->Model, QModelIndex()).Links;
    QSignalSpy Resets(Rec->Model.get(), &QAbstractItemModel::modelReset);
    Rec->Tree->DeleteNode(Target);
    // Rows must be removed one announcement at a time. A reset would also leave a correct model,
    // but the view would lose its expanded branches and its selection.
    EXPECT_EQ(Resets.count(), 0);
    EXPECT_EQ(Rec->CurNode(), nullptr);
    EXPECT_EQ(Probe::Marks(*Form).Source(), nullptr) << "a link that went with its target";
    const TShown After = Walk(*Rec->Model, QModelIndex());
    EXPECT_EQ(After.Nodes, Rec->Tree->NodeCount());
    // At most, not equal: the subtree that goes may itself hold links to other lines. If 3 of 35
    // links led to the target, 32 or fewer may be left.
    EXPECT_LE(After.Links, LinksBefore - Links);
    EXPECT_EQ(After.BoundLinks, After.Links);
  }
}

// Builds the GFF from the open document and loads it into a tree outside the window, with no file
// in between, so a difference points to building or loading and not to saving.
TEST_F(Documents, BuildDialogGffWritesWhatReloadsIntoTheSameTree)
{
  NEED_FIXTURES();
  auto Module = OpenKovaFile(ModulePath);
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
  NEED_FIXTURES();
  auto Module = OpenKovaFile(ModulePath);
  for (const char* Name : {"ta_dibbler", "legionmerch", "pgs_messenger"}) {
    ASSERT_EQ(Module->PickResource(std::string(Name) + ".dlg"), rcOK);
    Form->LoadDialog(Module, Name);
  }
  ASSERT_EQ(Tabs()->count(), 3);
  // A weak pointer sees whether the opener still exists without adding a share that would keep it
  // alive.
  std::weak_ptr<TKovaFile> Watch = Module;
  // From here on the documents hold the only shares, so the opener's life shows theirs.
  Module.reset();
  EXPECT_FALSE(Watch.expired());
  // Leaves the window with a current node inside a document, so that closing also has to cope with
  // a node that dies while it is in use.
  Probe::SetCurNode(*Form, Form->DocumentAt(1)->Tree->FirstTopLevel());
  Form.reset();
  EXPECT_TRUE(Watch.expired()) << "released with the last document";
}

} // namespace

// -- The document commands, driven through the scripted wizard --------------

// Failures show texts as texts.
inline void PrintTo(const QString& Text, std::ostream* Out)
{
  *Out << '"' << Text.toStdString() << '"';
}

namespace {

// The part common to every failed save; the tests add a blank line and the reason for the failure.
const QString SaveErrorText = QStringLiteral(
    "There was an error saving the file. The file may be in use.\n\nIf you have the file open in the "
    "Toolset, close it and try again.");

QString Q(const std::string& Text)
{
  return QString::fromStdString(Text);
}

// The conversation a file or a container's dialog holds.
struct TLoaded
{
  // Both are filled by LoadDialogTree and have to outlive the file they were read from.
  TDlgTree Tree;
  TDlgFileValues Values;
};

// Reads from disk with an opener of its own, so the result shows what was really written and not
// what the window holds. Without Resource, Path must be a DLG file. Null means that the resource
// was not found or is no dialog. The opener closes on return; the tree stays usable.
std::unique_ptr<TLoaded> LoadConversation(const std::string& Path, const std::string& Resource = {})
{
  TKovaFile File(Path);
  if (!Resource.empty() && File.PickResource(Resource) != rcOK)
    return nullptr;
  auto Result = std::make_unique<TLoaded>();
  if (LoadDialogTree(File.Gff, Result->Tree, Result->Values) != dlrOK)
    return nullptr;
  return Result;
}

// Every field of a tree labelled Label.
int CountLabel(const TGffField* Field, std::string_view Label)
{
  // Field itself counts as well and must not be null. Structures and lists are searched to any
  // depth through a work list, so the label is found wherever in the file it stands.
  int Count = 0;
  std::vector<const TGffField*> Work{Field};
  while (!Work.empty()) {
    const TGffField* Next = Work.back();
    Work.pop_back();
    Count += Next->Label.view() == Label;
    for (const TGffField* Child = Next->FirstChild(); Child; Child = Child->NextSibling())
      Work.push_back(Child);
  }
  return Count;
}

// Gives each test its own writable module in a temporary folder and offers scripts for the wizard.
// A script has to be queued before the action that opens the wizard, since trigger() returns only
// after the wizard is done.
class DocumentCommands : public Documents
{
protected:
  void SetUp() override
  {
    Documents::SetUp();
    NEED_FIXTURES();
    ASSERT_TRUE(Folder.isValid());
    Module = Folder.filePath(QStringLiteral("sample.mod"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ModulePath), Module));
    // The copy takes over the permissions of its source. Should the fixtures be read-only, saving
    // into the module or cutting it short would fail without this.
    QFile::setPermissions(Module, QFile::ReadOwner | QFile::WriteOwner);
  }

  // TKovaFile takes paths as std::string, so the name goes through the encoding used for file
  // names and not simply through UTF-8.
  std::string ModuleFile() const { return QFile::encodeName(Module).toStdString(); }

  // The next wizard opens Path and, for a container, picks Names.
  void ScriptOpen(const QString& Path, const QStringList& Names = {})
  {
    // Path and Names are captured by value, because the handler runs later, when this method has
    // long returned.
    Script.ModalHandlers.push_back([this, Path, Names](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      // Queued before the click, as Next on the first page asks for the file at once.
      Script.FileNames.push_back(Path);
      Wiz.btNext->click();
      // A plain DLG file ends the wizard with the first Next; only a container leads on to the
      // page with its dialogs.
      if (Wiz.CurrentPage() == TfmWiz::piPickOpen) {
        // Sets every row, not just the wanted ones, so a row that the page selected by itself is
        // cleared. Names is merely searched, so the order in which a test lists the names has no
        // effect.
        for (int Row = 0; Row < Wiz.lvPickOpen->count(); ++Row)
          Wiz.lvPickOpen->item(Row)->setSelected(Names.contains(Wiz.lvPickOpen->item(Row)->text()));
        Wiz.btNext->click();
      }
      return Wiz.result();
    });
  }

  void Open(const QString& Path, const QStringList& Names = {})
  {
    ScriptOpen(Path, Names);
    Form->actOpen->trigger();
  }

  // The next wizard saves as a DLG file named Path.
  void ScriptSaveAsDlg(const QString& Path)
  {
    // Queues a wizard that needs a single Next, as a DLG file has no page for a resource name.
    Script.ModalHandlers.push_back([this, Path](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      Wiz.rbSaveDlg->setChecked(true);
      Script.FileNames.push_back(Path);
      Wiz.btNext->click();
      return Wiz.result();
    });
  }

  // The next wizard saves into the container Path under Name (empty: the
  // name the box starts with); Before runs once the container is open.
  void ScriptSaveInto(const QString& Path, const QString& Name = {}, std::function<void()> Before = {})
  {
    // Presses Next twice: the first opens the container and shows the name box, the second saves.
    // No kind of target is chosen here, so the script relies on the one the wizard starts with.
    Script.ModalHandlers.push_back([this, Path, Name, Before](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      Script.FileNames.push_back(Path);
      Wiz.btNext->click();
      if (!Name.isEmpty())
        Wiz.leResName->setText(Name);
      // The moment between opening and writing, in which a test can change the disk behind the
      // wizard's back.
      if (Before)
        Before();
      Wiz.btNext->click();
      return Wiz.result();
    });
  }

  // A visible edit of the current document's first line.
  TDlgNode* EditFirstLine(const std::string& Text)
  {
    // Needs a current document with at least one line below Root; a new dialog has none.
    TDlgRec* Rec = Form->DocumentAt(-1);
    TDlgNode* Line = TfmMurmelo::NodeOf(Rec->Tree->FirstTopLevel()->FirstChild());
    // The change is made on a copy, so the line itself is altered by the command alone and undo
    // can bring the old text back.
    TGffLocString Edited;
    Edited.Assign(Line->Text);
    Edited.SetDefault(Text);
    Rec->Push(std::make_unique<TDlgSetTextCommand>(*Line, Edited));
    // A second command for a field other than the text, so that a save which wrote just the text
    // would be noticed.
    Rec->Push(std::make_unique<TDlgSetFieldCommand>(*Line, dfSpeaker, std::string("edited_speaker")));
    return Line;
  }

  QString Status() const { return Form->StatusText->text(); }

  // Removed with all its contents at the end of the test, which also clears away whatever the
  // saves wrote.
  QTemporaryDir Folder;
  // Full path of the copied module; its file name is what captions and questions show.
  QString Module;
};

TEST_F(DocumentCommands, ThreeDialogsOfAModuleEditOneSaveItBackAndFindItAgain)
{
  Open(Module,
       {QStringLiteral("wheelbarrow"), QStringLiteral("ta_dibbler"), QStringLiteral("pgs_messenger")});
  ASSERT_EQ(Tabs()->count(), 3);
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Tabs()->currentIndex(), 2) << "the last one opened is current";
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("sample.mod: ta_dibbler"));
  EXPECT_EQ(Form->DocumentAt(0)->SourceFile, Form->DocumentAt(2)->SourceFile);
  // Three documents, three shares. A fourth would mean that something else keeps the module's
  // opener alive after the wizard has closed.
  EXPECT_EQ(Form->DocumentAt(0)->SourceFile.use_count(), 3) << "the wizard kept no share";
  EXPECT_EQ(Probe::CurTree(*Form), Form->DocumentAt(2)->TreeView);
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->DocumentAt(2)->TreeView);
  EXPECT_TRUE(Form->actSave->isEnabled());

  // Picking a tab makes its document current and shows its file values.
  Tabs()->setCurrentIndex(1);
  TDlgRec* Rec = Form->DocumentAt(1);
  EXPECT_EQ(Probe::CurTree(*Form), Rec->TreeView);
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Rec->TreeView);
  // The script boxes offer the scripts of the current document's container, so they have to be
  // refilled when the tab changes.
  EXPECT_EQ(Form->cbActive->count(), static_cast<int>(Rec->Scripts->size()));
  EXPECT_EQ(Form->cbAbort->itemText(0), Q(Rec->Scripts->front()));
  EXPECT_EQ(Form->cbNormal->currentText(), Q(Rec->Values.EndConversation));
  EXPECT_EQ(Form->ckNoZoom->isChecked(), Rec->Values.PreventZoomIn);

  EditFirstLine("A line edited in Murmelo");
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("sample.mod: ta_dibbler *"));
  // Taken from the window before the save, as the measure for what is read back later. The built
  // GFF is a temporary that lasts until the whole statement ends, long enough for LoadDialogTree
  // to copy from it.
  auto Expected = std::make_unique<TLoaded>();
  ASSERT_EQ(LoadDialogTree(Probe::BuildDialogGff(*Form, *Rec).get(), Expected->Tree, Expected->Values),
            dlrOK);

  // Into the module under its own name: the overwrite question, then the
  // container is written, with its progress in the status bar.
  TKovaFile Before(ModuleFile());
  QSignalSpy Progress(Form->pbStatus, &QProgressBar::valueChanged);
  // No name is given, so the box keeps the one it starts with, that of the dialog itself; this is
  // what brings up the overwrite question.
  ScriptSaveInto(Module);
  Form->actSave->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Overwrite the existing dialog?"));
  EXPECT_FALSE(Rec->IsModified());
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("sample.mod: ta_dibbler"));
  EXPECT_EQ(Status(), QStringLiteral("ta_dibbler saved into sample.mod"));
  EXPECT_GT(Progress.count(), 0);
  // Progress is counted in resources, so its maximum is their number in the module and not a
  // percentage.
  EXPECT_EQ(Form->pbStatus->maximum(), Before.Erf->Count());
  EXPECT_TRUE(Form->pbStatus->isHidden());

  // Reopened: the edit, the script parameters, and every other resource as
  // it was; the saved dialog is the container's last.
  TKovaFile After(ModuleFile());
  ASSERT_TRUE(After.IsContainer());
  // The same number, because saving under an existing name replaces that dialog and does not add
  // one.
  ASSERT_EQ(After.Erf->Count(), Before.Erf->Count());
  EXPECT_EQ(After.Erf->Last()->ResRef, "ta_dibbler");
  // Steps through both lists together and stops before the new last entry, which is the saved
  // dialog. From A, ta_dibbler, B the save makes A, B, ta_dibbler: A is compared with A, then the
  // old list skips ta_dibbler and B meets B.
  for (TErfStruct *Old = Before.Erf->First(), *New = After.Erf->First(); New != After.Erf->Last();
       New = New->Next(), Old = Old->Next()) {
    // The type is compared too, since a module may hold other resources of the same name that must
    // stay in place.
    if (Old->ResRef == "ta_dibbler" && Old->ResExt == After.Erf->Last()->ResExt)
      Old = Old->Next();
    EXPECT_EQ(New->ResRef + "." + New->ResExt, Old->ResRef + "." + Old->ResExt);
    EXPECT_TRUE(std::ranges::equal(New->Data.Bytes(), Old->Data.Bytes())) << New->ResRef;
  }
  auto Saved = LoadConversation(ModuleFile(), "ta_dibbler.dlg");
  ASSERT_TRUE(Saved);
  // Holds the file against the tree built before the save, so an error in writing, replacing or
  // reading would show as a difference.
  EXPECT_EQ(DialogDifference(Expected->Tree, Expected->Values, Saved->Tree, Saved->Values, true), "");
  const TDlgNode* Line = TfmMurmelo::NodeOf(Saved->Tree.FirstTopLevel()->FirstChild());
  EXPECT_EQ(Line->Text.GetDefault(), "A line edited in Murmelo");
  EXPECT_EQ(Line->Speaker, "edited_speaker");
  ASSERT_EQ(After.PickResource("ta_dibbler.dlg"), rcOK);
  TKovaFile Original(ModulePath);
  ASSERT_EQ(Original.PickResource("ta_dibbler.dlg"), rcOK);
  // Counted in the raw GFF against the untouched fixture, so a parameter list lost on the way
  // through the editor lowers the number.
  EXPECT_EQ(CountLabel(After.Gff->RootStruct, "ConditionParams"),
            CountLabel(Original.Gff->RootStruct, "ConditionParams"));
  EXPECT_EQ(CountLabel(After.Gff->RootStruct, "ActionParams"),
            CountLabel(Original.Gff->RootStruct, "ActionParams"));
  // Without this the comparison above could pass as 0 against 0 and prove nothing.
  EXPECT_GT(CountLabel(After.Gff->RootStruct, "ActionParams"), 0);

  // Closing: the middle tab gives way to the one before it, the first to the
  // new first; the module's opener goes with its last document.
  std::weak_ptr<TKovaFile> Opener = Rec->SourceFile;
  Form->actClose->trigger();
  ASSERT_EQ(Tabs()->count(), 2);
  EXPECT_EQ(Tabs()->currentIndex(), 0);
  EXPECT_EQ(Tabs()->tabText(1), QStringLiteral("sample.mod: pgs_messenger"));
  EXPECT_EQ(Probe::CurTree(*Form), Form->DocumentAt(0)->TreeView);
  Form->actClose->trigger();
  EXPECT_EQ(Tabs()->currentIndex(), 0);
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("sample.mod: pgs_messenger"));
  // One document of the module is still open, and its share keeps the opener alive.
  EXPECT_FALSE(Opener.expired());
  Form->actClose->trigger();
  EXPECT_TRUE(Opener.expired());
  EXPECT_EQ(Tabs()->count(), 0);
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->tvDlg);
  EXPECT_FALSE(Form->actSave->isEnabled());
  EXPECT_EQ(Status(), QString()) << "emptied after the opener went";
  EXPECT_EQ(Script.Messages.size(), 1u) << "nothing modified, nothing asked";
}

// Coming back to a tab shows the line selected there, not what the other
// tab's selection left in the panel.
TEST_F(DocumentCommands, ATabChangeShowsTheSelectedLineOfTheNewTab)
{
  Open(Module, {QStringLiteral("ta_dibbler"), QStringLiteral("pgs_messenger")});
  ASSERT_EQ(Tabs()->count(), 2);
  TDlgRec* First = Form->DocumentAt(0);
  TDlgRec* Second = Form->DocumentAt(1);
  TDlgTreeNode* Line = First->Tree->FirstTopLevel()->FirstChild();
  ASSERT_TRUE(Line && TfmMurmelo::NodeOf(Line));

  Tabs()->setCurrentIndex(0);
  // Selects through the view, as a click would, so the window has to learn of it by the view's
  // signal.
  First->TreeView->setCurrentIndex(First->Model->IndexOf(Line));
  EXPECT_EQ(Probe::CurNode(*Form), Line);
  const QString Text = Form->meText->toPlainText();
  EXPECT_FALSE(Text.isEmpty());

  Tabs()->setCurrentIndex(1);
  // The second tree still has its own selection; the window must take the current node from there
  // and not keep the one of the first tab.
  EXPECT_EQ(Probe::CurNode(*Form), Second->Model->NodeAt(Second->TreeView->currentIndex()));
  EXPECT_TRUE(Form->meText->toPlainText().isEmpty()) << "Root is selected there";

  Tabs()->setCurrentIndex(0);
  EXPECT_EQ(Probe::CurNode(*Form), Line);
  // The same text as before shows that the selection of the first tab outlived the change to the
  // second and back.
  EXPECT_EQ(Form->meText->toPlainText(), Text);
  EXPECT_FALSE(First->IsModified()) << "filling the panel is no edit";
}

TEST_F(DocumentCommands, NamesThatNoResourceCarriesAreNeverWritten)
{
  // Wildcards, paths, blanks, dots: none gets into the module, and the
  // document stays as it was.
  Open(Module, {QStringLiteral("1to4")});
  // Makes the document modified, so the star checked in the loop tells that no save went through.
  EditFirstLine("not saved");
  std::vector<uint8_t> Before;
  // The whole file is kept as bytes, so that even a rewrite with the same resources in another
  // order would be noticed.
  ASSERT_TRUE(ReadWholeFile(ModuleFile(), Before));
  for (const QString& Name : {QStringLiteral("*"), QStringLiteral("1to?"), QStringLiteral("a/b"),
                              QStringLiteral("../../evil"), QStringLiteral("has space"),
                              QStringLiteral("dot.name"), QString::fromUtf8("\u017c\u00f3\u0142w")}) {
    SCOPED_TRACE(Name.toStdString());
    ScriptSaveInto(Module, Name);
    Form->actSave->trigger();
    EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("sample.mod: 1to4 *"));
    EXPECT_TRUE(Form->DocumentAt(0)->IsModified());
  }
  std::vector<uint8_t> After;
  ASSERT_TRUE(ReadWholeFile(ModuleFile(), After));
  EXPECT_EQ(After, Before);
  // The wizard turns these names down by itself: no error box appears, nor an overwrite question,
  // which a wildcard matching an existing dialog might have raised.
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(DocumentCommands, SavingADialogThatAModuleHoldsTwiceLeavesOnlyTheNewOne)
{
  // A second "1to4.dlg" at the end, as another tool may leave it.
  {
    TKovaFile Twice(ModuleFile());
    // The block ends before the wizard runs, so this opener is gone by the time the window opens
    // the same file.
    TErfStruct* First = Twice.Erf->FindResource("1to4.dlg");
    ASSERT_NE(First, nullptr);
    Twice.Erf->AddStream(&First->Data, "1to4", "DLG");
    ASSERT_EQ(Twice.Save(), rcOK);
  }
  // Only the first of the two is opened.
  Script.ModalHandlers.push_back([this](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Script.FileNames.push_back(Module);
    Wiz.btNext->click();
    // Both rows carry the same text, so ScriptOpen, which selects by name, would pick the two of
    // them. The row is therefore selected directly.
    const QList<QListWidgetItem*> Found = Wiz.lvPickOpen->findItems(QStringLiteral("1to4"), Qt::MatchExactly);
    // Expected and not asserted, as an assertion returns without a value and this handler has to
    // return one; hence the test for an empty list below.
    EXPECT_EQ(Found.size(), 2);
    if (!Found.isEmpty())
      Found.first()->setSelected(true);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actOpen->trigger();
  ASSERT_EQ(Tabs()->count(), 1);
  EditFirstLine("the saved edit");
  ScriptSaveInto(Module);
  Form->actSave->trigger();
  EXPECT_FALSE(Form->DocumentAt(0)->IsModified());

  TKovaFile After(ModuleFile());
  int Held = 0;
  // Both name and type must match, or another resource called 1to4 would be counted as a dialog.
  for (const TErfStruct* Res = After.Erf->First(); Res; Res = Res->Next())
    Held += Res->ResRef == "1to4" && Res->ResExt == "DLG";
  // Replacing the first copy alone would leave the old second one in the module, and a reader
  // could then find either of them.
  EXPECT_EQ(Held, 1);
  auto Again = LoadConversation(ModuleFile(), "1to4.dlg");
  ASSERT_TRUE(Again);
  EXPECT_EQ(TfmMurmelo::NodeOf(Again->Tree.FirstTopLevel()->FirstChild())->Text.GetDefault(), "the saved edit");
}

TEST_F(DocumentCommands, AFailedSaveSaysWhyOnALineOfItsOwn)
{
  const std::string Loop = QFile::encodeName(Folder.filePath(QStringLiteral("loop.dlg"))).toStdString();
  // The link's target is relative and equals its own name, so following it leads back to the link
  // without end.
  std::filesystem::create_symlink("loop.dlg", Loop);
  const struct
  {
    QString Target;
    // Empty for the name taken by a folder; the comparison below puts in the text for that case.
    QString Why;
  } Cases[] = {
      {Folder.filePath(QStringLiteral("gone/x.dlg")), QStringLiteral("The folder does not exist.")},
      {Folder.filePath(QStringLiteral("taken.dlg")), QString()},
      {Folder.filePath(QStringLiteral("loop.dlg")),
       QStringLiteral("The name is a symbolic link that leads round in a loop.")},
  };
  // The folder "taken.dlg" is in the way of that name.
  QDir(Folder.path()).mkdir(QStringLiteral("taken.dlg"));
  // A single new dialog serves all the cases, since a failed save leaves it open and without a
  // file.
  Form->actNew->trigger();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Target.toStdString());
    Script.Messages.clear();
    ScriptSaveAsDlg(Case.Target);
    Form->actSave->trigger();
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Text,
              SaveErrorText + QStringLiteral("\n\n") +
                  (Case.Why.isEmpty() ? QStringLiteral("The name is that of a folder.") : Case.Why));
  }
  // Still a link: the failed save did not put a file in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(Loop));
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("New dialog"));
}

TEST_F(DocumentCommands, SavingAsADlgFileAddsTheExtensionOnlyWhenItIsMissing)
{
  Open(Module, {QStringLiteral("1to4"), QStringLiteral("shroom1")});
  // Kept to show later that saving one document out of the module does not change the caption of
  // its neighbour.
  const QString OtherCaption = Tabs()->tabText(0);
  const struct
  {
    const char* Chosen;
    // The extension is recognised in either case, so upper.DLG stays as it is. Another extension
    // counts as part of the name: other.txt becomes other.txt.dlg.
    const char* Written;
  } Cases[] = {{"plain", "plain.dlg"}, {"upper.DLG", "upper.DLG"}, {"other.txt", "other.txt.dlg"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Chosen);
    // Makes the document count as modified without an edit, so the check after the save shows that
    // saving really marked it clean.
    Form->DocumentAt(-1)->UndoStack->resetClean();
    ScriptSaveAsDlg(Folder.filePath(QString::fromLatin1(Case.Chosen)));
    Form->actSave->trigger();
    const QString Written = Folder.filePath(QString::fromLatin1(Case.Written));
    EXPECT_TRUE(QFile::exists(Written));
    EXPECT_TRUE(LoadConversation(QFile::encodeName(Written).toStdString()));
    EXPECT_EQ(Tabs()->tabText(1), QString::fromLatin1(Case.Written));
    EXPECT_EQ(Status(), QString::fromLatin1(Case.Written) + QStringLiteral(" saved"));
    // A document saved to a DLG file no longer belongs to a container, so its resource name has to
    // be emptied.
    EXPECT_TRUE(Form->DocumentAt(1)->ResName.empty());
    EXPECT_FALSE(Form->DocumentAt(1)->IsModified());
  }
  EXPECT_FALSE(QFile::exists(Folder.filePath(QStringLiteral("upper.DLG.dlg"))));
  // The other document of the module still names the module, and the saved
  // one is asked about under its own file.
  EXPECT_EQ(Tabs()->tabText(0), OtherCaption);
  Form->DocumentAt(1)->UndoStack->resetClean();
  Script.Answers = {mrNo};
  Form->actClose->trigger();
  EXPECT_EQ(Script.Messages.back().Text, QStringLiteral("Save changes to other.txt.dlg?"));
  EXPECT_EQ(Tabs()->count(), 1);
  EXPECT_EQ(Script.Modals.size(), 4u) << "the open and three saves; No saves nothing";
}

TEST_F(DocumentCommands, TheCloseQuestionOffersYesNoAndCancelAndKeepsWhatWasNotSaved)
{
  // Each row: the answer, what the wizard does, and whether the document
  // closes; a closed document's file holds the edit only after Yes.
  enum TWizard { wzNone, wzSave, wzCancel, wzFail };
  // Only Yes leads to the wizard, and the document may close only if the wizard really saved.
  // Cancelling the wizard or a failing save therefore works like Cancel at the question.
  const struct
  {
    const char* Name;
    TModalResult Answer;
    TWizard Wizard;
    bool Closes;
  } Cases[] = {
      {"cancel", mrCancel, wzNone, false},
      {"no", mrNo, wzNone, true},
      {"yes", mrYes, wzSave, true},
      {"yes, wizard cancelled", mrYes, wzCancel, false},
      {"yes, save fails", mrYes, wzFail, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Script.Messages.clear();
    Script.Modals.clear();
    Form->actNew->trigger();
    ASSERT_EQ(Tabs()->count(), 1);
    EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("New dialog"));
    TDlgRec* Rec = Form->DocumentAt(0);
    EXPECT_EQ(Rec->Model->index(0, 0).data().toString(), QStringLiteral("Root"));
    EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->index(0, 0));
    Rec->UndoStack->resetClean();
    EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("New dialog *"));

    // Made from the name of the case, so each has its own file: "no" gives no.dlg. The check on
    // whether it exists cannot be misled by an earlier case.
    const QString Target = Folder.filePath(QString::fromLatin1(Case.Name).replace(' ', '_') + ".dlg");
    Script.Answers = {Case.Answer};
    if (Case.Wizard == wzSave)
      ScriptSaveAsDlg(Target);
    else if (Case.Wizard == wzCancel)
      Script.ModalHandlers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    else if (Case.Wizard == wzFail)
      ScriptSaveAsDlg(Folder.filePath(QStringLiteral("vanished/") + Case.Name));
    Form->actClose->trigger();

    ASSERT_FALSE(Script.Messages.empty());
    EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Save changes to New dialog?"));
    EXPECT_EQ(Script.Messages[0].Kind, mkConfirmation);
    EXPECT_EQ(Script.Messages[0].Buttons, mbYesNoCancel);
    EXPECT_EQ(Script.Modals.size(), Case.Wizard == wzNone ? 0u : 1u);
    // A failed save adds its error box after the question; in the other cases the question stays
    // alone.
    EXPECT_EQ(Script.Messages.size(), Case.Wizard == wzFail ? 2u : 1u);
    if (Case.Wizard == wzFail) {
      EXPECT_EQ(Script.Messages[1].Text, SaveErrorText + QStringLiteral("\n\nThe folder does not exist."));
      EXPECT_EQ(Script.Messages[1].Kind, mkError);
    }
    EXPECT_EQ(QFile::exists(Target), Case.Wizard == wzSave);
    ASSERT_EQ(Tabs()->count(), Case.Closes ? 0 : 1);
    if (!Case.Closes) {
      // The same object, so the document was kept and not closed and loaded anew.
      EXPECT_EQ(Form->DocumentAt(0), Rec);
      EXPECT_TRUE(Rec->IsModified());
      EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("New dialog *"));
      // Marked clean so that this second close asks nothing, and the next case starts without
      // tabs.
      Rec->UndoStack->setClean();
      Form->actClose->trigger();
    }
    EXPECT_EQ(Tabs()->count(), 0);
  }
}

TEST_F(DocumentCommands, ClosingTheWindowAsksLastTabFirstAndStopsAtCancel)
{
  Open(Module, {QStringLiteral("1to4"), QStringLiteral("wheelbarrow"), QStringLiteral("shroom1")});
  ASSERT_EQ(Tabs()->count(), 3);
  QStringList Asked;
  // Runs from the last tab to the first, the order in which closing asks: Asked[0] belongs to tab
  // 2 and Asked[2] to tab 0.
  for (int Index = 2; Index >= 0; --Index) {
    Form->DocumentAt(Index)->UndoStack->resetClean();
    Asked << QStringLiteral("Save changes to ") + Q(Form->DocumentAt(Index)->ResName) +
                 QStringLiteral(" in sample.mod?");
  }

  // No closes tab 2, Cancel at tab 1 ends the closing. Tabs 0 and 1 stay, and what was closed
  // before the Cancel does not come back.
  Script.Answers = {mrNo, mrCancel};
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible()) << "the window stays with what is left";
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Script.Messages[0].Text, Asked[0]);
  EXPECT_EQ(Script.Messages[1].Text, Asked[1]);
  ASSERT_EQ(Tabs()->count(), 2);
  EXPECT_TRUE(Form->DocumentAt(1)->IsModified());

  // Yes saves the document the question named, into the module.
  Script.Messages.clear();
  Script.Answers = {mrYes, mrNo};
  // A name the module does not hold yet, so no overwrite question comes between the two questions
  // counted below.
  ScriptSaveInto(Module, QStringLiteral("renamed"));
  EXPECT_TRUE(Form->close());
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Script.Messages[0].Text, Asked[1]);
  EXPECT_EQ(Script.Messages[1].Text, Asked[2]);
  EXPECT_EQ(Tabs()->count(), 0);
  EXPECT_NE(TKovaFile(ModuleFile()).Erf->FindResource("renamed.dlg"), nullptr);
}

TEST_F(DocumentCommands, AFailedSaveIntoAModuleChangesNothing)
{
  Open(Module, {QStringLiteral("legionmerch")});
  TDlgRec* Rec = Form->DocumentAt(0);
  EditFirstLine("lost?");
  const QByteArray Bytes = [&] {
    QFile File(Module);
    File.open(QIODevice::ReadOnly);
    return File.readAll();
  }();
  // The module's folder goes away while the wizard holds the module.
  ScriptSaveInto(Module, QStringLiteral("fresh"), [&] { Folder.remove(); });
  Form->actSave->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, SaveErrorText + QStringLiteral("\n\nThe folder does not exist."));
  EXPECT_TRUE(Rec->IsModified());
  // The name typed in the wizard may be taken over only after a successful save; the document
  // still goes by its old one, and the caption agrees.
  EXPECT_EQ(Rec->ResName, "legionmerch");
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("sample.mod: legionmerch *"));
  EXPECT_FALSE(Bytes.isEmpty());
}

TEST_F(DocumentCommands, AModuleReadWithoutItsLastResourcesIsNotWrittenOverItsFile)
{
  Open(Module, {QStringLiteral("legionmerch")});
  EditFirstLine("kept in the window");
  // The module ends in the middle of its last resource.
  QFile File(Module);
  // Cut after the dialog was opened, so the window's document is whole and just the container read
  // again by the save wizard lacks a resource.
  ASSERT_TRUE(File.resize(File.size() - 10));
  const std::vector<uint8_t> Before = [&] {
    std::vector<uint8_t> Bytes;
    ReadWholeFile(ModuleFile(), Bytes);
    return Bytes;
  }();
  ScriptSaveInto(Module);
  Form->actSave->trigger();
  ASSERT_EQ(Script.Messages.size(), 2u);
  // The second message is the refusal. It comes before anything is written, as the comparison of
  // the bytes below shows.
  EXPECT_EQ(Script.Messages[1].Kind, mkError);
  EXPECT_EQ(
      Script.Messages[1].Text,
      QStringLiteral("1 resource of this container lies past the end of its file and could not be read. "
                     "Saving over the file would lose it; save under another name."));
  std::vector<uint8_t> After;
  ASSERT_TRUE(ReadWholeFile(ModuleFile(), After));
  EXPECT_EQ(After, Before);
  EXPECT_TRUE(Form->DocumentAt(0)->IsModified());
}

TEST_F(DocumentCommands, EveryFixtureDialogKeepsItsConversationThroughOpenAndSave)
{
  const QDir Fixtures(QString::fromStdString(FixturePath("dlg")));
  const QStringList Names = Fixtures.entryList({QStringLiteral("*.dlg")}, QDir::Files, QDir::Name);
  // Guards against a missing or empty folder, with which the loop would run zero times and the
  // test pass.
  ASSERT_GE(Names.size(), 10);
  for (const QString& Name : Names) {
    SCOPED_TRACE(Name.toStdString());
    Script.ModalHandlers.push_back([this, Path = Fixtures.filePath(Name)](QDialog& Dialog) {
      auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
      // Chooses the DLG file on the first page, so a single Next opens it and no pick page
      // follows.
      Wiz.rbOpenDlg->setChecked(true);
      Script.FileNames.push_back(Path);
      Wiz.btNext->click();
      return Wiz.result();
    });
    Form->actOpen->trigger();
    ASSERT_EQ(Tabs()->tabText(Tabs()->count() - 1), Name);
    // Saved under the same name but into the temporary folder, so the fixture stays untouched
    // while the names can be compared.
    ScriptSaveAsDlg(Folder.filePath(Name));
    Form->actSave->trigger();
    EXPECT_TRUE(Script.Messages.empty());

    const auto Original = LoadConversation(QFile::encodeName(Fixtures.filePath(Name)).toStdString());
    const auto Saved = LoadConversation(QFile::encodeName(Folder.filePath(Name)).toStdString());
    ASSERT_TRUE(Original && Saved);
    EXPECT_EQ(DialogDifference(Original->Tree, Original->Values, Saved->Tree, Saved->Values, true), "");
    TKovaFile Before(QFile::encodeName(Fixtures.filePath(Name)).toStdString());
    TKovaFile After(QFile::encodeName(Folder.filePath(Name)).toStdString());
    // Counted in the files themselves, where a parameter list dropped by loading or by saving
    // shows as a lower number.
    for (const char* Label : {"ConditionParams", "ActionParams"})
      EXPECT_EQ(CountLabel(After.Gff->RootStruct, Label), CountLabel(Before.Gff->RootStruct, Label)) << Label;
  }
  EXPECT_EQ(Tabs()->count(), Names.size());
}

// Dialogs of two modules may have one name: the question names the module.
TEST_F(DocumentCommands, TheCloseQuestionNamesTheContainerOfADialog)
{
  const QString Tavern = Folder.filePath(QStringLiteral("tavern.mod"));
  ASSERT_TRUE(QFile::copy(Module, Tavern));
  Open(Module, {QStringLiteral("1to4")});
  Open(Tavern, {QStringLiteral("1to4")});
  Open(QString::fromStdString(FixturePath("dlg/kpb_banker.dlg")));
  ASSERT_EQ(Tabs()->count(), 3);
  for (int Index = 0; Index < 3; ++Index)
    Form->DocumentAt(Index)->UndoStack->resetClean();
  Script.Messages.clear();
  // One answer for each document. The messages follow from the last tab to the first, so the plain
  // file comes before the two modules.
  Script.Answers = {mrNo, mrNo, mrNo};
  EXPECT_TRUE(Form->close());
  ASSERT_EQ(Script.Messages.size(), 3u);
  EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Save changes to kpb_banker.dlg?"));
  EXPECT_EQ(Script.Messages[1].Text, QStringLiteral("Save changes to 1to4 in tavern.mod?"));
  EXPECT_EQ(Script.Messages[2].Text, QStringLiteral("Save changes to 1to4 in sample.mod?"));
}

// Every file of a command line that does not open is named in one box over
// the main window, each with its reason; the others open.
TEST_F(DocumentCommands, FilesOfTheCommandLineThatFailAreToldTogether)
{
  // Creates the file and returns its path, so the table below can make its files while it is being
  // filled.
  auto Write = [&](const char* Name, const QByteArray& Bytes) {
    const QString Path = Folder.filePath(QString::fromLatin1(Name));
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
    return Path;
  };
  const QString NoDialogs = Folder.filePath(QStringLiteral("empty.erf"));
  // A proper container without a single resource: it opens without error, so the reason has to be
  // the lack of dialogs.
  ASSERT_EQ(TKovaFile::CreateNew(ftERF, QFile::encodeName(NoDialogs).toStdString())->Save(), rcOK);
  const QString NotADialog = Folder.filePath(QStringLiteral("empty_gff.dlg"));
  {
    // A sound GFF file under a DLG name whose contents are not a conversation, so reading succeeds
    // and it is the loading of the tree that refuses it.
    TKovaFile Ifo(ModuleFile());
    ASSERT_EQ(Ifo.PickResource("module.ifo"), rcOK);
    ASSERT_EQ(Ifo.Gff->SaveToFile(QFile::encodeName(NotADialog).toStdString()), rcOK);
  }
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("folder.dlg")));
  const struct
  {
    QString Path;
    // The text after the path and a colon in the box. The reasons keep apart files that are
    // missing, of an unknown kind, damaged, without dialogs or no conversation.
    const char* Reason;
  } Bad[] = {
      {Folder.filePath(QStringLiteral("missing.dlg")), "the file does not exist"},
      // A folder is a module source folder; this one holds no conversation.
      {Folder.filePath(QStringLiteral("folder.dlg")), "it holds no dialogs"},
      {Write("empty.dlg", {}), "it is neither a DLG file nor a module, ERF or HAK"},
      {Write("text.mod", "just some words"), "it is neither a DLG file nor a module, ERF or HAK"},
      {Write("cut.dlg", QByteArray("DLG V3.2") + QByteArray(60, char(0xff))), "it is damaged"},
      {NoDialogs, "it holds no dialogs"},
      {NotADialog, "Invalid or corrupt DLG"},
  };
  // The good file comes first, followed by the bad ones, so the box must list them in the order
  // given and the good one must still open.
  QStringList Files{QString::fromStdString(FixturePath("dlg/1to4.dlg"))};
  for (const auto& File : Bad)
    Files << File.Path;
  Form->OpenFiles(Files);

  ASSERT_EQ(Script.Messages.size(), 1u);
  const TShownMessage& Box = Script.Messages[0];
  EXPECT_EQ(Box.Kind, mkError);
  EXPECT_EQ(Box.Parent, Form.get()) << "centred on the window";
  QStringList Lines{QStringLiteral("These files could not be opened:"), QString()};
  for (const auto& File : Bad)
    Lines << File.Path + QStringLiteral(": ") + QString::fromLatin1(File.Reason);
  EXPECT_EQ(Box.Text.toStdString(), Lines.join(QLatin1Char('\n')).toStdString());
  EXPECT_TRUE(Script.Modals.empty()) << "no container with dialogs";
  ASSERT_EQ(Tabs()->count(), 1);
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("1to4.dlg"));

  // One file alone is told alone.
  Script.Messages.clear();
  // A single failure has wording of its own, in the singular and with the path following on
  // directly, so it is checked apart from the list.
  Form->OpenFiles({Bad[0].Path});
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text,
            QStringLiteral("This file could not be opened:\n\n") + Bad[0].Path +
                QStringLiteral(": the file does not exist"));
}

TEST_F(DocumentCommands, FilesNamedOnTheCommandLineOpenAtOnceOrThroughThePickPage)
{
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    EXPECT_EQ(Wiz.CurrentPage(), TfmWiz::piPickOpen);
    EXPECT_EQ(Wiz.SelectedNames(), QStringList{Wiz.lvPickOpen->item(0)->text()}) << "Finish opens the first";
    // Selects two rows where the page had one, so the module adds two tabs to that of the plain
    // file, three in all.
    for (int Row = 0; Row < Wiz.lvPickOpen->count(); ++Row)
      Wiz.lvPickOpen->item(Row)->setSelected(Row < 2);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->OpenFiles({QString::fromStdString(FixturePath("dlg/1to4.dlg")),
                   Folder.filePath(QStringLiteral("none.mod")), Module});
  ASSERT_EQ(Script.Messages.size(), 1u) << "the missing file is told, the others open";
  EXPECT_TRUE(Script.Messages[0].Text.startsWith(QStringLiteral("This file could not be opened:")));
  EXPECT_TRUE(Script.Messages[0].Text.contains(QStringLiteral("none.mod: the file does not exist")));
  EXPECT_EQ(Script.Modals.size(), 1u) << "only the container needs the wizard";
  ASSERT_EQ(Tabs()->count(), 3);
  EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("1to4.dlg"));
  // The last document opened is current, as it is after opening through the wizard's own action.
  EXPECT_EQ(Tabs()->currentIndex(), 2);
  EXPECT_EQ(Form->DocumentAt(1)->SourceFile, Form->DocumentAt(2)->SourceFile);
}

// Twelve conversations of a module at the window's width of 630 pixels: the
// tabs wrap onto rows instead of scrolling out of sight, the trees lie below
// the rows, and a tab of a far row brings its row to the tree and its document
// to the front.
TEST_F(Documents, TwelveTabsWrapOntoRowsAllInSight)
{
  // The wrapping depends on this width; in a wider window the twelve tabs might need fewer rows.
  ASSERT_EQ(Form->width(), 630);
  constexpr int Count = 12;
  for (int Index = 0; Index < Count; ++Index) {
    Form->actNew->trigger();
    TDlgRec* Rec = Form->DocumentAt(Index);
    ASSERT_TRUE(Rec);
    Rec->FileName = "cracked_tankard.mod";
    // Counting from 10 gives barkeep_10 to barkeep_21, all with two digits, so the captions are of
    // equal length.
    Rec->ResName = "barkeep_" + std::to_string(10 + Index);
    // Besides setting the star, this makes the tab take up the names assigned above, since the
    // caption is renewed when the clean state changes.
    Rec->UndoStack->resetClean();
  }
  ASSERT_EQ(Tabs()->count(), Count);
  EXPECT_EQ(Tabs()->tabText(3), QStringLiteral("cracked_tankard.mod: barkeep_13 *"));
  // The rows are laid out while events run. The bar has settled once its height is the one it asks
  // for at its present width.
  const auto Settled = [&] { return Tabs()->height() == Tabs()->heightForWidth(Tabs()->width()); };
  ASSERT_TRUE(QTest::qWaitFor(Settled, 2000));
  EXPECT_GT(Tabs()->rowCount(), 1);
  for (int Index = 0; Index < Count; ++Index)
    EXPECT_TRUE(Tabs()->rect().contains(Tabs()->tabRect(Index))) << Index << " is out of sight";
  EXPECT_EQ(Tabs()->currentIndex(), Count - 1);
  // Distance 0 is the row that touches the tree; the current tab must lie on it.
  EXPECT_EQ(Tabs()->rowDistance(Count - 1), 0);
  const auto TreeBelowTheRows = [&] {
    const QWidget* Tree = Form->DlgTabs->FrontTree();
    // The bottom of a QRect is its last pixel, top + height - 1, so the first free line is one
    // further down. The 50 pixels make sure that the rows leave a usable tree.
    return Tree->mapTo(Form->DlgTabs, QPoint(0, 0)).y() >= Tabs()->geometry().bottom() + 1 &&
           Tree->height() > 50;
  };
  EXPECT_TRUE(TreeBelowTheRows());

  // Needed for the click below to mean anything: a tab already next to the tree would have no row
  // to move.
  ASSERT_NE(Tabs()->rowDistance(0), 0) << "the first tab starts on a row away from the tree";
  QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, Tabs()->tabRect(0).center());
  EXPECT_EQ(Tabs()->currentIndex(), 0);
  EXPECT_EQ(Tabs()->rowDistance(0), 0);
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->DocumentAt(0)->TreeView);
  // The row now touches the lower edge of the bar: with a height of 72 pixels, the last pixel of
  // the tab is 71.
  EXPECT_EQ(Tabs()->tabRect(0).bottom(), Tabs()->height() - 1);

  // Closing documents takes rows away and gives the tree their room.
  const int Rows = Tabs()->rowCount();
  const int Height = Tabs()->height();
  // Closes the current document until two are left, marking each clean first so that no question
  // is asked.
  while (Tabs()->count() > 2) {
    Form->DocumentAt(-1)->UndoStack->setClean();
    Form->actClose->trigger();
  }
  ASSERT_TRUE(QTest::qWaitFor(Settled, 2000));
  EXPECT_EQ(Tabs()->rowCount(), 1);
  // Rows are equally high, so one row takes the old height divided by the old number of rows, for
  // example 72 / 3 = 24.
  EXPECT_EQ(Tabs()->height(), Height / Rows);
  EXPECT_TRUE(TreeBelowTheRows());
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->DocumentAt(-1)->TreeView);
  // Leaves the remaining documents unmodified, so closing the window has nothing to ask.
  for (int Index = 0; Index < Tabs()->count(); ++Index)
    Form->DocumentAt(Index)->UndoStack->setClean();
}

} // namespace
