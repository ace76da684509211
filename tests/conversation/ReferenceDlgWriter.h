// The tests' second writer of conversations: it builds the DLG field tree
// (TGffFile) and lets the GFF writer make the bytes, the slow and obvious
// way. The program writes with WriteDialogToStream; this one stays only so
// that tests and the fuzz target can check the direct writer against a field
// tree of the same schema, and so that tests can look at a save's fields.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"

#include <memory>

// A new GFF ("DLG ", "V3.2", Loaded) holding the conversation, its labels
// numbered by RenumberLabels: SaveToStream gives the bytes
// WriteDialogToStream(Tree, Values) writes. The tree stays as it is.
std::unique_ptr<TGffFile> BuildDialogGff(const TDlgTree& Tree, const TDlgFileValues& Values);
