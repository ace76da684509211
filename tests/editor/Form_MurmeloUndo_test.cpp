#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgLoader.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "Fixtures.h"
#include "Form_LocString.h"
#include "EditorFixture.h"
#include "TestDialogs.h"
#include "ReferenceDlgWriter.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QUndoGroup>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace {

using TBytes = std::vector<uint8_t>;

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

// The window as the user works it: a node chosen in the tree, a control
// edited, an action run.
struct TWindow
{
  TfmMurmelo& Form;
  TDlgRec& Rec;
  TScriptedDialogs& Script;

  TDlgTreeNode* Pick(const std::function<bool(const TDlgNode&)>& Which, int Nth) const
  {
    TDlgTreeNode* Node = Find(*Rec.Tree, Which, Nth);
    Probe::Select(Form, Node);
    return Node;
  }
  void PickRoot() const { Probe::Select(Form, DialogRoot(*Rec.Tree)); }
  void PickNode(TDlgTreeNode* Node) const { Probe::Select(Form, Node); }
};

// One command of the panel or of the tree: how the user gives it, and the
// same change made directly on another load of the file.
struct TCase
{
  const char* Caption;
  std::function<void(const TWindow&)> Do;
  std::function<void(TDlgTree&, TDlgFileValues&)> Direct;
};

const std::vector<TCase>& Cases()
{
  static const std::vector<TCase> Table = {
      {"Add",
       [](const TWindow& W) {
         W.PickRoot();
         W.Form.actAdd->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) { AddDialogNode(T, nullptr); }},
      {"Edit Speaker",
       [](const TWindow& W) {
         W.Pick(IsEntry, 3);
         W.Form.edSpeaker->setText(QStringLiteral("Banker"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 3)->Data()->Speaker = "Banker"; }},
      {"Paste",
       [](const TWindow& W) {
         W.Pick(IsEntry, 1);
         W.Form.actCopy->trigger();
         W.Pick(IsReply, 3);
         W.Form.actPaste->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) {
         PasteDialogNode(Find(T, IsEntry, 1), Find(T, IsReply, 3), false);
       }},
      {"Edit Condition Script",
       [](const TWindow& W) {
         W.Pick(IsEntry, 4);
         W.Form.cbActive->setEditText(QStringLiteral("kpb_has_gold"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 4)->Data()->Active = "kpb_has_gold"; }},
      {"Paste As Link",
       [](const TWindow& W) {
         W.Pick(IsEntry, 1);
         W.Form.actCopy->trigger();
         W.Pick(IsReply, 3);
         W.Form.actPasteLink->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) { PasteDialogNode(Find(T, IsEntry, 1), Find(T, IsReply, 3), true); }},
      {"Edit Action Script",
       [](const TWindow& W) {
         W.Pick(IsReply, 1);
         W.Form.cbScript->setEditText(QStringLiteral("kpb_pay"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 1)->Data()->Script = "kpb_pay"; }},
      {"Move",
       [](const TWindow& W) {
         TDlgTreeNode* Cut = W.Pick(IsLinkedEntry, 2);
         W.Form.actCut->trigger();
         W.PickNode(MoveDestination(*W.Rec.Tree, Cut));
         W.Form.actPaste->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) {
         TDlgTreeNode* Cut = Find(T, IsLinkedEntry, 2);
         T.MoveSubtree(Cut, MoveDestination(T, Cut));
       }},
      {"Edit Animation",
       [](const TWindow& W) {
         W.Pick(IsEntry, 2);
         W.Form.cbAnim->setCurrentIndex(1);
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 2)->Data()->Animation = 88; }},
      // With the question about the links, answered Yes.
      {"Delete",
       [](const TWindow& W) {
         W.Pick(IsLinkedEntry, 2);
         W.Form.actDelete->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) { T.DeleteNode(Find(T, IsLinkedEntry, 2)); }},
      {"Edit Sound",
       [](const TWindow& W) {
         W.Pick(IsReply, 2);
         W.Form.edSound->setText(QStringLiteral("vs_coins"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 2)->Data()->Sound = "vs_coins"; }},
      {"Edit Camera Zoom", [](const TWindow& W) { W.Form.ckNoZoom->click(); },
       [](TDlgTree&, TDlgFileValues& V) { V.PreventZoomIn = !V.PreventZoomIn; }},
      {"Edit Quest",
       [](const TWindow& W) {
         W.Pick(IsEntry, 5);
         W.Form.edQuest->setText(QStringLiteral("kpb_debt"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 5)->Data()->Quest = "kpb_debt"; }},
      {"Edit Comment",
       [](const TWindow& W) {
         W.Pick(IsLink, 1);
         W.Form.meComments->setPlainText(QStringLiteral("see above"));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsLink, 1)->Data()->Comment = "see above"; }},
      {"Edit End Script", [](const TWindow& W) { W.Form.cbNormal->setEditText(QStringLiteral("kpb_bye")); },
       [](TDlgTree&, TDlgFileValues& V) { V.EndConversation = "kpb_bye"; }},
      {"Edit Text",
       [](const TWindow& W) {
         W.Pick(IsEntry, 6);
         W.Form.meText->setPlainText(QStringLiteral("Hm."));
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsEntry, 6)->Data()->Text.SetDefault("Hm."); }},
      // Into its own subtree: nothing moves, yet it is a step.
      {"Move",
       [](const TWindow& W) {
         TDlgTreeNode* E = W.Pick(IsEntry, 0);
         W.Form.actCut->trigger();
         W.PickNode(E->FirstChild());
         W.Form.actPaste->trigger();
       },
       [](TDlgTree&, TDlgFileValues&) {}},
      // The string editor's OK.
      {"Edit Text",
       [](const TWindow& W) {
         W.Pick(IsReply, 4);
         W.Script.ModalHandlers.push_back([](QDialog& Dialog) {
           auto& Editor = static_cast<TfmLocString&>(Dialog);
           Editor.cbLang->setCurrentText(QStringLiteral("Spanish"));
           Editor.meText->setPlainText(QStringLiteral("Oro"));
           Editor.btOK->click();
           return Dialog.result();
         });
         W.Form.btLangs->click();
       },
       [](TDlgTree& T, TDlgFileValues&) { Find(T, IsReply, 4)->Data()->Text.SetString(8, "Oro"); }},
      {"Delete",
       [](const TWindow& W) {
         W.Pick(IsLink, 3);
         W.Form.actDelete->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) { T.DeleteNode(Find(T, IsLink, 3)); }},
      {"Edit Abort Script",
       [](const TWindow& W) { W.Form.cbAbort->setEditText(QStringLiteral("kpb_abort")); },
       [](TDlgTree&, TDlgFileValues& V) { V.EndConverAbort = "kpb_abort"; }},
      {"Add",
       [](const TWindow& W) {
         W.Pick(IsReply, 2);
         W.Form.actAdd->trigger();
       },
       [](TDlgTree& T, TDlgFileValues&) { AddDialogNode(T, Find(T, IsReply, 2)); }},
  };
  return Table;
}

class Undo : public TEditorFixture
{
protected:

  // Opens a fixture as the current document, its model watched and its
  // tree open.
  TDlgRec* Open(const std::string& Name)
  {
    Probe::Open(*Form, OpenDlgFixture(Name));
    TDlgRec* Rec = Form->DocumentAt(-1);
    EXPECT_TRUE(Rec);
    if (Rec) {
      Testers.push_back(std::make_unique<QAbstractItemModelTester>(
          Rec->Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
      Rec->TreeView->expandAll();
    }
    return Rec;
  }
  TBytes Written(TDlgRec& Rec) { return ::Written(*Rec.Tree, Rec.Values); }
  TWindow Window(TDlgRec& Rec) { return {*Form, Rec, Script}; }
  QString Caption(int Tab) const { return Form->DlgTabs->Tabs()->tabText(Tab); }

  std::vector<std::unique_ptr<QAbstractItemModelTester>> Testers;
};

// Each command alone, as the user gives it: done, undone and redone through
// the window's actions, the conversation written after every step as
// expected.
TEST_F(Undo, EachCommandIsUndoneAndRedoneThroughTheActions)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  const TBytes Start = Written(*Rec);
  for (const TCase& Case : Cases()) {
    SCOPED_TRACE(Case.Caption);
    const QString Step = QString::fromLatin1(Case.Caption);
    auto Other = OpenDlgFixture("kpb_banker.dlg");
    TDlgTree Tree;
    TDlgFileValues Values;
    ASSERT_EQ(LoadDialogTree(Other->Gff, Tree, Values), dlrOK);
    Case.Direct(Tree, Values);
    const TBytes Expected = ::Written(Tree, Values);

    Case.Do(Window(*Rec));
    ASSERT_EQ(Rec->UndoStack->count(), 1) << "one step";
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
    EXPECT_FALSE(Rec->IsModified());
    Rec->UndoStack->clear();
  }
}

// Twenty mixed steps on one document, each state of the file kept; undone
// back to the start they give the file's own bytes, redone every state
// again.
TEST_F(Undo, TwentyMixedStepsGoBackToTheFileAndForwardAgain)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  std::vector<TBytes> States{Written(*Rec)};
  for (const TCase& Case : Cases()) {
    Case.Do(Window(*Rec));
    States.push_back(Written(*Rec));
  }
  ASSERT_EQ(Rec->UndoStack->count(), 20);
  for (size_t Step = States.size() - 1; Step-- > 0;) {
    Form->actUndo->trigger();
    ASSERT_EQ(Written(*Rec), States[Step]) << "undone to step " << Step;
  }
  EXPECT_FALSE(Form->actUndo->isEnabled());
  EXPECT_FALSE(Rec->IsModified());
  for (size_t Step = 1; Step < States.size(); ++Step) {
    Form->actRedo->trigger();
    ASSERT_EQ(Written(*Rec), States[Step]) << "redone to step " << Step;
  }
  EXPECT_FALSE(Form->actRedo->isEnabled());
}

// In legionmerch a link to the line lies in another branch. Every link
// comes back where it was, bound to the same line, and the line is
// selected and shown again.
TEST_F(Undo, UndoingADeleteBringsBackEveryLink)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("legionmerch.dlg");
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
  const int LinksToIt = Target->Data()->OnDestroy.Count();

  Probe::Select(*Form, Target);
  Form->actDelete->trigger();
  ASSERT_EQ(Script.Messages.size(), 1u) << "the question about the links";
  EXPECT_LT(Rec->Tree->NodeCount(), Nodes - LinksToIt);
  int Gone = 0;
  for (const TLink& Link : Links)
    Gone += !Link.Node->IsInTree();
  EXPECT_GE(Gone, LinksToIt);
  EXPECT_NE(Probe::CurNode(*Form), Target);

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
  EXPECT_EQ(Form->meText->toPlainText(), CaptionText(Target->Data()->Text.GetDefault()));
}

// A link shows its line's text as it is now, whichever step made it so: the
// rows of the line and of every link to it follow an edit of the text, its
// undo and its redo, whether the link was selected meanwhile or not.
TEST_F(Undo, ALinkShowsItsLinesTextAfterEveryStep)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("legionmerch.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Line =
      Find(*Rec->Tree, [](const TDlgNode& N) { return !N.IsLink && N.OnDestroy.Count() > 0; });
  ASSERT_TRUE(Line);
  std::vector<TDlgTreeNode*> Links;
  for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->IsLink && N->Data()->Target == Line->Data())
      Links.push_back(N);
  ASSERT_FALSE(Links.empty());
  auto Shown = [&](const TDlgTreeNode* Node) {
    return Rec->Model->IndexOf(Node).data(Qt::DisplayRole).toString().toStdString();
  };
  const std::string Before = Shown(Line);
  for (TDlgTreeNode* Link : Links)
    ASSERT_EQ(Shown(Link), Before);

  Probe::Select(*Form, Line);
  Form->meText->setPlainText(QStringLiteral("Changed words"));
  struct TStep
  {
    const char* Name;
    QAction* Action;
    std::string Expected;
  };
  for (const TStep& Step :
       {TStep{"edited", nullptr, "Changed words"}, TStep{"undone", Form->actUndo, Before},
        TStep{"redone", Form->actRedo, "Changed words"}, TStep{"undone again", Form->actUndo, Before}}) {
    SCOPED_TRACE(Step.Name);
    // The step acts on whatever is selected; a link selected before it must
    // not keep what it showed then.
    Probe::Select(*Form, Links.front());
    if (Step.Action)
      Step.Action->trigger();
    EXPECT_EQ(Shown(Line), Step.Expected);
    for (TDlgTreeNode* Link : Links)
      EXPECT_EQ(Shown(Link), Step.Expected) << "link at row " << Link->Row();
  }
}

TEST_F(Undo, TheModifiedMarkFollowsTheSavedState)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  const QString Name = QStringLiteral("kpb_banker.dlg");
  const QString Starred = Name + QStringLiteral(" *");
  TDlgTreeNode* Node = Find(*Rec->Tree, IsEntry, 3);
  Probe::Select(*Form, Node);
  const QString Before = Form->meText->toPlainText();

  Form->meText->setPlainText(QStringLiteral("W"));
  Form->meText->setPlainText(QStringLiteral("We"));
  EXPECT_EQ(Caption(0), Starred);
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Rec->UndoStack->count(), 1) << "typing is one step";
  Form->meText->setPlainText(Before);
  EXPECT_EQ(Caption(0), Name) << "typed back to where it was";
  EXPECT_FALSE(Rec->IsModified());
  EXPECT_EQ(Rec->UndoStack->count(), 0);

  Form->meText->setPlainText(QStringLiteral("Welcome"));
  Form->actUndo->trigger();
  EXPECT_EQ(Caption(0), Name);
  EXPECT_EQ(Form->meText->toPlainText(), Before) << "the panel shows what is there again";
  Form->actRedo->trigger();
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("Welcome"));

  // Saved: the state now is the clean one, in both directions.
  const std::string Saved = QDir::temp().filePath(QStringLiteral("undo_saved_state.dlg")).toStdString();
  ASSERT_TRUE(Probe::SaveAs(*Form, *Rec, Saved));
  const QString SavedName = QStringLiteral("undo_saved_state.dlg");
  EXPECT_EQ(Caption(0), SavedName);
  EXPECT_FALSE(Rec->IsModified());
  Form->meText->setPlainText(QStringLiteral("Welcome!"));
  EXPECT_EQ(Rec->UndoStack->count(), 2) << "no merge across the save";
  Form->actUndo->trigger();
  EXPECT_FALSE(Rec->IsModified());
  Form->actUndo->trigger();
  EXPECT_EQ(Caption(0), SavedName + QStringLiteral(" *")) << "back before the save differs from the file";
  EXPECT_TRUE(Rec->IsModified());
  Form->actRedo->trigger();
  EXPECT_EQ(Caption(0), SavedName);
  std::remove(Saved.c_str());

  // A new step after undoing past the save: the saved state is out of reach.
  Form->actUndo->trigger();
  Form->edSpeaker->setText(QStringLiteral("Teller"));
  Form->actUndo->trigger();
  EXPECT_TRUE(Rec->IsModified());
  EXPECT_EQ(Caption(0), SavedName + QStringLiteral(" *"));
}

// Each document has its own steps; Undo acts on the current tab's.
TEST_F(Undo, UndoActsOnTheCurrentDocument)
{
  NEED_FIXTURES();
  TDlgRec* First = Open("kpb_banker.dlg");
  ASSERT_TRUE(First);
  Window(*First).Pick(IsEntry, 0);
  Form->edSound->setText(QStringLiteral("a"));
  TDlgRec* Second = Open("1to4.dlg");
  ASSERT_TRUE(Second);
  EXPECT_EQ(Form->UndoGroup->activeStack(), Second->UndoStack.get());
  EXPECT_FALSE(Form->actUndo->isEnabled());
  // The panel shows the new document: an edit now is its step.
  EXPECT_EQ(Probe::CurNode(*Form), DialogRoot(*Second->Tree));
  Form->DlgTabs->Tabs()->setCurrentIndex(0);
  EXPECT_EQ(Form->UndoGroup->activeStack(), First->UndoStack.get());
  EXPECT_EQ(Form->actUndo->text(), QStringLiteral("Undo Edit Sound"));
  Form->actUndo->trigger();
  EXPECT_EQ(Find(*First->Tree, IsEntry, 0)->Data()->Sound, "");
  EXPECT_FALSE(First->IsModified());
}

// The "Current File" page shows the file's values as each step leaves them.
TEST_F(Undo, TheFilePageFollowsUndoAndRedo)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  const bool Zoom = Form->ckNoZoom->isChecked();
  const QString End = Form->cbNormal->currentText();
  Form->ckNoZoom->click();
  Form->cbNormal->setEditText(QStringLiteral("kpb_bye"));
  Form->actUndo->trigger();
  EXPECT_EQ(Form->cbNormal->currentText(), End);
  EXPECT_EQ(Form->ckNoZoom->isChecked(), !Zoom);
  Form->actUndo->trigger();
  EXPECT_EQ(Form->ckNoZoom->isChecked(), Zoom);
  EXPECT_EQ(Rec->Values.PreventZoomIn, Zoom);
  Form->actRedo->trigger();
  Form->actRedo->trigger();
  EXPECT_EQ(Form->ckNoZoom->isChecked(), !Zoom);
  EXPECT_EQ(Form->cbNormal->currentText(), QStringLiteral("kpb_bye"));
  EXPECT_EQ(Rec->UndoStack->count(), 2);
}

// Ctrl+Z in a text box takes back its own typing first (which takes back
// the document's step of that typing with it); once the box has nothing
// left, the document's steps. Ctrl+Y and Ctrl+Shift+Z bring typing back.
TEST_F(Undo, KeysInATextBoxUndoItsTypingFirst)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Node = Window(*Rec).Pick(IsEntry, 0);
  TDlgNode* N = Node->Data();
  QLineEdit* ComboLine = Form->cbScript->lineEdit();
  auto Text = [&](QWidget* Box) {
    if (auto* Memo = qobject_cast<QPlainTextEdit*>(Box))
      return Memo->toPlainText();
    return Box == Form->cbScript ? ComboLine->text() : static_cast<QLineEdit*>(Box)->text();
  };
  for (QWidget* Box : std::initializer_list<QWidget*>{Form->edSound, Form->meText, Form->cbScript}) {
    SCOPED_TRACE(Box->objectName().toStdString());
    Form->edQuest->setText(QStringLiteral("earlier"));
    ASSERT_EQ(Rec->UndoStack->index(), 1);
    const QString Shown = Text(Box);
    Box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Box; }, 2000));
    QTest::keyClick(Box, Qt::Key_End,
                    qobject_cast<QPlainTextEdit*>(Box) ? Qt::ControlModifier : Qt::NoModifier);
    QTest::keyClicks(Box, QStringLiteral("abc"));
    ASSERT_EQ(Text(Box), Shown + QStringLiteral("abc"));
    EXPECT_EQ(Rec->UndoStack->index(), 2) << "the typing is a step";

    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Text(Box), Shown + QStringLiteral("abc"));
    QTest::keyClick(Box, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(Box), Shown + QStringLiteral("abc"));
    for (int Guard = 0; Guard < 5 && Text(Box) != Shown; ++Guard)
      QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(Box), Shown);
    EXPECT_EQ(Rec->UndoStack->index(), 1) << "typed back, the typing's step is gone";
    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(Text(Box), Shown) << "the typing comes back first";
    for (int Guard = 0; Guard < 5 && Text(Box) != Shown; ++Guard)
      QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);

    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 0) << "nothing left in the box: the document's step";
    EXPECT_EQ(N->Quest, "");
    EXPECT_EQ(Form->edQuest->text(), QString());
    QTest::keyClick(Box, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 1) << "the box was filled anew: nothing of its own to redo";
    EXPECT_EQ(N->Quest, "earlier");
    QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rec->UndoStack->index(), 0);
    Rec->UndoStack->clear();
  }
}

// What is typed into a box is a step before the focus leaves it: from the
// tree, Undo takes it back and Redo brings it again, the box showing each.
TEST_F(Undo, TypingSurvivesTheFocusMovingToTheTree)
{
  NEED_FIXTURES();
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Node = Window(*Rec).Pick(IsReply, 1);
  const std::string Before = Node->Data()->Sound;
  const std::string Typed = Before + "vs_coins";
  Form->edSound->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Form->edSound; }, 2000));
  QTest::keyClicks(Form->edSound, QStringLiteral("vs_coins"));
  Rec->TreeView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Rec->TreeView; }, 2000));
  EXPECT_EQ(Node->Data()->Sound, Typed);
  QTest::keyClick(Rec->TreeView, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Node->Data()->Sound, Before);
  EXPECT_EQ(Form->edSound->text(), QString::fromStdString(Before));
  QTest::keyClick(Rec->TreeView, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Node->Data()->Sound, Typed);
  EXPECT_EQ(Form->edSound->text(), QString::fromStdString(Typed));

  // The next visit to the box is a step of its own.
  Form->edSound->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Form->edSound; }, 2000));
  QTest::keyClicks(Form->edSound, QStringLiteral("2"));
  EXPECT_EQ(Rec->UndoStack->count(), 2);
  Form->actUndo->trigger();
  EXPECT_EQ(Node->Data()->Sound, Typed);
}

// Closing a document frees its stack and every step on it, the steps that
// hold nodes out of the tree included; the leak checker sees the rest. The
// close question comes only while the document differs from its file.
TEST_F(Undo, AClosedDocumentsStepsAreFreed)
{
  NEED_FIXTURES();
  TDlgRec* Kept = Open("1to4.dlg");
  TDlgRec* Rec = Open("kpb_banker.dlg");
  ASSERT_TRUE(Kept && Rec);
  const TWindow W = Window(*Rec);
  W.Pick(IsEntry, 0);
  Form->edSpeaker->setText(QStringLiteral("typed back"));
  Form->actUndo->trigger();
  Form->actRedo->trigger();
  Form->actUndo->trigger();
  Form->actRedo->setEnabled(false);
  Rec->UndoStack->clear();
  EXPECT_FALSE(Rec->IsModified());
  W.Pick(IsLinkedEntry, 0);
  Form->actDelete->trigger();
  W.PickRoot();
  Form->actAdd->trigger();
  Form->meComments->setPlainText(QStringLiteral("gone soon"));
  Form->actUndo->trigger();
  Form->actUndo->trigger();
  ASSERT_TRUE(Form->actRedo->isEnabled());
  QPointer<QUndoStack> Watch = Rec->UndoStack.get();

  Testers.clear();
  Script.Messages.clear();
  Script.Answers = {mrNo};
  ASSERT_TRUE(Probe::CloseDocument(*Form, 1));
  EXPECT_EQ(Script.Messages.size(), 1u) << "it differs from its file";
  EXPECT_TRUE(Watch.isNull());
  EXPECT_EQ(Form->UndoGroup->stacks().size(), 1);
  EXPECT_EQ(Form->UndoGroup->activeStack(), Kept->UndoStack.get());
  EXPECT_FALSE(Form->actUndo->isEnabled());
  EXPECT_FALSE(Form->actRedo->isEnabled());

  // Changed and undone back to the file: closing asks nothing.
  Window(*Kept).Pick(IsEntry, 0);
  Form->edSound->setText(QStringLiteral("x"));
  Form->actUndo->trigger();
  Script.Messages.clear();
  ASSERT_TRUE(Probe::CloseDocument(*Form, 0));
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Form->UndoGroup->activeStack(), nullptr);
}

} // namespace
