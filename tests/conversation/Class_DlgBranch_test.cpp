/*
 * Drives copying, cutting and pasting of dialogue branches from the mark to the saved file.
 * Conversations are built as GFF in memory and loaded; a TDlgMarks takes the copy or cut,
 * MakeMarkedPasteCommand turns it into a command for a parent node, and Redo and Undo run it.
 * Results are checked as an indented outline, as saved bytes, and by loading the save back.
 * Commands must go before the tree they work on. The last test skips the marks and hands branches
 * built line by line to PasteBranch.
 */
#include "Class_DlgBranch.h"
#include "Class_DlgCommands.h"
#include "Class_DlgCompare.h"
#include "Class_DlgExtras.h"
#include "Class_DlgMarks.h"
#include "Class_DlgWriter.h"
#include "DlgTestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Conversation A. The branch under "Ask" has a link to a line inside it
// ("Answer"), two links to "Leave" and one to "Bye", both outside it; a link
// from outside ("Other reply") points into it.
//
// Root
//  E:Hello
//   R:Ask
//    E:Answer
//     R:Thanks
//      L:Answer   L:Bye
//     L:Leave     L:Leave
//   R:Leave
//    E:Bye
//  E:Other
//   R:Other reply
//    L:Answer
std::unique_ptr<TGffFile> ConversationA()
{
  // The arguments are the starts, the entries and the replies. Numbers in starts and replies pick
  // entries, numbers in entries pick replies, and true marks a link. Entry 1, Answer, thus owns
  // reply 2, Thanks, and links twice to reply 1, Leave, which is a child of entry 0, Hello.
  return MakeDlg({{0}, {3}},
                 {{"Hello", {{0}, {1}}}, {"Answer", {{2}, {1, true}, {1, true}}}, {"Bye"}, {"Other", {{3}}}},
                 {{"Ask", {{1}}}, {"Leave", {{2}}}, {"Thanks", {{1, true}, {2, true}}}, {"Other reply", {{1, true}}}});
}

// Conversation B: Root / E:B start / R:B reply.
std::unique_ptr<TGffFile> ConversationB()
{
  return MakeDlg({{0}}, {{"B start", {{0}}}}, {{"B reply"}});
}

constexpr int32_t French = 2;  // language key of French, male
constexpr int32_t Polish = 10; // language key of Polish, male
const std::string FrenchBytes = "\xE9t\xE9";       // cp1252
const std::string PolishBytes = "\xB3\xF3\x64\xBF"; // cp1250

// A with texts in two code pages and script parameters on "Answer" (its
// line) and on the pointer to "Ask".
std::unique_ptr<TDlgDoc> LoadA();

// Walks the tree in order and returns the first line with the caption. Links are passed over
// because they show their target's caption: a search for Answer must not end at a link to it.
// Without a match the test fails and the result is null, so callers must name lines that exist.
TDlgTreeNode* Named(const TDlgTree& Tree, const std::string& Caption)
{
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && !N->Data()->IsLink && TreeCaptionOf(*N) == Caption)
      return N;
  ADD_FAILURE() << "no line " << Caption;
  return nullptr;
}

// One parameter list as a block of kept fields: a list named Label with one struct, its Key as
// given and its Value 1. LoadA plants such blocks and the tests build equal ones to compare.
TDlgExtraFields Params(const std::string& Label, const std::string& Key)
{
  TGffField Block;
  TGffField* Pair = Block.AddField(Label, gffList)->AddField({}, gffStruct);
  Pair->AddField("Key", gffString)->SetAsString(Key);
  Pair->AddField("Value", gffString)->SetAsString("1");
  return ExtraFieldsOf(Block);
}

std::unique_ptr<TDlgDoc> LoadA()
{
  auto Gff = ConversationA();
  auto Doc = LoadDoc(Gff.get());
  EXPECT_EQ(Doc->Result, dlrOK);
  TDlgNode* Answer = Named(Doc->Tree, "Answer")->Data();
  Answer->Text.SetString(French, FrenchBytes);
  Answer->Text.SetString(Polish, PolishBytes);
  Answer->LineExtras = Params("ActionParams", "answer");
  Named(Doc->Tree, "Leave")->Data()->Text.SetString(Polish, PolishBytes);
  Named(Doc->Tree, "Ask")->Data()->PointerExtras = Params("ConditionParams", "ask");
  // Links carry their target's text, as they do when loaded.
  for (TDlgTreeNode* N = Doc->Tree.FirstTopLevel(); N; N = N->GetNext())
    if (N->Data() && N->Data()->IsLink)
      N->Data()->Text.Assign(N->Data()->Target->Text);
  return Doc;
}

std::unique_ptr<TDlgDoc> LoadB()
{
  auto Gff = ConversationB();
  auto Doc = LoadDoc(Gff.get());
  EXPECT_EQ(Doc->Result, dlrOK);
  return Doc;
}

TBytes Save(TDlgDoc& Doc)
{
  return GffBytes(*BuildDialogGff(Doc.Tree, Doc.Values));
}

// The subtree of Top, one line a node, indented by depth below Top; a link
// shows its target's caption, with "@in" when the target lies below Top.
std::string Outline(const TDlgTreeNode* Top)
{
  std::string Out;
  // Counts the parents of Top, to be taken off each node's own count. Ask has two, Hello and Root;
  // Answer has three, so it gets 3 - 2 = 1 space.
  int TopDepth = 0;
  for (const TDlgTreeNode* P = Top->Parent(); P; P = P->Parent())
    ++TopDepth;
  // Finds the first node after the subtree: the next sibling of Top, or of its nearest parent that
  // has one. For Ask in conversation A that is Leave. At the end of the tree it is null and the
  // walk runs to the last node.
  const TDlgTreeNode* End = Top;
  while (End && !End->NextSibling())
    End = End->Parent();
  End = End ? End->NextSibling() : nullptr;
  for (const TDlgTreeNode* N = Top; N != End; N = N->GetNext()) {
    int Depth = -TopDepth;
    for (const TDlgTreeNode* P = N->Parent(); P; P = P->Parent())
      ++Depth;
    Out.append(static_cast<size_t>(Depth), ' ');
    const TDlgNode* D = N->Data();
    Out += D->IsLink ? "L:" : D->IsReply ? "R:" : "E:";
    Out += TreeCaptionOf(*N);
    // Contains tells a link that follows its line inside the pasted subtree from one that still
    // points elsewhere, even when both lines have the same caption.
    if (D->Target)
      Out += ">" + TreeCaptionOf(*D->Target->TreeNode) + (Top->Contains(D->Target->TreeNode) ? "@in" : "");
    Out += "\n";
  }
  return Out;
}

// Leave and Bye show no @in: pasted in their own conversation, links to them go on pointing at the
// lines outside the branch, while the link to Answer leads to the Answer under the pasted Ask.
const char* const WholeBranch = "R:Ask\n"
                                " E:Answer\n"
                                "  R:Thanks\n"
                                "   L:Answer>Answer@in\n"
                                "   L:Bye>Bye\n"
                                "  L:Leave>Leave\n"
                                "  L:Leave>Leave\n";

// In a conversation without "Leave" and "Bye", the first link to each
// becomes a copy of it, the next links link to that copy.
const char* const BranchElsewhere = "R:Ask\n"
                                    " E:Answer\n"
                                    "  R:Thanks\n"
                                    "   L:Answer>Answer@in\n"
                                    "   E:Bye\n"
                                    "  R:Leave\n"
                                    "  L:Leave>Leave@in\n";

enum TMarkKind { mkCopy, mkCopyBranch, mkCut };

TEST(DlgBranch, PasteOfMarksIntoTheSameAndAnotherConversation)
{
  struct TRow
  {
    const char* Name;
    TMarkKind Mark;
    const char* Marked;
    bool OtherTree;
    const char* Parent;
    const char* Pasted;
    // Lines copied because a link could not keep its target. The branch has three links out but
    // two targets, Leave and Bye, so the count elsewhere is 2.
    int Copied;
    bool Moves;
  };
  const TRow Rows[] = {
      {"branch, same conversation: links outside keep their targets", mkCopyBranch, "Ask", false, "Other",
       WholeBranch, 0, false},
      {"branch into another conversation: missing lines copied", mkCopyBranch, "Ask", true, "B start",
       BranchElsewhere, 2, false},
      {"cut into another conversation is a copy there", mkCut, "Ask", true, "B start", BranchElsewhere, 2, false},
      {"cut in the same conversation moves", mkCut, "Ask", false, "Other", WholeBranch, 0, true},
      {"one line, same conversation: the line alone", mkCopy, "Ask", false, "Other", "R:Ask\n", 0, false},
      {"one line into another conversation", mkCopy, "Answer", true, "B reply", "E:Answer\n", 0, false},
      {"a branch without links", mkCopyBranch, "Leave", true, "B start", "R:Leave\n E:Bye\n", 0, false},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    auto A = LoadA();
    auto B = LoadB();
    const TBytes BeforeA = Save(*A);
    TDlgDoc& Target = Row.OtherTree ? *B : *A;
    TDlgMarks Marks;
    TDlgTreeNode* Marked = Named(A->Tree, Row.Marked);
    ASSERT_TRUE(Row.Mark == mkCopy ? Marks.Copy(Marked) : Row.Mark == mkCut ? Marks.Cut(Marked)
                                                                            : Marks.CopyBranch(Marked));
    TDlgTreeNode* Parent = Named(Target.Tree, Row.Parent);
    const TBytes BeforeTarget = Save(Target);
    // A second, untouched load serves as the reference for undo. Saving it gives it the same line
    // numbers as the target.
    auto Fresh = Row.OtherTree ? LoadB() : LoadA();
    // A save numbers the lines anew; compare trees numbered the same way.
    ASSERT_TRUE(Save(*Fresh) == BeforeTarget);

    TDlgPasteInfo Info;
    // Info is filled as the command is made, so the result and the counts are checked before the
    // first Redo.
    auto Command = MakeMarkedPasteCommand(Marks, Parent, false, Info);
    ASSERT_NE(Command, nullptr);
    EXPECT_EQ(Info.Result, deOK);
    EXPECT_EQ(Info.CopiedTargets, Row.Copied);
    EXPECT_EQ(Info.Moves, Row.Moves);
    Command->Redo();
    // A move leaves the selection alone.
    TDlgTreeNode* Pasted = Row.Moves ? Marked : Command->Selection();
    ASSERT_NE(Pasted, nullptr);
    EXPECT_EQ(Pasted->Parent(), Parent);
    EXPECT_EQ(Outline(Pasted), Row.Pasted);
    EXPECT_EQ(Pasted == Marked, Row.Moves);
    if (Row.OtherTree) {
      EXPECT_TRUE(Save(*A) == BeforeA) << "the source stays as it was";
    }
    const TBytes After = Save(Target);

    // Saved and loaded back, the result is the tree the paste made.
    auto Saved = BuildDialogGff(Target.Tree, Target.Values);
    auto Reloaded = LoadDoc(ReadBack(*Saved).get());
    EXPECT_EQ(DialogDifference(Target.Tree, Target.Values, Reloaded->Tree, Reloaded->Values, true), "");

    // One step: undone it gives back the tree, redone the same paste.
    for (int Round = 0; Round < 2; ++Round) {
      // The second round undoes what a Redo after an Undo made, so leftovers from the first round
      // would show.
      Command->Undo();
      EXPECT_TRUE(Save(Target) == BeforeTarget) << "undone, round " << Round;
      EXPECT_EQ(DialogDifference(Target.Tree, Target.Values, Fresh->Tree, Fresh->Values), "");
      Command->Redo();
      EXPECT_TRUE(Save(Target) == After) << "redone, round " << Round;
    }
  }
}

TEST(DlgBranch, TextsKeepTheirBytesAndLinesTheirScriptParameters)
{
  auto A = LoadA();
  auto B = LoadB();
  TDlgMarks Marks;
  ASSERT_TRUE(Marks.CopyBranch(Named(A->Tree, "Ask")));
  TDlgPasteInfo Info;
  auto Command = MakeMarkedPasteCommand(Marks, Named(B->Tree, "B start"), false, Info);
  ASSERT_NE(Command, nullptr);
  Command->Redo();
  auto Saved = BuildDialogGff(B->Tree, B->Values);
  auto Reloaded = LoadDoc(ReadBack(*Saved).get());
  // The tree in memory and the reloaded save are checked alike, so a loss in pasting can be told
  // from a loss in saving.
  for (const TDlgDoc* Doc : {B.get(), Reloaded.get()}) {
    SCOPED_TRACE(Doc == B.get() ? "pasted" : "saved and loaded back");
    const TDlgNode* Answer = Named(Doc->Tree, "Answer")->Data();
    EXPECT_EQ(Answer->Text.GetString(French), FrenchBytes);
    EXPECT_EQ(Answer->Text.GetString(Polish), PolishBytes);
    EXPECT_TRUE(SameExtraFields(Answer->LineExtras, Params("ActionParams", "answer"), false, false));
    // The copy made for a link that could not follow keeps its line's bytes.
    EXPECT_EQ(Named(Doc->Tree, "Leave")->Data()->Text.GetString(Polish), PolishBytes);
    EXPECT_TRUE(
        SameExtraFields(Named(Doc->Tree, "Ask")->Data()->PointerExtras, Params("ConditionParams", "ask"), false, false));
  }
}

TEST(DlgBranch, LinesThatLeftTheSourceAreCopiedAndTheSnapshotOutlivesIt)
{
  struct TRow
  {
    const char* Name;
    // Done to A after Copy Branch of "Ask".
    void (*Change)(TDlgDoc& A, std::unique_ptr<TDlgCommand>& Held);
    const char* Pasted;
    int Copied;
  };
  // Counts follow from what the links can still reach. Without Bye one link needs a copy. Deleting
  // Leave takes its child Bye along, so both are copied. Editing or deleting the branch itself
  // changes nothing, as the mark holds a snapshot and Leave and Bye are still there.
  const TRow Rows[] = {
      {"nothing", [](TDlgDoc&, std::unique_ptr<TDlgCommand>&) {}, WholeBranch, 0},
      {"an outside line deleted for good",
       [](TDlgDoc& A, std::unique_ptr<TDlgCommand>&) { A.Tree.DeleteNode(Named(A.Tree, "Bye")); },
       "R:Ask\n E:Answer\n  R:Thanks\n   L:Answer>Answer@in\n   E:Bye\n  L:Leave>Leave\n  L:Leave>Leave\n", 1},
      {"an outside line deleted by an undoable step",
       [](TDlgDoc& A, std::unique_ptr<TDlgCommand>& Held) {
         // Held keeps the command alive past the paste: the deletion could still be undone, yet
         // Leave counts as gone and is copied.
         Held = MakeDeleteCommand(Named(A.Tree, "Leave"));
         Held->Redo();
       },
       BranchElsewhere, 2},
      {"the branch itself edited and deleted",
       [](TDlgDoc& A, std::unique_ptr<TDlgCommand>&) {
         Named(A.Tree, "Thanks")->Data()->Text.SetString(0, "Changed");
         A.Tree.DeleteNode(Named(A.Tree, "Ask"));
       },
       WholeBranch, 0},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    auto A = LoadA();
    TDlgMarks Marks;
    int Dropped = 0;
    Marks.OnDropped = [&Dropped] { ++Dropped; };
    ASSERT_TRUE(Marks.CopyBranch(Named(A->Tree, "Ask")));
    std::unique_ptr<TDlgCommand> Held;
    Row.Change(*A, Held);
    EXPECT_TRUE(Marks.CanPaste());
    TDlgPasteInfo Info;
    auto Command = MakeMarkedPasteCommand(Marks, Named(A->Tree, "Other"), false, Info);
    ASSERT_NE(Command, nullptr);
    EXPECT_EQ(Info.CopiedTargets, Row.Copied);
    Command->Redo();
    EXPECT_EQ(Outline(Command->Selection()), Row.Pasted);
    auto Saved = BuildDialogGff(A->Tree, A->Values);
    auto Reloaded = LoadDoc(ReadBack(*Saved).get());
    EXPECT_EQ(DialogDifference(A->Tree, A->Values, Reloaded->Tree, Reloaded->Values, true), "");
    // The commands go before their tree, as a document's stack does.
    Command.reset();
    Held.reset();
  }

  // The source closed before the paste: everything outside is copied.
  auto A = LoadA();
  auto B = LoadB();
  TDlgMarks Marks;
  int Dropped = 0;
  Marks.OnDropped = [&Dropped] { ++Dropped; };
  ASSERT_TRUE(Marks.CopyBranch(Named(A->Tree, "Ask")));
  // Closing the source tells the mark once through OnDropped and clears its source, but the
  // snapshot stays, so pasting is still possible.
  A.reset();
  EXPECT_EQ(Dropped, 1);
  EXPECT_EQ(Marks.Source(), nullptr);
  EXPECT_EQ(Marks.SourceTree(), nullptr);
  ASSERT_TRUE(Marks.CanPaste());
  TDlgPasteInfo Info;
  auto Command = MakeMarkedPasteCommand(Marks, Named(B->Tree, "B start"), false, Info);
  ASSERT_NE(Command, nullptr);
  EXPECT_EQ(Info.CopiedTargets, 2);
  Command->Redo();
  EXPECT_EQ(Outline(Command->Selection()), BranchElsewhere);
  // A link cannot follow a line that is gone, nor into another file.
  EXPECT_EQ(MakeMarkedPasteCommand(Marks, Named(B->Tree, "B start"), true, Info), nullptr);
  // The result is deNothing because the source is gone; while the source is open, a link into
  // another file gives deOtherFile, as the refusal test shows.
  EXPECT_EQ(Info.Result, deNothing);
}

TEST(DlgBranch, RefusalsOfABranchPaste)
{
  struct TRow
  {
    const char* Name;
    const char* Parent; // nullptr: Root
    bool AsLink;
    TDlgEditResult Result;
  };
  // Ask is a reply, so it needs an entry above it; a reply and Root both fail with the same
  // result. The last row has a fitting parent, B start, and is refused only because it asks for a
  // link.
  const TRow Rows[] = {
      {"a reply under a reply", "B reply", false, dePcUnderPc},
      {"a reply under Root", nullptr, false, dePcUnderPc},
      {"a link into another file", "B start", true, deOtherFile},
  };
  auto A = LoadA();
  auto B = LoadB();
  TDlgMarks Marks;
  ASSERT_TRUE(Marks.CopyBranch(Named(A->Tree, "Ask")));
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TDlgPasteInfo Info;
    TDlgTreeNode* Parent = Row.Parent ? Named(B->Tree, Row.Parent) : DialogRoot(B->Tree);
    EXPECT_EQ(MakeMarkedPasteCommand(Marks, Parent, Row.AsLink, Info), nullptr);
    EXPECT_EQ(Info.Result, Row.Result);
    EXPECT_STRNE(DlgEditMessage(Info.Result), "");
  }
  // Under a link nothing is pasted.
  TDlgTreeNode* Link = Named(A->Tree, "Other reply")->FirstChild();
  // The link stands for Answer, an entry, so the reply Ask would fit by kind; being a link is the
  // only reason left to refuse.
  ASSERT_TRUE(Link->Data()->IsLink);
  EXPECT_EQ(CheckBranchPaste(*Marks.Branch(), Link), deUnderLink);
}

// Branches built by hand, as one read from the clipboard is: a paste trusts
// only a well formed one.
TEST(DlgBranch, OnlyAWellFormedBranchIsPasted)
{
  const auto Line = [](bool IsReply, bool IsLink = false) {
    auto Node = NewDialogNode(IsReply);
    Node->IsLink = IsLink;
    Node->Text.SetString(0, IsLink ? "link" : "line");
    return Node;
  };
  struct TRow
  {
    const char* Name;
    // A plain function pointer takes only lambdas without captures, so Line comes in as a
    // parameter.
    void (*Build)(TDlgBranch& Branch, decltype(Line)& Line);
    bool WellFormed;
  };
  const TRow Rows[] = {
      {"a reply with an entry and a link back to it",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         B.SetLinkTarget(B.AddLine(L(true, true), 1), 0);
       },
       true},
      {"a link to an outside line",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         // AddOutside returns a position in the list of outside lines, which is separate from the
         // branch's own lines.
         B.SetLinkOutside(B.AddLine(L(true, true), 1), B.AddOutside(L(true)));
       },
       true},
      {"empty", [](TDlgBranch&, decltype(Line)&) {}, false},
      {"a link on top", [](TDlgBranch& B, decltype(Line)& L) { B.AddLine(L(true, true), -1); }, false},
      {"two tops", [](TDlgBranch& B, decltype(Line)& L) { B.AddLine(L(true), -1), B.AddLine(L(true), -1); },
       false},
      {"kinds that do not alternate",
       [](TDlgBranch& B, decltype(Line)& L) { B.AddLine(L(true), -1), B.AddLine(L(true), 0); }, false},
      {"a parent after its child", [](TDlgBranch& B, decltype(Line)& L) { B.AddLine(L(true), -1), B.AddLine(L(false), 1); },
       false},
      {"a line below a link",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         B.SetLinkTarget(B.AddLine(L(true, true), 1), 0);
         B.AddLine(L(false), 2);
       },
       false},
      {"a link without a target",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         B.AddLine(L(true, true), 1);
       },
       false},
      {"a link to a line of the other kind",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         B.SetLinkTarget(B.AddLine(L(true, true), 1), 1);
       },
       false},
      {"a link to a link",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         // Position 2 is the link itself; its kind fits, so only its being a link is wrong.
         B.SetLinkTarget(B.AddLine(L(true, true), 1), 2);
       },
       false},
      {"a target out of range",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         B.AddLine(L(false), 0);
         // No outside line was added, so position 5 does not exist.
         B.SetLinkOutside(B.AddLine(L(true, true), 1), 5);
       },
       false},
      {"an ordinary line with a target",
       [](TDlgBranch& B, decltype(Line)& L) {
         B.AddLine(L(true), -1);
         // AddLine returns 1, the entry, which is no link and so may not have a target.
         B.SetLinkTarget(B.AddLine(L(false), 0), 0);
       },
       false},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TDlgBranch Branch;
    auto L = Line;
    Row.Build(Branch, L);
    EXPECT_EQ(Branch.IsWellFormed(), Row.WellFormed);
    auto B = LoadB();
    const TBytes Before = Save(*B);
    int Copied = -1;
    TDlgTreeNode* Top = PasteBranch(Branch, Named(B->Tree, "B start"), {}, &Copied);
    EXPECT_EQ(Top != nullptr, Row.WellFormed);
    if (!Top) {
      // Whole saves are compared, so lines left behind by a paste given up halfway would show.
      EXPECT_TRUE(Save(*B) == Before);
    } else {
      // An outside line built by hand has no counterpart in the conversation, so it is copied.
      EXPECT_EQ(Copied, Branch.Outside().empty() ? 0 : 1);
    }
  }
}

} // namespace
