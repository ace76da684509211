#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgLoader.h"
#include "Class_DlgRec.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "TestDialogs.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QUndoGroup>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TfmMurmeloProbe
{
  static void Execute(TfmMurmelo& Form, TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
  {
    Form.PushCommand(Rec, std::move(Command));
  }
  static void MarkSaved(TfmMurmelo& Form, TDlgRec& Rec) { Form.MarkSaved(Rec); }
  static TDlgTreeNode* CurNode(TfmMurmelo& Form) { return Form.FCurNode; }
  // What closing a tab does to the document, without the question.
  static void Close(TfmMurmelo& Form, int TabIndex)
  {
    Form.FreeDocument(Form.DocumentAt(TabIndex));
    Form.DlgTabs->Tabs()->removeTab(TabIndex);
  }
};
using Probe = TfmMurmeloProbe;

namespace {

using TBytes = std::vector<uint8_t>;

std::shared_ptr<TKovaFile> OpenFixture(const std::string& Name)
{
  auto File = std::make_shared<TKovaFile>();
  EXPECT_EQ(File->Open(MURMELO_FIXTURE_DIR "/dlg/" + Name), rcOK) << Name;
  return File;
}

// What the library writes for a conversation.
TBytes Written(TDlgTree& Tree, const TDlgFileValues& Values)
{
  TMemoryStream Out;
  BuildDialogGff(Tree, Values)->SaveToStream(&Out);
  return Out.Bytes();
}

// The Nth node (from 0) for which Pick holds, in pre-order.
TDlgTreeNode* Find(const TDlgTree& Tree, const std::function<bool(const TDlgNode&)>& Pick, int Nth = 0)
{
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && Pick(*N->Data()) && Nth-- == 0)
      return N;
  ADD_FAILURE() << "no such node";
  return nullptr;
}

bool IsEntry(const TDlgNode& N)
{
  return !N.IsReply && !N.IsLink;
}
bool IsReply(const TDlgNode& N)
{
  return N.IsReply && !N.IsLink;
}
bool IsLink(const TDlgNode& N)
{
  return N.IsLink;
}
bool IsLinkedEntry(const TDlgNode& N)
{
  return IsEntry(N) && N.OnDestroy.Count() > 0 && N.TreeNode->HasChildren();
}

// A reply neither above nor below Cut, other than its parent.
TDlgTreeNode* MoveDestination(const TDlgTree& Tree, const TDlgTreeNode* Cut)
{
  return Find(Tree, [Cut](const TDlgNode& N) {
    return IsReply(N) && N.TreeNode != Cut->Parent() && !Cut->Contains(N.TreeNode) &&
           !N.TreeNode->Contains(Cut);
  });
}

std::unique_ptr<TDlgCommand> Paste(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink, bool Cut)
{
  TDlgEditResult Result = deNothing;
  auto Command = MakePasteCommand(Source, Parent, AsLink, Cut, Result);
  EXPECT_TRUE(Result == deOK || Result == deMoveInside) << DlgEditMessage(Result);
  return Command;
}

std::unique_ptr<TDlgCommand> Field(TDlgTreeNode* Node, TDlgField Field, TDlgFieldValue Value)
{
  return std::make_unique<TDlgSetFieldCommand>(*Node->Data(), Field, std::move(Value));
}

TGffLocString TwoLanguages()
{
  TGffLocString Text;
  Text.SetString(0, "Gold, then.");
  Text.SetString(5, "Alors, de l'or.");
  return Text;
}

// One command of the panel or of the tree: how the window gets it, and the
// same change made directly on another load of the file.
struct TCase
{
  const char* Caption;
  std::function<std::unique_ptr<TDlgCommand>(TDlgTree&, TDlgFileValues&)> Make;
  std::function<void(TDlgTree&, TDlgFileValues&)> Direct;
};

const std::vector<TCase>& Cases()
{
  static const std::vector<TCase> Table = {
      {"Add",
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgEditResult R;
         return MakeAddCommand(T, nullptr, R);
       },
       [](TDlgTree& T, TDlgFileValues&) { AddDialogNode(T, nullptr); }},
      {"Edit Speaker",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsEntry, 3), dfSpeaker, "Banker"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 3)->Data()->Speaker = "Banker"; }},
      {"Paste",
       [](TDlgTree& T, TDlgFileValues&) {
         return Paste(Find(T, IsEntry, 1), Find(T, IsReply, 3), false, false);
       },
       [](TDlgTree& T, TDlgFileValues&) {
         PasteDialogNode(Find(T, IsEntry, 1), Find(T, IsReply, 3), false);
       }},
      {"Edit Condition Script",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsEntry, 4), dfActive, "kpb_has_gold"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 4)->Data()->Active = "kpb_has_gold"; }},
      {"Paste As Link",
       [](TDlgTree& T, TDlgFileValues&) {
         return Paste(Find(T, IsEntry, 1), Find(T, IsReply, 3), true, false);
       },
       [](TDlgTree& T, TDlgFileValues&) { PasteDialogNode(Find(T, IsEntry, 1), Find(T, IsReply, 3), true); }},
      {"Edit Action Script",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsReply, 1), dfScript, "kpb_pay"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 1)->Data()->Script = "kpb_pay"; }},
      {"Move",
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgTreeNode* Cut = Find(T, IsLinkedEntry, 2);
         return Paste(Cut, MoveDestination(T, Cut), false, true);
       },
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgTreeNode* Cut = Find(T, IsLinkedEntry, 2);
         T.MoveSubtree(Cut, MoveDestination(T, Cut));
       }},
      {"Edit Animation",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsEntry, 2), dfAnimation, 88u); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 2)->Data()->Animation = 88; }},
      {"Delete", [](TDlgTree& T, TDlgFileValues&) { return MakeDeleteCommand(Find(T, IsLinkedEntry, 2)); },
       [](TDlgTree& T, TDlgFileValues&) { T.DeleteNode(Find(T, IsLinkedEntry, 2)); }},
      {"Edit Sound",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsReply, 2), dfSound, "vs_coins"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 2)->Data()->Sound = "vs_coins"; }},
      {"Edit Camera Zoom",
       [](TDlgTree&, TDlgFileValues& V) {
         return std::make_unique<TDlgSetFileValueCommand>(V, dffPreventZoomIn, uint32_t(!V.PreventZoomIn));
       },
       [](TDlgTree&, TDlgFileValues& V) { V.PreventZoomIn = !V.PreventZoomIn; }},
      {"Edit Quest",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsEntry, 5), dfQuest, "kpb_debt"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 5)->Data()->Quest = "kpb_debt"; }},
      {"Edit Comment",
       [](TDlgTree& T, TDlgFileValues&) { return Field(Find(T, IsLink, 1), dfComment, "see above"); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsLink, 1)->Data()->Comment = "see above"; }},
      {"Edit End Script",
       [](TDlgTree&, TDlgFileValues& V) {
         return std::make_unique<TDlgSetFileValueCommand>(V, dffEndConversation, std::string("kpb_bye"));
       },
       [](TDlgTree&, TDlgFileValues& V) { V.EndConversation = "kpb_bye"; }},
      // Typed into the text box.
      {"Edit Text",
       [](TDlgTree& T, TDlgFileValues&) { return MakeTypedTextCommand(*Find(T, IsEntry, 6)->Data(), "Hm."); },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 6)->Data()->Text.SetDefault("Hm."); }},
      {"Move",
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgTreeNode* E = Find(T, IsEntry, 0);
         return Paste(E, E->FirstChild(), false, true);
       },
       [](TDlgTree&, TDlgFileValues&) {}},
      // The string editor's OK.
      {"Edit Text",
       [](TDlgTree& T, TDlgFileValues&) {
         return std::make_unique<TDlgSetTextCommand>(*Find(T, IsReply, 4)->Data(), TwoLanguages(),
                                                     "Gold, then.");
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 4)->Data()->Text.Assign(TwoLanguages()); }},
      {"Delete", [](TDlgTree& T, TDlgFileValues&) { return MakeDeleteCommand(Find(T, IsLink, 3)); },
       [](TDlgTree& T, TDlgFileValues&) { T.DeleteNode(Find(T, IsLink, 3)); }},
      {"Edit Abort Script",
       [](TDlgTree&, TDlgFileValues& V) {
         return std::make_unique<TDlgSetFileValueCommand>(V, dffEndConverAbort, std::string("kpb_abort"));
       },
       [](TDlgTree&, TDlgFileValues& V) { V.EndConverAbort = "kpb_abort"; }},
      {"Add",
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgEditResult R;
         return MakeAddCommand(T, Find(T, IsReply, 2), R);
       },
       [](TDlgTree& T, TDlgFileValues&) { AddDialogNode(T, Find(T, IsReply, 2)); }},
  };
  return Table;
}

class Undo : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Form = std::make_unique<TfmMurmelo>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }

  // A document of the window, its model watched and its tree open.
  TDlgRec* Load(const std::string& Name)
  {
    Form->LoadDialog(OpenFixture(Name), "");
    TDlgRec* Rec = Form->DocumentAt(Form->DlgTabs->Tabs()->count() - 1);
    EXPECT_TRUE(Rec);
    if (Rec) {
      Testers.push_back(std::make_unique<QAbstractItemModelTester>(
          Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
      Rec->TreeView->expandAll();
    }
    return Rec;
  }
  TBytes Written(TDlgRec& Rec) { return ::Written(*Rec.Tree, Rec.Values); }
  void Execute(TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
  {
    ASSERT_TRUE(Command);
    Probe::Execute(*Form, Rec, std::move(Command));
  }
  QString Caption(int Tab) const { return Form->DlgTabs->Tabs()->tabText(Tab); }

  TScriptedDialogs Script;
  std::unique_ptr<TfmMurmelo> Form;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> Testers;
};

// Each command alone: done, undone and redone through the window's actions,
// the conversation written after every step as expected.
TEST_F(Undo, EachCommandIsUndoneAndRedoneThroughTheActions)
{
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  const TBytes Start = Written(*Rec);
  for (const TCase& Case : Cases()) {
    SCOPED_TRACE(Case.Caption);
    const QString Step = QString::fromLatin1(Case.Caption);
    auto Other = OpenFixture("kpb_banker.dlg");
    TDlgTree Tree;
    TDlgFileValues Values;
    ASSERT_EQ(LoadDialogTree(Other->Gff, Tree, Values), dlrOK);
    Case.Direct(Tree, Values);
    const TBytes Expected = ::Written(Tree, Values);

    Execute(*Rec, Case.Make(*Rec->Tree, Rec->Values));
    EXPECT_EQ(Written(*Rec), Expected);
    EXPECT_TRUE(Form->actUndo->isEnabled());
    EXPECT_EQ(Form->actUndo->text(), QStringLiteral("Undo ") + Step);
    EXPECT_EQ(Form->actUndo->toolTip(), QStringLiteral("Undo ") + Step);
    EXPECT_FALSE(Form->actRedo->isEnabled());

    Form->actUndo->trigger();
    EXPECT_EQ(Written(*Rec), Start);
    EXPECT_FALSE(Form->actUndo->isEnabled());
    EXPECT_EQ(Form->actUndo->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(Form->actRedo->isEnabled());
    EXPECT_EQ(Form->actRedo->text(), QStringLiteral("Redo ") + Step);

    Form->actRedo->trigger();
    EXPECT_EQ(Written(*Rec), Expected);
    Form->actUndo->trigger();
    EXPECT_EQ(Written(*Rec), Start);
  }
}

// Twenty mixed steps on one document, each state of the file kept; undone
// back to the start they give the file's own bytes, redone every state
// again.
TEST_F(Undo, TwentyMixedStepsGoBackToTheFileAndForwardAgain)
{
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  std::vector<TBytes> States{Written(*Rec)};
  for (const TCase& Case : Cases()) {
    Execute(*Rec, Case.Make(*Rec->Tree, Rec->Values));
    States.push_back(Written(*Rec));
  }
  ASSERT_EQ(Rec->UndoStack->count(), 20);
  for (size_t Step = States.size() - 1; Step-- > 0;) {
    Form->actUndo->trigger();
    ASSERT_EQ(Written(*Rec), States[Step]) << "undone to step " << Step;
  }
  EXPECT_FALSE(Form->actUndo->isEnabled());
  for (size_t Step = 1; Step < States.size(); ++Step) {
    Form->actRedo->trigger();
    ASSERT_EQ(Written(*Rec), States[Step]) << "redone to step " << Step;
  }
  EXPECT_FALSE(Form->actRedo->isEnabled());
}

// In legionmerch a link to the line lies in another branch. Every link
// comes back where it was, bound to the same line, and the line is
// selected again.
TEST_F(Undo, UndoingADeleteBringsBackEveryLink)
{
  TDlgRec* Rec = Load("legionmerch.dlg");
  ASSERT_TRUE(Rec);
  const TBytes Start = Written(*Rec);
  TDlgTreeNode* Target = nullptr;
  for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && (!Target || N->Data()->OnDestroy.Count() > Target->Data()->OnDestroy.Count()))
      Target = N;
  ASSERT_TRUE(Target && Target->Data()->OnDestroy.Count() > 0);
  struct TLink
  {
    TDlgTreeNode* Node;
    TDlgTreeNode* Parent;
    int Row;
    TDlgNode* Bound;
  };
  std::vector<TLink> Links;
  for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->IsLink)
      Links.push_back({N, N->Parent(), N->Row(), N->Data()->Target});
  const int64_t Nodes = Rec->Tree->NodeCount();

  Execute(*Rec, MakeDeleteCommand(Target));
  EXPECT_LT(Rec->Tree->NodeCount(), Nodes - Target->Data()->OnDestroy.Count());
  int Gone = 0;
  for (const TLink& Link : Links)
    Gone += !Link.Node->IsInTree();
  EXPECT_GE(Gone, Target->Data()->OnDestroy.Count());
  EXPECT_NE(Rec->Model->NodeAt(Rec->TreeView->currentIndex()), Target);

  Form->actUndo->trigger();
  EXPECT_EQ(Rec->Tree->NodeCount(), Nodes);
  for (const TLink& Link : Links) {
    ASSERT_TRUE(Link.Node->IsInTree());
    EXPECT_EQ(Link.Node->Parent(), Link.Parent);
    EXPECT_EQ(Link.Node->Row(), Link.Row);
    EXPECT_EQ(Link.Node->Data()->Target, Link.Bound);
    EXPECT_TRUE(Rec->Model->IndexOf(Link.Node).isValid());
  }
  EXPECT_EQ(Written(*Rec), Start);
  EXPECT_EQ(Rec->Model->NodeAt(Rec->TreeView->currentIndex()), Target);
  EXPECT_EQ(Probe::CurNode(*Form), Target);
}

TEST_F(Undo, TheModifiedMarkFollowsTheSavedState)
{
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  const QString Name = QStringLiteral("kpb_banker.dlg");
  const QString Starred = Name + QStringLiteral(" *");
  TDlgTreeNode* Node = Find(*Rec->Tree, IsEntry, 3);
  auto Type = [&](const char* Typed) { Execute(*Rec, MakeTypedTextCommand(*Node->Data(), Typed)); };
  const std::string Before = Node->Data()->Text.GetDefault();

  Type("W");
  Type("We");
  EXPECT_EQ(Caption(0), Starred);
  EXPECT_TRUE(Rec->Modified);
  EXPECT_EQ(Rec->UndoStack->count(), 1) << "typing is one step";
  Type(Before.c_str());
  EXPECT_EQ(Caption(0), Name) << "typed back to where it was";
  EXPECT_FALSE(Rec->Modified);
  EXPECT_EQ(Rec->UndoStack->count(), 0);

  Type("Welcome");
  Form->actUndo->trigger();
  EXPECT_EQ(Caption(0), Name);
  EXPECT_FALSE(Rec->Modified);
  Form->actRedo->trigger();
  EXPECT_TRUE(Rec->Modified);

  // Saved: the state now is the clean one, in both directions.
  Probe::MarkSaved(*Form, *Rec);
  EXPECT_EQ(Caption(0), Name);
  EXPECT_FALSE(Rec->Modified);
  Type("Welcome!");
  EXPECT_EQ(Rec->UndoStack->count(), 2) << "no merge across the save";
  Form->actUndo->trigger();
  EXPECT_FALSE(Rec->Modified);
  Form->actUndo->trigger();
  EXPECT_EQ(Caption(0), Starred) << "back before the save differs from the file";
  EXPECT_TRUE(Rec->Modified);
  Form->actRedo->trigger();
  EXPECT_EQ(Caption(0), Name);

  // A new step after undoing past the save: the saved state is out of reach.
  Form->actUndo->trigger();
  Execute(*Rec, Field(Node, dfSpeaker, "Teller"));
  Form->actUndo->trigger();
  Form->actRedo->trigger();
  Form->actUndo->trigger();
  EXPECT_TRUE(Rec->Modified);
  EXPECT_EQ(Caption(0), Starred);
}

// Each document has its own steps; Undo acts on the current tab's.
TEST_F(Undo, UndoActsOnTheCurrentDocument)
{
  TDlgRec* First = Load("kpb_banker.dlg");
  TDlgRec* Second = Load("1to4.dlg");
  ASSERT_TRUE(First && Second);
  QTabBar* Tabs = Form->DlgTabs->Tabs();
  EXPECT_EQ(Form->UndoGroup->activeStack(), First->UndoStack.get());
  Execute(*First, Field(Find(*First->Tree, IsEntry, 0), dfSound, "a"));
  Tabs->setCurrentIndex(1);
  EXPECT_EQ(Form->UndoGroup->activeStack(), Second->UndoStack.get());
  EXPECT_FALSE(Form->actUndo->isEnabled());
  Tabs->setCurrentIndex(0);
  EXPECT_EQ(Form->actUndo->text(), QStringLiteral("Undo Edit Sound"));
  Form->actUndo->trigger();
  EXPECT_EQ(Find(*First->Tree, IsEntry, 0)->Data()->Sound, "");
}

// Ctrl+Z in a text box takes back its own typing; only once the box has
// nothing left does it reach the document's step. Ctrl+Y and Ctrl+Shift+Z
// bring the typing back.
TEST_F(Undo, KeysInATextBoxUndoItsTypingFirst)
{
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Node = Find(*Rec->Tree, IsEntry, 0);
  const std::string Sound = Node->Data()->Sound;
  QLineEdit* ComboLine = Form->cbScript->lineEdit();
  auto Text = [&](QWidget* Box) {
    if (auto* Memo = qobject_cast<QPlainTextEdit*>(Box))
      return Memo->toPlainText();
    return Box == Form->cbScript ? ComboLine->text() : static_cast<QLineEdit*>(Box)->text();
  };
  for (QWidget* Box : std::initializer_list<QWidget*>{Form->edSound, Form->meText, Form->cbScript}) {
    SCOPED_TRACE(Box->objectName().toStdString());
    Execute(*Rec, Field(Node, dfSound, "step"));
    ASSERT_EQ(Rec->UndoStack->index(), 1);
    Box->setEnabled(true);
    Box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Box; }, 2000));
    QTest::keyClicks(Box, QStringLiteral("abc"));
    ASSERT_EQ(Text(Box), QStringLiteral("abc"));

    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Text(Box), QStringLiteral("abc"));
    EXPECT_EQ(Rec->UndoStack->index(), 1) << "the document's step stays";
    QTest::keyClick(Box, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(Box), QStringLiteral("abc"));
    for (int Guard = 0; Guard < 5 && !Text(Box).isEmpty(); ++Guard)
      QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(Box), QString());
    EXPECT_EQ(Rec->UndoStack->index(), 1);
    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(Text(Box).isEmpty()) << "the typing comes back first";
    for (int Guard = 0; Guard < 5 && !Text(Box).isEmpty(); ++Guard)
      QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);

    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 0) << "nothing left in the box: the document's step";
    EXPECT_EQ(Node->Data()->Sound, Sound);
    QTest::keyClick(Box, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 0) << "the box brings its typing back first";
    EXPECT_FALSE(Text(Box).isEmpty());
    // Filled anew, as the panel is after every step, the box has nothing to
    // bring back.
    if (auto* Memo = qobject_cast<QPlainTextEdit*>(Box))
      Memo->setPlainText(QString());
    else
      (Box == Form->cbScript ? ComboLine : static_cast<QLineEdit*>(Box))->setText(QString());
    QTest::keyClick(Box, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 1);
    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 0);
  }
  // In the tree the keys are the document's at once.
  Execute(*Rec, Field(Node, dfSound, "step"));
  Rec->TreeView->setFocus();
  QTest::keyClick(Rec->TreeView, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Rec->UndoStack->index(), 0);
  QTest::keyClick(Rec->TreeView, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Rec->UndoStack->index(), 1);
}

// The typing of one visit to a box is one step; after the focus moved, the
// next typing in the same box is another.
TEST_F(Undo, MovingTheFocusEndsAStep)
{
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Node = Find(*Rec->Tree, IsEntry, 0);
  Form->edSpeaker->setEnabled(true);
  Form->edSpeaker->setFocus();
  Execute(*Rec, Field(Node, dfSpeaker, "G"));
  Execute(*Rec, Field(Node, dfSpeaker, "Gu"));
  Rec->TreeView->setFocus();
  Form->edSpeaker->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Form->edSpeaker; }, 2000));
  Execute(*Rec, Field(Node, dfSpeaker, "Guard"));
  EXPECT_EQ(Rec->UndoStack->count(), 2);
  Form->actUndo->trigger();
  EXPECT_EQ(Node->Data()->Speaker, "Gu");
}

// Closing a document frees its stack and every step on it, the steps that
// hold nodes out of the tree included; the leak checker sees the rest.
TEST_F(Undo, AClosedDocumentsStepsAreFreed)
{
  TDlgRec* Kept = Load("1to4.dlg");
  TDlgRec* Rec = Load("kpb_banker.dlg");
  ASSERT_TRUE(Kept && Rec);
  Form->DlgTabs->Tabs()->setCurrentIndex(1);
  TDlgEditResult Result = deNothing;
  Execute(*Rec, MakeDeleteCommand(Find(*Rec->Tree, IsLinkedEntry, 0)));
  Execute(*Rec, MakeAddCommand(*Rec->Tree, nullptr, Result));
  Execute(*Rec, Field(Find(*Rec->Tree, IsEntry, 0), dfComment, "gone soon"));
  Form->actUndo->trigger();
  Form->actUndo->trigger();
  ASSERT_TRUE(Form->actRedo->isEnabled());
  QPointer<QUndoStack> Watch = Rec->UndoStack.get();

  Testers.clear();
  Probe::Close(*Form, 1);
  EXPECT_TRUE(Watch.isNull());
  EXPECT_EQ(Form->UndoGroup->stacks().size(), 1);
  EXPECT_EQ(Form->UndoGroup->activeStack(), Kept->UndoStack.get());
  EXPECT_FALSE(Form->actUndo->isEnabled());
  EXPECT_FALSE(Form->actRedo->isEnabled());
  Probe::Close(*Form, 0);
  EXPECT_EQ(Form->UndoGroup->activeStack(), nullptr);
}

} // namespace
