// The fields of a conversation file, per kind of struct, in one place.
//
// A DLG file is a GFF tree of four kinds of struct: the top-level struct,
// the lines of "EntryList" and "ReplyList" (one table for both: an entry
// carries "Speaker" and "RepliesList", a reply "EntriesList"), the pointers
// of a line's list, and the pointers of "StartingList", which carry no
// "IsChild". Each table lists the fields in the order the Toolset writes
// them, with their GFF type and when a save writes them. The loader, the
// writer and the code that keeps the fields nobody reads all look here, so
// that a field is added, moved or renamed once.
//
// The position of a field in its table is also its "place": an extra field
// is kept with the place of the schema field it followed, and those places
// live on in every loaded conversation. A new field therefore goes where the
// Toolset writes it, and the places after it move with it everywhere at once.
#pragma once

#include "Header_KovaTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// When a save writes a field.
enum class TDlgWritten : uint8_t {
  Always,
  // Only in an entry: "Speaker" and the entry's "RepliesList".
  InEntry,
  // Only in a reply: its "EntriesList".
  InReply,
  // Only while the line names a quest: "QuestEntry".
  WithQuest,
  // Only in a line's pointer list, never in "StartingList": "IsChild".
  InChildPointer,
  // Only while the pointer carries a comment of its own: "LinkComment".
  WithPointerComment,
};

struct TDlgSchemaField
{
  std::string_view Label;
  TGffVarType Type;
  TDlgWritten Written;
  // Whether the loader, not finding the field among the struct's own, takes
  // the first one below them, as the game's own reader does. Off for values
  // a save writes back as they were (one found further down belongs to
  // something else) and for a pointer's comment (one found in fields nobody
  // reads would turn into a line's comment).
  bool FoundBelow;
};

using TDlgSchema = std::span<const TDlgSchemaField>;

// Fields of the top-level struct, by place.
enum TDlgTopField : int {
  tfDelayEntry,
  tfDelayReply,
  tfNumWords,
  tfEndConversation,
  tfEndConverAbort,
  tfPreventZoomIn,
  tfEntryList,
  tfReplyList,
  tfStartingList,
  tfCount
};

// Fields of a line (entry or reply), by place.
enum TDlgLineField : int {
  lfSpeaker,
  lfAnimation,
  lfAnimLoop,
  lfText,
  lfScript,
  lfDelay,
  lfComment,
  lfSound,
  lfQuest,
  lfQuestEntry,
  lfRepliesList,
  lfEntriesList,
  lfCount
};

// Fields of a pointer (a line's or a starting one), by place.
enum TDlgPointerField : int { pfIndex, pfActive, pfIsChild, pfLinkComment, pfCount };

inline constexpr std::array<TDlgSchemaField, tfCount> TopLevelSchema = {{
    {"DelayEntry", gffDWORD, TDlgWritten::Always, false},
    {"DelayReply", gffDWORD, TDlgWritten::Always, false},
    {"NumWords", gffDWORD, TDlgWritten::Always, false},
    {"EndConversation", gffResRef, TDlgWritten::Always, false},
    {"EndConverAbort", gffResRef, TDlgWritten::Always, false},
    {"PreventZoomIn", gffBYTE, TDlgWritten::Always, false},
    {"EntryList", gffList, TDlgWritten::Always, false},
    {"ReplyList", gffList, TDlgWritten::Always, false},
    {"StartingList", gffList, TDlgWritten::Always, false},
}};

inline constexpr std::array<TDlgSchemaField, lfCount> LineSchema = {{
    {"Speaker", gffString, TDlgWritten::InEntry, true},
    {"Animation", gffDWORD, TDlgWritten::Always, true},
    {"AnimLoop", gffBYTE, TDlgWritten::Always, false},
    {"Text", gffLocString, TDlgWritten::Always, true},
    {"Script", gffResRef, TDlgWritten::Always, true},
    {"Delay", gffDWORD, TDlgWritten::Always, false},
    {"Comment", gffString, TDlgWritten::Always, true},
    {"Sound", gffResRef, TDlgWritten::Always, true},
    {"Quest", gffString, TDlgWritten::Always, true},
    {"QuestEntry", gffDWORD, TDlgWritten::WithQuest, true},
    {"RepliesList", gffList, TDlgWritten::InEntry, true},
    {"EntriesList", gffList, TDlgWritten::InReply, true},
}};

inline constexpr std::array<TDlgSchemaField, pfCount> PointerSchema = {{
    {"Index", gffDWORD, TDlgWritten::Always, true},
    {"Active", gffResRef, TDlgWritten::Always, true},
    {"IsChild", gffBYTE, TDlgWritten::InChildPointer, true},
    {"LinkComment", gffString, TDlgWritten::WithPointerComment, false},
}};

// The values a new line takes, as the Toolset writes them for one: they are
// shown nowhere, and a loaded line keeps its own.
inline constexpr uint8_t NewLineAnimLoop = 1;
inline constexpr uint32_t NewLineDelay = 4294967295u;
// The type id of a new conversation's top-level struct, as the Toolset
// writes it.
inline constexpr int32_t NewTopStructId = -1;

// What a struct of a kind writes of a field, told what decides the
// conditional ones.
struct TDlgStructState
{
  bool IsReply = false;
  bool HasQuest = false;
  bool InChildList = false;
  bool PointerComment = false;
};

constexpr bool IsWritten(const TDlgSchemaField& Field, const TDlgStructState& State)
{
  switch (Field.Written) {
  case TDlgWritten::Always:
    return true;
  case TDlgWritten::InEntry:
    return !State.IsReply;
  case TDlgWritten::InReply:
    return State.IsReply;
  case TDlgWritten::WithQuest:
    return State.HasQuest;
  case TDlgWritten::InChildPointer:
    return State.InChildList;
  case TDlgWritten::WithPointerComment:
    return State.PointerComment;
  }
  return false;
}

// The pointer list of a line of a kind: an entry's pointers lead to
// replies, a reply's to entries.
constexpr TDlgLineField PointerListOf(bool IsReply)
{
  return IsReply ? lfEntriesList : lfRepliesList;
}

// Labels match in any ASCII case. Inline and length first: a load compares
// every field's label with the schema's.
inline bool SameLabel(std::string_view A, std::string_view B)
{
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i] && AsciiLower(A[i]) != AsciiLower(B[i]))
      return false;
  return true;
}

// The place of Label in Schema (ASCII case insensitive); -1 for none.
int SchemaPlace(TDlgSchema Schema, std::string_view Label);
