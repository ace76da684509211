// Fields of a conversation file that the conversation schema does not read.
//
// The game's current edition keeps script parameters in every pointer struct
// ("ConditionParams") and every line struct ("ActionParams"), lists of
// Key/Value structs that scripts read; other tools add fields of their own.
// A conversation keeps copies of them per struct, each with the schema field
// it followed, and writes each back right after that field, so a save loses
// nothing it does not understand and moves nothing the Toolset placed.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgSchema.h"
#include "Class_GffField.h"
#include "Header_KovaTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The fields of Struct whose label is none of Schema's (ASCII case
// insensitive), each with everything below it as IsCopiedChild keeps it, in
// order, each placed after the last schema field before it; nullptr when
// there are none. Nodes a GFF file cannot hold (no valid type, a field
// without label) are left out, as the writer would leave them out.
TDlgExtraFields CollectExtraFields(const TGffField& Struct, TDlgSchema Schema);

// CollectExtraFields for a whole load: structs whose extra fields are flat and
// equal (the empty script parameter lists every struct of a Toolset file
// has) share one block instead of a copy each.
class TDlgExtraFieldsCache
{
public:
  TDlgExtraFields Collect(const TGffField& Struct, TDlgSchema Schema);

private:
  std::unordered_map<std::string, TDlgExtraFields> FBlocks;
  std::string FKey;
};

// The order in which a block's fields go back among their struct's schema
// fields: told the place of each schema field once its turn has passed, it
// hands out the fields that follow it. The fields keep their order among
// themselves; one whose schema field comes earlier than its predecessor's
// waits for it.
class TDlgExtraFieldsOrder
{
public:
  explicit TDlgExtraFieldsOrder(const TDlgExtraFields& Extras);
  // The next field that stands at Place or before; nullptr once the next one
  // waits for a later place, or none is left.
  const TDlgKeptField* Next(int Place);
  bool Done() const { return !FBlock || FAt >= FBlock->Count(); }

private:
  const TDlgExtraBlock* FBlock;
  size_t FAt = 0;
};

// Whether a copy of Parent keeps Child: list elements are unlabelled
// structs, struct members (and whatever hangs below a value) labelled fields
// of a valid type; anything else no GFF file can hold.
bool IsCopiedChild(const TGffField& Parent, const TGffField& Child);

// A copy of Source and, as far as IsCopiedChild keeps it, everything below
// it, appended to Parent.
TGffField* CopyFieldTree(const TGffField& Source, TGffField* Parent);

// A kept field of Source and, as far as IsCopiedChild keeps it, everything
// below it.
TDlgKeptFieldPtr KeptFieldOf(const TGffField& Source);
// The same, appended to a builder below the node it began last.
void AppendKeptField(TDlgKeptFieldBuilder& Builder, const TGffField& Source);
// A fresh field tree of Node and everything below it, appended to Parent:
// for those who need a TGffField tree (the clipboard's JSON, tests).
TGffField* CopyKeptField(TDlgKeptField::TNode Node, TGffField* Parent);
// Node's type, struct id and value into Into, as its field tree had them.
void DecodeKeptValue(TDlgKeptField::TNode Node, TGffField& Into);
// GetAsString of the node's field.
std::string KeptFieldText(TDlgKeptField::TNode Node);

// A block of copies of the children of Holder, in order, the i-th placed at
// Places[i] (after every schema field beyond them): a block made in code.
TDlgExtraFields ExtraFieldsOf(const TGffField& Holder, const std::vector<int8_t>& Places = {});
// And back: an unlabelled struct holding fresh field trees of the block's
// fields, in order (their places are the block's).
std::unique_ptr<TGffField> ExtraFieldsTree(const TDlgExtraFields& Extras);

// Whether two field trees are equal: types, labels (case-insensitive when
// asked: a file keeps one spelling per label), struct ids, values, order.
bool SameFieldTree(const TGffField& A, const TGffField& B, bool LabelCaseMatters = true);
bool SameKeptField(TDlgKeptField::TNode A, TDlgKeptField::TNode B, bool LabelCaseMatters = true);
// The same for two blocks, and their places when asked: a save may move a
// field whose schema field it leaves out (a "QuestEntry" without a quest).
bool SameExtraFields(const TDlgExtraFields& A, const TDlgExtraFields& B, bool LabelCaseMatters = true,
                     bool PlacesMatter = true);
