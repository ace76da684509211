// Writing a conversation: a TDlgTree becomes a new DLG field tree, or the
// bytes of one straight away.
//
// The file is built from scratch. Every ordinary node becomes one struct of
// "EntryList" or "ReplyList", numbered in one fixed walk (pre-order, the
// children of a node from the last to the first) and appended in the same
// walk, so each struct lands at its own index; pointer lists follow the
// order of the children, so the file loads back into the same tree. A link
// writes only its pointer, its comment as the pointer's "LinkComment"; an
// ordinary node whose pointer had a comment of its own writes that one there
// too and its line's own into the line. The fields the schema does not read are written
// back into the struct they came from, each after the schema field it
// followed there.
//
// A save needs only the bytes, and a field tree of a big conversation costs
// many times the conversation itself, so WriteDialogToStream emits them from
// the tree directly: exactly the bytes the built field tree writes, its
// labels numbered the way RenumberLabels numbers them.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"

#include <memory>

class TStream;

// A new GFF ("DLG ", "V3.2", Loaded) holding the conversation. Gives every
// dialog node its new Index and deletes the nodes below the top that carry
// no dialog node; nothing else of the tree changes.
std::unique_ptr<TGffFile> BuildDialogGff(TDlgTree& Tree, const TDlgFileValues& Values);

// The bytes BuildDialogGff(Tree, Values)->SaveToStream(Stream) writes, at
// Stream's position, with the same changes to the tree. Nothing happens
// without a stream.
void WriteDialogToStream(TDlgTree& Tree, const TDlgFileValues& Values, TStream* Stream);
