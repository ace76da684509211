#include "Class_DlgPlayer.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace {

std::string LowerName(const std::string& Name)
{
  std::string Lower = Name;
  for (char& C : Lower)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Lower;
}

} // namespace

TDlgTreeNode* PlayedLineOf(TDlgTreeNode* Node)
{
  if (!Node || !Node->Data() || !Node->IsInTree())
    return nullptr;
  const TDlgNode* Data = Node->Data();
  for (int Hops = 0; Data->IsLink; ++Hops) {
    if (Hops == TDlgPlayer::MaxLinkHops || !Data->Target)
      return nullptr;
    Data = Data->Target;
  }
  TDlgTreeNode* Line = Data->TreeNode;
  return Line && Line->IsInTree() ? Line : nullptr;
}

std::vector<std::string> ConditionScriptsOf(const TDlgTree& Tree)
{
  std::vector<std::string> Scripts;
  std::unordered_set<std::string> Seen;
  for (const TDlgTreeNode* Node = Tree.FirstTopLevel(); Node; Node = Node->GetNext()) {
    const TDlgNode* Data = Node->Data();
    if (Data && !Data->Active.empty() && Seen.insert(LowerName(Data->Active)).second)
      Scripts.push_back(Data->Active);
  }
  return Scripts;
}

TDlgPlayer::TDlgPlayer(TDlgTree* Tree) : FTree(Tree)
{
  if (FTree)
    FTree->AddObserver(this);
}

TDlgPlayer::~TDlgPlayer()
{
  if (FTree)
    FTree->RemoveObserver(this);
}

void TDlgPlayer::Start(TDlgTreeNode* From)
{
  // "Root" is the conversation's start.
  FStart = From && From->Tree() == FTree && From->Data() ? From : nullptr;
  FStartLost = false;
  FChoices.clear();
  Refresh();
}

void TDlgPlayer::Restart()
{
  FChoices.clear();
  Refresh();
}

bool TDlgPlayer::Back()
{
  if (FDirty)
    Refresh();
  if (FPlayed == 0)
    return false;
  FChoices.resize(FPlayed - 1);
  Refresh();
  return true;
}

bool TDlgPlayer::Choose(int Number)
{
  // What is offered is what the tree offers now, not before an edit.
  if (FDirty)
    Refresh();
  if (Number < 0 || Number >= static_cast<int>(FOffered.size()))
    return false;
  // The choices kept beyond the play give way to the new one.
  FChoices.resize(FPlayed);
  FChoices.push_back(FOffered[static_cast<size_t>(Number)]);
  Refresh();
  return true;
}

void TDlgPlayer::SetPasses(const std::string& Script, bool Passes)
{
  if (Passes)
    FFailing.erase(LowerName(Script));
  else
    FFailing.insert(LowerName(Script));
  Refresh();
}

bool TDlgPlayer::Passes(const std::string& Script) const
{
  return !FFailing.contains(LowerName(Script));
}

bool TDlgPlayer::ConditionPasses(const TDlgTreeNode& Node)
{
  const std::string& Script = Node.Data()->Active;
  if (Script.empty())
    return true;
  const auto Same = [&](const std::string& Asked) { return LowerName(Asked) == LowerName(Script); };
  if (std::none_of(FAsked.begin(), FAsked.end(), Same))
    FAsked.push_back(Script);
  return Passes(Script);
}

TDlgTreeNode* TDlgPlayer::FirstPassing(const TDlgTreeNode* Line, bool Reply)
{
  // The starting lines are the children of "Root", the top-level node that
  // carries no line; a tree made without one starts at its top level.
  if (!Line && FTree->TopLevelCount() > 0 && !FTree->FirstTopLevel()->Data())
    Line = FTree->FirstTopLevel();
  const int Count = Line ? Line->ChildCount() : FTree->TopLevelCount();
  for (int Row = 0; Row < Count; ++Row) {
    TDlgTreeNode* Child = Line ? Line->Child(Row) : FTree->TopLevel(Row);
    if (Child->Data() && Child->Data()->IsReply == Reply && ConditionPasses(*Child))
      return Child;
  }
  return nullptr;
}

void TDlgPlayer::Speak(TDlgTreeNode* Via, TDlgTreeNode* Line)
{
  const TDlgNode& Data = *Line->Data();
  const int Step = static_cast<int>(FSteps.size());
  FSteps.push_back({Via, Line, Data.IsReply});
  if (!Data.Script.empty())
    FEvents.push_back({pekAction, Data.Script, 0, Step});
  if (!Data.Quest.empty())
    FEvents.push_back({pekQuest, Data.Quest, Data.QuestEntry, Step});
  if (!Data.Sound.empty())
    FEvents.push_back({pekSound, Data.Sound, 0, Step});
}

void TDlgPlayer::Refresh()
{
  FDirty = false;
  FSteps.clear();
  FOffered.clear();
  FEvents.clear();
  FAsked.clear();
  FPlayed = 0;
  if (!FTree) {
    FChoices.clear();
    FEnd = peNoConversation;
    return;
  }
  if (FStart && !FStart->IsInTree()) {
    FStart = nullptr;
    FStartLost = true;
  }

  TDlgTreeNode* Via = FStart ? FStart : FirstPassing(nullptr, false);
  if (!Via) {
    FEnd = peNoStart;
    return;
  }
  size_t Chosen = 0;
  // Each round speaks one line and either takes a choice, goes from a reply
  // to the line below it, or stops; so the rounds are bounded by the
  // choices, and the bound below only says so.
  const size_t MaxRounds = 2 * FChoices.size() + 4;
  FEnd = peWaiting;
  for (size_t Round = 0;; ++Round) {
    TDlgTreeNode* Line = PlayedLineOf(Via);
    if (!Line || Round == MaxRounds) {
      FEnd = peBrokenLink;
      break;
    }
    Speak(Via, Line);
    const bool IsReply = Line->Data()->IsReply;
    if (!Line->HasChildren()) {
      FEnd = peLineEnds;
      break;
    }
    if (IsReply) {
      Via = FirstPassing(Line, false);
      if (!Via) {
        FEnd = peNothingPasses;
        break;
      }
      continue;
    }
    for (int Row = 0; Row < Line->ChildCount(); ++Row) {
      TDlgTreeNode* Child = Line->Child(Row);
      if (Child->Data() && Child->Data()->IsReply && ConditionPasses(*Child))
        FOffered.push_back(Child);
    }
    if (FOffered.empty()) {
      FEnd = peNothingPasses;
      break;
    }
    if (Chosen == FChoices.size())
      break;
    // A choice that is no longer offered (its condition was switched off,
    // it was taken out or moved) ends the replay: the play waits here, and
    // goes on where it was when the choice is offered again.
    if (std::find(FOffered.begin(), FOffered.end(), FChoices[Chosen]) == FOffered.end())
      break;
    Via = FChoices[Chosen++];
    FOffered.clear();
  }
  FPlayed = Chosen;
  if ((FEnd == peLineEnds || FEnd == peNothingPasses) && !FEndScript.empty())
    FEvents.push_back({pekEndScript, FEndScript, 0, -1});
}

void TDlgPlayer::Changed()
{
  FDirty = true;
  if (OnTreeChanged)
    OnTreeChanged();
}

void TDlgPlayer::AfterInsertRows(TDlgTreeNode*, int, int)
{
  Changed();
}

void TDlgPlayer::AfterRemoveRows(TDlgTreeNode*, int, int)
{
  Changed();
}

void TDlgPlayer::AfterMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int)
{
  Changed();
}

void TDlgPlayer::NodeChanged(TDlgTreeNode*)
{
  Changed();
}

void TDlgPlayer::NodeDeleting(TDlgTreeNode* Node)
{
  // The node is freed right after this: nothing may keep it, not even to
  // compare, since its memory may come back as a new node.
  if (FStart == Node) {
    FStart = nullptr;
    FStartLost = true;
  }
  if (auto Found = std::find(FChoices.begin(), FChoices.end(), Node); Found != FChoices.end())
    FChoices.erase(Found, FChoices.end());
  FPlayed = std::min(FPlayed, FChoices.size());
  const auto Holds = [Node](const TPlayStep& Step) { return Step.Via == Node || Step.Line == Node; };
  if (std::any_of(FSteps.begin(), FSteps.end(), Holds) ||
      std::find(FOffered.begin(), FOffered.end(), Node) != FOffered.end()) {
    FSteps.clear();
    FOffered.clear();
    FEvents.clear();
  }
  Changed();
}

void TDlgPlayer::TreeDestroying(TDlgTree*)
{
  FTree = nullptr;
  FStart = nullptr;
  FChoices.clear();
  FSteps.clear();
  FOffered.clear();
  FEvents.clear();
  FAsked.clear();
  FEnd = peNoConversation;
  Changed();
}
