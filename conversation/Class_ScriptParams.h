// Script parameters of a conversation line: read, replace, check, suggest.
//
// The game's current edition passes parameters to a conversation's scripts:
// "ConditionParams" in the pointer that leads to a line (read by its
// condition script) and "ActionParams" in the line itself (read by its action
// script). Each is a list of structs with the strings "Key" and "Value"; a
// script reads a value with GetScriptParam("key"). The conversation schema
// does not read them, so a node keeps them among its extra fields
// (PointerExtras, LineExtras) and an edit makes a new block of extra fields
// with the list replaced where it stood.
//
// The Toolset writes both lists in every struct, empty when nothing is set,
// and gives every element struct id 0. Files from other tools may give a key
// or value another type, leave a value out, or repeat a key: rows are read
// as they are, in order, duplicates kept (which one a script gets is the
// game's business, and dropping one would lose data).
#pragma once

#include "Class_DlgNode.h"
#include "Class_GffField.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One row of a parameter list, as bytes in the module's code page.
struct TScriptParam
{
  std::string Key;
  std::string Value;

  friend bool operator==(const TScriptParam&, const TScriptParam&) = default;
};
using TScriptParams = std::vector<TScriptParam>;

inline constexpr std::string_view ConditionParamsLabel = "ConditionParams";
inline constexpr std::string_view ActionParamsLabel = "ActionParams";

// The first list labelled Label (ASCII case-insensitive) among the extra
// fields; none when there is none. A field of that label that is not a
// list is no parameter list.
TDlgKeptField::TNode FindScriptParamList(const TDlgExtraFields& Extras, std::string_view Label);

// One row per struct element of List, in order: "Key" and "Value" as text
// whatever their type, empty when missing.
TScriptParams ReadScriptParamList(TDlgKeptField::TNode List);
// The rows of the list labelled Label; none when there is no list.
TScriptParams ReadScriptParams(const TDlgExtraFields& Extras, std::string_view Label);

// A new block of extra fields: Extras with the list labelled Label holding
// Params. The list keeps its place and its spelling, and every other field
// is copied unchanged. Rows that read as before, in their order, are copies
// of the old element structs; other rows become gffString "Key" and "Value"
// in a struct of id 0.
// Without a list, one is added only when Params is not empty, where the
// Toolset writes it (a line's after "Script", a pointer's after "Active");
// otherwise Extras itself comes back (a node gets a list only when a
// parameter is given, and an emptied list stays, empty).
TDlgExtraFields ReplaceScriptParams(const TDlgExtraFields& Extras, std::string_view Label,
                                    const TScriptParams& Params);

// The condition parameters: those of the pointer that leads to Node (a
// link's own pointer).
TScriptParams ConditionParamsOf(const TDlgNode& Node);
// The action parameters: those of the line (for a link, its target's).
TScriptParams ActionParamsOf(const TDlgNode& Node);

// What a check of a parameter finds.
enum TScriptParamCheck : uint8_t {
  spcOK,
  // A key is empty: no script can read such a parameter.
  spcEmptyKey
};

TScriptParamCheck CheckScriptParamKey(std::string_view Key);
// The first row that fails, as its position in BadRow when asked.
TScriptParamCheck CheckScriptParams(const TScriptParams& Params, size_t* BadRow = nullptr);
// The message for a failed check; empty for spcOK.
const char* ScriptParamCheckText(TScriptParamCheck Check);

// The keys an NWScript source reads with GetScriptParam("..."), in the order
// of their first appearance, each once. Only a string literal standing alone
// as the argument counts; comments and the insides of other strings are
// skipped, escapes in the literal are decoded.
std::vector<std::string> ScriptParamKeysRead(std::string_view Source);
// The keys of Keys that no row of Params has (keys match exactly, as
// GetScriptParam matches them), in the order of Keys.
std::vector<std::string> MissingScriptParamKeys(const std::vector<std::string>& Keys,
                                                const TScriptParams& Params);
