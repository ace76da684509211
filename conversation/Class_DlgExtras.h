// Fields of a conversation file that the conversation schema does not read.
//
// The game's current edition keeps script parameters in every pointer struct
// ("ConditionParams") and every line struct ("ActionParams"), lists of
// Key/Value structs that scripts read; other tools add fields of their own.
// A conversation keeps copies of them per struct and writes them back after
// the schema's fields, so a save loses nothing it does not understand.
#pragma once

#include "Class_DlgNode.h"
#include "Class_GffField.h"

#include <initializer_list>
#include <string_view>

// The labels the schema reads or writes, per kind of struct.
extern const std::initializer_list<std::string_view> TopLevelLabels;
extern const std::initializer_list<std::string_view> LineLabels;
extern const std::initializer_list<std::string_view> PointerLabels;

// Copies of the fields of Struct whose label is none of Labels (ASCII case
// insensitive), with everything below them, in order; nullptr when there are
// none. Nodes a GFF file cannot hold (no valid type, a field without label)
// are left out, as the writer would leave them out.
TDlgExtraFields CollectExtraFields(const TGffField& Struct, std::initializer_list<std::string_view> Labels);

// Appends a copy of every extra field to Struct.
void AppendExtraFields(const TDlgExtraFields& Extras, TGffField* Struct);

// A copy of Source and everything below it, appended to Parent.
TGffField* CopyFieldTree(const TGffField& Source, TGffField* Parent);

// Whether two field trees are equal: types, labels (case-insensitive when
// asked: a file keeps one spelling per label), struct ids, values, order.
bool SameFieldTree(const TGffField& A, const TGffField& B, bool LabelCaseMatters = true);
bool SameExtraFields(const TDlgExtraFields& A, const TDlgExtraFields& B, bool LabelCaseMatters = true);
