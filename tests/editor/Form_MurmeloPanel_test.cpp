/*
 * Drives the real form through its conversation panel and checks that the boxes, the tree's
 * captions and images, the node data and the document's modified state agree. Open comes first in
 * each test: it sets Rec, which Find, Select, Caption and Unmodify use without a null check.
 * Select makes a node current, and that fills the panel and ties the boxes to the node's data.
 * Node data is often written directly before selecting, so that the filling step is what gets
 * tested. Message boxes and dialogs are recorded in Script; a dialog's handler is queued there
 * before the click that opens it.
 */
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Fixtures.h"
#include "Form_LocString.h"
#include "Form_Options.h"
#include "EditorFixture.h"
#include "TestDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>


namespace {

// Both paths are built during static initialisation, so FixturePath runs before NEED_FIXTURES has
// had a chance to look for the files.
const std::string ModulePath = FixturePath("mod/sample.mod");
const std::string DlgDir = FixturePath("dlg/");

// Maps each byte to the character with the same number and takes the length from the string, so
// zero bytes survive. It agrees with Windows-1252 except for 0x80 to 0x9F, so it suits only
// expected texts that have no bytes in that range.
QString Latin1(const std::string& Bytes)
{
  return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

// Each test gets a fresh fixture, so Rec starts as null and no document carries over from one test
// to the next.
class Panel : public TEditorFixture
{
protected:

  // Opens a conversation as the only document; Name is a file of the
  // fixtures, or a dialog of sample.mod when FromModule.
  TDlgRec* Open(const std::string& Name, bool FromModule = false)
  {
    // PickResource wants the name with its extension and LoadDialog without it, so a module dialog
    // is passed as "pgs_messenger". A standalone file is passed with its extension, as
    // "kpb_banker.dlg", and the empty dialog name goes with it.
    if (FromModule) {
      auto Module = OpenKovaFile(ModulePath);
      EXPECT_EQ(Module->PickResource(Name + ".dlg"), rcOK);
      Form->LoadDialog(Module, Name);
    } else {
      Form->LoadDialog(OpenKovaFile(DlgDir + Name), "");
    }
    Rec = Form->DocumentAt(-1);
    // A fatal assertion can't be used in a function that returns a value, so this check lets the
    // code run on. That is why the next step tests Rec again and the tests wrap Open in
    // ASSERT_TRUE. Expanding the tree gives nested rows a place in the view, which drawing and
    // clicking need.
    EXPECT_TRUE(Rec);
    if (Rec)
      Rec->TreeView->expandAll();
    // As Open leaves a document: its controls enabled, "Root" selected.
    Probe::EnableDocActions(*Form, true);
    return Rec;
  }

  // The first node in tree order for which Match holds.
  TDlgTreeNode* Find(const std::function<bool(const TDlgNode&)>& Match) const
  {
    // Nodes without data are passed over, because Match takes a reference and could not be called
    // for them.
    for (TDlgTreeNode* Node = Rec->Tree->FirstTopLevel(); Node; Node = Node->GetNext())
      if (Node->Data() && Match(*Node->Data()))
        return Node;
    // The search fails the test softly and returns null, so a caller has to assert the result
    // before it uses the node.
    ADD_FAILURE() << "no such node";
    return nullptr;
  }
  TDlgTreeNode* Entry() const
  {
    // Links are left out because their boxes are disabled and show the target's line, so they
    // can't stand in for an entry in an edit test.
    return Find([](const TDlgNode& N) { return !N.IsReply && !N.IsLink; });
  }
  TDlgTreeNode* Reply() const
  {
    return Find([](const TDlgNode& N) { return N.IsReply && !N.IsLink; });
  }
  TDlgTreeNode* Link() const
  {
    // The link may belong to an entry or to a reply; IsReply is not looked at.
    return Find([](const TDlgNode& N) { return N.IsLink; });
  }
  TDlgTreeNode* Root() const { return Rec->Tree->FirstTopLevel(); }

  // Goes through the view's current index, so the form's own selection handling does the filling.
  // Selecting the node that is already current sends no change and refills nothing; tests that
  // alter a current node's data therefore select Root() first and then come back.
  void Select(TDlgTreeNode* Node)
  {
    Rec->TreeView->setCurrentIndex(Rec->Model->IndexOf(Node));
    // A fatal failure here leaves only Select, not the test that called it.
    ASSERT_EQ(Probe::CurNode(*Form), Node);
    EXPECT_FALSE(Probe::Updating(*Form)) << "the panel listens again";
  }

  // Asks the model for the display text, so it is independent of what is painted or scrolled into
  // view.
  QString Caption(TDlgTreeNode* Node) const { return Rec->Model->IndexOf(Node).data().toString(); }

  void Unmodify()
  {
    // Declares the present state of the stack to be the clean one. Edits made so far stay in the
    // data, and the next one has to mark the document by itself.
    Rec->UndoStack->setClean();
  }

  // Borrowed from the form, which holds the documents; null until Open has run.
  TDlgRec* Rec = nullptr;
};

// -- Drawing ----------------------------------------------------------------

// The colours seen in an item's caption, right of its image.
struct TInk
{
  // These are numbers of pixels, and one pixel adds to at most one of them.
  int Red = 0;
  int Blue = 0;
  int Grey = 0; // mid grey, as a grey caption gives and black never does
  int Dark = 0;
};

// Item is in viewport coordinates and is used directly as image coordinates, so the shot must have
// one pixel per viewport unit and the row must lie inside it.
TInk InkOf(const QImage& Shot, const QRect& Item)
{
  TInk Ink;
  // QRect's bottom and right are the last row and column inside the rectangle, hence the inclusive
  // loops.
  for (int Y = Item.top(); Y <= Item.bottom(); ++Y)
    for (int X = Item.left() + 24; X <= Item.right(); ++X) {
      const QColor C = Shot.pixelColor(X, Y);
      // The ranges leave gaps on purpose of being unambiguous: (200, 40, 40) is red and (128, 128,
      // 128) is grey, while a pale edge pixel such as (255, 200, 200), a white background or a
      // neutral 115 counts as nothing.
      if (C.red() > 180 && C.green() < 90 && C.blue() < 90)
        ++Ink.Red;
      else if (C.blue() > 180 && C.red() < 90 && C.green() < 90)
        ++Ink.Blue;
      else if (C.red() == C.green() && C.green() == C.blue() && C.red() < 110)
        ++Ink.Dark;
      else if (C.red() == C.green() && C.green() == C.blue() && C.red() >= 120 && C.red() <= 136)
        ++Ink.Grey;
    }
  return Ink;
}

TEST_F(Panel, EntriesAreRedRepliesBlueLinksGreyTheRootPlainAndTheSelectionTheStyles)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  QTreeView* View = Rec->TreeView;
  TDlgTreeNode* EntryNode = Entry();
  TDlgTreeNode* ReplyNode = Reply();
  TDlgTreeNode* LinkNode = Link();
  ASSERT_TRUE(EntryNode && ReplyNode && LinkNode);
  auto InkAt = [&](TDlgTreeNode* Node) {
    const QModelIndex Index = Rec->Model->IndexOf(Node);
    // A row outside the visible part would be missing from the shot, so it is scrolled into view
    // before the grab.
    View->scrollTo(Index);
    // Drawing lays the rows out first; only then is the row's place known.
    const QImage Shot = View->viewport()->grab().toImage();
    return InkOf(Shot, View->visualRect(Index));
  };

  // With "Root" selected, the three rows measured next are drawn in their own colours and not in
  // the selection's.
  Select(Root());
  const TInk EntryInk = InkAt(EntryNode);
  const TInk ReplyInk = InkAt(ReplyNode);
  const TInk LinkInk = InkAt(LinkNode);
  // A handful of pixels is enough to prove the colour is there; the exact number depends on the
  // font and the caption.
  EXPECT_GT(EntryInk.Red, 5);
  EXPECT_EQ(EntryInk.Blue + EntryInk.Dark, 0);
  EXPECT_GT(ReplyInk.Blue, 5);
  EXPECT_EQ(ReplyInk.Red + ReplyInk.Dark, 0);
  EXPECT_GT(LinkInk.Grey, 5);
  EXPECT_EQ(LinkInk.Red + LinkInk.Blue + LinkInk.Dark, 0);
  const TInk SelectedRoot = InkAt(Root());
  EXPECT_EQ(SelectedRoot.Red + SelectedRoot.Blue, 0);

  // The selection moves off "Root", so that its unselected colour can be measured and the entry
  // can be seen selected.
  Select(EntryNode);
  const TInk RootInk = InkAt(Root());
  EXPECT_GT(RootInk.Dark, 3) << "the root keeps the default colour";
  EXPECT_EQ(RootInk.Red + RootInk.Blue, 0);
  EXPECT_EQ(InkAt(EntryNode).Red, 0) << "a selected entry is drawn in the selection colours";

  // The colour follows the node at once: an entry that becomes a link is grey.
  Select(Root());
  // The flag is changed on the data alone, with no word to the tree, so the colour has to be
  // worked out while drawing. It is put back right after the shot, before the checks.
  EntryNode->Data()->IsLink = true;
  const TInk NowLink = InkAt(EntryNode);
  EntryNode->Data()->IsLink = false;
  EXPECT_EQ(NowLink.Red, 0);
  EXPECT_GT(NowLink.Grey, 5);
}

// -- Selection --------------------------------------------------------------

TEST_F(Panel, SelectingFillsThePanelByTheKindOfTheLine)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("kpb_banker.dlg"));
  TDlgTreeNode* EntryNode = Entry();
  TDlgTreeNode* ReplyNode = Reply();
  TDlgTreeNode* LinkNode = Link();
  ASSERT_TRUE(EntryNode && ReplyNode && LinkNode);

  // The fields are filled before Select, because the panel reads them when the line becomes
  // current.
  TDlgNode* E = EntryNode->Data();
  E->Speaker = "Banquero";
  E->Sound = "vs_banker";
  E->Quest = "loan";
  // Larger than 2147483647: passed through a signed 32-bit number it would show as -294967296.
  E->QuestEntry = 4000000000u;
  E->Comment = "first";
  Select(EntryNode);
  EXPECT_EQ(Form->edSpeaker->text(), QStringLiteral("Banquero"));
  EXPECT_TRUE(Form->edSpeaker->isEnabled());
  EXPECT_EQ(Form->meText->toPlainText(), Latin1(E->Text.GetDefault()));
  EXPECT_EQ(Form->edSound->text(), QStringLiteral("vs_banker"));
  EXPECT_EQ(Form->edQuest->text(), QStringLiteral("loan"));
  EXPECT_EQ(Form->cbQuestEntry->currentText(), QStringLiteral("4000000000"));
  EXPECT_EQ(Form->meComments->toPlainText(), QStringLiteral("first"));
  // Animation was not set above, so this relies on the fixture's entry having code 0, which sits
  // at position 0.
  EXPECT_EQ(Form->cbAnim->currentIndex(), 0);
  for (QWidget* Control : std::initializer_list<QWidget*>{Form->meText, Form->btLangs, Form->cbActive,
                                                          Form->cbScript, Form->cbAnim, Form->meComments})
    EXPECT_TRUE(Control->isEnabled()) << Control->objectName().toStdString();
  // Filling the boxes changes the widgets much as typing does. If those changes were taken for
  // edits, merely selecting a line would mark the document.
  EXPECT_FALSE(Rec->IsModified()) << "showing a line is no edit";

  // The reply does hold a speaker here, so the empty box below proves that the kind of the line
  // decides and not a lack of data.
  ReplyNode->Data()->Speaker = "hidden";
  Select(ReplyNode);
  EXPECT_TRUE(Form->edSpeaker->text().isEmpty());
  EXPECT_FALSE(Form->edSpeaker->isEnabled());
  EXPECT_TRUE(Form->meText->isEnabled());

  // A link shows its target's line, disabled, and its own comment to edit.
  TDlgNode* L = LinkNode->Data();
  // The values go into the target and not the link, so whatever the panel shows for the link must
  // have been fetched through Target.
  TDlgNode* Target = L->Target;
  ASSERT_TRUE(Target);
  Target->Script = "target_script";
  Target->Sound = "target_sound";
  Target->Animation = 38;
  Target->Text.SetDefault("The target now says this");
  L->Comment = "the link's own";
  Select(LinkNode);
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("The target now says this"));
  EXPECT_EQ(Form->cbScript->currentText(), QStringLiteral("target_script"));
  EXPECT_EQ(Form->edSound->text(), QStringLiteral("target_sound"));
  EXPECT_EQ(Form->cbAnim->currentText(), QStringLiteral("Talk Normal"));
  EXPECT_EQ(Caption(LinkNode), QStringLiteral("The target now says this"))
      << "the caption follows the target";
  EXPECT_EQ(Form->meComments->toPlainText(), QStringLiteral("the link's own"));
  for (QWidget* Control : std::initializer_list<QWidget*>{Form->edSpeaker, Form->meText, Form->btLangs,
                                                          Form->bbtToken, Form->cbActive, Form->cbScript,
                                                          Form->cbAnim, Form->edSound, Form->edQuest})
    EXPECT_FALSE(Control->isEnabled()) << Control->objectName().toStdString();
  EXPECT_TRUE(Form->meComments->isEnabled());
  EXPECT_FALSE(Form->actCopy->isEnabled());
  // The link and its target each have a Comment, and this edit must land in the link's even though
  // the other boxes show the target.
  Form->meComments->setPlainText(QStringLiteral("edited on the link"));
  EXPECT_EQ(L->Comment, "edited on the link");
  EXPECT_NE(Target->Comment, "edited on the link");
  EXPECT_TRUE(Rec->IsModified());

  // "Root" empties the panel and disables the line's controls.
  Select(Root());
  EXPECT_TRUE(Form->meText->toPlainText().isEmpty());
  EXPECT_TRUE(Form->meComments->toPlainText().isEmpty());
  EXPECT_FALSE(Form->meText->isEnabled());
  EXPECT_FALSE(Form->meComments->isEnabled());
}

TEST_F(Panel, DoubleClickingALinkSelectsItsTarget)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* LinkNode = Link();
  TDlgTreeNode* EntryNode = Entry();
  ASSERT_TRUE(LinkNode && EntryNode);
  Select(LinkNode);
  const QModelIndex At = Rec->Model->IndexOf(LinkNode);
  Rec->TreeView->scrollTo(At);
  // A double click: a click, then a second press that is the double click.
  const QPoint Where = Rec->TreeView->visualRect(At).center();
  // The link is already selected, so this click alone leaves it current; the jump must come from
  // the double click after it.
  QTest::mouseClick(Rec->TreeView->viewport(), Qt::LeftButton, {}, Where);
  QTest::mouseDClick(Rec->TreeView->viewport(), Qt::LeftButton, {}, Where);
  EXPECT_NE(Probe::CurNode(*Form), LinkNode);
  // TreeNode leads from the target's data back to its node in the tree, which is where the
  // selection must end up.
  EXPECT_EQ(Probe::CurNode(*Form), LinkNode->Data()->Target->TreeNode);
  EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->IndexOf(LinkNode->Data()->Target->TreeNode));

  Select(EntryNode);
  // A signal is a public method in Qt, so it can be raised directly, without working out a mouse
  // position.
  Rec->TreeView->doubleClicked(Rec->Model->IndexOf(EntryNode));
  EXPECT_EQ(Probe::CurNode(*Form), EntryNode) << "any other line stays selected";
}

// Nothing makes such a link; forced, selecting it is reported as our fault
// and changes nothing, so that undoing afterwards finds every node it knows.
TEST_F(Panel, ALinkWhoseTargetIsGoneIsReportedAndLeftAlone)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("legionmerch.dlg"));
  TDlgTreeNode* LinkNode = Link();
  ASSERT_TRUE(LinkNode);
  // Remembered so that the link can be mended at the end of the test.
  TDlgNode* Target = LinkNode->Data()->Target;
  const int64_t Nodes = Rec->Tree->NodeCount();
  LinkNode->Data()->SetTarget(nullptr);
  // Select is not used here, because it would also assert that the node became current, which is
  // not this test's question.
  Rec->TreeView->setCurrentIndex(Rec->Model->IndexOf(LinkNode));
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Assertion failed"));
  EXPECT_TRUE(Script.Modals[0].Text.startsWith(QStringLiteral("A link without its line was selected.")));
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes) << "the tree changes only through its stack";
  // No command was pushed, so the report left nothing that could be undone.
  EXPECT_EQ(Rec->UndoStack->count(), 0);
  EXPECT_FALSE(Probe::Updating(*Form));
  // Gives the link its target back, so the tree is whole again when the fixture is torn down.
  LinkNode->Data()->SetTarget(Target);
}

// -- Edits ------------------------------------------------------------------

TEST_F(Panel, EveryControlEditsItsFieldAndMarksTheDocument)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* EntryNode = Entry();
  ASSERT_TRUE(EntryNode);
  TDlgNode* N = EntryNode->Data();
  // Edit works the widget and Stored looks at the data behind it. Both capture by reference and
  // are run while N and Rec are still in place.
  struct TCase
  {
    const char* Name;
    std::function<void()> Edit;
    std::function<bool()> Stored;
  };
  // The order matters for cbAnim. The first case leaves it at position 1 (code 88), so going to 0
  // is a real change; a combo box sends no signal when its index stays the same.
  const TCase Cases[] = {
      {"edSpeaker", [&] { Form->edSpeaker->setText(QStringLiteral("Messenger")); },
       [&] { return N->Speaker == "Messenger"; }},
      {"cbScript", [&] { Form->cbScript->setEditText(QStringLiteral("pgs_mssngr_rem")); },
       [&] { return N->Script == "pgs_mssngr_rem"; }},
      {"cbAnim", [&] { Form->cbAnim->setCurrentIndex(1); }, [&] { return N->Animation == 88; }},
      {"cbAnim Default", [&] { Form->cbAnim->setCurrentIndex(0); }, [&] { return N->Animation == 0; }},
      {"cbAnim Read", [&] { Form->cbAnim->setCurrentIndex(18); }, [&] { return N->Animation == 71; }},
      {"edSound", [&] { Form->edSound->setText(QStringLiteral("as_pl_x2")); },
       [&] { return N->Sound == "as_pl_x2"; }},
      {"edQuest", [&] { Form->edQuest->setText(QStringLiteral("q_messenger")); },
       [&] { return N->Quest == "q_messenger"; }},
      {"meComments", [&] { Form->meComments->setPlainText(QStringLiteral("two\nlines")); },
       [&] { return N->Comment == "two\nlines"; }},
      {"ckNoZoom", [&] { Form->ckNoZoom->click(); }, [&] { return Rec->Values.PreventZoomIn; }},
      {"cbNormal", [&] { Form->cbNormal->setEditText(QStringLiteral("end_normal")); },
       [&] { return Rec->Values.EndConversation == "end_normal"; }},
      {"cbAbort", [&] { Form->cbAbort->setEditText(QStringLiteral("end_abort")); },
       [&] { return Rec->Values.EndConverAbort == "end_abort"; }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // From the second round on the entry is already current and this does nothing. Unmodify is
    // what separates the rounds: without it, the first edit's mark would satisfy the later checks
    // too.
    Select(EntryNode);
    Unmodify();
    Case.Edit();
    EXPECT_TRUE(Case.Stored());
    EXPECT_TRUE(Rec->IsModified());
    EXPECT_EQ(Form->DlgTabs->Tabs()->tabText(0), QStringLiteral("sample.mod: pgs_messenger *"));
  }
}

TEST_F(Panel, KeysTypedIntoTheBoxesReachTheLine)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* EntryNode = Entry();
  ASSERT_TRUE(EntryNode);
  Select(EntryNode);
  // Ctrl+A selects the old text, so the first typed character replaces it.
  QTest::keyClick(Form->meText, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Form->meText, QStringLiteral("Hi!"));
  QTest::keyClick(Form->meText, Qt::Key_Return);
  QTest::keyClicks(Form->meText, QStringLiteral("Bye"));
  // The Return key arrives in the stored text as a single "\n".
  EXPECT_EQ(EntryNode->Data()->Text.GetDefault(), "Hi!\nBye");
  EXPECT_EQ(Caption(EntryNode), QStringLiteral("Hi!\nBye"));
  // The keys are added to what the box already holds, so the exact match below relies on this
  // entry having no condition script.
  QTest::keyClicks(Form->cbActive->lineEdit(), QStringLiteral("pgs_mssngr_listn"));
  EXPECT_EQ(EntryNode->Data()->Active, "pgs_mssngr_listn");
  EXPECT_FALSE(Form->meActive->toPlainText().isEmpty());
  // The click goes near the left edge, where the box itself is drawn. The middle of the widget may
  // lie beyond its label, where a click does not toggle it.
  QTest::mouseClick(Form->ckNoZoom, Qt::LeftButton, {}, QPoint(5, Form->ckNoZoom->height() / 2));
  EXPECT_TRUE(Rec->Values.PreventZoomIn);
  EXPECT_TRUE(Rec->IsModified());
}

TEST_F(Panel, WithoutALineOnlyTheFilesValuesAreEdited)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* EntryNode = Entry();
  ASSERT_TRUE(EntryNode);
  // A copy, taken before the edits, to show that typing with no line selected does not spill into
  // the first entry.
  const std::string Speaker = EntryNode->Data()->Speaker;
  // Right after opening the line's controls are enabled, with "Root" selected.
  Form->meText->setPlainText(QStringLiteral("typed into nothing"));
  Form->edSpeaker->setText(QStringLiteral("nobody"));
  EXPECT_FALSE(Rec->IsModified());
  EXPECT_EQ(EntryNode->Data()->Speaker, Speaker);
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("typed into nothing")) << "the box keeps it";

  // PreventZoomIn belongs to the document's Values and not to a line, so it can be edited while
  // "Root" is selected.
  Form->ckNoZoom->click();
  EXPECT_TRUE(Rec->Values.PreventZoomIn);
  EXPECT_TRUE(Rec->IsModified());
  Form->ckNoZoom->click();
  EXPECT_FALSE(Rec->Values.PreventZoomIn);
}

TEST_F(Panel, AnEntrysImageFollowsItsConditionScriptAndAReplysStays)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* EntryNode =
      Find([](const TDlgNode& N) { return !N.IsReply && !N.IsLink && N.Active.empty(); });
  TDlgTreeNode* ReplyNode = Reply();
  ASSERT_TRUE(EntryNode && ReplyNode);
  Select(EntryNode);
  // The search asked for an empty Active to make this the starting image; otherwise the change to
  // imgEntryActive below would prove nothing.
  ASSERT_EQ(TreeImageOf(*EntryNode), imgEntry);
  Form->cbActive->setEditText(QStringLiteral("pgs_mssngr_listn"));
  EXPECT_EQ(EntryNode->Data()->Active, "pgs_mssngr_listn");
  EXPECT_EQ(TreeImageOf(*EntryNode), imgEntryActive);
  // The selected image is the same with a condition script as without one.
  EXPECT_EQ(TreeSelectedImageOf(*EntryNode), imgSelected);
  Form->cbActive->setEditText(QString());
  EXPECT_EQ(TreeImageOf(*EntryNode), imgEntry);

  Select(ReplyNode);
  Form->cbActive->setEditText(QStringLiteral("pgs_mssngr_listn"));
  EXPECT_EQ(ReplyNode->Data()->Active, "pgs_mssngr_listn");
  // A reply stores the script just as an entry does, but its image does not show it.
  EXPECT_EQ(TreeImageOf(*ReplyNode), imgReply);
}

TEST_F(Panel, AnimationsMapBetweenCodesAndListPositions)
{
  NEED_FIXTURES();
  // A code that is not in the table, such as 1 or 999, gives -1, which a combo box shows as no
  // choice.
  const std::pair<uint32_t, int> Codes[] = {{0, 0}, {88, 1}, {28, 2}, {71, 18}, {1, -1}, {999, -1}};
  for (auto [Code, Index] : Codes)
    EXPECT_EQ(Probe::AnimToIndex(Code), Index) << Code;
  // Valid positions run from 0 to 18; -1 and 19 lie just outside and give code 0. The mapping
  // therefore does not survive a round trip for unknown codes: 999 becomes -1, and -1 becomes 0.
  const std::pair<int, int> Positions[] = {{0, 0}, {1, 88}, {17, 70}, {18, 71}, {-1, 0}, {19, 0}};
  for (auto [Index, Code] : Positions)
    EXPECT_EQ(Probe::IndexToAnim(Index), Code) << Index;

  // A code the table lacks shows no choice and stays until one is made.
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* EntryNode = Entry();
  ASSERT_TRUE(EntryNode);
  EntryNode->Data()->Animation = 999;
  Select(EntryNode);
  EXPECT_EQ(Form->cbAnim->currentIndex(), -1);
  // An edit in another box must not write the animation back: position -1 would turn 999 into 0
  // and lose the code.
  Form->meComments->setPlainText(QStringLiteral("another edit"));
  EXPECT_EQ(EntryNode->Data()->Animation, 999u);
  Form->cbAnim->setCurrentIndex(3);
  EXPECT_EQ(EntryNode->Data()->Animation, 29u);
}

// -- The line's text ----------------------------------------------------------

// The row shows the line's text as it is: emptied, the next language's.
TEST_F(Panel, EmptyingTheTextUncoversTheNextLanguageInTheRowAndThePanel)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("v_cocinero.dlg"));
  // Exactly two languages are needed, so that one is left to show when the first is emptied.
  TDlgTreeNode* Node = Find([](const TDlgNode& N) { return N.Text.Count() == 2; });
  ASSERT_TRUE(Node);
  TDlgNode* N = Node->Data();
  const int32_t FirstKey = N->Text.GetLanguage(0);
  const int32_t SecondKey = N->Text.GetLanguage(1);
  // Held as a copy, because emptying the first text moves this one from index 1 to index 0.
  const std::string Second = N->Text.GetByIndex(1);
  Select(Node);
  Form->meText->clear();
  EXPECT_EQ(Caption(Node), Latin1(Second));
  // Emptying the box removes the language's entry altogether and does not leave an empty string
  // behind.
  ASSERT_EQ(N->Text.Count(), 1);
  EXPECT_EQ(N->Text.GetLanguage(0), SecondKey);
  EXPECT_TRUE(Rec->IsModified());

  // Typing on at once writes the language that was emptied, first again.
  Form->meText->setPlainText(QStringLiteral("Otra vez"));
  ASSERT_EQ(N->Text.Count(), 2);
  // The panel still writes to the language it was showing. Had it gone by index 0, "Otra vez"
  // would have overwritten the second language's text.
  EXPECT_EQ(N->Text.GetLanguage(0), FirstKey);
  EXPECT_EQ(N->Text.GetDefault(), "Otra vez");
  EXPECT_EQ(N->Text.GetString(SecondKey), Second);
  EXPECT_EQ(Caption(Node), QStringLiteral("Otra vez"));

  // Emptied and selected again, the other language shows.
  Form->meText->clear();
  // The way round by "Root" makes the panel fill afresh, and with the first language gone it now
  // picks the remaining one.
  Select(Root());
  Select(Node);
  EXPECT_EQ(Form->meText->toPlainText(), Latin1(Second));
}

TEST_F(Panel, TypingIntoALineWithoutTextCreatesTheEnglishMaleEntry)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* Node = Entry();
  ASSERT_TRUE(Node);
  Node->Data()->Text.Clear();
  // A line may carry a StrRef and no text of its own; typing adds a text beside it and must leave
  // the number alone.
  Node->Data()->Text.StrRef = 1234;
  Select(Node);
  EXPECT_TRUE(Form->meText->toPlainText().isEmpty());
  Form->meText->setPlainText(QStringLiteral("Hello"));
  ASSERT_EQ(Node->Data()->Text.Count(), 1);
  EXPECT_EQ(Node->Data()->Text.GetLanguage(0), 0);
  EXPECT_EQ(Node->Data()->Text.GetDefault(), "Hello");
  EXPECT_EQ(Node->Data()->Text.StrRef, 1234);
  EXPECT_EQ(Caption(Node), QStringLiteral("Hello"));
}

// Without a choice in the options, a line's first text takes the language of
// the conversation's first text; a chosen language wins over it.
TEST_F(Panel, TypingIntoALineWithoutTextTakesTheLanguageOfTheOptionsOrOfTheFirstText)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* First = Root()->Child(0);
  ASSERT_TRUE(First && First->Data() && First->ChildCount() > 0);
  // Assigning a string that has just this one text replaces what the first line had, so key 10 is
  // certain to be the conversation's first language.
  TGffLocString Polish;
  Polish.SetString(10, "Dzie\xf1 dobry");
  First->Data()->Text = Polish;
  struct TCase
  {
    int Chosen;
    int32_t Key;
  };
  // The key is twice the chosen number, so 2 gives key 4. Choice 0 gives key 0 and is a real
  // choice, distinct from FollowConversation, which here yields 10.
  for (const TCase& Case : {TCase{Options::FollowConversation, 10}, TCase{2, 4}, TCase{0, 0}}) {
    SCOPED_TRACE(Case.Chosen);
    Options::SetNewTextLanguage(Case.Chosen);
    TDlgTreeNode* Node = First->Child(0);
    // The text from the previous round would otherwise already settle the language, and the option
    // would not be consulted.
    Node->Data()->Text.Clear();
    Select(Root());
    Select(Node);
    Form->meText->setPlainText(QStringLiteral("Tak"));
    ASSERT_EQ(Node->Data()->Text.Count(), 1);
    EXPECT_EQ(Node->Data()->Text.GetLanguage(0), Case.Key);
  }
  // The option is not part of the fixture, so it is set back for the tests that run later.
  Options::SetNewTextLanguage(Options::FollowConversation);
}

TEST_F(Panel, TextsShowAndStoreInTheCodePageOfTheirFirstLanguage)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("kpb_banker.dlg"));
  TDlgTreeNode* Polish = Entry();
  TDlgTreeNode* English = Reply();
  ASSERT_TRUE(Polish && English);
  // 0xB3 is "ł" in Polish (key 10, Windows-1250) and "³" in English (Windows-1252).
  Polish->Data()->Text.Clear();
  // Polish is stored first, which makes it the text shown and the code page of the whole line.
  // Mind the escapes when changing these strings: "\x" swallows all hex digits that follow, and
  // "\xB3o" works because "o" is not one.
  Polish->Data()->Text.SetString(10, "Cze\x9C\xE6, g\xB3odny?");
  Polish->Data()->Text.SetString(0, "Hello");
  Polish->Data()->Speaker = "Kucharz \xA3ukasz";
  Rec->Tree->NodeChanged(Polish);
  English->Data()->Text.Clear();
  English->Data()->Text.SetString(0, "g\xB3odny");
  Rec->Tree->NodeChanged(English);
  EXPECT_EQ(Caption(Polish), QString::fromUtf8("Cześć, głodny?"));
  EXPECT_EQ(Caption(English), QString::fromUtf8("g³odny"));

  Select(Polish);
  EXPECT_EQ(Form->meText->toPlainText(), QString::fromUtf8("Cześć, głodny?"));
  EXPECT_EQ(Form->edSpeaker->text(), QString::fromUtf8("Kucharz Łukasz"));
  Form->meText->setPlainText(QString::fromUtf8("Żółw"));
  // One byte per letter: "Ż" is 0xAF, "ó" is 0xF3 and "ł" is 0xB3, while the English text under
  // key 0 is left as it was.
  EXPECT_EQ(Polish->Data()->Text.GetString(10), "\xAF\xF3\xB3w");
  EXPECT_EQ(Polish->Data()->Text.GetString(0), "Hello");
  EXPECT_EQ(Caption(Polish), QString::fromUtf8("Żółw"));
  Form->edSpeaker->setText(QString::fromUtf8("Łucja"));
  // The speaker has no language of its own and is stored in the code page of the line's first
  // text.
  EXPECT_EQ(Polish->Data()->Speaker, "\xA3ucja");

  // What the page lacks is never stored changed: the line keeps its last
  // text that could be stored, the status bar names the characters, and
  // leaving the line says so in a box.
  Unmodify();
  // "ß" exists in Windows-1250 and the arrow does not. The text is refused as a whole, yet the
  // status bar names only the arrow.
  Form->meText->setPlainText(QString::fromUtf8("ß→"));
  EXPECT_EQ(Polish->Data()->Text.GetString(10), "\xAF\xF3\xB3w");
  EXPECT_EQ(Caption(Polish), QString::fromUtf8("Żółw"));
  EXPECT_FALSE(Rec->IsModified());
  EXPECT_EQ(Form->StatusText->text(), QString::fromUtf8("Cannot be stored in Polish: \"→\" (U+2192)"));
  Form->edSpeaker->setText(QString::fromUtf8("Łucja ł"));
  EXPECT_EQ(Polish->Data()->Speaker, "\xA3ucja \xB3") << "another box stores what it can";
  EXPECT_FALSE(Form->StatusText->text().isEmpty()) << "the text box still holds what it cannot store";
  // While the line stays selected the hint is all the user gets; the box waits until the line is
  // left.
  EXPECT_TRUE(Script.Messages.empty());

  Select(English);
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  EXPECT_EQ(Script.Messages[0].Text,
            QString::fromUtf8(
                "These characters cannot be stored in Polish texts: \"→\" (U+2192).\n\nThe line keeps "
                "its last text that could be stored."));
  // Emptied so that the last check of this test sees only messages that come after this point.
  Script.Messages.clear();
  EXPECT_TRUE(Form->StatusText->text().isEmpty());
  EXPECT_EQ(Form->meText->toPlainText(), QString::fromUtf8("g³odny"));

  // A box whose text becomes storable again stores it and clears the hint.
  Form->meText->setPlainText(QString::fromUtf8("głodny"));
  EXPECT_EQ(English->Data()->Text.GetString(0), "g\xB3odny") << "\"ł\" is no English letter";
  EXPECT_FALSE(Form->StatusText->text().isEmpty());
  // "³" is 0xB3 in Windows-1252, so the text can be stored again and the hint goes.
  Form->meText->setPlainText(QString::fromUtf8("g³odny!"));
  EXPECT_EQ(English->Data()->Text.GetString(0), "g\xB3odny!");
  EXPECT_TRUE(Form->StatusText->text().isEmpty());
  Select(Polish);
  // The refused "ł" was replaced before the line was left, so there is nothing to report this
  // time.
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(Panel, EditedTextsKeepTheLineBreaksTheyWereStoredWith)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TDlgTreeNode* Node = Entry();
  TDlgTreeNode* Other = Reply();
  ASSERT_TRUE(Node && Other);
  Node->Data()->Text.SetDefault("one\r\ntwo");
  Node->Data()->Comment = "a\r\nb";
  Select(Node);
  // "\r\n" has to count as one break; taken as two it would give three blocks.
  EXPECT_EQ(Form->meText->document()->blockCount(), 2);
  Form->meText->setPlainText(QStringLiteral("one\ntwo\nthree"));
  // The box hands back plain "\n", so the kind of break is taken from the text stored before. The
  // new break in front of "three" becomes "\r\n" as well.
  EXPECT_EQ(Node->Data()->Text.GetDefault(), "one\r\ntwo\r\nthree");
  Form->meComments->setPlainText(QStringLiteral("a\nb\nc"));
  EXPECT_EQ(Node->Data()->Comment, "a\r\nb\r\nc");

  Select(Other);
  Form->meText->setPlainText(QStringLiteral("new\nbreak"));
  // This line's stored text gave no reason for "\r\n", so the break stays as the box delivers it.
  EXPECT_EQ(Other->Data()->Text.GetDefault(), "new\nbreak");
}

// -- Script previews ----------------------------------------------------------

// The lines of a script source in the container, split on every kind of break.
QStringList SourceLines(TKovaFile& File, const std::string& Name)
{
  // Name comes without an extension. A missing source fails the test and yields an empty list
  // instead of a null access.
  TErfStruct* Source = File.Erf->FindResource(Name + ".nss");
  EXPECT_TRUE(Source);
  if (!Source)
    return {};
  const std::span<const uint8_t> Bytes = Source->Data.Bytes();
  QString Text = QString::fromLatin1(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  // "\r\n" must stand first in the pattern: with "\r" tried before it, "a\r\nb" would split into
  // three parts with an empty one in the middle.
  return Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

TEST_F(Panel, PreviewsShowTheContainersScriptSources)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger", true));
  TKovaFile& File = *Rec->SourceFile;
  TDlgTreeNode* WithScript = Find([](const TDlgNode& N) { return N.Script == "pgs_mssngr_rem"; });
  ASSERT_TRUE(WithScript);
  Select(WithScript);
  const QStringList Lines = SourceLines(File, "pgs_mssngr_rem");
  // Makes sure that there is a real source to compare; two empty texts would match as well.
  ASSERT_GT(Lines.size(), 5);
  EXPECT_EQ(Form->meScript->toPlainText().split(QLatin1Char('\n')), Lines);
  EXPECT_EQ(Form->meScript->document()->blockCount(), Lines.size());
  EXPECT_TRUE(Form->meActive->toPlainText().isEmpty()) << "no condition script";

  struct TCase
  {
    QString Typed;
    std::string Listed; // the source whose lines show; empty for none
    QString Shown;
  };
  // Puts a name on the document's script list for which the container has no source. That gives
  // the failure text, whereas a name that is not on the list, such as "not_in_module", leaves the
  // preview empty.
  Rec->Scripts->push_back("gone_script");
  const TCase Cases[] = {
      {QStringLiteral("PGS_Mssngr_Listn"), "pgs_mssngr_listn", QString()},
      {QStringLiteral("lot_magicmushrm"), "lot_magicmushrm", QString()},
      {QStringLiteral("gone_script"), "", QStringLiteral("(Failed loading resource!)")},
      {QStringLiteral("not_in_module"), "", QString()},
      {QString(), "", QString()},
  };
  // The cases run in one box in turn, so the two that expect nothing also prove that the preview
  // before them was cleared. The first case is typed in mixed case and must still find its source.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Typed.toStdString());
    Form->cbActive->setEditText(Case.Typed);
    const QString Shown = Form->meActive->toPlainText();
    if (Case.Listed.empty())
      EXPECT_EQ(Shown, Case.Shown);
    else
      EXPECT_EQ(Shown.split(QLatin1Char('\n')), SourceLines(File, Case.Listed));
    EXPECT_FALSE(Probe::Updating(*Form));
  }

  // The end scripts show theirs when typed and when their box is entered.
  Form->cbNormal->setEditText(QStringLiteral("pgs_mssngr_follw"));
  EXPECT_EQ(Form->meFile->toPlainText().split(QLatin1Char('\n')), SourceLines(File, "pgs_mssngr_follw"));
  {
    // Keeps the box's change signal from loading the preview, so that only entering the box can do
    // it. The block ends with the scope, before the event is sent.
    const QSignalBlocker Quiet(Form->cbAbort);
    Form->cbAbort->setEditText(QStringLiteral("ta_merch_dibbler"));
  }
  QFocusEvent Enter(QEvent::FocusIn);
  // sendEvent delivers at once and does not take ownership, so an event on the stack is fine and
  // the preview can be checked on the next line.
  QApplication::sendEvent(Form->cbAbort, &Enter);
  EXPECT_EQ(Form->meFile->toPlainText().split(QLatin1Char('\n')), SourceLines(File, "ta_merch_dibbler"));
}

TEST_F(Panel, AStandaloneDialogHasNoPreviews)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("pgs_messenger.dlg"));
  // The line names the same script as in the module, but a standalone file has no container to
  // look the source up in, so the preview stays empty.
  TDlgTreeNode* WithScript = Find([](const TDlgNode& N) { return N.Script == "pgs_mssngr_rem"; });
  ASSERT_TRUE(WithScript);
  Select(WithScript);
  EXPECT_TRUE(Form->meScript->toPlainText().isEmpty());
  Form->cbActive->setEditText(QStringLiteral("pgs_mssngr_rem"));
  EXPECT_TRUE(Form->meActive->toPlainText().isEmpty());
}

// -- The localized string editor ----------------------------------------------

TEST_F(Panel, TheStringEditorsOkMarksTheDocumentAndCancelChangesNothing)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Open("kpb_banker.dlg"));
  // A link won't do, because its language button is disabled.
  TDlgTreeNode* Node = Find([](const TDlgNode& N) { return !N.IsLink && N.Text.Count() == 2; });
  ASSERT_TRUE(Node);
  TDlgNode* N = Node->Data();
  const std::string First = N->Text.GetDefault();
  Select(Node);

  // A second language changed and OK: the first text stays, the document is marked.
  auto EditSpanish = [](const QString& Text) {
    // Text is captured by value, because the handler runs later, when the argument it was made
    // from is gone.
    return [Text](QDialog& Dialog) {
      // The cast is unchecked, so the handler must be queued only for a click that opens the
      // string editor.
      auto& Editor = static_cast<TfmLocString&>(Dialog);
      Editor.cbLang->setCurrentText(QStringLiteral("Spanish"));
      Editor.meText->setPlainText(Text);
      Editor.btOK->click();
      return Dialog.result();
    };
  };
  // The handler has to be in place before the click, since the click returns only after the dialog
  // is done.
  Script.ModalHandlers.push_back(EditSpanish(QStringLiteral("Cambiado")));
  Form->btLangs->click();
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(N->Text.GetString(8), "Cambiado");
  EXPECT_EQ(N->Text.GetDefault(), First);
  EXPECT_TRUE(Rec->IsModified());

  // Cancel after edits, and OK without a change, leave the document as it was.
  Unmodify();
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    static_cast<TfmLocString&>(Dialog).meText->setPlainText(QStringLiteral("discarded"));
    return int(QDialog::Rejected);
  });
  // Spanish already holds "Cambiado" by now, so this OK brings no change and must not mark the
  // document. The two queued handlers serve the two clicks in order.
  Script.ModalHandlers.push_back(EditSpanish(QStringLiteral("Cambiado")));
  Form->btLangs->click();
  Form->btLangs->click();
  EXPECT_EQ(N->Text.GetDefault(), First);
  EXPECT_FALSE(Rec->IsModified());

  // The first text changed there shows in the panel and the caption.
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    auto& Editor = static_cast<TfmLocString&>(Dialog);
    Editor.meText->setPlainText(QStringLiteral("Welcome to the bank"));
    Editor.btOK->click();
    return Dialog.result();
  });
  Form->btLangs->click();
  EXPECT_EQ(N->Text.GetDefault(), "Welcome to the bank");
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("Welcome to the bank"));
  EXPECT_EQ(Caption(Node), QStringLiteral("Welcome to the bank"));
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_FALSE(Probe::Updating(*Form));

  // Its first language changed there, every box shows in the new code page:
  // 0xA3 is "£" in English and "Ł" in Polish.
  N->Speaker = "\xA3ukasz";
  // The speaker was written behind the panel's back, so the line is left and selected again to
  // show it.
  Select(Root());
  Select(Node);
  EXPECT_EQ(Form->edSpeaker->text(), QString::fromUtf8("£ukasz"));
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    auto& Editor = static_cast<TfmLocString&>(Dialog);
    // The texts of the first language and of Spanish must both go; if one stayed, Polish would not
    // be the first language and would not decide the code page.
    Editor.meText->clear();
    Editor.cbLang->setCurrentText(QStringLiteral("Spanish"));
    Editor.meText->clear();
    Editor.cbLang->setCurrentText(QStringLiteral("Polish"));
    Editor.meText->setPlainText(QString::fromUtf8("Dzień dobry"));
    Editor.btOK->click();
    return Dialog.result();
  });
  Form->btLangs->click();
  ASSERT_EQ(N->Text.GetLanguage(0), 10);
  EXPECT_EQ(Form->meText->toPlainText(), QString::fromUtf8("Dzień dobry"));
  // The stored byte 0xA3 has not changed, only its reading. This shows that the other boxes are
  // filled again after the dialog, not just the text box.
  EXPECT_EQ(Form->edSpeaker->text(), QString::fromUtf8("Łukasz"));
  EXPECT_EQ(Caption(Node), QString::fromUtf8("Dzień dobry"));
}

} // namespace
