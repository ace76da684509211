/*
 * Builds the undoable commands behind Replace and Replace All. Both makers work on copies: a
 * matched field is decoded, replaced, encoded again and stored in a line's work record, which then
 * becomes a pair of old and new content. The tree is not touched while this goes on, so a refusal
 * halfway needs no rollback. Nodes are written only when the command's Redo or Undo runs, and both
 * go through the same routine.
 */
#include "Class_DlgReplace.h"

#include "Class_CodePage.h"
#include "Class_ScriptParams.h"

#include <utility>

namespace {

// Takes in each field that StoreField or Finish can change. A field added there must be added here
// and in PutContent too, or undo would not bring it back.
TDlgReplacedContent ContentOf(const TDlgNode& Node)
{
  TDlgReplacedContent C;
  C.Text.Assign(Node.Text);
  C.Speaker = Node.Speaker;
  C.Active = Node.Active;
  C.Script = Node.Script;
  C.Comment = Node.Comment;
  C.Sound = Node.Sound;
  C.Quest = Node.Quest;
  C.LineExtras = Node.LineExtras;
  C.PointerExtras = Node.PointerExtras;
  return C;
}

void PutContent(TDlgNode& Node, const TDlgReplacedContent& C)
{
  Node.Text.Assign(C.Text);
  Node.Speaker = C.Speaker;
  Node.Active = C.Active;
  Node.Script = C.Script;
  Node.Comment = C.Comment;
  Node.Sound = C.Sound;
  Node.Quest = C.Quest;
  Node.LineExtras = C.LineExtras;
  Node.PointerExtras = C.PointerExtras;
  // The row's caption and image follow from the content; its views, and
  // the rows of its links, are told.
  if (TDlgTreeNode* T = Node.TreeNode; T && T->IsInTree())
    T->Tree()->NodeChanged(T);
}

// One line's replacements under way: the content it will get, and its
// parameter lists while rows change.
struct TLineWork
{
  // The parameter lists are parsed once per line, so replacements in several rows add up before
  // Finish writes the blocks back.
  explicit TLineWork(TDlgNode& Node)
      : Node(&Node), New(ContentOf(Node)), Condition(ConditionParamsOf(Node)), Action(ActionParamsOf(Node))
  {
  }

  TDlgNode* Node;
  TDlgReplacedContent New;
  TScriptParams Condition;
  TScriptParams Action;
  bool ConditionChanged = false;
  bool ActionChanged = false;
  bool Changed = false;
};

// Stores the new text of one field in the work; false, with the refusal in
// Outcome, when its code page cannot hold it.
bool StoreField(TLineWork& Work, const TDlgFieldRef& Ref, const std::u16string& Text, TDlgReplaceOutcome& Outcome)
{
  const bool IsText = Ref.Field == dsfText;
  std::string Bytes;
  std::u16string Unstorable;
  // A text's language key holds two variants per language, so halving it gives the language: keys
  // 4 and 5 both give 2 and are encoded alike.
  if (!EncodeText(Text, IsText ? Ref.Language / 2 : NoLanguage, Bytes, Unstorable)) {
    // Returns before the work is altered. The caller must then drop the whole command, since
    // fields stored earlier are already in the work.
    Outcome.Result = drrUnstorable;
    Outcome.Node = Work.Node->TreeNode;
    Outcome.Ref = Ref;
    Outcome.Language = IsText ? Ref.Language : -1;
    Outcome.Unstorable = std::move(Unstorable);
    return false;
  }
  TDlgReplacedContent& N = Work.New;
  const auto Row = static_cast<size_t>(Ref.Row);
  switch (Ref.Field) {
  case dsfText:
    N.Text.SetString(Ref.Language, Bytes);
    break;
  case dsfSpeaker:
    N.Speaker = Bytes;
    break;
  case dsfCondition:
    N.Active = Bytes;
    break;
  case dsfAction:
    N.Script = Bytes;
    break;
  case dsfComment:
    N.Comment = Bytes;
    break;
  case dsfSound:
    N.Sound = Bytes;
    break;
  case dsfQuest:
    N.Quest = Bytes;
    break;
  case dsfConditionParamKey:
  case dsfConditionParamValue:
    if (Row < Work.Condition.size()) {
      (Ref.Field == dsfConditionParamKey ? Work.Condition[Row].Key : Work.Condition[Row].Value) = Bytes;
      Work.ConditionChanged = true;
    }
    break;
  case dsfActionParamKey:
  case dsfActionParamValue:
    if (Row < Work.Action.size()) {
      (Ref.Field == dsfActionParamKey ? Work.Action[Row].Key : Work.Action[Row].Value) = Bytes;
      Work.ActionChanged = true;
    }
    break;
  }
  Work.Changed = true;
  return true;
}

// The change of a line once every field of it is stored, with its new
// parameter blocks.
TDlgReplaceCommand::TChange Finish(TLineWork& Work)
{
  TDlgNode& Node = *Work.Node;
  TDlgReplacedContent& N = Work.New;
  // A block with no changed row is left as copied, so its bytes do not depend on being parsed and
  // written again.
  if (Work.ConditionChanged)
    N.PointerExtras = ReplaceScriptParams(N.PointerExtras, ConditionParamsLabel, Work.Condition);
  if (Work.ActionChanged)
    N.LineExtras = ReplaceScriptParams(N.LineExtras, ActionParamsLabel, Work.Action);
  // Old can be read this late because the node still has its original content. New is moved out,
  // so the work is spent afterwards.
  return {&Node, ContentOf(Node), std::move(N)};
}

} // namespace

TDlgReplaceCommand::TDlgReplaceCommand(std::string Caption, std::vector<TChange> Changes, TDlgTreeNode* Selection)
    : TDlgCommand(std::move(Caption)), FChanges(std::move(Changes)), FSelect(Selection)
{
}

// Puts back whole contents, not differences, so the nodes must be in the state the command left
// them in. The node pointers are not owned and must stay valid as long as the command.
void TDlgReplaceCommand::Apply(bool New)
{
  for (TChange& C : FChanges)
    PutContent(*C.Node, New ? C.New : C.Old);
  FSelection = FSelect;
}

void TDlgReplaceCommand::Redo()
{
  Apply(true);
}

void TDlgReplaceCommand::Undo()
{
  Apply(false);
}

std::unique_ptr<TDlgCommand> MakeReplaceCommand(TDlgMatcher& Matcher, const TDlgMatch& Match,
                                                std::u16string_view Replacement, TDlgReplaceOutcome& Outcome)
{
  // The reset leaves drrNothing as the result, which the early returns below rely on.
  Outcome = {};
  TDlgNode* Node = Match.Node && Match.Node->IsInTree() ? Match.Node->Data() : nullptr;
  if (!Node || !Matcher.IsValid())
    return nullptr;
  const std::u16string Text = DlgFieldText(*Node, Match.Ref);
  std::u16string Replaced;
  TTextSpan Where;
  // The text is decoded afresh, so the match's span is tested against what the field holds now,
  // not what it held when found.
  if (!Matcher.ReplaceAt(Text, Match.Span, Replacement, Replaced, &Where))
    return nullptr;
  TLineWork Work(*Node);
  if (!StoreField(Work, Match.Ref, Replaced, Outcome))
    return nullptr;
  std::vector<TDlgReplaceCommand::TChange> Changes;
  Changes.push_back(Finish(Work));
  Outcome.Result = drrOK;
  Outcome.Matches = 1;
  Outcome.Lines = 1;
  Outcome.Replaced = {Match.Node, Match.Ref, Where};
  return std::make_unique<TDlgReplaceCommand>("Replace", std::move(Changes), Match.Node);
}

std::unique_ptr<TDlgCommand> MakeReplaceAllCommand(TDlgMatcher& Matcher, TDlgTree& Tree,
                                                   std::u16string_view Replacement, TDlgReplaceOutcome& Outcome)
{
  Outcome = {};
  if (!Matcher.IsValid())
    return nullptr;
  std::vector<TDlgReplaceCommand::TChange> Changes;
  std::vector<TDlgFieldRef> Refs;
  std::u16string Replaced;
  int Matches = 0;
  for (TDlgTreeNode* T = Tree.FirstTopLevel(); T; T = T->GetNext()) {
    TDlgNode* Node = T->Data();
    if (!Node)
      continue;
    Refs.clear();
    SearchableFields(*Node, Matcher.Options().Where, Refs);
    std::unique_ptr<TLineWork> Work;
    for (const TDlgFieldRef& Ref : Refs) {
      // Reads the node, not the work, so text put in by one replacement is not searched again.
      const int Count = Matcher.ReplaceAll(DlgFieldText(*Node, Ref), Replacement, Replaced);
      if (Count == 0)
        continue;
      if (!Work)
        Work = std::make_unique<TLineWork>(*Node);
      // Leaving here discards the changes gathered from earlier lines as well. The counts in
      // Outcome stay 0, since they are filled in only at the end.
      if (!StoreField(*Work, Ref, Replaced, Outcome))
        return nullptr;
      // Three matches in a line's text and one in its speaker add 4 here, but only one entry to
      // Changes, so Lines grows by 1.
      Matches += Count;
    }
    if (Work && Work->Changed)
      Changes.push_back(Finish(*Work));
  }
  if (Changes.empty())
    return nullptr;
  Outcome.Result = drrOK;
  Outcome.Matches = Matches;
  Outcome.Lines = static_cast<int>(Changes.size());
  return std::make_unique<TDlgReplaceCommand>("Replace All", std::move(Changes), nullptr);
}
