// Finding text in a conversation: the one matcher that Find, Replace, Find In
// Files and `kova grep` share, and the walk from one match to the next.
//
// Texts are searched as the user sees them: each language's text decoded in
// that language's code page, the other fields (speaker, scripts, comments,
// sound, quest, script parameters) in the page of texts without a language.
// Positions and lengths of matches count UTF-16 units of the decoded text,
// which is what a text box counts.
//
// The matcher is ICU's regular expression engine in every mode: a plain
// pattern is quoted, "whole words" means the match is not flanked by a letter,
// digit, mark or underscore. A pattern that matches nothing but the empty text
// (a regular expression such as "x*" matching between letters) finds only its
// non-empty matches.
//
// A link is not a line of its own: its text, speaker, action script, sound
// and quest are its target's, found at the target. Only what the link itself
// carries is searched in it: its condition script with its parameters and its
// own comment. So every line is found once.
//
// A matcher is for one thread at a time; every search builds what it needs
// from its arguments and touches no shared state, so separate matchers may run
// on separate threads.
#pragma once

#include "Class_DlgTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a match lies in a line.
enum TDlgSearchField : uint8_t {
  dsfText,
  dsfSpeaker,
  dsfCondition,
  dsfConditionParamKey,
  dsfConditionParamValue,
  dsfAction,
  dsfActionParamKey,
  dsfActionParamValue,
  dsfComment,
  dsfSound,
  dsfQuest
};

// Where to look, as bits; dswScripts covers both the condition and the action
// script, dswParams the keys and values of both parameter lists.
enum TDlgSearchWhere : uint32_t {
  dswTexts = 1u << 0,
  dswSpeaker = 1u << 1,
  dswScripts = 1u << 2,
  dswParams = 1u << 3,
  dswComments = 1u << 4,
  dswSound = 1u << 5,
  dswQuest = 1u << 6,
  dswAll = (1u << 7) - 1
};

// The bit of TDlgSearchWhere that covers Field.
uint32_t DlgSearchWhereOf(TDlgSearchField Field);

struct TDlgSearchOptions
{
  std::u16string Pattern;
  bool MatchCase = false;
  bool WholeWords = false;
  bool RegularExpression = false;
  uint32_t Where = dswAll;
};

// A run of UTF-16 units in a decoded text.
struct TTextSpan
{
  int32_t Start = 0;
  int32_t Length = 0;

  friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

enum TDlgPatternResult : uint8_t {
  dprOK,
  dprEmpty,
  // Not a regular expression ICU reads; ErrorOffset says where.
  dprBadExpression
};

class TDlgMatcher
{
public:
  explicit TDlgMatcher(const TDlgSearchOptions& Options);
  ~TDlgMatcher();
  TDlgMatcher(const TDlgMatcher&) = delete;
  TDlgMatcher& operator=(const TDlgMatcher&) = delete;

  // Whether the pattern can be used; a matcher that cannot finds nothing.
  TDlgPatternResult Result() const { return FResult; }
  bool IsValid() const { return FResult == dprOK; }
  // For dprBadExpression: ICU's name of the fault and the position in the
  // pattern (UTF-16 units, -1 when ICU gave none).
  const std::string& ErrorName() const { return FErrorName; }
  int32_t ErrorOffset() const { return FErrorOffset; }
  const TDlgSearchOptions& Options() const { return FOptions; }
  bool LooksIn(TDlgSearchField Field) const { return (FOptions.Where & DlgSearchWhereOf(Field)) != 0; }

  // The non-empty matches in Text, in order, none overlapping; appended to Out.
  void FindAll(std::u16string_view Text, std::vector<TTextSpan>& Out);
  bool Contains(std::u16string_view Text);
  // Text with every match replaced by Replacement (in a regular expression,
  // $1 stands for the first group and \$ for a dollar sign; otherwise it is
  // taken as it is). Returns the number of matches replaced; Out is set only
  // when it is not 0.
  int ReplaceAll(std::u16string_view Text, std::u16string_view Replacement, std::u16string& Out);
  // Text with the one match at Span replaced; false, and Out untouched, when
  // no match lies exactly there. Replaced, when given, is where the
  // replacement now stands.
  bool ReplaceAt(std::u16string_view Text, TTextSpan Span, std::u16string_view Replacement,
                 std::u16string& Out, TTextSpan* Replaced = nullptr);

private:
  struct TImpl;
  TDlgSearchOptions FOptions;
  TDlgPatternResult FResult = dprOK;
  std::string FErrorName;
  int32_t FErrorOffset = -1;
  std::unique_ptr<TImpl> FImpl;
};

// UTF-8 (as a command line gives it) to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view Utf8);

// One field of one line that a search looks at: which field, and for a text
// its language key, for a script parameter its row.
struct TDlgFieldRef
{
  TDlgSearchField Field = dsfText;
  // Language key of a text; -1 for the other fields.
  int32_t Language = -1;
  // Row of a script parameter; -1 for the other fields.
  int32_t Row = -1;
  // Position of the field among those the node offers a search, in their
  // order: it orders the matches within one line.
  int32_t Slot = 0;
};

// The fields of Node a search with Where looks at, in order: the texts in
// their stored order, speaker, condition script, its parameters (each row's
// key, then its value), action script, its parameters, comment, sound,
// quest. A link offers only its condition, its parameters and its comment.
// Empty fields are left out.
void SearchableFields(const TDlgNode& Node, uint32_t Where, std::vector<TDlgFieldRef>& Out);
// The field's bytes as stored; empty for a field the node does not have.
std::string DlgFieldBytes(const TDlgNode& Node, const TDlgFieldRef& Ref);
// The field as the user sees it: decoded in its code page.
std::u16string DlgFieldText(const TDlgNode& Node, const TDlgFieldRef& Ref);

// One match in a conversation.
struct TDlgMatch
{
  TDlgTreeNode* Node = nullptr;
  TDlgFieldRef Ref;
  TTextSpan Span;
};

// Every match of the line, in order; appended to Out. Nothing for "Root".
void FindInNode(TDlgMatcher& Matcher, TDlgTreeNode* Node, std::vector<TDlgMatch>& Out);
// Every match of the tree in tree order (pre-order, line by line), each
// given to OnMatch; stops early when OnMatch returns false.
void FindInTree(TDlgMatcher& Matcher, const TDlgTree& Tree, const std::function<bool(const TDlgMatch&)>& OnMatch);

struct TDlgFindResult
{
  // Nothing when the tree has no match at all.
  std::optional<TDlgMatch> Match;
  // The search passed the end (or, backwards, the start) of the tree to find it.
  bool Wrapped = false;
};

// Find Next and Find Previous by line: the first match (backwards, the last)
// of the next line after From in tree order (backwards, the one before) that
// has one, wrapping round; From itself is reached last. From nullptr or
// "Root" starts before the first line (backwards, after the last).
TDlgFindResult FindNextLine(TDlgMatcher& Matcher, const TDlgTree& Tree, const TDlgTreeNode* From, bool Backward);
// The same by match: the next match after From (after its end, so a match
// just replaced is stepped over), in the same line first, wrapping round.
TDlgFindResult FindNextMatch(TDlgMatcher& Matcher, const TDlgTree& Tree, const TDlgMatch& From, bool Backward);

// The rows from the top that lead to Node: Path[0] is its top line's row
// under "Root". Empty for "Root".
std::vector<int32_t> DlgNodePath(const TDlgTreeNode* Node);
// The node at Path; nullptr when there is none.
TDlgTreeNode* DlgNodeAtPath(const TDlgTree& Tree, const std::vector<int32_t>& Path);
// A path as the user reads it, rows counted from 1: "2.1.3".
std::string DlgPathText(const std::vector<int32_t>& Path);
