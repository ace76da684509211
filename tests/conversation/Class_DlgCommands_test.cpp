/*
 * Each test makes undoable commands on a conversation tree, runs them with Redo and Undo, and
 * checks the tree against saved bytes, a node by node comparison or the captions and images its
 * rows show. A command is first made for a node or for the file values, then performed by its
 * first Redo, so nodes have to be looked up in the state the earlier steps left behind. The table
 * of cases compares single commands with the same change made by hand on another load, while the
 * long run and the link tests push commands through a small undo stack. Deleted and undone nodes
 * stay alive inside the commands that hold them, which is why the order in which commands and tree
 * are freed is tested as well.
 */
#include "Class_DlgCommands.h"
#include "Class_DlgExtras.h"
#include "Class_DlgCompare.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Uses expectations rather than assertions because a fatal gtest assertion needs a function
// returning void, and this one returns the document. A load that fails is therefore reported here
// while the calling test runs on.
std::unique_ptr<TDlgDoc> LoadFixture(const std::string& Name)
{
  TKovaFile File(FixturePath("dlg/" + Name));
  EXPECT_TRUE(File.IsGff());
  auto Doc = LoadDoc(File.Gff);
  EXPECT_EQ(Doc->Result, dlrOK);
  return Doc;
}

// The saved bytes serve as the measure of equality between two documents. The document is taken as
// non-const because saving gives its lines new numbers, which a later comparison of trees will
// see.
TBytes Save(TDlgDoc& Doc)
{
  return GffBytes(*BuildDialogGff(Doc.Tree, Doc.Values));
}

// The Nth node (from 0) for which Pick holds, in pre-order.
TDlgTreeNode* Find(const TDlgTree& Tree, const std::function<bool(const TDlgTreeNode&)>& Pick, int Nth = 0)
{
  // The data check comes first because the root node carries no data and the predicates below
  // dereference it unchecked. Nth goes down only on a match, since && stops at the first false
  // operand: with Nth = 2 the first two matches lower it to 0 and the third is returned.
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && Pick(*N) && Nth-- == 0)
      return N;
  // Null means that fewer than Nth + 1 nodes matched. Most callers use the result directly, so
  // their indices depend on what the fixture contains.
  return nullptr;
}

bool IsEntry(const TDlgTreeNode& N)
{
  return !N.Data()->IsReply && !N.Data()->IsLink;
}
bool IsReply(const TDlgTreeNode& N)
{
  return N.Data()->IsReply && !N.Data()->IsLink;
}
bool IsLink(const TDlgTreeNode& N)
{
  return N.Data()->IsLink;
}
// An ordinary node that links refer to, with children.
bool IsLinkedParent(const TDlgTreeNode& N)
{
  // Links are counted through the target's OnDestroy list, so a count above zero means at least
  // one link would be affected if this node went away.
  return !N.Data()->IsLink && N.Data()->OnDestroy.Count() > 0 && N.HasChildren();
}

bool IsLinkedEntry(const TDlgTreeNode& N)
{
  return IsLinkedParent(N) && !N.Data()->IsReply;
}
bool HasPointerParams(const TDlgTreeNode& N)
{
  return N.Data()->PointerExtras != nullptr && !N.Data()->IsLink;
}
// The first ordinary node whose caption starts with Start.
TDlgTreeNode* Named(const TDlgTree& Tree, const std::string& Start, int Nth = 0)
{
  // Links are skipped because a link shows the caption of its target and would otherwise be found
  // in place of the line itself. Captions are compared as they are now, so a line whose text was
  // edited has to be looked up by its new words.
  TDlgTreeNode* N = Find(
      Tree,
      [&Start](const TDlgTreeNode& Node) { return !IsLink(Node) && TreeCaptionOf(Node).starts_with(Start); },
      Nth);
  // The caption is added to the message because many lookups share this one expectation.
  EXPECT_NE(N, nullptr) << Start;
  return N;
}

// A reply neither above nor below Cut, other than its parent.
TDlgTreeNode* MoveDestination(const TDlgTree& Tree, const TDlgTreeNode* Cut)
{
  // The destination has to be a reply, since the nodes being cut are entries and an entry cannot
  // go under another entry. Leaving out the present parent makes the move a real change, and
  // leaving out the cut subtree keeps it from being refused as a move into itself.
  return Find(Tree, [Cut](const TDlgTreeNode& N) {
    return IsReply(N) && &N != Cut->Parent() && !Cut->Contains(&N) && !N.Contains(Cut);
  });
}

// Stands in for the editor's undo stack: pushing runs Redo, then merges
// into the step below when both agree; pushing after undos drops the undone
// steps, the last one first.
struct TStack
{
  // Owns every step, done and undone, in the order of pushing. Nodes that a step took out of the
  // tree live as long as the step does.
  std::vector<std::unique_ptr<TDlgCommand>> Commands;
  // The number of steps now done: Commands[Index - 1] is the next to undo and Commands[Index] the
  // next to redo. With 20 steps and 10 undone it is 10.
  size_t Index = 0;
  // Which end goes first when the whole stack is freed.
  bool FreeOldestFirst = false;

  // The order is spelled out because the standard does not say in which order a vector destroys
  // its elements. Freeing the oldest first resets the pointers from the front and leaves nulls for
  // the second loop to pop; otherwise that loop frees from the back, newest first.
  ~TStack()
  {
    if (FreeOldestFirst)
      for (auto& Command : Commands)
        Command.reset();
    while (!Commands.empty())
      Commands.pop_back();
  }
  void Push(std::unique_ptr<TDlgCommand> Command)
  {
    // A fatal assertion leaves only this function, so after a null command the stack stays as it
    // was and the test goes on.
    ASSERT_NE(Command, nullptr);
    // The undone steps go before the new one runs, so that the last element is again the last step
    // done and the new command can be appended right behind it. Pointers to nodes that only those
    // steps held are dead from here on.
    while (Commands.size() > Index)
      Commands.pop_back();
    // Redo runs before the merge is tried, so a merged command has already changed the tree and
    // the step below only has to take over its new value.
    Command->Redo();
    TDlgCommand* Top = Index ? Commands[Index - 1].get() : nullptr;
    // A negative id opts out of merging, equal ids make two commands candidates, and MergeWith has
    // the last word. After a merge the new command is freed on return and Index stays put, so one
    // Undo takes back both changes.
    if (Top && Command->MergeId() >= 0 && Top->MergeId() == Command->MergeId() && Top->MergeWith(*Command))
      return;
    Commands.push_back(std::move(Command));
    ++Index;
  }
  // Undo needs Index above 0 and Redo needs it below the number of commands; neither checks, so
  // the loops in the tests do.
  void Undo() { Commands[--Index]->Undo(); }
  void Redo() { Commands[Index++]->Redo(); }
};

// Builds a list named Label holding one struct with a Key and a Value string, and returns it in
// the form the extra fields of a node are kept in. The struct gets an empty label because it is an
// element of a list.
TDlgExtraFields ParamsBlock(const char* Label, const std::string& Key, const std::string& Value)
{
  TGffField Block;
  TGffField* Entry = Block.AddField(Label, gffList)->AddField({}, gffStruct);
  Entry->AddField("Key", gffString)->SetAsString(Key);
  Entry->AddField("Value", gffString)->SetAsString(Value);
  return ExtraFieldsOf(Block);
}

// One command of the table: how to make it on one load of the fixture, and
// the same change made directly on another load.
struct TCase
{
  const char* Name;
  // Takes the document instead of a ready node because each case runs on its own load, and a node
  // pointer from one load means nothing in another.
  std::function<std::unique_ptr<TDlgCommand>(TDlgDoc&)> Make;
  // Looks its node up with the same predicate and index as Make, so both changes hit the same
  // place in two equal trees.
  std::function<void(TDlgDoc&)> Direct;
  // The exact words the command must return from Caption().
  const char* Caption;
  // Whether the change reaches the file.
  bool Written = true;
  const char* Fixture = "kpb_banker.dlg";
};

// The command is bound to the data of the node, not to its place in the tree, so it still applies
// after the node has been moved or taken out and put back.
std::unique_ptr<TDlgCommand> Field(TDlgTreeNode* N, TDlgField F, TDlgFieldValue V)
{
  return std::make_unique<TDlgSetFieldCommand>(*N->Data(), F, std::move(V));
}

std::unique_ptr<TDlgCommand> Paste(TDlgTreeNode* Source, TDlgTreeNode* Parent, bool AsLink, bool Cut)
{
  // Starts as a refusal, so a paste that never reports its outcome fails the expectation below.
  TDlgEditResult Result = deNothing;
  auto Command = MakePasteCommand(Source, Parent, AsLink, Cut, Result);
  // A move into the node's own subtree is accepted here because it still yields a command, one
  // that changes nothing; the table has a case for it.
  EXPECT_TRUE(Result == deOK || Result == deMoveInside) << DlgEditMessage(Result);
  return Command;
}

// The table is built once and shared. Its lambdas hold no nodes and search at the time they are
// called, so the rows can be used on any number of loads.
const std::vector<TCase>& Cases()
{
  static const std::vector<TCase> Table = {
      {"add under root",
       [](TDlgDoc& D) {
         TDlgEditResult R;
         // A null parent means the root, as it does for the direct AddDialogNode call of this row.
         return MakeAddCommand(D.Tree, nullptr, R);
       },
       [](TDlgDoc& D) { AddDialogNode(D.Tree, nullptr); }, "Add"},
      {"add under a reply",
       [](TDlgDoc& D) {
         TDlgEditResult R;
         return MakeAddCommand(D.Tree, Find(D.Tree, IsReply, 2), R);
       },
       [](TDlgDoc& D) { AddDialogNode(D.Tree, Find(D.Tree, IsReply, 2)); }, "Add"},
      {"paste a copy",
       [](TDlgDoc& D) { return Paste(Find(D.Tree, IsEntry, 1), Find(D.Tree, IsReply, 3), false, false); },
       [](TDlgDoc& D) { PasteDialogNode(Find(D.Tree, IsEntry, 1), Find(D.Tree, IsReply, 3), false); },
       "Paste"},
      {"paste a link",
       [](TDlgDoc& D) { return Paste(Find(D.Tree, IsEntry, 1), Find(D.Tree, IsReply, 3), true, false); },
       [](TDlgDoc& D) { PasteDialogNode(Find(D.Tree, IsEntry, 1), Find(D.Tree, IsReply, 3), true); },
       "Paste As Link"},
      {"move a cut linked subtree",
       [](TDlgDoc& D) {
         // The cut node is found first because the destination is chosen relative to it.
         TDlgTreeNode* Cut = Find(D.Tree, IsLinkedEntry, 2);
         return Paste(Cut, MoveDestination(D.Tree, Cut), false, true);
       },
       [](TDlgDoc& D) {
         TDlgTreeNode* Cut = Find(D.Tree, IsLinkedEntry, 2);
         D.Tree.MoveSubtree(Cut, MoveDestination(D.Tree, Cut));
       },
       "Move"},
      {"move a cut node into itself",
       [](TDlgDoc& D) {
         // The first child of an entry is a reply, so the kinds would allow the paste and what
         // stops it is that the child lies inside the cut node. The tree stays as it is, hence the
         // empty direct change and the false for Written.
         TDlgTreeNode* E = Find(D.Tree, IsEntry, 0);
         return Paste(E, E->FirstChild(), false, true);
       },
       [](TDlgDoc&) {}, "Move", false},
      {"delete a linked subtree",
       [](TDlgDoc& D) { return MakeDeleteCommand(Find(D.Tree, IsLinkedEntry, 2)); },
       [](TDlgDoc& D) { D.Tree.DeleteNode(Find(D.Tree, IsLinkedEntry, 2)); }, "Delete"},
      {"delete the whole conversation",
       [](TDlgDoc& D) { return MakeDeleteCommand(Find(D.Tree, IsLinkedEntry, 0)); },
       [](TDlgDoc& D) { D.Tree.DeleteNode(Find(D.Tree, IsLinkedEntry, 0)); }, "Delete"},
      {"delete a top-level entry", [](TDlgDoc& D) { return MakeDeleteCommand(Find(D.Tree, IsEntry, 0)); },
       [](TDlgDoc& D) { D.Tree.DeleteNode(Find(D.Tree, IsEntry, 0)); }, "Delete"},
      {"delete a link", [](TDlgDoc& D) { return MakeDeleteCommand(Find(D.Tree, IsLink, 4)); },
       [](TDlgDoc& D) { D.Tree.DeleteNode(Find(D.Tree, IsLink, 4)); }, "Delete"},
      {"speaker", [](TDlgDoc& D) { return Field(Find(D.Tree, IsEntry, 2), dfSpeaker, std::string("guard")); },
       [](TDlgDoc& D) { Find(D.Tree, IsEntry, 2)->Data()->Speaker = "guard"; }, "Edit Speaker"},
      {"condition script",
       [](TDlgDoc& D) { return Field(Find(D.Tree, IsEntry, 2), dfActive, std::string("cond_new")); },
       [](TDlgDoc& D) {
         TDlgTreeNode* N = Find(D.Tree, IsEntry, 2);
         N->Data()->Active = "cond_new";
       },
       "Edit Condition Script"},
      {"action script",
       [](TDlgDoc& D) { return Field(Find(D.Tree, IsReply, 2), dfScript, std::string("act_new")); },
       [](TDlgDoc& D) { Find(D.Tree, IsReply, 2)->Data()->Script = "act_new"; }, "Edit Action Script"},
      {"comment of a link",
       [](TDlgDoc& D) { return Field(Find(D.Tree, IsLink, 1), dfComment, std::string("mine")); },
       [](TDlgDoc& D) { Find(D.Tree, IsLink, 1)->Data()->Comment = "mine"; }, "Edit Comment"},
      {"sound", [](TDlgDoc& D) { return Field(Find(D.Tree, IsEntry, 3), dfSound, std::string("vo_new")); },
       [](TDlgDoc& D) { Find(D.Tree, IsEntry, 3)->Data()->Sound = "vo_new"; }, "Edit Sound"},
      {"quest", [](TDlgDoc& D) { return Field(Find(D.Tree, IsEntry, 3), dfQuest, std::string("q_bank")); },
       [](TDlgDoc& D) { Find(D.Tree, IsEntry, 3)->Data()->Quest = "q_bank"; }, "Edit Quest"},
      {"quest entry", [](TDlgDoc& D) { return Field(Find(D.Tree, IsEntry, 3), dfQuestEntry, uint32_t(40)); },
       [](TDlgDoc& D) { Find(D.Tree, IsEntry, 3)->Data()->QuestEntry = 40; },
       // Without a quest the entry number is not saved.
       "Edit Quest Entry", false},
      {"animation", [](TDlgDoc& D) { return Field(Find(D.Tree, IsReply, 1), dfAnimation, uint32_t(88)); },
       [](TDlgDoc& D) { Find(D.Tree, IsReply, 1)->Data()->Animation = 88; }, "Edit Animation"},
      {"text",
       [](TDlgDoc& D) {
         // The command replaces the whole text, not one language of it: afterwards the node has
         // exactly the strings for the ids 0 and 8.
         TGffLocString Text;
         Text.SetString(0, "New words");
         Text.SetString(8, "Palabras");
         return std::make_unique<TDlgSetTextCommand>(*Find(D.Tree, IsEntry, 4)->Data(), Text);
       },
       [](TDlgDoc& D) {
         TDlgTreeNode* N = Find(D.Tree, IsEntry, 4);
         // SetString touches a single language, so without clearing first any other string from
         // the fixture would survive here and differ from what the command leaves.
         N->Data()->Text.Clear();
         N->Data()->Text.SetString(0, "New words");
         N->Data()->Text.SetString(8, "Palabras");
       },
       "Edit Text"},
      {"line parameters",
       [](TDlgDoc& D) {
         // The flag picks the block to replace: false for LineExtras, true for PointerExtras, as
         // the direct changes of this row and the next show.
         return std::make_unique<TDlgSetExtrasCommand>(*Find(D.Tree, IsReply, 4)->Data(), false,
                                                       ParamsBlock("ActionParams", "gold", "50"));
       },
       [](TDlgDoc& D) {
         Find(D.Tree, IsReply, 4)->Data()->LineExtras = ParamsBlock("ActionParams", "gold", "50");
       },
       "Edit Script Parameters"},
      {"pointer parameters",
       [](TDlgDoc& D) {
         // This row names its own fixture because the search needs a node that already has pointer
         // parameters. The command then replaces the existing block instead of filling an empty
         // one.
         return std::make_unique<TDlgSetExtrasCommand>(*Find(D.Tree, HasPointerParams)->Data(), true,
                                                       ParamsBlock("ConditionParams", "door", "north"));
       },
       [](TDlgDoc& D) {
         Find(D.Tree, HasPointerParams)->Data()->PointerExtras =
             ParamsBlock("ConditionParams", "door", "north");
       },
       "Edit Script Parameters", true, "ta_dibbler_params.dlg"},
      {"camera",
       [](TDlgDoc& D) {
         // The zoom setting travels as the number 1 in the command's value and ends up as true in
         // the bool field.
         return std::make_unique<TDlgSetFileValueCommand>(D.Values, dffPreventZoomIn, uint32_t(1));
       },
       [](TDlgDoc& D) { D.Values.PreventZoomIn = true; }, "Edit Camera Zoom"},
      {"end script",
       [](TDlgDoc& D) {
         return std::make_unique<TDlgSetFileValueCommand>(D.Values, dffEndConversation,
                                                          std::string("end_new"));
       },
       [](TDlgDoc& D) { D.Values.EndConversation = "end_new"; }, "Edit End Script"},
      {"abort script",
       [](TDlgDoc& D) {
         return std::make_unique<TDlgSetFileValueCommand>(D.Values, dffEndConverAbort,
                                                          std::string("abort_new"));
       },
       [](TDlgDoc& D) { D.Values.EndConverAbort = "abort_new"; }, "Edit Abort Script"},
  };
  return Table;
}

TEST(DlgCommands, EachCommandDoesUndoesAndRedoesExactly)
{
  NEED_FIXTURES();
  for (const TCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    // Three loads of one file: Doc gets the command, Fresh stays unchanged as the picture of the
    // undone state, and Expected gets the direct change.
    auto Doc = LoadFixture(Case.Fixture);
    auto Fresh = LoadFixture(Case.Fixture);
    auto Expected = LoadFixture(Case.Fixture);
    Case.Direct(*Expected);
    // A save numbers the lines anew; compare trees numbered the same way.
    const TBytes Before = Save(*Doc);
    // This shows that two loads give the same bytes, without which the later comparisons would
    // prove nothing. It also numbers the lines of Fresh, as the save above did for Doc.
    ASSERT_TRUE(Save(*Fresh) == Before);
    const TBytes After = Save(*Expected);

    // Made after the first save, so Before describes the state the command's Undo has to restore.
    auto Command = Case.Make(*Doc);
    ASSERT_NE(Command, nullptr);
    EXPECT_EQ(Command->Caption(), Case.Caption);
    // The second round shows that Undo leaves the command fit to run again and that Redo reaches
    // the same result from the restored tree.
    for (int Round = 0; Round < 2; ++Round) {
      Command->Redo();
      EXPECT_TRUE(Save(*Doc) == After) << "done, round " << Round;
      // The bytes alone would miss a change that is not written, such as a quest entry number
      // without a quest, so the trees and file values are compared too.
      EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Expected->Tree, Expected->Values), "");
      // What was saved loads back as the tree the command made.
      auto Saved = BuildDialogGff(Doc->Tree, Doc->Values);
      auto Reloaded = LoadDoc(ReadBack(*Saved).get());
      EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Reloaded->Tree, Reloaded->Values, true), "");
      Command->Undo();
      EXPECT_TRUE(Save(*Doc) == Before) << "undone, round " << Round;
      EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Fresh->Tree, Fresh->Values), "");
    }
    // For the rows marked as not written, the move into itself and the quest entry, the two saves
    // must be equal; for the others they must differ, which shows that the case tested something.
    EXPECT_EQ(After != Before, Case.Written);
  }
}

// Twenty steps of every kind on a conversation with links, several of them
// on nodes that a later step deletes.
std::vector<std::function<std::unique_ptr<TDlgCommand>(TDlgDoc&)>> MixedSteps()
{
  using TDoc = TDlgDoc;
  // The node added by the third step has no text to be found by, so it is reached as the last
  // child of the second "100 Monedas." reply. This holds because no later step appends to that
  // reply before the node is deleted.
  const auto Added = [](TDoc& D) { return Named(D.Tree, "100 Monedas.", 1)->LastChild(); };
  // The steps are functions, not commands, because many of them look for nodes or captions that
  // exist only after the steps before them have run. Their order is therefore part of the test.
  return {
      [](TDoc& D) {
        // The next step finds this line by its new words "You owe", so the two cannot change
        // places.
        TGffLocString Text;
        Text.SetString(0, "You owe");
        return std::make_unique<TDlgSetTextCommand>(*Named(D.Tree, "Usted debe")->Data(), Text);
      },
      [](TDoc& D) { return Paste(Named(D.Tree, "You owe"), Named(D.Tree, "100 Monedas.", 1), true, false); },
      [](TDoc& D) {
        // Adding under a reply gives an entry. The link pasted one step earlier is already a child
        // there, so the new entry comes after it and is the last.
        TDlgEditResult R;
        return MakeAddCommand(D.Tree, Named(D.Tree, "100 Monedas.", 1), R);
      },
      [Added](TDoc& D) { return Field(Added(D), dfSpeaker, std::string("clerk")); },
      [Added](TDoc& D) {
        // Adding under that entry gives a reply, which two steps later becomes the parent of a
        // pasted copy: the copied line is an entry and needs a reply above it.
        TDlgEditResult R;
        return MakeAddCommand(D.Tree, Added(D), R);
      },
      [Added](TDoc& D) { return Field(Added(D), dfActive, std::string("is_rich")); },
      [Added](TDoc& D) { return Paste(Named(D.Tree, "Nuestra tasa"), Added(D)->FirstChild(), false, false); },
      [](TDoc& D) { return MakeDeleteCommand(Named(D.Tree, "Entonces digame")); },
      [](TDoc& D) {
        return std::make_unique<TDlgSetFileValueCommand>(D.Values, dffPreventZoomIn, uint32_t(1));
      },
      [](TDoc& D) {
        // A cut paste that is not a link is a move: the reply keeps its identity and its subtree,
        // and goes under an entry.
        return Paste(Named(D.Tree, "Quiero pagar mi deuda."), Named(D.Tree, "Cuanto desea"), false, true);
      },
      [](TDoc& D) { return Field(Find(D.Tree, IsLink, 3), dfComment, std::string("own comment")); },
      [Added](TDoc& D) { return MakeDeleteCommand(Added(D)); },
      [](TDoc& D) {
        return std::make_unique<TDlgSetFileValueCommand>(D.Values, dffEndConversation, std::string("bye"));
      },
      [](TDoc& D) {
        // This link does not last: two steps later its target is deleted and the link goes with
        // it, so that delete has to hold both.
        return Paste(Named(D.Tree, "Nuestra tasa"), Named(D.Tree, "Hasta pronto.", 0), true, false);
      },
      [](TDoc& D) {
        return std::make_unique<TDlgSetExtrasCommand>(*Named(D.Tree, "Vengo a retirar.")->Data(), false,
                                                      ParamsBlock("ActionParams", "sum", "100"));
      },
      [](TDoc& D) { return MakeDeleteCommand(Named(D.Tree, "Nuestra tasa")); },
      [](TDoc& D) { return Field(Named(D.Tree, "Porsupuesto."), dfAnimation, uint32_t(28)); },
      [](TDoc& D) {
        TDlgEditResult R;
        // With a null parent the new entry goes to the end of the top level, where the next step
        // finds it as the root's last child.
        return MakeAddCommand(D.Tree, nullptr, R);
      },
      [](TDoc& D) {
        TGffLocString Text;
        Text.SetString(0, "A new start");
        return std::make_unique<TDlgSetTextCommand>(*DialogRoot(D.Tree)->LastChild()->Data(), Text);
      },
      [](TDoc& D) { return MakeDeleteCommand(Named(D.Tree, "Bienvenido")); },
  };
}

void RunMixedSteps(bool FreeOldestFirst)
{
  auto Doc = LoadFixture("kpb_banker.dlg");
  const TBytes Start = Save(*Doc);
  // Declared after Doc and so destroyed before it, which means the commands free the nodes they
  // hold while the tree still exists.
  TStack Stack;
  // Takes effect when the function returns. At that point steps 1 to 8 are done and the rest are
  // undone, so the stack frees deletes that hold nodes as well as undone steps that hold what they
  // had added.
  Stack.FreeOldestFirst = FreeOldestFirst;
  std::vector<TBytes> Done;
  const auto Steps = MixedSteps();
  // The counts further down are written for 20 steps, so a longer or shorter list stops here.
  ASSERT_EQ(Steps.size(), 20u);
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Done.size());
    Stack.Push(Step(*Doc));
    // Done[k] is the save after step k + 1, so the state with Index steps done is Done[Index - 1],
    // and Start when Index is 0.
    Done.push_back(Save(*Doc));
    // A step that left the bytes as they were could not show whether its undo works. The first
    // step is compared with Start, the third with Done[1].
    ASSERT_TRUE(Done.back() != (Done.size() > 1 ? Done[Done.size() - 2] : Start));
  }
  // All 20 steps are still separate, so none was merged and the indices of Done and of the stack
  // stay in line.
  ASSERT_EQ(Stack.Index, 20u);
  for (int Round = 0; Round < 2; ++Round) {
    // Walks back one step at a time and checks each state on the way: after the first Undo Index
    // is 19 and the save must equal Done[18].
    while (Stack.Index > 0) {
      Stack.Undo();
      SCOPED_TRACE(Stack.Index);
      EXPECT_TRUE(Save(*Doc) == (Stack.Index ? Done[Stack.Index - 1] : Start));
    }
    EXPECT_TRUE(Save(*Doc) == Start);
    while (Stack.Index < Done.size()) {
      Stack.Redo();
      SCOPED_TRACE(Stack.Index);
      EXPECT_TRUE(Save(*Doc) == Done[Stack.Index - 1]);
    }
  }
  // A new step after ten undos drops the ten undone ones, which hold nodes.
  for (int i = 0; i < 10; ++i)
    Stack.Undo();
  // Ten steps are done at this point, so the push drops the ten undone ones and adds its own,
  // which makes 11.
  Stack.Push(Field(Named(Doc->Tree, "Vengo a depositar."), dfSound, std::string("coins")));
  EXPECT_EQ(Stack.Commands.size(), 11u);
  while (Stack.Index > 0)
    Stack.Undo();
  EXPECT_TRUE(Save(*Doc) == Start);
  auto Fresh = LoadFixture("kpb_banker.dlg");
  // This save also numbers the lines of Fresh, which the comparison below relies on.
  EXPECT_TRUE(Save(*Fresh) == Start);
  EXPECT_EQ(DialogDifference(Doc->Tree, Doc->Values, Fresh->Tree, Fresh->Values), "");
  // Freed partly done: the steps that hold deleted nodes free them.
  for (int i = 0; i < 8; ++i)
    Stack.Redo();
}

TEST(DlgCommands, TwentyMixedStepsUndoneGiveTheFirstSaveAgain)
{
  NEED_FIXTURES();
  // Both runs do the same steps and differ in the order in which the stack is freed at the end,
  // since a held link and its held target may belong to different steps.
  RunMixedSteps(false);
  RunMixedSteps(true);
}

TEST(DlgCommands, UndoOfDeleteBringsBackEveryLinkBoundToItsTarget)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  // The pointer is used through the whole test, even while the node is deleted: the command keeps
  // the node, and Undo puts the same object back.
  TDlgTreeNode* Loans = Named(Doc->Tree, "Nuestra tasa");
  TStack Stack;
  // Links to the subtree from three other branches, besides its own.
  Stack.Push(Paste(Loans, Named(Doc->Tree, "Hasta pronto.", 0), true, false));
  Stack.Push(Paste(Named(Doc->Tree, "Usted debe"), Named(Doc->Tree, "Nada realmente.", 1), true, false));
  Stack.Push(Paste(Loans, Named(Doc->Tree, "Cambie de parecer.", 0), true, false));
  // Where a link was before the delete. Comparing the pointers afterwards shows that the very same
  // link came back, at the same row under the same parent, not an equal copy of it.
  struct TLinkPlace
  {
    TDlgTreeNode* Node;
    TDlgNode* Target;
    TDlgTreeNode* Parent;
    int Row;
  };
  std::vector<TLinkPlace> Links;
  for (TDlgTreeNode* N = Doc->Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->IsLink)
      Links.push_back({N, N->Data()->Target, N->Parent(), N->Row()});
  // Guards the numbers below, which hold for this fixture with the three pasted links included.
  ASSERT_EQ(Links.size(), 38u);
  const int LoansLinks = LinksReferringTo(Loans);
  const int64_t Count = Doc->Tree.NodeCount();
  const TBytes Before = Save(*Doc);

  auto Delete = MakeDeleteCommand(Loans);
  Stack.Push(std::move(Delete));
  // Each link no longer in the tree adds 1, for 22 in all, which leaves 16 of the 38 in place.
  // Asking a removed link is possible because the delete command on the stack still holds it.
  int Gone = 0;
  for (const TLinkPlace& L : Links)
    Gone += !L.Node->IsInTree();
  // The three pasted links, the fourteen to the node itself from inside
  // it, the four to a line below it, and the one inside it to its parent.
  EXPECT_EQ(Gone, 3 + 14 + 4 + 1);
  EXPECT_FALSE(Loans->IsInTree());

  Stack.Undo();
  EXPECT_EQ(Doc->Tree.NodeCount(), Count);
  // Counts the links to the node itself, so the pasted link to the line below it is checked
  // through its entry in Links instead.
  EXPECT_EQ(LinksReferringTo(Loans), LoansLinks);
  for (const TLinkPlace& L : Links) {
    EXPECT_TRUE(L.Node->IsInTree());
    EXPECT_EQ(L.Node->Data()->Target, L.Target);
    EXPECT_EQ(L.Node->Parent(), L.Parent);
    EXPECT_EQ(L.Node->Row(), L.Row);
  }
  EXPECT_TRUE(Save(*Doc) == Before);
  // A second delete and undo starts from the restored tree, so a link put back without being
  // registered with its target would be left behind here.
  Stack.Redo();
  EXPECT_FALSE(Loans->IsInTree());
  Stack.Undo();
  EXPECT_TRUE(Save(*Doc) == Before);
  while (Stack.Index > 0)
    Stack.Undo();
  EXPECT_TRUE(Save(*Doc) == Save(*LoadFixture("kpb_banker.dlg")));
}

// A link that only the undo history holds (deleted, or its paste undone)
// refers to nothing: Delete of its target counts only the links in the tree,
// and takes none of the held ones. Undo and redo bring each link back bound.
TEST(DlgCommands, LinksHeldForUndoDoNotCountForTheirTarget)
{
  // Both orders of freeing are run because the deleted link and its target end up held by two
  // different steps.
  for (const bool FreeOldestFirst : {false, true}) {
    SCOPED_TRACE(FreeOldestFirst ? "oldest freed first" : "newest freed first");
    // E0 -> R0; E1 -> a link to R0; E2 -> R2.
    auto Gff =
        MakeDlg({{0}, {1}, {2}}, {{"E0", {{0}}}, {"E1", {{0, true}}}, {"E2", {{1}}}}, {{"R0"}, {"R2"}});
    auto Doc = LoadDoc(Gff.get());
    ASSERT_EQ(Doc->Result, dlrOK);
    TDlgTreeNode* Root = Doc->Tree.FirstTopLevel();
    TDlgTreeNode* R0 = Root->FirstChild()->FirstChild();
    TDlgTreeNode* Link = Root->Child(1)->FirstChild();
    // A link refers to the data of its target, not to the target's tree node.
    ASSERT_EQ(Link->Data()->Target, R0->Data());
    const TBytes Before = Save(*Doc);
    TStack Stack;
    Stack.FreeOldestFirst = FreeOldestFirst;

    // The count drops to 0 although the link object still exists inside the command, returns to 1
    // with Undo, and drops again with Redo. The test goes on with this delete done.
    Stack.Push(MakeDeleteCommand(Link));
    EXPECT_EQ(LinksReferringTo(R0), 0);
    Stack.Undo();
    EXPECT_EQ(LinksReferringTo(R0), 1);
    EXPECT_EQ(Link->Data()->Target, R0->Data());
    Stack.Redo();
    EXPECT_EQ(LinksReferringTo(R0), 0);

    // A pasted link whose paste is undone counts no more either.
    Stack.Push(Paste(R0, Root->Child(2), true, false));
    // The paste appends after R2, so the new link is the last child of E2. The count of 1 below is
    // this link alone, as the first one is still deleted.
    TDlgTreeNode* Pasted = Root->Child(2)->LastChild();
    EXPECT_EQ(LinksReferringTo(R0), 1);
    Stack.Undo();
    EXPECT_EQ(LinksReferringTo(R0), 0);
    Stack.Redo();
    EXPECT_EQ(LinksReferringTo(R0), 1);
    EXPECT_EQ(Pasted->Data()->Target, R0->Data());
    // The next push drops this undone paste and frees the link it held, so Pasted is not used any
    // more below.
    Stack.Undo();

    // The target's delete takes no held link with it; undone step by step,
    // every link is back and bound.
    Stack.Push(MakeDeleteCommand(R0));
    EXPECT_FALSE(R0->IsInTree());
    Stack.Undo();
    // R0 is back but the link's own delete, the step below, is still done, so nothing refers to R0
    // until the second Undo.
    EXPECT_EQ(LinksReferringTo(R0), 0);
    Stack.Undo();
    EXPECT_EQ(LinksReferringTo(R0), 1);
    EXPECT_TRUE(Save(*Doc) == Before);

    // Held again, with the target held by a later step, then all freed.
    Stack.Redo();
    Stack.Push(MakeDeleteCommand(R0));
    // The tree started with 7 nodes: the root, three entries, R0, R2 and the link. Without the
    // link and R0 there are 5.
    EXPECT_EQ(Doc->Tree.NodeCount(), 5);
  }
}

TEST(DlgCommands, CommandsHoldingNodesMayOutliveTheirTree)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  // Normally the stack would be destroyed before the document. The reset at the end turns this
  // round, so the stack's destructor frees nodes whose tree is already gone.
  TStack Stack;
  Stack.Push(MakeDeleteCommand(Named(Doc->Tree, "Nuestra tasa")));
  Stack.Push(Paste(Named(Doc->Tree, "Porsupuesto."), Named(Doc->Tree, "Hasta pronto.", 0), true, false));
  Stack.Undo();
  // The delete holds nodes with links to nodes still in the tree; the undone
  // paste holds a link to one of those.
  Doc.reset();
}

TEST(DlgCommands, AddAndPasteSelectTheNewNodeAndUndoSelectsTheParent)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  TDlgTreeNode* Reply = Find(Doc->Tree, IsReply, 0);
  TDlgEditResult Result = deNothing;
  auto Add = MakeAddCommand(Doc->Tree, Reply, Result);
  ASSERT_EQ(Result, deOK);
  Add->Redo();
  // Selection depends on the state of the command: after Redo it is the new node, after Undo the
  // parent, because the new node is no longer there to be selected.
  TDlgTreeNode* Added = Add->Selection();
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added, Reply->LastChild());
  Add->Undo();
  EXPECT_EQ(Add->Selection(), Reply);
  // The undone node can still be asked because the command owns it between Undo and the next Redo.
  EXPECT_FALSE(Added->IsInTree());
  // Redo brings back the very node, so a later command made on it still works.
  Add->Redo();
  EXPECT_EQ(Add->Selection(), Added);
  EXPECT_TRUE(Added->IsInTree());

  // A refused edit gives no command at all and leaves the reason in Result, so the caller has
  // nothing to push. Deleting the root is refused with a null as well, without a reason.
  EXPECT_EQ(MakeAddCommand(Doc->Tree, Find(Doc->Tree, IsLink), Result), nullptr);
  EXPECT_EQ(Result, deUnderLink);
  EXPECT_EQ(MakePasteCommand(Find(Doc->Tree, IsLink), Reply, true, false, Result), nullptr);
  EXPECT_EQ(Result, deLinkToLink);
  EXPECT_EQ(MakeDeleteCommand(DialogRoot(Doc->Tree)), nullptr);
}

TEST(DlgCommands, TypingIntoOneBoxForOneNodeIsOneStep)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  TDlgTreeNode* A = Find(Doc->Tree, IsEntry, 0);
  TDlgTreeNode* B = Find(Doc->Tree, IsEntry, 1);
  const std::string OldCaption = TreeCaptionOf(*A);
  const std::string OldSpeaker = A->Data()->Speaker;
  TGffLocString Old;
  // A copy is needed because the commands below change the node's own text.
  Old.Assign(A->Data()->Text);
  TStack Stack;
  for (const char* Typed : {"H", "He", "Hel"})
    Stack.Push(MakeTypedTextCommand(*A->Data(), Typed));
  // The three typed texts have merged into one step. This edit is of another field and starts a
  // second one, the next merges into it, and the edit of B starts a third because it belongs to
  // another node.
  Stack.Push(Field(A, dfSpeaker, std::string("x")));
  Stack.Push(Field(A, dfSpeaker, std::string("xy")));
  Stack.Push(Field(B, dfSpeaker, std::string("z")));
  ASSERT_EQ(Stack.Index, 3u);
  EXPECT_EQ(TreeCaptionOf(*A), "Hel");
  // The first Undo takes back the speaker of B and the second both speaker edits of A, which
  // leaves the typed text as the one step still done.
  Stack.Undo();
  Stack.Undo();
  EXPECT_EQ(A->Data()->Speaker, OldSpeaker);
  EXPECT_EQ(TreeCaptionOf(*A), "Hel");
  Stack.Undo();
  EXPECT_EQ(TreeCaptionOf(*A), OldCaption);
  EXPECT_EQ(A->Data()->Text.GetDefault(), Old.GetDefault());

  // An emptied text shows as empty; typed back to where it was, the merged
  // step changes nothing.
  auto Emptied = std::make_unique<TDlgSetTextCommand>(*A->Data(), TGffLocString());
  Emptied->Redo();
  EXPECT_EQ(TreeCaptionOf(*A), "");
  TGffLocString Back;
  Back.Assign(Old);
  // Made after the text was emptied, so its old value is the empty text. Merged into Emptied, the
  // pair goes from the original text to the original text, which makes it a no-op.
  TDlgSetTextCommand Again(*A->Data(), Back);
  Again.Redo();
  EXPECT_TRUE(Emptied->MergeWith(Again));
  EXPECT_TRUE(Emptied->IsNoOp());
  // An edit of another kind on another node is refused. The temporary command lives until the end
  // of the statement, long enough for the comparison.
  EXPECT_FALSE(Emptied->MergeWith(*Field(B, dfSpeaker, std::string("q"))));
}

// The nodes here belong to no tree, so typed text commands have to work on bare node data.
TEST(DlgCommands, TypedTextReplacesTheFirstStringOrStartsTheEnglishOne)
{
  TDlgNode Node;
  Node.Text.SetString(0, "Hello");
  Node.Text.SetString(8, "Hola");
  // Typing nothing removes the first string instead of storing an empty one: the two strings
  // become one and "Hola" turns into the default. Undo has to bring back the removed string
  // together with its language.
  auto Emptied = MakeTypedTextCommand(Node, "");
  Emptied->Redo();
  ASSERT_EQ(Node.Text.Count(), 1);
  EXPECT_EQ(Node.Text.GetDefault(), "Hola");
  Emptied->Undo();
  EXPECT_EQ(Node.Text.GetString(0), "Hello");
  EXPECT_EQ(Node.Text.GetLanguage(0), 0);

  TDlgNode Blank;
  // A text may have a string reference and no strings. Typing adds a string for language 0 and
  // leaves the reference at 12, and Undo removes the string again.
  Blank.Text.StrRef = 12;
  auto Typed = MakeTypedTextCommand(Blank, "Hi");
  Typed->Redo();
  EXPECT_EQ(Blank.Text.GetString(0), "Hi");
  EXPECT_EQ(Blank.Text.StrRef, 12);
  Typed->Undo();
  EXPECT_EQ(Blank.Text.Count(), 0);
}

// Records which rows the tree says changed.
struct TChangeLog : TDlgTreeObserver
{
  // Keeps the order and any repeats, so a test can check how often a row was announced as well as
  // which.
  std::vector<const TDlgTreeNode*> Changed;

  void BeforeInsertRows(TDlgTreeNode*, int, int) override {}
  void AfterInsertRows(TDlgTreeNode*, int, int) override {}
  void BeforeRemoveRows(TDlgTreeNode*, int, int) override {}
  void AfterRemoveRows(TDlgTreeNode*, int, int) override {}
  void BeforeMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override {}
  void AfterMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override {}
  void NodeChanged(TDlgTreeNode* Node) override { Changed.push_back(Node); }
  void NodeDeleting(TDlgTreeNode*) override {}
  void TreeDestroying(TDlgTree*) override {}
};

TEST(DlgCommands, ConditionScriptEditsChangeTheImageAndUndoRestoresIt)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  TDlgTreeNode* Source = Find(Doc->Tree, IsEntry, 1);
  // Set directly and before the paste, so the copy has a condition without any step on the stack.
  Source->Data()->Active = "cond";
  TDlgTreeNode* Copy = PasteDialogNode(Source, Find(Doc->Tree, IsReply, 0), false);
  EXPECT_EQ(TreeImageOf(*Copy), imgEntryActive) << "a pasted entry shows its condition";
  TChangeLog Log;
  // Added after the paste, so the log holds nothing from the preparation.
  Doc->Tree.AddObserver(&Log);
  TStack Stack;
  Stack.Push(Field(Copy, dfActive, std::string()));
  EXPECT_EQ(TreeImageOf(*Copy), imgEntry);
  // Merges into the step before it: that step now leads from "cond" back to "cond". It stays on
  // the stack as a no-op, and the image is still updated.
  Stack.Push(Field(Copy, dfActive, std::string("cond")));
  ASSERT_EQ(Stack.Index, 1u);
  EXPECT_TRUE(Stack.Commands[0]->IsNoOp()) << "typed back to the old name";
  EXPECT_EQ(TreeImageOf(*Copy), imgEntryActive);
  // Merges once more into the same step, which now leads from "cond" to an empty name, so the
  // single Undo restores "cond".
  Stack.Push(Field(Copy, dfActive, std::string()));
  Stack.Undo();
  EXPECT_EQ(TreeImageOf(*Copy), imgEntryActive);
  EXPECT_EQ(Copy->Data()->Active, "cond");
  EXPECT_EQ(TreeSelectedImageOf(*Copy), imgSelected);
  // Three pushes ran Redo and one Undo followed, which makes four notices. Merging itself sends
  // none.
  EXPECT_EQ(Log.Changed, std::vector<const TDlgTreeNode*>(4, Copy)) << "each step told the tree";

  TDlgTreeNode* Reply = Find(Doc->Tree, IsReply, 1);
  // The image of a reply does not depend on its condition script, unlike that of an entry.
  Stack.Push(Field(Reply, dfActive, std::string("cond3")));
  EXPECT_EQ(TreeImageOf(*Reply), imgReply);
  Log.Changed.clear();
  Stack.Push(Field(Reply, dfSpeaker, std::string("nobody")));
  EXPECT_TRUE(Log.Changed.empty()) << "a field no row shows changes no row";
  // The log is destroyed before the document, so it has to leave the tree's observers first.
  Doc->Tree.RemoveObserver(&Log);
}

// An edit of a line's text is told of the line and of every link to it, and
// so is its undo: each shows the text as it is now.
TEST(DlgCommands, TextEditsAreToldOfTheLineAndItsLinks)
{
  NEED_FIXTURES();
  auto Doc = LoadFixture("kpb_banker.dlg");
  TDlgTreeNode* Line = Find(Doc->Tree, [](const TDlgTreeNode& N) {
    return !IsLink(N) && N.Data() && N.Data()->OnDestroy.Count() > 0;
  });
  ASSERT_TRUE(Line);
  // The rows expected to change: the line itself and each link whose target is its data.
  std::vector<const TDlgTreeNode*> Rows{Line};
  for (TDlgTreeNode* N = Doc->Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->Target == Line->Data())
      Rows.push_back(N);
  // Without at least one link the test would show nothing about links.
  ASSERT_GT(Rows.size(), 1u);
  const std::string Before = TreeCaptionOf(*Line);
  TChangeLog Log;
  Doc->Tree.AddObserver(&Log);
  TStack Stack;
  Stack.Push(MakeTypedTextCommand(*Line->Data(), "Changed words"));
  // The order of the notices is not part of the rule, so both lists are sorted by address. As
  // equal lists also have equal lengths, no row may be announced twice.
  std::sort(Log.Changed.begin(), Log.Changed.end());
  std::sort(Rows.begin(), Rows.end());
  EXPECT_EQ(Log.Changed, Rows);
  for (const TDlgTreeNode* Row : Rows)
    EXPECT_EQ(TreeCaptionOf(*Row), "Changed words");
  // Cleared so that the second comparison sees the notices of the undo alone.
  Log.Changed.clear();
  Stack.Undo();
  std::sort(Log.Changed.begin(), Log.Changed.end());
  EXPECT_EQ(Log.Changed, Rows);
  for (const TDlgTreeNode* Row : Rows)
    EXPECT_EQ(TreeCaptionOf(*Row), Before);
  Doc->Tree.RemoveObserver(&Log);
}

} // namespace
