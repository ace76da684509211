// Writing a conversation: the bytes of a DLG file, straight from a TDlgTree.
//
// The file is built from scratch. Every ordinary node becomes one struct of
// "EntryList" or "ReplyList", numbered in one fixed walk (pre-order, the
// children of a node from the last to the first) and appended in the same
// walk, so each struct lands at its own index; pointer lists follow the
// order of the children, so the file loads back into the same tree. A link
// writes only its pointer, its comment as the pointer's "LinkComment"; an
// ordinary node whose pointer had a comment of its own writes that one there
// too and its line's own into the line. The fields the schema does not read
// are written back into the struct they came from, each after the schema
// field it followed there. Which fields a struct gets, in which order and of
// which type, is the schema's (Class_DlgSchema.h).
//
// A save needs only the bytes, and a field tree of a big conversation costs
// many times the conversation itself, so the writer emits them from the tree
// directly, its labels numbered in the order a GFF field tree of the same
// fields numbers them. The tree is only read: the numbering of the lines
// lives in a TDlgNumbering beside it.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_Stream.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TStream;

// Where a save puts each node of a tree: the lines in the order of
// "EntryList" and "ReplyList", and the "Index" every pointer writes. Below
// "Root" (the first top-level node), a node without a dialog node is not
// written, nor anything below it, nor any link into what is not written (with
// what lies below the link), until nothing more drops out. Made from a tree
// it leaves as it is; valid while the tree does not change.
class TDlgNumbering
{
public:
  explicit TDlgNumbering(const TDlgTree& Tree);

  // "Root"; nullptr for a tree without nodes.
  const TDlgTreeNode* Root() const { return FRoot; }
  // The ordinary nodes in writing order, by kind: each stands at its index.
  const std::vector<const TDlgTreeNode*>& Entries() const { return FEntries; }
  const std::vector<const TDlgTreeNode*>& Replies() const { return FReplies; }
  // Whether a node below "Root" is written.
  bool IsWritten(const TDlgTreeNode* Node) const { return FDropped.empty() || !FDropped.count(Node); }
  // The written children of Node, in order.
  int WrittenChildCount(const TDlgTreeNode* Node) const;
  // The "Index" of the pointer to Node: an ordinary node's own position, a
  // link's its target's. A node this numbering did not number (a link
  // without a target, a target outside "Root") keeps the Index it was loaded
  // with.
  int32_t IndexOf(const TDlgNode& Node) const;

private:
  const TDlgTreeNode* FRoot = nullptr;
  std::vector<const TDlgTreeNode*> FEntries;
  std::vector<const TDlgTreeNode*> FReplies;
  // The index of each ordinary node, open addressing on the node's address:
  // a save looks one up per pointer, and a node-based map costs a cache
  // miss and an allocation per line.
  struct TSlot
  {
    const TDlgNode* Node = nullptr;
    int32_t Index = 0;
  };
  std::vector<TSlot> FSlots;
  size_t FMask = 0;
  size_t SlotOf(const TDlgNode* Node) const;
  // Empty for any tree the editor or a load makes.
  std::unordered_set<const TDlgTreeNode*> FDropped;
};

// Writes the conversation's DLG ("DLG ", "V3.2") bytes at Stream's position.
// Nothing happens without a stream. A text of more languages than a file may
// give raises ERangeError, as TGffLocString::Assign does.
void WriteDialogToStream(const TDlgTree& Tree, const TDlgFileValues& Values, TStream* Stream);
// The same bytes written over FileName crash-safely (SaveFileSafely), the
// sections handed to the file as they stand, so that a big conversation's
// bytes are never held twice; false with Error set when the save fails.
bool SaveDialogToFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                      TSaveError* Error);
