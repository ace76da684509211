// Loading a conversation: a DLG field tree becomes a TDlgTree of dialog nodes.
//
// A DLG file is three flat lists at the top level: "EntryList" (NPC lines),
// "ReplyList" (PC lines) and "StartingList" (pointers to the entries a
// conversation starts with). Each line holds a list of pointers to the lines
// that may follow it, by index into the list of the other kind; a pointer
// with "IsChild" 1 is a link to a line reached elsewhere. Labels are matched
// without regard to case and any field type is converted to what is read;
// a label missing from a struct is looked for further down inside it (but
// for a pointer's "LinkComment").
//
// A node's comment is its pointer's "LinkComment" when that is not empty,
// else its line's "Comment": a link without one of its own shows its line's
// (not what its target shows, which may be the target pointer's). An
// ordinary pointer with a comment keeps the line's aside, so a save writes
// both back.
//
// Every ordinary pointer gets its own node and subtree, so a line reached by
// two ordinary pointers appears twice. Files from the wild are not always
// trees:
// - an ordinary pointer back to a line already on the way from "Root" is
//   loaded as a link to that line's node on the way (the game follows it the
//   same way), and is saved as a link;
// - shared lines can multiply without end (forty levels of two pointers to
//   one line make 2^40 nodes), so a conversation that would pass
//   MaxDialogNodes is refused before anything is built;
// - a few shared lines of big texts or kept fields multiply the same way
//   within the node bound (a 64 KB text under two thousand pointers makes
//   128 MB of copies, and a save writes each), so the content every node
//   copies of its line and pointer is bounded too, by MaxDialogContent or
//   ContentPerFileByte times what the file holds, whichever is more;
// - "IsChild" is not read in "StartingList", whose pointers are written
//   without it: a link cannot stand at the top level.
// Nothing recurses: a chain of a hundred thousand lines loads like any other.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"

#include <cstdint>
#include <span>

enum TDlgLoadResult : uint8_t {
  dlrOK,
  // No GFF, or one that was not read whole.
  dlrFailedToOpen,
  // No "StartingList", "EntryList" or "ReplyList", or a conversation too big.
  dlrInvalid
};

// The most nodes a loaded conversation may have.
constexpr int64_t MaxDialogNodes = 1000000;
// The most bytes of line content and kept fields its nodes may copy between
// them, counted as a file stores them, unless the file itself is big...
constexpr int64_t MaxDialogContent = int64_t{256} << 20;
// ...in which case it may copy this many times what the file holds.
constexpr int64_t ContentPerFileByte = 64;

// "Failed to open" or "Invalid or corrupt DLG"; empty for dlrOK.
const char* DlgLoadResultText(TDlgLoadResult Result);

// Fills a node from the line struct and from the pointer that leads to it
// (either may be nullptr): IsLink, Active and the pointer's comment from the
// pointer, the line's content from the line, its comment only when the
// pointer gave none (an ordinary node then keeps the line's comment aside
// for the save). Labels not found leave the node's fields as they are.
void ReadNode(TDlgNode& Node, const TGffField* Line, const TGffField* Pointer);

// Binds every link of the tree to the first ordinary node, in pre-order, of
// its kind and index, and deletes the links that find none. Links bound
// already are left as they are.
void ResolveLinks(TDlgTree& Tree);

// Turns Gff into Tree and Values: Tree is cleared, then gets "Root" and
// below it one node per usable pointer, links bound. On a failure nothing
// is changed. MaxNodes counts every node but "Root"; MaxContent is the floor
// of the content bound. When memory runs out, std::bad_alloc leaves Tree
// empty and Values unchanged.
TDlgLoadResult LoadDialogTree(TGffFile* Gff, TDlgTree& Tree, TDlgFileValues& Values,
                              int64_t MaxNodes = MaxDialogNodes, int64_t MaxContent = MaxDialogContent);

// What reading a conversation straight from a file's bytes gave: the GFF
// reader's result (rcOK, or why the bytes are no GFF that reads whole), and,
// when that is rcOK, the conversation's.
struct TDlgReadResult
{
  TResultCode Gff = rcOK;
  TDlgLoadResult Dialog = dlrFailedToOpen;

  bool operator==(const TDlgReadResult&) const = default;
};

// LoadDialogTree of the bytes of a GFF file, without the field tree between:
// the tree is built from the file's flat sections (Class_GffSections.h), and
// reads exactly what TGffFile::LoadFromStream and LoadDialogTree read one
// after the other, with the same results. Bytes need live only for the call.
// Sharing as for TGffFile::LoadFromStream.
TDlgReadResult ReadDialogFromBytes(std::span<const uint8_t> Bytes, TDlgTree& Tree, TDlgFileValues& Values,
                                   int64_t MaxNodes = MaxDialogNodes, int64_t MaxContent = MaxDialogContent,
                                   TGffSharingBudget* Sharing = nullptr);
