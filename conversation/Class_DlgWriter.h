// Writing a conversation: a TDlgTree becomes a new DLG field tree.
//
// The file is built from scratch. Every ordinary node becomes one struct of
// "EntryList" or "ReplyList", numbered in one fixed walk (pre-order, the
// children of a node from the last to the first) and appended in the same
// walk, so each struct lands at its own index; pointer lists follow the
// order of the children, so the file loads back into the same tree. A link
// writes only its pointer. The fields the schema does not read are written
// back into the struct they came from, each after the schema field it
// followed there.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"

#include <memory>

// A new GFF ("DLG ", "V3.2", Loaded) holding the conversation. Gives every
// dialog node its new Index and deletes the nodes below the top that carry
// no dialog node; nothing else of the tree changes.
std::unique_ptr<TGffFile> BuildDialogGff(TDlgTree& Tree, const TDlgFileValues& Values);
