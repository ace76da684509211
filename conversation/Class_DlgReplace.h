// Replace and Replace All: one undoable step each, whatever they change.
//
// A replacement is made in the decoded text and stored back in the field's
// code page (a text's language's, the page of texts without a language for
// the other fields). When a page cannot store a character of the result,
// nothing is changed at all, not even the fields that could be stored, and
// the refusal names the characters and the language, so the window can say
// what the panel says of the same characters.
//
// The command keeps each changed line's fields as they were and as they
// become, bytes and blocks of script parameters exactly, so an undo gives
// the file back byte for byte.
#pragma once

#include "Class_DlgCommands.h"
#include "Class_DlgSearch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TDlgReplaceResult : uint8_t {
  drrOK,
  // No match to replace (none at all, or the match given is gone).
  drrNothing,
  // A code page cannot store the replaced text; Unstorable and Language say which.
  drrUnstorable
};

struct TDlgReplaceOutcome
{
  TDlgReplaceResult Result = drrNothing;
  // Matches replaced, and the lines they were in.
  int Matches = 0;
  int Lines = 0;
  // For drrUnstorable: the first field refused, its language key (-1 for a
  // field other than a text) and each character it cannot store, once.
  TDlgTreeNode* Node = nullptr;
  TDlgFieldRef Ref;
  int32_t Language = -1;
  std::u16string Unstorable;
  // For Replace: where the replacement stands in the field's new text; a
  // FindNextMatch from here steps over it.
  TDlgMatch Replaced;
};

// The state of the fields a replacement may change, of one line.
struct TDlgReplacedContent
{
  TGffLocString Text;
  std::string Speaker;
  std::string Active;
  std::string Script;
  std::string Comment;
  std::string Sound;
  std::string Quest;
  TDlgExtraFields LineExtras;
  TDlgExtraFields PointerExtras;
};

class TDlgReplaceCommand : public TDlgCommand
{
public:
  struct TChange
  {
    TDlgNode* Node;
    TDlgReplacedContent Old;
    TDlgReplacedContent New;
  };

  TDlgReplaceCommand(std::string Caption, std::vector<TChange> Changes, TDlgTreeNode* Selection);
  void Redo() override;
  void Undo() override;
  const std::vector<TChange>& Changes() const { return FChanges; }

private:
  void Apply(bool New);
  std::vector<TChange> FChanges;
  TDlgTreeNode* FSelect;
};

// "Replace": Match replaced by Replacement (for a regular expression, $1 is
// its first group). nullptr when the match is no longer there or cannot be
// stored; Outcome says which.
std::unique_ptr<TDlgCommand> MakeReplaceCommand(TDlgMatcher& Matcher, const TDlgMatch& Match,
                                                std::u16string_view Replacement, TDlgReplaceOutcome& Outcome);
// "Replace All": every match of the tree, as one step. nullptr when there is
// none or one cannot be stored.
std::unique_ptr<TDlgCommand> MakeReplaceAllCommand(TDlgMatcher& Matcher, TDlgTree& Tree,
                                                   std::u16string_view Replacement, TDlgReplaceOutcome& Outcome);
