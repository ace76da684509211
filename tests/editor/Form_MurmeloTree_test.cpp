#include "Form_Murmelo.h"

#include "Class_DlgCompare.h"
#include "Class_DlgEdits.h"
#include "Class_DlgLoader.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgWriter.h"
#include "Class_Stream.h"
#include "Form_Wiz.h"
#include "Fixtures.h"
#include "EditorFixture.h"
#include "TestDialogs.h"
#include "Class_TreeCommands.h"
#include "../DeepChain.h"
#include "ReferenceDlgWriter.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>


namespace {

// The Nth node (from 0) in pre-order for which Pick holds.
TDlgTreeNode* Find(const TDlgTree& Tree, const std::function<bool(const TDlgNode&)>& Pick, int Nth = 0)
{
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && Pick(*N->Data()) && Nth-- == 0)
      return N;
  return nullptr;
}

bool Entry(const TDlgNode& N)
{
  return !N.IsReply && !N.IsLink;
}
bool Reply(const TDlgNode& N)
{
  return N.IsReply && !N.IsLink;
}
bool Link(const TDlgNode& N)
{
  return N.IsLink;
}

class TreeCommands : public TEditorFixture
{
protected:

  // Opens a fixture as a new tab in the state Open leaves: the document's
  // actions enabled, "Root" current.
  TDlgRec* Load(const std::string& Name)
  {
    Form->LoadDialog(OpenDlgFixture(Name), "");
    const int Tab = Form->DlgTabs->Tabs()->count() - 1;
    TDlgRec* Rec = Form->DocumentAt(Tab);
    EXPECT_TRUE(Rec) << Name;
    if (!Rec)
      return nullptr;
    MakeCurrent(Tab);
    Probe::EnableDocActions(*Form, true);
    Probe::Select(*Form, Rec->Tree->FirstTopLevel());
    return Rec;
  }

  // What choosing a tab does: its document and tree become current.
  void MakeCurrent(int Tab)
  {
    Form->DlgTabs->Tabs()->setCurrentIndex(Tab);
  }

  void Select(TDlgTreeNode* Node)
  {
    ASSERT_TRUE(Node);
    Probe::Select(*Form, Node);
    ASSERT_EQ(Probe::CurNode(*Form), Node);
  }
  TDlgTreeNode* Current() const { return Probe::CurNode(*Form); }
  TDlgMarks& Marks() const { return Probe::Marks(*Form); }
  bool PasteEnabled() const { return Form->actPaste->isEnabled() && Form->actPasteLink->isEnabled(); }
  bool PasteDisabled() const { return !Form->actPaste->isEnabled() && !Form->actPasteLink->isEnabled(); }

  // Empty when the document, saved by the writer and read back from its
  // bytes, is the tree the window holds.
  std::string ReloadDifference(TDlgRec& Rec)
  {
    std::unique_ptr<TGffFile> Gff = Probe::BuildDialogGff(*Form, Rec);
    TMemoryStream Bytes;
    Gff->SaveToStream(&Bytes);
    Bytes.Seek(0, soBeginning);
    TGffFile Again;
    if (Again.LoadFromStream(&Bytes, rmFull) != rcOK)
      return "the saved bytes do not read back";
    TDlgTree Tree;
    TDlgFileValues Values;
    if (LoadDialogTree(&Again, Tree, Values) != dlrOK)
      return "the saved conversation does not load";
    return DialogDifference(*Rec.Tree, Rec.Values, Tree, Values, true);
  }

  // A new link to Target, pasted under Under through the window.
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

  // The first entry below a reply that has grandchildren, and the first
  // replies outside it and not above it.
  static TDlgTreeNode* InnerEntry(const TDlgTree& Tree)
  {
    return Find(Tree, [](const TDlgNode& N) {
      return Entry(N) && N.TreeNode->Parent()->Data() && N.TreeNode->HasChildren() &&
             N.TreeNode->FirstChild()->HasChildren();
    });
  }
  static TDlgTreeNode* ReplyOutside(const TDlgTree& Tree, const TDlgTreeNode* Node, int Nth)
  {
    return Find(
        Tree,
        [&](const TDlgNode& N) {
          return Reply(N) && !Node->Contains(N.TreeNode) && !N.TreeNode->Contains(Node);
        },
        Nth);
  }

  // A new conversation, current, with nothing but "Root".
  TDlgRec* NewDialog()
  {
    Form->actNew->trigger();
    TDlgRec* Rec = Form->DocumentAt(-1);
    EXPECT_TRUE(Rec && Rec->Tree->FirstTopLevel());
    return Rec;
  }

  // A new empty line added last under Parent, as Add makes it.
  TDlgTreeNode* AddUnder(TDlgTreeNode* Parent)
  {
    Probe::Select(*Form, Parent);
    Form->actAdd->trigger();
    TDlgTreeNode* Added = Parent->LastChild();
    EXPECT_TRUE(Added && Added->Data() && Current() == Added);
    return Added;
  }

  void ExpectOneError(const char* Text)
  {
    ASSERT_EQ(Script.Messages.size(), 1u) << Text;
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Buttons, mbOK);
    EXPECT_EQ(Script.Messages[0].Text, QString::fromLatin1(Text));
    Script.Messages.clear();
  }

};

TEST_F(TreeCommands, AddPutsAnEmptyLineOfTheOtherKindLastAndSelectsIt)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
  struct TCase
  {
    const char* Name;
    TDlgTreeNode* Parent;
    bool Reply;
    int Image;
  };
  const TCase Cases[] = {
      {"under Root", Root, false, imgEntry},
      {"under an entry", Find(*Rec->Tree, Entry, 2), true, imgReply},
      {"under a reply", Find(*Rec->Tree, Reply, 3), false, imgEntry},
      // Nothing current: Add goes to "Root".
      {"with no current node", nullptr, false, imgEntry},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDlgTreeNode* Parent = Case.Parent ? Case.Parent : Root;
    if (Case.Parent)
      Select(Case.Parent);
    else
      Probe::SetCurNode(*Form, nullptr);
    const int Steps = Rec->UndoStack->count();
    Form->actAdd->trigger();
    TDlgTreeNode* Added = Parent->LastChild();
    ASSERT_TRUE(Added && Added->Data());
    EXPECT_EQ(Added->Data()->IsReply, Case.Reply);
    EXPECT_FALSE(Added->Data()->IsLink);
    EXPECT_EQ(TreeImageOf(*Added), Case.Image);
    EXPECT_EQ(TreeSelectedImageOf(*Added), imgSelected);
    EXPECT_TRUE(TreeCaptionOf(*Added).empty());
    EXPECT_EQ(Added->Data()->Text.Count(), 0);
    EXPECT_FALSE(Added->Data()->LineExtras || Added->Data()->PointerExtras);
    EXPECT_EQ(Current(), Added);
    EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->IndexOf(Added));
    EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Parent)));
    EXPECT_TRUE(Form->meText->hasFocus());
    EXPECT_EQ(Rec->UndoStack->count(), Steps + 1);
    EXPECT_EQ(ReloadDifference(*Rec), "");
  }
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Form->DlgTabs->Tabs()->tabText(0), QStringLiteral("kpb_banker.dlg *"));
  EXPECT_TRUE(Script.Messages.empty());
}

// Insert and Delete in the tree run Add and Delete whatever modifier is held;
// the placeholder tree shown without a document answers neither.
TEST_F(TreeCommands, InsertAndDeleteKeysRunAddAndDelete)
{
  NEED_FIXTURES();
  QTest::keyClick(Form->tvDlg, Qt::Key_Insert);
  EXPECT_EQ(Form->DocumentAt(-1), nullptr);
  TDlgRec* Rec = Load("legionmerch.dlg");
  ASSERT_TRUE(Rec);
  QTest::keyClick(Form->tvDlg, Qt::Key_Insert);
  const int64_t Start = Rec->Tree->NodeCount();
  for (Qt::KeyboardModifiers Shift :
       {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
        Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    Select(Rec->Tree->FirstTopLevel());
    QTest::keyClick(Rec->TreeView, Qt::Key_Insert, Shift);
    ASSERT_EQ(Rec->Tree->NodeCount(), Start + 1) << Shift;
    ASSERT_TRUE(TfmMurmelo::NodeOf(Current()));
    QTest::keyClick(Rec->TreeView, Qt::Key_Delete, Shift);
    EXPECT_EQ(Rec->Tree->NodeCount(), Start) << Shift;
  }
  // A key held down repeats; only its real release counts.
  QKeyEvent Repeat(QEvent::KeyRelease, Qt::Key_Insert, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Rec->TreeView, &Repeat);
  EXPECT_EQ(Rec->Tree->NodeCount(), Start);
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(TreeCommands, PasteMakesACopyWithTheLinesExtrasAndNoChildrenEachTime)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("ta_dibbler_params.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Source = Find(*Rec->Tree, [](const TDlgNode& N) {
    return Entry(N) && N.LineExtras && N.TreeNode->HasChildren() && N.TreeNode->Parent()->Data();
  });
  ASSERT_TRUE(Source);
  TDlgTreeNode* Target = Find(*Rec->Tree, [&](const TDlgNode& N) {
    return Reply(N) && !Source->Contains(N.TreeNode) && !N.TreeNode->Contains(Source);
  });
  ASSERT_TRUE(Target);
  Select(Source);
  Form->actCopy->trigger();
  EXPECT_EQ(Marks().CopyNode(), Source);
  EXPECT_TRUE(PasteEnabled());

  Select(Target);
  for (int Time = 1; Time <= 2; ++Time) {
    SCOPED_TRACE(Time);
    const int Children = Target->ChildCount();
    Select(Target);
    Form->actPaste->trigger();
    ASSERT_EQ(Target->ChildCount(), Children + 1);
    TDlgTreeNode* Copy = Target->LastChild();
    const TDlgNode& S = *Source->Data();
    const TDlgNode& C = *Copy->Data();
    EXPECT_NE(&C, &S);
    EXPECT_FALSE(C.IsLink);
    EXPECT_FALSE(C.IsReply);
    EXPECT_EQ(C.Text.GetDefault(), S.Text.GetDefault());
    EXPECT_EQ(TreeCaptionOf(*Copy), S.Text.GetDefault());
    for (auto Field : {&TDlgNode::Speaker, &TDlgNode::Active, &TDlgNode::Script, &TDlgNode::Comment,
                       &TDlgNode::Sound, &TDlgNode::Quest})
      EXPECT_EQ(C.*Field, S.*Field);
    EXPECT_EQ(C.Animation, S.Animation);
    EXPECT_EQ(C.QuestEntry, S.QuestEntry);
    EXPECT_EQ(C.LineExtras, S.LineExtras) << "the script parameters go with the copy";
    EXPECT_FALSE(Copy->HasChildren());
    EXPECT_EQ(TreeImageOf(*Copy), S.Active.empty() ? imgEntry : imgEntryActive)
        << "a pasted entry shows its condition like any other";
    EXPECT_EQ(Current(), Copy);
    EXPECT_EQ(Marks().CopyNode(), Source) << "the mark stays";
    EXPECT_EQ(ReloadDifference(*Rec), "");
  }
  EXPECT_TRUE(Script.Messages.empty());
}

// Each refusal shows its error box and changes neither the tree nor the
// document; refusals about the mark or the place also drop the mark.
TEST_F(TreeCommands, RefusedPastesTellWhyAndChangeNothing)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
  TDlgTreeNode* AnEntry = Find(*Rec->Tree, Entry, 1);
  TDlgTreeNode* OtherEntry = Find(*Rec->Tree, Entry, 4);
  TDlgTreeNode* AReply = Find(*Rec->Tree, Reply, 2);
  TDlgTreeNode* EntryLink = Find(*Rec->Tree, [](const TDlgNode& N) { return N.IsLink && !N.IsReply; });
  TDlgTreeNode* AnyLink = Find(*Rec->Tree, Link);
  ASSERT_TRUE(AnEntry && OtherEntry && AReply && EntryLink && AnyLink);
  struct TCase
  {
    const char* Name;
    TDlgTreeNode* Source;
    TDlgTreeNode* Place; // nullptr: nothing current
    bool AsLink;
    const char* Message; // nullptr: none
    bool KeepsMark;
  };
  const TCase Cases[] = {
      {"entry under entry", AnEntry, OtherEntry, false, "NPC nodes cannot be pasted under NPC nodes.", true},
      {"reply under Root", AReply, Root, false, "PC nodes cannot be pasted under PC nodes.", true},
      {"link to a link", AnyLink, AReply, true, "You cannot make a link to a link. Use Copy/Paste instead.",
       false},
      {"link at the top", AnEntry, Root, true, "You cannot place links at the top level.", false},
      {"under a link", AReply, EntryLink, false, "You cannot add nodes under a link.", true},
      {"link under a link", AReply, EntryLink, true, "You cannot add nodes under a link.", true},
      {"nothing current", AnEntry, nullptr, false, nullptr, false},
  };
  const int64_t Nodes = Rec->Tree->NodeCount();
  for (bool Cut : {false, true})
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (Cut ? " (cut)" : " (copy)"));
      Select(Case.Source);
      Probe::Mark(*Form, Cut);
      ASSERT_TRUE(PasteEnabled());
      if (Case.Place)
        Select(Case.Place);
      else
        Probe::SetCurNode(*Form, nullptr);
      (Case.AsLink ? Form->actPasteLink : Form->actPaste)->trigger();
      if (Case.Message)
        ExpectOneError(Case.Message);
      EXPECT_TRUE(Script.Messages.empty());
      EXPECT_EQ(Rec->Tree->NodeCount(), Nodes);
      EXPECT_FALSE(Rec->IsModified());
      EXPECT_EQ(Rec->UndoStack->count(), 0);
      EXPECT_EQ(Marks().Source(), Case.KeepsMark ? Case.Source : nullptr);
      EXPECT_EQ(Marks().IsCut(), Case.KeepsMark && Cut);
      EXPECT_EQ(PasteEnabled(), Case.KeepsMark);
      EXPECT_TRUE(PasteEnabled() || PasteDisabled());
    }

  // Adding under a link is refused the same way.
  Select(EntryLink);
  Form->actAdd->trigger();
  ExpectOneError("You cannot add nodes under a link.");
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes);
  EXPECT_FALSE(Rec->IsModified());

  // Copy and Cut of "Root" mark nothing and leave the paste actions as they are.
  Select(Root);
  Form->actCopy->trigger();
  EXPECT_EQ(Marks().Source(), nullptr);
  EXPECT_TRUE(PasteDisabled());
}

// A copy pastes into another conversation; a link cannot go there.
TEST_F(TreeCommands, PasteBetweenDocumentsCopiesAndKeepsTheMark)
{
  NEED_FIXTURES();
  TDlgRec* First = Load("kpb_banker.dlg");
  TDlgRec* Second = Load("pgs_messenger.dlg");
  ASSERT_TRUE(First && Second);
  MakeCurrent(0);
  TDlgTreeNode* Source = Find(*First->Tree, Entry);
  Select(Source);
  Form->actCopy->trigger();

  MakeCurrent(1);
  Select(Find(*Second->Tree, Reply));
  const int64_t Nodes = Second->Tree->NodeCount();
  Form->actPasteLink->trigger();
  ExpectOneError("Copying / Pasting between files is not yet supported.");
  EXPECT_EQ(Second->Tree->NodeCount(), Nodes);
  EXPECT_FALSE(Second->IsModified());
  EXPECT_EQ(Marks().CopyNode(), Source);
  EXPECT_TRUE(PasteEnabled());
  Form->actPaste->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Second->Tree->NodeCount(), Nodes + 1);
  EXPECT_EQ(Second->UndoStack->count(), 1);
  EXPECT_EQ(Marks().CopyNode(), Source);
}

// A line with children and a link to it and one into its subtree: the
// question counts the links to the line itself; No keeps everything, Yes
// removes the line, its subtree and every link into it, and the model never
// resets.
TEST_F(TreeCommands, PasteAsLinkAndDeletingItsTargetWithTheQuestion)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  QAbstractItemModelTester Tester(Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy Resets(Rec->Model.get(), &QAbstractItemModel::modelReset);
  Rec->TreeView->expandAll();
  TDlgTreeNode* Target = InnerEntry(*Rec->Tree);
  ASSERT_TRUE(Target);
  TDlgTreeNode* Place = ReplyOutside(*Rec->Tree, Target, 0);
  ASSERT_TRUE(Place);
  const int Before = Target->Data()->OnDestroy.Count();
  TDlgTreeNode* InnerLink = LinkTo(Target->FirstChild()->FirstChild(), ReplyOutside(*Rec->Tree, Target, 1));

  Select(Target);
  Form->actCopy->trigger();
  Select(Place);
  Form->actPasteLink->trigger();
  TDlgTreeNode* NewLink = Place->LastChild();
  ASSERT_TRUE(NewLink && NewLink->Data());
  EXPECT_TRUE(NewLink->Data()->IsLink);
  EXPECT_EQ(NewLink->Data()->Target, Target->Data());
  EXPECT_EQ(TreeCaptionOf(*NewLink), Target->Data()->Text.GetDefault());
  EXPECT_FALSE(NewLink->Data()->LineExtras || NewLink->Data()->PointerExtras);
  EXPECT_EQ(Target->Data()->OnDestroy.Count(), Before + 1);
  EXPECT_EQ(Current(), NewLink);
  EXPECT_EQ(ReloadDifference(*Rec), "");

  const QString Question = QStringLiteral("This node has %1 links referring to it. Deleting this node will "
                                          "also delete all of these references. Continue?")
                               .arg(Before + 1);
  const int64_t Nodes = Rec->Tree->NodeCount();
  Select(Target);
  Script.Answers = {mrNo};
  Form->actDelete->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkWarning);
  EXPECT_EQ(Script.Messages[0].Buttons, mbYesNo);
  EXPECT_EQ(Script.Messages[0].Text, Question);
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes);

  Script.Messages.clear();
  Script.Answers = {mrYes};
  Form->actDelete->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, Question);
  EXPECT_FALSE(Target->IsInTree());
  EXPECT_FALSE(NewLink->IsInTree());
  EXPECT_FALSE(InnerLink->IsInTree());
  for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->IsLink) {
      ASSERT_TRUE(N->Data()->Target);
      EXPECT_TRUE(N->Data()->Target->TreeNode->IsInTree());
    }
  ASSERT_TRUE(Current());
  EXPECT_TRUE(Current()->IsInTree());
  EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->IndexOf(Current()));
  EXPECT_EQ(Resets.count(), 0);
  EXPECT_EQ(ReloadDifference(*Rec), "");
}

// After a delete the line at the deleted one's row is selected, else the
// one before it, else its parent, counted once the links that went with it
// are gone too.
TEST_F(TreeCommands, DeleteSelectsTheNextLineElseThePreviousElseTheParent)
{
  // Root
  //   E0
  //     R0          only child
  //   E1
  //     R1a
  //     R1b
  //     L -> R1b    goes with R1b
  //   E2
  //     R2
  //   E3
  struct TLines
  {
    TDlgTreeNode *E0, *R0, *E1, *R1a, *R1b, *L, *E2, *R2, *E3;
  };
  const auto Build = [this](TLines& T) {
    TDlgRec* Rec = NewDialog();
    ASSERT_TRUE(Rec);
    TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
    T.E0 = AddUnder(Root);
    T.R0 = AddUnder(T.E0);
    T.E1 = AddUnder(Root);
    T.R1a = AddUnder(T.E1);
    T.R1b = AddUnder(T.E1);
    T.L = LinkTo(T.R1b, T.E1);
    T.E2 = AddUnder(Root);
    T.R2 = AddUnder(T.E2);
    T.E3 = AddUnder(Root);
  };
  const struct
  {
    const char* Name;
    TDlgTreeNode* TLines::*Doomed;
    TDlgTreeNode* TLines::*After;
    bool Asks;
  } Cases[] = {
      {"first child", &TLines::E0, &TLines::E1, false},
      {"middle child", &TLines::E1, &TLines::E2, false},
      {"last child", &TLines::E3, &TLines::E2, false},
      {"only child", &TLines::R0, &TLines::E0, false},
      {"a line with a link after it", &TLines::R1b, &TLines::R1a, true},
      {"a link, the last child", &TLines::L, &TLines::R1b, false},
      {"the first of two", &TLines::R1a, &TLines::R1b, false},
  };
  for (const bool ByKey : {false, true})
    for (const auto& Case : Cases) {
      SCOPED_TRACE(Case.Name);
      SCOPED_TRACE(ByKey ? "Delete key" : "action");
      TLines T{};
      Build(T);
      if (HasFatalFailure())
        return;
      Script.Messages.clear();
      TDlgRec* Rec = Form->DocumentAt(-1);
      Select(T.*Case.Doomed);
      if (ByKey) {
        Rec->TreeView->setFocus();
        QTest::keyClick(Rec->TreeView, Qt::Key_Delete);
      } else {
        Form->actDelete->trigger();
      }
      EXPECT_EQ(Script.Messages.size(), Case.Asks ? 1u : 0u);
      EXPECT_FALSE((T.*Case.Doomed)->IsInTree());
      EXPECT_EQ(Current(), T.*Case.After);
      EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->IndexOf(T.*Case.After));
    }
}

// A deleted link, kept only for Undo, refers to nothing: deleting its target
// asks nothing. Undone, the link counts again; a pasted link whose paste is
// undone counts no more.
TEST_F(TreeCommands, TheDeleteQuestionCountsOnlyTheLinksInTheTree)
{
  TDlgRec* Rec = NewDialog();
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
  TDlgTreeNode* E0 = AddUnder(Root);
  TDlgTreeNode* R0 = AddUnder(E0);
  TDlgTreeNode* E1 = AddUnder(Root);
  TDlgTreeNode* Link = LinkTo(R0, E1);
  const QString AskOne = QString::fromStdString(DeleteQuestion(1));

  Select(Link);
  Form->actDelete->trigger();
  EXPECT_FALSE(Link->IsInTree());
  Select(R0);
  Form->actDelete->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_FALSE(R0->IsInTree());

  Form->actUndo->trigger();
  Form->actUndo->trigger();
  ASSERT_TRUE(R0->IsInTree() && Link->IsInTree());
  EXPECT_EQ(Link->Data()->Target, R0->Data());
  Select(R0);
  Script.Answers = {mrNo};
  Form->actDelete->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, AskOne);
  EXPECT_TRUE(R0->IsInTree());

  Script.Messages.clear();
  LinkTo(R0, E1);
  Form->actUndo->trigger();
  Select(R0);
  Script.Answers = {mrNo};
  Form->actDelete->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, AskOne);
}

TEST_F(TreeCommands, DeleteWithoutLinksAsksNothingAndRootStays)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("pgs_messenger.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Root = Rec->Tree->FirstTopLevel();
  TDlgTreeNode* Doomed = Find(*Rec->Tree, [](const TDlgNode& N) {
    return !N.IsLink && N.OnDestroy.Count() == 0 && N.TreeNode->HasChildren();
  });
  ASSERT_TRUE(Doomed);
  for (TDlgTreeNode* Nothing : {Root, static_cast<TDlgTreeNode*>(nullptr)}) {
    if (Nothing)
      Select(Nothing);
    else
      Probe::SetCurNode(*Form, nullptr);
    Form->actDelete->trigger();
    EXPECT_FALSE(Rec->IsModified());
  }
  ASSERT_TRUE(Root->IsInTree());
  Select(Doomed);
  Form->actDelete->trigger();
  EXPECT_FALSE(Doomed->IsInTree());
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_TRUE(TfmMurmelo::NodeOf(Current()) || Current() == Root);
  EXPECT_EQ(ReloadDifference(*Rec), "");
}

// Cut and Paste is one move: the node keeps its dialog node, so the links to
// it and into its subtree stay bound and the view keeps what was open below
// it; the mark becomes a copy, so the next Paste adds a copy.
TEST_F(TreeCommands, CutAndPasteMovesTheSubtreeWithItsLinksAndExpansion)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  QAbstractItemModelTester Tester(Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy Resets(Rec->Model.get(), &QAbstractItemModel::modelReset);
  TDlgTreeNode* Moved = InnerEntry(*Rec->Tree);
  ASSERT_TRUE(Moved);
  TDlgTreeNode* Place = ReplyOutside(*Rec->Tree, Moved, 2);
  ASSERT_TRUE(Place);
  TDlgNode* Data = Moved->Data();
  TDlgTreeNode* Inner = Moved->FirstChild();
  TDlgTreeNode* ToMoved = LinkTo(Moved, ReplyOutside(*Rec->Tree, Moved, 0));
  TDlgTreeNode* ToInner = LinkTo(Inner->FirstChild(), ReplyOutside(*Rec->Tree, Moved, 1));
  const int Links = Data->OnDestroy.Count();
  ASSERT_EQ(Links, 1);
  const int64_t Nodes = Rec->Tree->NodeCount();
  Select(Inner);
  Rec->TreeView->expand(Rec->Model->IndexOf(Inner));
  Rec->TreeView->collapse(Rec->Model->IndexOf(Place));

  Select(Moved);
  Form->actCut->trigger();
  EXPECT_EQ(Marks().CutNode(), Moved);
  Select(Place);
  Form->actPaste->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Moved->Parent(), Place);
  EXPECT_EQ(Place->LastChild(), Moved);
  EXPECT_EQ(Moved->Data(), Data);
  EXPECT_EQ(Data->OnDestroy.Count(), Links);
  for (TDlgTreeNode* Link : {ToMoved, ToInner}) {
    EXPECT_TRUE(Link->IsInTree());
    EXPECT_TRUE(Link->Data()->Target->TreeNode->IsInTree());
  }
  EXPECT_EQ(ToInner->Data()->Target, Inner->FirstChild()->Data());
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes);
  EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Place)));
  EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Moved)));
  EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Inner)));
  EXPECT_EQ(Current(), Place) << "the selection stays";
  EXPECT_EQ(Rec->TreeView->currentIndex(), Rec->Model->IndexOf(Place));
  EXPECT_EQ(Marks().CopyNode(), Moved);
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Resets.count(), 0);
  EXPECT_EQ(ReloadDifference(*Rec), "");

  Form->actPaste->trigger();
  ASSERT_EQ(Place->ChildCount(), Moved->Row() + 2);
  EXPECT_NE(Place->LastChild()->Data(), Data);
  EXPECT_FALSE(Place->LastChild()->HasChildren());
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes + 1);
  EXPECT_EQ(ReloadDifference(*Rec), "");
}

TEST_F(TreeCommands, CutPastedIntoItsOwnSubtreeMovesNothingButCounts)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Cut = Find(*Rec->Tree, [](const TDlgNode& N) {
    return !N.IsLink && N.TreeNode->HasChildren() && N.TreeNode->FirstChild()->HasChildren();
  });
  ASSERT_TRUE(Cut);
  TDlgTreeNode* Inside = Find(*Rec->Tree, [&](const TDlgNode& N) {
    return Reply(N) && Cut->Contains(N.TreeNode) && N.TreeNode->Parent() != Cut;
  });
  ASSERT_TRUE(Inside);
  TDlgTreeNode* Parent = Cut->Parent();
  const int Row = Cut->Row();
  Select(Cut);
  Form->actCut->trigger();
  Select(Inside);
  Form->actPaste->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Cut->Parent(), Parent);
  EXPECT_EQ(Cut->Row(), Row);
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Marks().CopyNode(), Cut);
  EXPECT_EQ(Current(), Inside);
  EXPECT_EQ(ReloadDifference(*Rec), "");
}

// However the marked node goes, the mark goes with it at once and Paste As
// Link has nothing left to use (a plain Paste still has the snapshot taken
// at the mark); a mark elsewhere stays.
TEST_F(TreeCommands, AMarkWhoseNodeGoesIsDroppedAtOnce)
{
  NEED_FIXTURES();
  struct TCase
  {
    const char* Name;
    std::function<TDlgTreeNode*(TDlgTree&)> Mark;
    std::function<void(TDlgRec&, TDlgTreeNode*)> Remove;
  };
  auto DeleteThrough = [this](TDlgTreeNode* Node) {
    Select(Node);
    Script.Answers = {mrYes};
    Form->actDelete->trigger();
    Script.Messages.clear();
  };
  const TCase Cases[] = {
      {"deleted alone", [](TDlgTree& T) { return Find(T, Entry, 3); },
       [&](TDlgRec&, TDlgTreeNode* Marked) { DeleteThrough(Marked); }},
      {"deleted with its parent",
       [](TDlgTree& T) { return Find(T, [](const TDlgNode& N) { return N.TreeNode->Parent()->Data(); }); },
       [&](TDlgRec&, TDlgTreeNode* Marked) { DeleteThrough(Marked->Parent()); }},
      {"a link whose target went", [](TDlgTree& T) { return Find(T, Link, 5); },
       [&](TDlgRec&, TDlgTreeNode* Marked) { DeleteThrough(Marked->Data()->Target->TreeNode); }},
      {"its document closed", [](TDlgTree& T) { return Find(T, Reply); },
       [this](TDlgRec&, TDlgTreeNode*) { Probe::CloseUnasked(*Form, 1); }},
  };
  TDlgRec* Keep = Load("pgs_messenger.dlg");
  ASSERT_TRUE(Keep);
  for (bool Cut : {false, true})
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (Cut ? " (cut)" : " (copy)"));
      TDlgRec* Rec = Load("kpb_banker.dlg");
      ASSERT_TRUE(Rec);
      ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 2);
      TDlgTreeNode* Marked = Case.Mark(*Rec->Tree);
      ASSERT_TRUE(Marked);
      Select(Marked);
      Probe::Mark(*Form, Cut);
      // A node elsewhere that goes leaves the mark alone.
      TDlgTreeNode* Elsewhere = Find(*Rec->Tree, [&](const TDlgNode& N) {
        return !N.IsLink && N.OnDestroy.Count() == 0 && !N.TreeNode->Contains(Marked) &&
               !Marked->Contains(N.TreeNode) &&
               (!Marked->Data()->IsLink || !N.TreeNode->Contains(Marked->Data()->Target->TreeNode));
      });
      ASSERT_TRUE(Elsewhere);
      DeleteThrough(Elsewhere);
      ASSERT_TRUE(Marked->IsInTree());
      EXPECT_EQ(Marks().Source(), Marked);
      Select(Marked);
      Probe::Mark(*Form, Cut);
      ASSERT_TRUE(PasteEnabled());
      Case.Remove(*Rec, Marked);
      EXPECT_EQ(Marks().Source(), nullptr);
      EXPECT_FALSE(Form->actPasteLink->isEnabled());
      EXPECT_TRUE(Form->actPaste->isEnabled()) << "the snapshot stays";

      // Pasting as a link anyway pastes nothing.
      MakeCurrent(Form->DlgTabs->Tabs()->count() - 1);
      TDlgRec* Now = Form->DocumentAt(-1);
      Select(Now->Tree->FirstTopLevel());
      const int64_t Nodes = Now->Tree->NodeCount();
      Probe::Paste(*Form, true);
      EXPECT_EQ(Now->Tree->NodeCount(), Nodes);
      EXPECT_TRUE(Script.Messages.empty());
      if (Form->DlgTabs->Tabs()->count() == 2)
        Probe::CloseUnasked(*Form, 1);
    }
}

TEST_F(TreeCommands, ExpandAllOpensEveryNodeAndCollapseAllClosesThemAll)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  auto Count = [&](bool Expanded) {
    int Result = 0;
    for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
      Result += N->HasChildren() && Rec->TreeView->isExpanded(Rec->Model->IndexOf(N)) == Expanded;
    return Result;
  };
  Form->actExpand->trigger();
  EXPECT_EQ(Count(false), 0);
  EXPECT_GT(Count(true), 10);
  Form->actCollapse->trigger();
  EXPECT_EQ(Count(true), 0);
  EXPECT_FALSE(Rec->TreeView->isExpanded(Rec->Model->index(0, 0))) << "Root too";

  Form->meText->setFocus();
  Form->actFocus->trigger();
  EXPECT_TRUE(Rec->TreeView->hasFocus());
}

// Qt's tree view lays out its open rows by going down one call per level, so
// a chain opened all the way overflows the stack (at about 26,000 levels).
// However a row gets expanded, rows from TDlgTreeView::MaxOpenLevel on stay
// collapsed, the status bar says so, and the chain still saves and closes.
TEST_F(TreeCommands, ADeepChainOpensOnlyAsFarAsTheViewCanLayOut)
{
  // Far past where the stack gave out, and small enough to be quick.
  constexpr int Depth = 40000;
  constexpr int Limit = TDlgTreeView::MaxOpenLevel;
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const std::string Path = QFile::encodeName(Folder.filePath(QStringLiteral("deep.dlg"))).toStdString();
  {
    TDlgTree Chain;
    BuildDeepChain(Chain, Depth);
    TMemoryStream Bytes;
    WriteDialogToStream(Chain, TDlgFileValues(), &Bytes);
    ASSERT_TRUE(SaveFileSafely(Path, Bytes.Memory(), Bytes.Bytes().size()));
  }
  auto File = std::make_shared<TKovaFile>();
  ASSERT_EQ(File->Open(Path), rcOK);
  Form->LoadDialog(File, "");
  File.reset();
  ASSERT_EQ(Form->DlgTabs->Tabs()->count(), 1);
  MakeCurrent(0);
  Probe::EnableDocActions(*Form, true);
  TDlgRec* Rec = Form->DocumentAt(0);
  ASSERT_EQ(Rec->Tree->NodeCount(), Depth + 1);
  TDlgTreeView* View = Rec->TreeView;

  // The chain by level: Lines[L] lies at level L, "Root" at 0.
  std::vector<TDlgTreeNode*> Lines;
  for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->FirstChild())
    Lines.push_back(N);
  ASSERT_EQ(Lines.size(), static_cast<size_t>(Depth + 1));
  auto Open = [&](int Level) { return View->isExpanded(Rec->Model->IndexOf(Lines[size_t(Level)])); };
  const QString Told = QStringLiteral("Lines more than %1 levels deep stay collapsed").arg(Limit);
  auto ExpectOpenAsFarAsAllowed = [&](const char* How) {
    SCOPED_TRACE(How);
    EXPECT_TRUE(Open(0));
    EXPECT_TRUE(Open(Limit - 1));
    EXPECT_FALSE(Open(Limit));
    EXPECT_FALSE(Open(Limit + 1));
    EXPECT_TRUE(Form->StatusText->text().startsWith(Told)) << Form->StatusText->text().toStdString();
    // The deepest row shown is laid out, and the last one.
    const QModelIndex Last = Rec->Model->IndexOf(Lines[Limit]);
    EXPECT_EQ(View->indexBelow(Rec->Model->IndexOf(Lines[Limit - 1])), Last);
    EXPECT_FALSE(View->indexBelow(Last).isValid());
    View->repaint();
  };

  Form->actExpand->trigger();
  ExpectOpenAsFarAsAllowed("Expand All");

  Form->actCollapse->trigger();
  EXPECT_FALSE(Open(0));
  Form->StatusText->clear();
  Select(Lines[0]);
  QTest::keyClick(View, Qt::Key_Asterisk);
  ExpectOpenAsFarAsAllowed("'*' on Root");

  // Row by row from the deepest open one on: it stays collapsed.
  Form->StatusText->clear();
  View->expand(Rec->Model->IndexOf(Lines[Limit]));
  ExpectOpenAsFarAsAllowed("a row expanded below the last level");
  QTest::keyClick(View, Qt::Key_Asterisk);
  ExpectOpenAsFarAsAllowed("'*' on a row below");

  // Selecting a line too deep to show selects the deepest line above it;
  // Qt's own expanding of the parents of a row it scrolls to stops there too.
  Form->actCollapse->trigger();
  Form->StatusText->clear();
  Probe::Select(*Form, Lines.back());
  EXPECT_EQ(Current(), Lines[Limit]);
  ExpectOpenAsFarAsAllowed("selecting the deepest line");
  Form->actCollapse->trigger();
  View->scrollTo(Rec->Model->IndexOf(Lines[Limit + 100]));
  EXPECT_FALSE(Open(Limit));
  EXPECT_TRUE(Open(Limit - 1));

  // Collapsing a row in the middle and opening it again lays out the open
  // rows below it once more.
  View->collapse(Rec->Model->IndexOf(Lines[10]));
  View->expand(Rec->Model->IndexOf(Lines[10]));
  EXPECT_TRUE(Open(Limit - 1));

  // Saved whole, though the window shows only part of it.
  const QString Saved = Folder.filePath(QStringLiteral("saved.dlg"));
  Script.ModalHandlers.push_back([this, Saved](QDialog& Dialog) {
    auto& Wiz = dynamic_cast<TfmWiz&>(Dialog);
    Wiz.rbSaveDlg->setChecked(true);
    Script.FileNames.push_back(Saved);
    Wiz.btNext->click();
    return Wiz.result();
  });
  Form->actSave->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  {
    TKovaFile Again(QFile::encodeName(Saved).toStdString());
    TDlgTree Tree;
    TDlgFileValues Values;
    ASSERT_EQ(LoadDialogTree(Again.Gff, Tree, Values), dlrOK);
    EXPECT_EQ(Tree.NodeCount(), Depth + 1);
  }

  // Deleting the chain from a line near the top, with its open rows, and
  // bringing it back.
  Form->actExpand->trigger();
  Select(Lines[5]);
  Form->actDelete->trigger();
  EXPECT_EQ(Rec->Tree->NodeCount(), 5);
  Rec->UndoStack->undo();
  ASSERT_EQ(Rec->Tree->NodeCount(), Depth + 1);
  Form->actExpand->trigger();
  EXPECT_TRUE(Open(Limit - 1));
  EXPECT_FALSE(Open(Limit));
  // Undone back to what was saved: nothing to ask.
  Form->actClose->trigger();
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Form->DlgTabs->Tabs()->count(), 0);
}

// A link whose target lies too deep to show leads to the deepest line above
// the target.
TEST_F(TreeCommands, ALinkToALineTooDeepToShowLeadsAsFarAsTheTreeGoes)
{
  constexpr int Limit = TDlgTreeView::MaxOpenLevel;
  Form->actNew->trigger();
  TDlgRec* Rec = Form->DocumentAt(0);
  Rec->Tree->Clear();
  TDlgTreeNode* Deepest = BuildDeepChain(*Rec->Tree, Limit + 50);
  ASSERT_TRUE(Deepest->Data()->IsReply) << "an even depth ends in a reply";
  TDlgTreeNode* First = Rec->Tree->FirstTopLevel()->FirstChild();
  auto Link = std::make_unique<TDlgNode>();
  Link->IsReply = true;
  Link->IsLink = true;
  Link->SetTarget(Deepest->Data());
  TDlgTreeNode* LinkNode = Rec->Tree->AddChild(First, std::move(Link));
  MakeCurrent(0);
  Select(LinkNode);
  Probe::DoubleClick(*Form, Rec->TreeView);
  TDlgTreeNode* Shown = Deepest;
  while (TDlgTreeView::Level(Rec->Model->IndexOf(Shown)) > Limit)
    Shown = Shown->Parent();
  EXPECT_EQ(Rec->Model->NodeAt(Rec->TreeView->currentIndex()), Shown);
  EXPECT_FALSE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Shown)));
  EXPECT_TRUE(Rec->TreeView->isExpanded(Rec->Model->IndexOf(Shown->Parent())));
  EXPECT_TRUE(Form->StatusText->text().startsWith(QStringLiteral("Lines more than")));
}

// The popup makes the node under the point current and selected; over empty
// space nothing is current, so Add goes to "Root" and Copy marks nothing.
TEST_F(TreeCommands, PopupMakesTheNodeUnderThePointCurrent)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Load("pgs_messenger.dlg");
  ASSERT_TRUE(Rec);
  QTreeView* View = Rec->TreeView;
  ASSERT_TRUE(QTest::qWaitFor([&] { return View->isVisible(); }, 2000));
  auto PopupAt = [&](const QPoint& At) {
    QContextMenuEvent Request(QContextMenuEvent::Mouse, At, View->viewport()->mapToGlobal(At));
    QApplication::sendEvent(View->viewport(), &Request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->popTree->isVisible(); }, 2000));
    Form->popTree->hide();
  };
  TDlgTreeNode* Greeting = Rec->Tree->FirstTopLevel()->FirstChild();
  const QRect Row = View->visualRect(Rec->Model->IndexOf(Greeting));
  PopupAt(Row.center());
  EXPECT_EQ(Current(), Greeting);
  EXPECT_EQ(View->currentIndex(), Rec->Model->IndexOf(Greeting));
  EXPECT_TRUE(Form->meText->isEnabled());
  EXPECT_TRUE(Form->actCopy->isEnabled());

  PopupAt(QPoint(5, View->viewport()->height() - 5));
  EXPECT_EQ(Current(), nullptr);
  EXPECT_FALSE(View->selectionModel()->hasSelection());
  EXPECT_FALSE(Form->meText->isEnabled());
  EXPECT_FALSE(Form->actCopy->isEnabled());
  Form->actCopy->setEnabled(true);
  Form->actCopy->trigger();
  EXPECT_EQ(Marks().Source(), nullptr);
  const int TopLines = Rec->Tree->FirstTopLevel()->ChildCount();
  Form->actAdd->trigger();
  EXPECT_EQ(Rec->Tree->FirstTopLevel()->ChildCount(), TopLines + 1);
  ASSERT_TRUE(TfmMurmelo::NodeOf(Current()));
  EXPECT_FALSE(TfmMurmelo::NodeOf(Current())->IsReply);
  EXPECT_TRUE(Script.Messages.empty());
}

} // namespace
