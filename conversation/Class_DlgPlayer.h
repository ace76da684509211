// Plays a conversation the way the game runs it, for the Test window.
//
// The game speaks the first starting line whose condition passes; then it
// offers the player the replies below that line whose conditions pass; a
// chosen reply goes on to the first line below it whose condition passes; a
// link goes on at its target, judged by its own condition; a line with
// nothing to go on to ends the conversation. Entries' children are replies
// and replies' children are entries: a child of the wrong kind (a tree made
// by hand) is passed over, as the game never sees one.
//
// Scripts cannot run here, so whether a condition passes is the user's say:
// every condition passes until the user says it does not. That way every
// line is reachable at first and the first of several conditioned variants
// is the one spoken, as a builder reads the tree top down.
//
// The play is kept as where it started and the replies chosen, never as a
// copy of what was said: Refresh plays it again over the tree as it is now,
// so an edit shows at once, and a reply no longer offered cuts the play short
// there (until it is offered again). The player watches the tree: a node freed is forgotten the moment
// the tree says so, and a node kept is only compared, never followed, until
// the tree shows it in place.
#pragma once

#include "Class_DlgTree.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What a spoken line makes happen, in the order the game does it.
enum TPlayEventKind : uint8_t
{
  pekAction,    // the line's action script runs
  pekQuest,     // the journal gets the line's quest entry
  pekSound,     // the line's sound plays
  pekEndScript, // the conversation's normal end script runs
};

struct TPlayEvent
{
  TPlayEventKind Kind = pekAction;
  // The script, the quest's tag or the sound's resref.
  std::string Name;
  uint32_t QuestEntry = 0;
  // The position in Steps() of the line it comes with; -1 for the end script.
  int Step = -1;
};

// One line spoken.
struct TPlayStep
{
  // The node the play came through: the line itself or a link to it.
  TDlgTreeNode* Via = nullptr;
  // The line spoken, whose text, scripts and children count: Via, or the
  // line Via links to.
  TDlgTreeNode* Line = nullptr;
  bool IsReply = false;
};

// Why the play stopped; peWaiting while replies are offered.
enum TPlayEnd : uint8_t
{
  peWaiting,
  peLineEnds,       // the last line spoken has nothing below it
  peNothingPasses,  // lines follow, but no condition of theirs passes
  peNoStart,        // no starting line (or none whose condition passes)
  peBrokenLink,     // a link leads nowhere: no target, or links in a ring
  peNoConversation, // the tree is gone
};

class TDlgPlayer : private TDlgTreeObserver
{
public:
  // Links followed from one node before the player gives up: a link's
  // target is never a link in a tree the editor makes, so more than one hop
  // is a hand-made ring.
  static constexpr int MaxLinkHops = 8;

  // Plays Tree from its start; not owned. The player leaves the tree when
  // either goes.
  explicit TDlgPlayer(TDlgTree* Tree);
  ~TDlgPlayer() override;
  TDlgPlayer(const TDlgPlayer&) = delete;
  TDlgPlayer& operator=(const TDlgPlayer&) = delete;

  // The tree played; nullptr once it was destroyed.
  TDlgTree* Tree() const { return FTree; }

  // Told from within a change of the tree (a node added, moved, edited,
  // removed or freed, or the tree gone): the play must be refreshed once the
  // change is over. Nothing may be read or refreshed from within the call.
  std::function<void()> OnTreeChanged;

  // Plays anew from From (a line or a link, spoken whatever its condition)
  // or, for nullptr or "Root", from the conversation's start: the first
  // child of "Root" whose condition passes.
  void Start(TDlgTreeNode* From = nullptr);
  // Plays anew from where the play started.
  void Restart();
  // Takes the last choice played back; false when there was none.
  bool Back();
  // Chooses the offered reply at Number (from 0); false when there is none.
  bool Choose(int Number);
  // Whether the condition script Script passes; names are compared without
  // regard to case, as the game's resource names are.
  void SetPasses(const std::string& Script, bool Passes);
  bool Passes(const std::string& Script) const;
  // The conversation's normal end script, listed when the play ends.
  void SetEndScript(std::string Script) { FEndScript = std::move(Script); }

  // Plays again over the tree as it is now.
  void Refresh();

  // Where the play started; nullptr for the conversation's start (also once
  // the line it started from has left the tree).
  TDlgTreeNode* StartNode() const { return FStart; }
  // The line the play started from left the tree: it now plays from the
  // conversation's start. Cleared by Start.
  bool StartLost() const { return FStartLost; }
  const std::vector<TPlayStep>& Steps() const { return FSteps; }
  // The replies offered now (the nodes in the tree: links as links), in the
  // tree's order; empty once the play has ended.
  const std::vector<TDlgTreeNode*>& Offered() const { return FOffered; }
  TPlayEnd End() const { return FEnd; }
  bool Ended() const { return FEnd != peWaiting; }
  const std::vector<TPlayEvent>& Events() const { return FEvents; }
  // The condition scripts the play asked about, each once, in the order
  // asked.
  const std::vector<std::string>& Asked() const { return FAsked; }
  // The line spoken last; nullptr when none was.
  TDlgTreeNode* CurrentLine() const { return FSteps.empty() ? nullptr : FSteps.back().Line; }
  // The choices the play made, those it could replay.
  int ChoiceCount() const { return static_cast<int>(FPlayed); }

private:
  void BeforeInsertRows(TDlgTreeNode*, int, int) override {}
  void AfterInsertRows(TDlgTreeNode*, int, int) override;
  void BeforeRemoveRows(TDlgTreeNode*, int, int) override {}
  void AfterRemoveRows(TDlgTreeNode*, int, int) override;
  void BeforeMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override {}
  void AfterMoveRows(TDlgTreeNode*, int, int, TDlgTreeNode*, int) override;
  void NodeChanged(TDlgTreeNode* Node) override;
  void NodeDeleting(TDlgTreeNode* Node) override;
  void TreeDestroying(TDlgTree* Tree) override;

  void Changed();
  // Whether the condition of the pointer that leads to Node passes; asks it.
  bool ConditionPasses(const TDlgTreeNode& Node);
  // The first child of Line of the kind Reply whose condition passes.
  TDlgTreeNode* FirstPassing(const TDlgTreeNode* Line, bool Reply);
  void Speak(TDlgTreeNode* Via, TDlgTreeNode* Line);

  TDlgTree* FTree;
  TDlgTreeNode* FStart = nullptr;
  bool FStartLost = false;
  // The replies chosen, in order (the offered nodes, links as links). Those
  // past FPlayed are not offered now; they are kept so that a condition
  // switched back on, or a delete undone, brings the play back where it was.
  std::vector<TDlgTreeNode*> FChoices;
  size_t FPlayed = 0;
  // Lower-case names of the conditions that do not pass.
  std::set<std::string> FFailing;
  std::string FEndScript;
  // The tree changed since the last Refresh.
  bool FDirty = true;

  std::vector<TPlayStep> FSteps;
  std::vector<TDlgTreeNode*> FOffered;
  TPlayEnd FEnd = peNoStart;
  std::vector<TPlayEvent> FEvents;
  std::vector<std::string> FAsked;
};

// The line a node stands for: the node itself, or for a link the line it
// links to; nullptr for a link that leads nowhere (no target, a target out
// of the tree, or more than TDlgPlayer::MaxLinkHops links in a row).
TDlgTreeNode* PlayedLineOf(TDlgTreeNode* Node);

// Every condition script of Tree, once each (the first spelling met), in
// the tree's order.
std::vector<std::string> ConditionScriptsOf(const TDlgTree& Tree);
