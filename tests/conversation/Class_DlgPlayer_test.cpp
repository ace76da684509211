#include "Class_DlgPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

TDlgTreeNode* AddLine(TDlgTree& Tree, TDlgTreeNode* Parent, bool Reply, const std::string& Text,
                      const std::string& Active = {})
{
  auto Node = std::make_unique<TDlgNode>();
  Node->IsReply = Reply;
  Node->Text.SetString(0, Text);
  Node->Active = Active;
  return Tree.AddChild(Parent, std::move(Node));
}

TDlgTreeNode* AddLink(TDlgTree& Tree, TDlgTreeNode* Parent, TDlgTreeNode* Target, const std::string& Active = {})
{
  auto Node = std::make_unique<TDlgNode>();
  Node->IsLink = true;
  Node->IsReply = Target->Data()->IsReply;
  Node->Active = Active;
  TDlgNode* Raw = Node.get();
  TDlgTreeNode* Added = Tree.AddChild(Parent, std::move(Node));
  Raw->SetTarget(Target->Data());
  return Added;
}

std::string TextOf(const TDlgTreeNode* Node)
{
  return Node->Data()->Text.GetDefault();
}

std::vector<std::string> Spoken(const TDlgPlayer& Player)
{
  std::vector<std::string> Texts;
  for (const TPlayStep& Step : Player.Steps())
    Texts.push_back(TextOf(Step.Line));
  return Texts;
}

std::vector<std::string> Offered(const TDlgPlayer& Player)
{
  std::vector<std::string> Texts;
  for (const TDlgTreeNode* Node : Player.Offered())
    Texts.push_back(TextOf(Node));
  return Texts;
}

// A keeper who greets a stranger; a met player gets a line of their own.
//
//   E "Not yet" [c_met]
//     R "Hello again"
//   E "Greetings"  (a_greet, quest q_main 10, sound vs_hi)
//     R "Who are you?"
//       E "I am the keeper." [c_keeper]
//         R "Bye"
//       E "Nobody." [c_nobody]
//     R "Persuade" [c_persuade]
//       -> link to "Greetings"
//     R "Hidden" [c_never]
class TKeeper : public ::testing::Test
{
public:
  TKeeper()
  {
    NotYet = AddLine(Tree, nullptr, false, "Not yet", "c_met");
    AddLine(Tree, NotYet, true, "Hello again");
    Greetings = AddLine(Tree, nullptr, false, "Greetings");
    TDlgNode& G = *Greetings->Data();
    G.Script = "a_greet";
    G.Quest = "q_main";
    G.QuestEntry = 10;
    G.Sound = "vs_hi";
    Who = AddLine(Tree, Greetings, true, "Who are you?");
    Keeper = AddLine(Tree, Who, false, "I am the keeper.", "c_keeper");
    Bye = AddLine(Tree, Keeper, true, "Bye");
    Nobody = AddLine(Tree, Who, false, "Nobody.", "c_nobody");
    Persuade = AddLine(Tree, Greetings, true, "Persuade", "c_persuade");
    Back = AddLink(Tree, Persuade, Greetings);
    Hidden = AddLine(Tree, Greetings, true, "Hidden", "c_never");
    Player = std::make_unique<TDlgPlayer>(&Tree);
    Player->SetEndScript("end_ok");
  }

  TDlgTree Tree;
  TDlgTreeNode *NotYet, *Greetings, *Who, *Keeper, *Bye, *Nobody, *Persuade, *Back, *Hidden;
  std::unique_ptr<TDlgPlayer> Player;
};

struct TPlayCase
{
  const char* Name;
  std::set<std::string> Failing;
  std::vector<int> Choices;
  std::vector<std::string> Spoken;
  std::vector<std::string> Offered;
  TPlayEnd End;
};

TEST_F(TKeeper, PlaysAsTheGameDoes)
{
  const TPlayCase Cases[] = {
      {"every condition passes: the first starting line", {}, {}, {"Not yet"}, {"Hello again"}, peWaiting},
      {"a starting line that fails gives way to the next",
       {"c_met"},
       {},
       {"Greetings"},
       {"Who are you?", "Persuade", "Hidden"},
       peWaiting},
      {"a failing reply is not offered",
       {"c_met", "c_persuade", "c_never"},
       {},
       {"Greetings"},
       {"Who are you?"},
       peWaiting},
      {"a reply goes on to its first entry that passes",
       {"c_met"},
       {0},
       {"Greetings", "Who are you?", "I am the keeper."},
       {"Bye"},
       peWaiting},
      {"an entry that fails gives way to its sibling",
       {"c_met", "c_keeper"},
       {0},
       {"Greetings", "Who are you?", "Nobody."},
       {},
       peLineEnds},
      {"a link goes on at its target",
       {"c_met"},
       {1},
       {"Greetings", "Persuade", "Greetings"},
       {"Who are you?", "Persuade", "Hidden"},
       peWaiting},
      {"round a link twice",
       {"c_met"},
       {1, 1, 0},
       {"Greetings", "Persuade", "Greetings", "Persuade", "Greetings", "Who are you?", "I am the keeper."},
       {"Bye"},
       peWaiting},
      {"a reply without lines below ends the conversation",
       {"c_met"},
       {0, 0},
       {"Greetings", "Who are you?", "I am the keeper.", "Bye"},
       {},
       peLineEnds},
      {"a reply whose lines all fail ends it",
       {"c_met", "c_keeper", "c_nobody"},
       {0},
       {"Greetings", "Who are you?"},
       {},
       peNothingPasses},
      {"a choice beyond the offered ones is refused",
       {"c_met", "c_persuade", "c_never"},
       {5},
       {"Greetings"},
       {"Who are you?"},
       peWaiting},
  };
  for (const TPlayCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDlgPlayer P(&Tree);
    for (const std::string& Script : Case.Failing)
      P.SetPasses(Script, false);
    P.Start();
    for (int Choice : Case.Choices)
      P.Choose(Choice);
    EXPECT_EQ(Spoken(P), Case.Spoken);
    EXPECT_EQ(Offered(P), Case.Offered);
    EXPECT_EQ(P.End(), Case.End);
  }
}

TEST_F(TKeeper, ListsWhatEachSpokenLineDoes)
{
  Player->SetPasses("c_met", false);
  Player->Start();
  Player->Choose(0);
  Player->Choose(0);
  ASSERT_EQ(Player->Events().size(), 4u);
  EXPECT_EQ(Player->Events()[0].Kind, pekAction);
  EXPECT_EQ(Player->Events()[0].Name, "a_greet");
  EXPECT_EQ(Player->Events()[1].Kind, pekQuest);
  EXPECT_EQ(Player->Events()[1].Name, "q_main");
  EXPECT_EQ(Player->Events()[1].QuestEntry, 10u);
  EXPECT_EQ(Player->Events()[2].Kind, pekSound);
  EXPECT_EQ(Player->Events()[2].Step, 0);
  // The conversation ended normally: its end script runs.
  EXPECT_EQ(Player->Events()[3].Kind, pekEndScript);
  EXPECT_EQ(Player->Events()[3].Name, "end_ok");
  // Every condition met on the way was asked, once.
  EXPECT_EQ(Player->Asked(), (std::vector<std::string>{"c_met", "c_persuade", "c_never", "c_keeper"}));
}

TEST_F(TKeeper, ConditionsToggledReplayTheChoicesThatStillHold)
{
  Player->SetPasses("c_met", false);
  Player->Start();
  Player->Choose(0); // Who are you?
  ASSERT_EQ(Spoken(*Player).back(), "I am the keeper.");
  // The keeper's line fails now: the same choice leads to the other answer.
  Player->SetPasses("C_KEEPER", false);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Who are you?", "Nobody."}));
  EXPECT_EQ(Player->ChoiceCount(), 1);
  // A chosen reply that is no longer offered cuts the play back to its line.
  Player->SetPasses("c_keeper", true);
  Player->Choose(0); // Bye
  Player->Start();
  Player->Choose(1); // Persuade
  Player->SetPasses("c_persuade", false);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
  EXPECT_EQ(Offered(*Player), (std::vector<std::string>{"Who are you?", "Hidden"}));
  EXPECT_EQ(Player->ChoiceCount(), 0);
  // Switched back on, the play is where it was.
  Player->SetPasses("c_persuade", true);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Persuade", "Greetings"}));
  // A new choice where the kept one is not offered replaces it.
  Player->SetPasses("c_persuade", false);
  Player->Choose(0);
  Player->SetPasses("c_persuade", true);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Who are you?", "I am the keeper."}));
  EXPECT_TRUE(Player->Back());
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
  // Switched on again at the start, the met line is back.
  Player->SetPasses("c_met", true);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Not yet"}));
}

TEST_F(TKeeper, BackAndRestartStepThroughTheChoices)
{
  Player->SetPasses("c_met", false);
  Player->Start();
  EXPECT_FALSE(Player->Back());
  Player->Choose(1);
  Player->Choose(0);
  ASSERT_EQ(Player->ChoiceCount(), 2);
  EXPECT_TRUE(Player->Back());
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Persuade", "Greetings"}));
  Player->Restart();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
  EXPECT_EQ(Player->ChoiceCount(), 0);
}

TEST_F(TKeeper, StartsFromALineOrALink)
{
  struct
  {
    TDlgTreeNode* TKeeper::*From;
    std::vector<std::string> Spoken;
    std::vector<std::string> Offered;
  } const Cases[] = {
      // A line chosen to start from is spoken whatever its condition.
      {&TKeeper::Keeper, {"I am the keeper."}, {"Bye"}},
      // A link starts at its target.
      {&TKeeper::Back, {"Greetings"}, {"Who are you?", "Persuade", "Hidden"}},
      // A reply is the player's line, and the entry below it follows.
      {&TKeeper::Who, {"Who are you?", "I am the keeper."}, {"Bye"}},
  };
  Player->SetPasses("c_keeper", false);
  Player->SetPasses("c_persuade", true);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Spoken.front());
    Player->SetPasses("c_keeper", Case.From != &TKeeper::Keeper);
    Player->Start(this->*Case.From);
    EXPECT_EQ(Spoken(*Player), Case.Spoken);
    EXPECT_EQ(Offered(*Player), Case.Offered);
    EXPECT_EQ(Player->StartNode(), this->*Case.From);
    Player->Restart();
    EXPECT_EQ(Spoken(*Player), Case.Spoken);
  }
  Player->Start(Back);
  EXPECT_EQ(Player->Steps()[0].Via, Back);
  EXPECT_EQ(Player->Steps()[0].Line, Greetings);
}

TEST_F(TKeeper, FollowsDeletionsWithoutKeepingFreedNodes)
{
  int Told = 0;
  Player->OnTreeChanged = [&] { ++Told; };
  Player->SetPasses("c_met", false);
  Player->Start();
  Player->Choose(0);
  Player->Choose(0);
  ASSERT_EQ(Player->CurrentLine(), Bye);
  // The reply chosen first goes, with everything below it.
  Tree.DeleteNode(Who);
  EXPECT_GT(Told, 0);
  EXPECT_EQ(Player->ChoiceCount(), 0);
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
  EXPECT_EQ(Offered(*Player), (std::vector<std::string>{"Persuade", "Hidden"}));

  // The line the play started from goes: it plays from the start.
  Player->Start(Persuade);
  Tree.DeleteNode(Persuade);
  Player->Refresh();
  EXPECT_TRUE(Player->StartLost());
  EXPECT_EQ(Player->StartNode(), nullptr);
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));

  // The starting line spoken goes: the next one that passes speaks.
  Player->Start();
  Player->SetPasses("c_met", true);
  Tree.DeleteNode(NotYet);
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
}

TEST_F(TKeeper, FollowsLinesTakenOutAndPutBack)
{
  Player->SetPasses("c_met", false);
  Player->Start();
  Player->Choose(0);
  // An undoable delete takes the line out without freeing it.
  std::unique_ptr<TDlgTakenNodes> Taken = Tree.TakeOut(Keeper);
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Who are you?", "Nobody."}));
  Taken->PutBack();
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings", "Who are you?", "I am the keeper."}));
  // A delete undone brings the play back where it was.
  Player->Choose(0);
  Taken = Tree.TakeOut(Who);
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player), (std::vector<std::string>{"Greetings"}));
  EXPECT_EQ(Player->ChoiceCount(), 0);
  Taken->PutBack();
  Player->Refresh();
  EXPECT_EQ(Spoken(*Player).back(), "Bye");
  EXPECT_EQ(Player->ChoiceCount(), 2);
  // Taken out and freed with the tree still there.
  Taken = Tree.TakeOut(Who);
  Player->Refresh();
  Taken.reset();
  Player->Refresh();
  EXPECT_EQ(Offered(*Player), (std::vector<std::string>{"Persuade", "Hidden"}));
}

TEST_F(TKeeper, EditsShowAtTheNextRefresh)
{
  int Told = 0;
  Player->OnTreeChanged = [&] { ++Told; };
  Player->SetPasses("c_met", false);
  Player->Start();
  AddLine(Tree, Greetings, true, "A new reply");
  EXPECT_EQ(Told, 1);
  Player->Refresh();
  EXPECT_EQ(Offered(*Player).back(), "A new reply");
  // A choice made before the refresh counts what the tree offers now.
  AddLine(Tree, Greetings, true, "Another");
  EXPECT_TRUE(Player->Choose(4));
  EXPECT_EQ(Spoken(*Player).back(), "Another");
  EXPECT_EQ(Player->End(), peLineEnds);
}

TEST(TDlgPlayer, OutlivesItsTree)
{
  auto Tree = std::make_unique<TDlgTree>();
  TDlgTreeNode* Start = AddLine(*Tree, nullptr, false, "Hi");
  AddLine(*Tree, Start, true, "Hello");
  TDlgPlayer Player(Tree.get());
  bool Told = false;
  Player.OnTreeChanged = [&] { Told = true; };
  Player.Start(Start);
  Player.Choose(0);
  Tree.reset();
  EXPECT_TRUE(Told);
  EXPECT_EQ(Player.Tree(), nullptr);
  Player.Refresh();
  EXPECT_EQ(Player.End(), peNoConversation);
  EXPECT_TRUE(Player.Steps().empty());
  EXPECT_FALSE(Player.Choose(0));
  Player.Restart();
  EXPECT_FALSE(Player.Back());
}

TEST(TDlgPlayer, EndsWhereNothingCanStart)
{
  struct
  {
    const char* Name;
    bool Conditioned;
  } const Cases[] = {{"an empty conversation", false}, {"every starting line fails", true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDlgTree Tree;
    if (Case.Conditioned) {
      AddLine(Tree, nullptr, false, "One", "c_a");
      AddLine(Tree, nullptr, false, "Two", "c_b");
    }
    TDlgPlayer Player(&Tree);
    Player.SetEndScript("end_ok");
    Player.SetPasses("c_a", false);
    Player.SetPasses("c_b", false);
    Player.Start();
    EXPECT_EQ(Player.End(), peNoStart);
    EXPECT_TRUE(Player.Steps().empty());
    // A conversation that never began does not end either.
    EXPECT_TRUE(Player.Events().empty());
  }
}

TEST(TDlgPlayer, ARingOfLinksEndsTheConversation)
{
  // A tree the editor never makes: links whose targets are links, in a
  // ring. The play stops instead of going round.
  TDlgTree Tree;
  TDlgTreeNode* Start = AddLine(Tree, nullptr, false, "Hi");
  TDlgTreeNode* Reply = AddLine(Tree, Start, true, "Go on");
  TDlgTreeNode* Entry = AddLine(Tree, Reply, false, "Target");
  TDlgTreeNode* First = AddLink(Tree, Reply, Entry);
  TDlgTreeNode* Second = AddLink(Tree, Reply, Entry);
  First->Data()->SetTarget(Second->Data());
  Second->Data()->SetTarget(First->Data());
  // The first entry passes nothing, so the ring is where the play goes.
  Entry->Data()->Active = "c_off";
  TDlgPlayer Player(&Tree);
  Player.SetPasses("c_off", false);
  Player.Start();
  Player.Choose(0);
  EXPECT_EQ(Player.End(), peBrokenLink);
  EXPECT_EQ(Player.Steps().size(), 2u);
  EXPECT_EQ(PlayedLineOf(First), nullptr);
  // A link without a target leads nowhere either.
  First->Data()->SetTarget(nullptr);
  Second->Data()->SetTarget(nullptr);
  EXPECT_EQ(PlayedLineOf(First), nullptr);
  Player.Refresh();
  EXPECT_EQ(Player.End(), peBrokenLink);
}

TEST(TDlgPlayer, StartsBelowRoot)
{
  // A loaded conversation's starting lines are the children of "Root".
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  AddLine(Tree, Root, false, "First", "c_off");
  TDlgTreeNode* Second = AddLine(Tree, Root, false, "Second");
  AddLine(Tree, Second, true, "Reply");
  TDlgPlayer Player(&Tree);
  Player.SetPasses("c_off", false);
  for (TDlgTreeNode* From : {static_cast<TDlgTreeNode*>(nullptr), Root}) {
    Player.Start(From);
    EXPECT_EQ(Spoken(Player), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(Offered(Player), (std::vector<std::string>{"Reply"}));
    EXPECT_EQ(Player.StartNode(), nullptr);
  }
}

TEST(TDlgPlayer, PassesOverChildrenOfTheWrongKind)
{
  TDlgTree Tree;
  TDlgTreeNode* Start = AddLine(Tree, nullptr, false, "Hi");
  AddLine(Tree, Start, false, "An entry under an entry");
  AddLine(Tree, Start, true, "A reply");
  TDlgPlayer Player(&Tree);
  Player.Start();
  EXPECT_EQ(Offered(Player), (std::vector<std::string>{"A reply"}));
}

TEST(TDlgPlayer, ListsEveryConditionOnceInTreeOrder)
{
  TDlgTree Tree;
  TDlgTreeNode* A = AddLine(Tree, nullptr, false, "A", "c_one");
  TDlgTreeNode* R = AddLine(Tree, A, true, "R", "c_two");
  AddLine(Tree, R, false, "B", "C_ONE");
  AddLine(Tree, nullptr, false, "C", "c_three");
  AddLink(Tree, R, A, "c_four");
  EXPECT_EQ(ConditionScriptsOf(Tree), (std::vector<std::string>{"c_one", "c_two", "c_four", "c_three"}));
}

} // namespace
