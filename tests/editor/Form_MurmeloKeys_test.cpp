// The keys of daily work, Copy Branch, and pastes from one conversation into
// another, as the user gives them: keys pressed in the tree and in the text
// boxes, actions triggered.
#include "Form_Murmelo.h"

#include "Class_BranchClipboard.h"
#include "Class_DlgDocument.h"
#include "Class_DlgEdits.h"
#include "Class_DlgExtras.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_MultiRowTabs.h"
#include "Class_ScriptParams.h"
#include "EditorFixture.h"
#include "Fixtures.h"
#include "TestDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>


namespace {

std::shared_ptr<TKovaFile> OpenFixture(const std::string& Name)
{
  auto File = std::make_shared<TKovaFile>();
  EXPECT_EQ(File->Open(FixturePath("dlg/" + Name)), rcOK) << Name;
  return File;
}

TDlgTreeNode* Find(const TDlgTree& Tree, const std::function<bool(const TDlgNode&)>& Pick, int Nth = 0)
{
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && Pick(*N->Data()) && Nth-- == 0)
      return N;
  return nullptr;
}

// Texts of one line in two languages of different code pages, as bytes:
// Western European and Central European.
constexpr int32_t English = 0;
constexpr int32_t Polish = 10; // the key: language 5, its male form
const std::string WesternBytes = "caf\xe9";
const std::string CentralBytes = "g\xea\x9c";

class DailyKeys : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QApplication::clipboard()->clear();
    Form = std::make_unique<TfmMurmelo>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }

  TDlgRec* Load(const std::string& Name)
  {
    Form->LoadDialog(OpenFixture(Name), "");
    const int Tab = Form->DlgTabs->Tabs()->count() - 1;
    Form->DlgTabs->Tabs()->setCurrentIndex(Tab);
    TDlgRec* Rec = Form->DocumentAt(Tab);
    EXPECT_TRUE(Rec) << Name;
    if (Rec)
      Probe::Select(*Form, Rec->Tree->FirstTopLevel());
    return Rec;
  }
  TDlgRec* NewDialog()
  {
    Form->actNew->trigger();
    TDlgRec* Rec = Form->DocumentAt(-1);
    EXPECT_TRUE(Rec && Rec->Tree->FirstTopLevel());
    return Rec;
  }

  void Select(TDlgTreeNode* Node)
  {
    ASSERT_TRUE(Node);
    Probe::Select(*Form, Node);
    ASSERT_EQ(Current(), Node);
  }
  TDlgTreeNode* Current() const { return Probe::CurNode(*Form); }
  TDlgMarks& Marks() const { return Probe::Marks(*Form); }
  QTreeView* Tree() const { return Form->DocumentAt(-1)->TreeView; }
  // A key pressed in the current tree, which has the focus.
  void TreeKey(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
  {
    Tree()->setFocus();
    ASSERT_TRUE(Tree()->hasFocus());
    QTest::keyClick(Tree(), Key, Mods);
  }

  TDlgTreeNode* AddUnder(TDlgTreeNode* Parent)
  {
    Probe::Select(*Form, Parent);
    Form->actAdd->trigger();
    TDlgTreeNode* Added = Parent->LastChild();
    EXPECT_TRUE(Added && Added->Data() && Current() == Added);
    return Added;
  }
  TDlgTreeNode* LinkTo(TDlgTreeNode* Target, TDlgTreeNode* Under)
  {
    Probe::Select(*Form, Target);
    Form->actCopy->trigger();
    Probe::Select(*Form, Under);
    Form->actPasteLink->trigger();
    TDlgTreeNode* Link = Under->LastChild();
    EXPECT_TRUE(Link && Link->Data() && Link->Data()->Target == Target->Data());
    return Link;
  }

  // A conversation made through the window:
  //   Root
  //     Top (entry)                      <- the branch
  //       Reply
  //         Inner (entry)                  texts in two code pages
  //           link to Reply                inside the branch
  //           link to Outside              outside it
  //     Other (entry)
  //       Outside (reply)
  struct TBranchDialog
  {
    TDlgRec* Rec;
    TDlgTreeNode *Top, *Reply, *Inner, *InsideLink, *OutsideLink, *Other, *Outside;
  };
  TBranchDialog MakeBranchDialog()
  {
    TBranchDialog D{};
    D.Rec = NewDialog();
    TDlgTreeNode* Root = D.Rec->Tree->FirstTopLevel();
    D.Top = AddUnder(Root);
    D.Reply = AddUnder(D.Top);
    D.Inner = AddUnder(D.Reply);
    D.Other = AddUnder(Root);
    D.Outside = AddUnder(D.Other);
    D.InsideLink = LinkTo(D.Reply, D.Inner);
    D.OutsideLink = LinkTo(D.Outside, D.Inner);
    // The texts, set as a load would have read them.
    D.Inner->Data()->Text.SetString(English, WesternBytes);
    D.Inner->Data()->Text.SetString(Polish, CentralBytes);
    D.Outside->Data()->Text.SetString(English, "outside");
    D.Rec->UndoStack->setClean();
    Form->actCopy->setEnabled(true);
    return D;
  }

  TScriptedDialogs Script;
  std::unique_ptr<TfmMurmelo> Form;
};

// Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Shift+V and Ctrl+Alt+C in the tree run their
// actions; a disabled action's key does nothing.
TEST_F(DailyKeys, TreeKeysRunCopyCutPasteAndCopyBranch)
{
  TBranchDialog D = MakeBranchDialog();
  Form->actCopy->setEnabled(true);
  Select(D.Inner);
  TreeKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Marks().CopyNode(), D.Inner);
  EXPECT_FALSE(Marks().IsBranch());

  Select(D.Outside);
  TreeKey(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(D.Outside->ChildCount(), 1);
  EXPECT_FALSE(D.Outside->FirstChild()->Data()->IsLink);
  EXPECT_EQ(D.Outside->FirstChild()->ChildCount(), 0) << "Copy takes the line alone";

  Select(D.Outside);
  TreeKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(D.Outside->ChildCount(), 2);
  EXPECT_EQ(D.Outside->LastChild()->Data()->Target, D.Inner->Data());

  Select(D.Top);
  TreeKey(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(Marks().IsBranch());
  EXPECT_EQ(Marks().Source(), D.Top);

  Select(D.Inner);
  TreeKey(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Marks().CutNode(), D.Inner);

  // Nothing marked: Paste is disabled and its key pastes nothing.
  Probe::ClearMarks(*Form);
  EXPECT_FALSE(Form->actPaste->isEnabled());
  const int64_t Nodes = D.Rec->Tree->NodeCount();
  Select(D.Outside);
  TreeKey(Qt::Key_V, Qt::ControlModifier);
  TreeKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(D.Rec->Tree->NodeCount(), Nodes);
  EXPECT_TRUE(Script.Messages.empty());
}

// The tree's commands keep off the text boxes: Ctrl+C and Ctrl+V there copy
// and paste text.
TEST_F(DailyKeys, TextBoxesKeepTheirOwnCopyAndPaste)
{
  TBranchDialog D = MakeBranchDialog();
  Probe::ClearMarks(*Form);
  Select(D.Inner);
  ASSERT_TRUE(Form->meText->isEnabled());
  Form->meText->setFocus();
  Form->meText->selectAll();
  QTest::keyClick(Form->meText, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Marks().Source(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1("caf\xe9"));
  Form->meText->moveCursor(QTextCursor::End);
  QTest::keyClick(Form->meText, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("caf\u00e9caf\u00e9"));
  EXPECT_EQ(D.Inner->ChildCount(), 2);
}

// Enter on a link selects its target; Backspace and Alt+Left go back to the
// link. Enter on a line that is no link does nothing.
TEST_F(DailyKeys, EnterFollowsALinkAndBackspaceOrAltLeftComesBack)
{
  TBranchDialog D = MakeBranchDialog();
  for (Qt::KeyboardModifiers Back : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    SCOPED_TRACE(Back == Qt::NoModifier ? "Backspace" : "Alt+Left");
    Select(D.OutsideLink);
    TreeKey(Qt::Key_Return);
    EXPECT_EQ(Current(), D.Outside);
    TreeKey(Back == Qt::NoModifier ? Qt::Key_Backspace : Qt::Key_Left, Back);
    EXPECT_EQ(Current(), D.OutsideLink);
    // Only once: there is nothing further back.
    TreeKey(Qt::Key_Backspace);
    EXPECT_EQ(Current(), D.OutsideLink);
  }
  Select(D.Inner);
  TreeKey(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Current(), D.Inner);

  // A link that went leaves nothing to come back to.
  Select(D.InsideLink);
  TreeKey(Qt::Key_Return);
  EXPECT_EQ(Current(), D.Reply);
  Select(D.InsideLink);
  Form->actDelete->trigger();
  Select(D.Top);
  TreeKey(Qt::Key_Backspace);
  EXPECT_EQ(Current(), D.Top);
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(DailyKeys, F2PutsTheCursorInTheTextBox)
{
  TBranchDialog D = MakeBranchDialog();
  Select(D.Inner);
  TreeKey(Qt::Key_F2);
  EXPECT_TRUE(Form->meText->hasFocus());
  EXPECT_EQ(Form->meText->textCursor().position(), Form->meText->toPlainText().size());
}

// Ctrl+Tab and Ctrl+PgDown step to the next tab, Ctrl+Shift+Tab and
// Ctrl+PgUp back, round the ends; Ctrl+W closes with the close question.
TEST_F(DailyKeys, TabKeysStepThroughTheTabsAndCtrlWCloses)
{
  for (int Count = 0; Count < 3; ++Count)
    NewDialog();
  auto* Tabs = Form->DlgTabs->Tabs();
  ASSERT_EQ(Tabs->count(), 3);
  Tabs->setCurrentIndex(0);
  struct TStep
  {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Tab;
  };
  const TStep Steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, 1},
      {Qt::Key_PageDown, Qt::ControlModifier, 2},
      {Qt::Key_Tab, Qt::ControlModifier, 0},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
      {Qt::Key_PageUp, Qt::ControlModifier, 1},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Tab);
    Form->meText->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Step.Key, Step.Mods);
    EXPECT_EQ(Tabs->currentIndex(), Step.Tab);
    EXPECT_EQ(Form->DocumentAt(-1), Form->DocumentAt(Step.Tab));
  }

  // A modified document asks; Cancel keeps it.
  TDlgRec* Rec = Form->DocumentAt(-1);
  AddUnder(Rec->Tree->FirstTopLevel());
  Script.Answers = {mrCancel};
  QTest::keyClick(Tree(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Buttons, mbYesNoCancel);
  EXPECT_EQ(Tabs->count(), 3);
  Script.Answers = {mrNo};
  QTest::keyClick(Tree(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(Tabs->count(), 2);
}

// Every key shows in its action's tool tip and in the popup menu.
TEST_F(DailyKeys, KeysShowInToolTipsAndThePopupMenu)
{
  EXPECT_EQ(Form->actCopyBranch->toolTip(), QStringLiteral("Copy Branch (Ctrl+Alt+C)"));
  EXPECT_EQ(Form->actNextTab->toolTip(), QStringLiteral("Next Tab (Ctrl+Tab, Ctrl+PgDown)"));
  EXPECT_EQ(Form->actPrevTab->toolTip(), QStringLiteral("Previous Tab (Ctrl+Shift+Tab, Ctrl+PgUp)"));
  EXPECT_EQ(Form->tbtCopy->toolTip(), QStringLiteral("Copy (Ctrl+C)"));
  EXPECT_TRUE(Form->mnCopyBranch->text().startsWith(QStringLiteral("Copy Branch\t")));
  EXPECT_EQ(Form->actCopyBranch->isEnabled(), Form->actCopy->isEnabled());
}

// Copy Branch pastes the whole branch in one step: the link inside points at
// the copy, the link outside at the same line as before.
TEST_F(DailyKeys, CopyBranchPastesTheWholeBranchInOneStep)
{
  TBranchDialog D = MakeBranchDialog();
  Select(D.Top);
  Form->actCopyBranch->trigger();
  EXPECT_TRUE(Form->actPaste->isEnabled());
  TDlgTreeNode* Root = D.Rec->Tree->FirstTopLevel();
  const int64_t Nodes = D.Rec->Tree->NodeCount();
  const int Steps = D.Rec->UndoStack->count();
  Select(Root);
  Form->actPaste->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  ASSERT_EQ(D.Rec->Tree->NodeCount(), Nodes + 5);
  EXPECT_EQ(D.Rec->UndoStack->count(), Steps + 1);
  TDlgTreeNode* Top = Root->LastChild();
  ASSERT_NE(Top, D.Top);
  TDlgTreeNode* Reply = Top->FirstChild();
  ASSERT_TRUE(Reply && Reply != D.Reply);
  TDlgTreeNode* Inner = Reply->FirstChild();
  ASSERT_TRUE(Inner && Inner->ChildCount() == 2);
  EXPECT_EQ(Inner->FirstChild()->Data()->Target, Reply->Data()) << "the link inside follows the copy";
  EXPECT_EQ(Inner->LastChild()->Data()->Target, D.Outside->Data()) << "the link outside keeps its target";
  EXPECT_EQ(Inner->Data()->Text.GetString(Polish), CentralBytes);
  EXPECT_EQ(Form->StatusText->text(), QString());

  Form->actUndo->trigger();
  EXPECT_EQ(D.Rec->Tree->NodeCount(), Nodes);
  EXPECT_EQ(D.Outside->Data()->OnDestroy.Count(), 1);
}

// Into another conversation: the lines are copied, the link to a line the
// conversation lacks becomes a copy of that line (and the status bar counts
// them), texts keep their bytes; a cut there is a copy and the source stays;
// the branch still pastes after its conversation closed.
TEST_F(DailyKeys, PasteIntoAnotherConversationCopiesWhatCannotFollow)
{
  TBranchDialog D = MakeBranchDialog();
  const int64_t SourceNodes = D.Rec->Tree->NodeCount();
  struct TCase
  {
    const char* Name;
    QAction* Mark;
    TDlgTreeNode* Node;
  };
  const TCase Cases[] = {
      {"copy branch", Form->actCopyBranch, D.Top},
      {"cut", Form->actCut, D.Top},
  };
  TDlgRec* Target = NewDialog();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Form->DlgTabs->Tabs()->setCurrentIndex(0);
    Select(Case.Node);
    Case.Mark->trigger();
    Form->DlgTabs->Tabs()->setCurrentIndex(1);
    ASSERT_EQ(Form->DocumentAt(-1), Target);
    TDlgTreeNode* Root = Target->Tree->FirstTopLevel();
    const int64_t Nodes = Target->Tree->NodeCount();
    const int Steps = Target->UndoStack->count();
    Select(Root);
    Form->actPaste->trigger();
    EXPECT_TRUE(Script.Messages.empty());
    EXPECT_EQ(Target->UndoStack->count(), Steps + 1);
    ASSERT_EQ(Target->Tree->NodeCount(), Nodes + 5);
    EXPECT_EQ(D.Rec->Tree->NodeCount(), SourceNodes) << "the source stays";
    TDlgTreeNode* Inner = Root->LastChild()->FirstChild()->FirstChild();
    ASSERT_TRUE(Inner && Inner->ChildCount() == 2);
    EXPECT_EQ(Inner->FirstChild()->Data()->Target, Root->LastChild()->FirstChild()->Data());
    const TDlgNode& Copied = *Inner->LastChild()->Data();
    EXPECT_FALSE(Copied.IsLink) << "the line outside became a copy";
    EXPECT_EQ(Copied.Text.GetString(English), "outside");
    EXPECT_EQ(Inner->Data()->Text.GetString(English), WesternBytes);
    EXPECT_EQ(Inner->Data()->Text.GetString(Polish), CentralBytes);
    EXPECT_TRUE(Form->StatusText->text().contains(QStringLiteral("1 line")));
  }

  // The source closed: the snapshot still pastes.
  Form->DlgTabs->Tabs()->setCurrentIndex(0);
  Select(D.Top);
  Form->actCopyBranch->trigger();
  D.Rec->UndoStack->setClean();
  Form->actClose->trigger();
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 1);
  EXPECT_TRUE(Form->actPaste->isEnabled());
  EXPECT_FALSE(Form->actPasteLink->isEnabled());
  const int64_t Nodes = Target->Tree->NodeCount();
  Select(Target->Tree->FirstTopLevel());
  Form->actPaste->trigger();
  EXPECT_EQ(Target->Tree->NodeCount(), Nodes + 5);
  EXPECT_TRUE(Script.Messages.empty());
}

} // namespace

namespace {

// A branch put on the clipboard by another Murmelo enables Paste and is
// pasted in one step, its links to lines outside it copied; this window's
// own branch on the clipboard leaves Paste to the marks.
TEST_F(DailyKeys, PasteTakesABranchAnotherMurmeloPutOnTheClipboard)
{
  TBranchDialog D = MakeBranchDialog();
  // What the schema does not read: a tool's field and the script parameters.
  TGffField ToolFields;
  ToolFields.AddField("ToolNote", gffString)->PutString("kept");
  const TDlgExtraFields Tool = ExtraFieldsOf(ToolFields);
  D.Inner->Data()->LineExtras = ReplaceScriptParams(Tool, ActionParamsLabel, {{"gold", "50"}});
  D.Inner->Data()->PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"want", "key"}});
  Select(D.Top);
  Form->actCopyBranch->trigger();
  const QMimeData* Ours = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(Ours && Ours->hasFormat(QString::fromLatin1(BranchMimeType)));
  EXPECT_TRUE(Ours->text().startsWith(QStringLiteral("\n  \n    caf\u00e9\n")));
  const QByteArray Json = Ours->data(QString::fromLatin1(BranchMimeType));

  // Its own: a paste into the same conversation links to the line outside.
  TDlgTreeNode* Root = D.Rec->Tree->FirstTopLevel();
  Select(Root);
  Form->actPaste->trigger();
  EXPECT_EQ(Root->LastChild()->FirstChild()->FirstChild()->LastChild()->Data()->Target, D.Outside->Data());

  // Another's: the same bytes put there anew by someone else.
  Probe::ClearMarks(*Form);
  auto* Theirs = new QMimeData;
  Theirs->setData(QString::fromLatin1(BranchMimeType), Json + " ");
  QApplication::clipboard()->setMimeData(Theirs);
  EXPECT_TRUE(Form->actPaste->isEnabled());
  EXPECT_FALSE(Form->actPasteLink->isEnabled());
  const int64_t Nodes = D.Rec->Tree->NodeCount();
  const int Steps = D.Rec->UndoStack->count();
  Select(Root);
  Form->actPaste->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  ASSERT_EQ(D.Rec->Tree->NodeCount(), Nodes + 5);
  EXPECT_EQ(D.Rec->UndoStack->count(), Steps + 1);
  TDlgTreeNode* Inner = Root->LastChild()->FirstChild()->FirstChild();
  EXPECT_EQ(Inner->Data()->Text.GetString(Polish), CentralBytes);
  EXPECT_EQ(Inner->Data()->Text.GetString(English), WesternBytes);
  EXPECT_EQ(ActionParamsOf(*Inner->Data()), (TScriptParams{{"gold", "50"}}));
  EXPECT_EQ(ConditionParamsOf(*Inner->Data()), (TScriptParams{{"want", "key"}}));
  EXPECT_TRUE(SameExtraFields(Inner->Data()->LineExtras, D.Inner->Data()->LineExtras, true, false));
  EXPECT_FALSE(Inner->LastChild()->Data()->IsLink) << "another's outside lines are copied";
  EXPECT_TRUE(Form->StatusText->text().contains(QStringLiteral("1 line")));

  // Text from elsewhere is no branch: Paste is off again.
  QApplication::clipboard()->setText(QStringLiteral("words"));
  EXPECT_FALSE(Form->actPaste->isEnabled());
}

// A branch another Murmelo put on the clipboard before this window started
// is pasted once a document is there to take it; without one, Paste is off.
TEST_F(DailyKeys, ABranchOnTheClipboardBeforeTheStartPastesIntoTheFirstDocument)
{
  TBranchDialog D = MakeBranchDialog();
  Select(D.Top);
  Form->actCopyBranch->trigger();
  auto* Theirs = new QMimeData;
  Theirs->setData(QString::fromLatin1(BranchMimeType),
                  QApplication::clipboard()->mimeData()->data(QString::fromLatin1(BranchMimeType)));
  Form.reset();
  QApplication::clipboard()->setMimeData(Theirs);

  Form = std::make_unique<TfmMurmelo>();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  EXPECT_FALSE(Form->actPaste->isEnabled()) << "no document to paste into";
  TDlgRec* Rec = NewDialog();
  ASSERT_TRUE(Rec);
  EXPECT_TRUE(Form->actPaste->isEnabled());
  TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
  const int64_t Nodes = Rec->Tree->NodeCount();
  Select(Root);
  Form->actPaste->trigger();
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes + 5);
  EXPECT_TRUE(Script.Messages.empty());
}

} // namespace
