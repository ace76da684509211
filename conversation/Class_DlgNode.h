// One line of a conversation, and the values of the conversation as a whole.
//
// A TDlgNode is the content of one tree node below "Root": an NPC entry, a PC
// reply, or a link that stands for a line reached elsewhere. A link follows
// its target through the target's OnDestroy: when the target goes, the link
// asks its tree to delete its own tree node, so no link outlives its target.
//
// Fields of the file that the conversation schema does not read (script
// parameters of the game's current edition, fields of other tools) are kept
// per struct as extra fields and written back where they stood.
#pragma once

#include "Class_DlgSchema.h"
#include "Class_GffField.h"
#include "Class_GffFile.h"
#include "Class_MultiEvent.h"
#include "Class_SharedText.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <vector>

class TDlgTreeNode;

// Where an extra field stands among its struct's schema fields: the position,
// in the schema's order of labels, of the schema field it follows.
inline constexpr int8_t PlaceAtStart = -1;
inline constexpr int8_t PlaceAtEnd = 127;

// One kept field with everything below it, never changed once made, so
// that blocks share the fields they do not change. Its nodes stand in
// pre-order, each with its label, its type and its value in the form the GFF
// writer gives values (TGffSectionWriter::EncodeValue), the texts and value
// bytes in one run behind them: 24 bytes a node, all of it in one heap block.
class TDlgKeptField
{
public:
  struct TEntry
  {
    uint32_t LabelAt = 0;
    uint32_t DataAt = 0;
    uint32_t DataSize = 0;
    // The data word of a value that fits one; a struct's id.
    uint32_t Word = 0;
    // The position past the node's subtree.
    uint32_t End = 0;
    uint16_t LabelSize = 0;
    TGffVarType Type = gffINVALID;
  };

  // A node of a kept field, handed out by value; false when there is none.
  class TNode
  {
  public:
    TNode() = default;
    explicit operator bool() const { return FField != nullptr; }
    std::string_view Label() const
    {
      return {reinterpret_cast<const char*>(FField->Bytes()) + E().LabelAt, E().LabelSize};
    }
    TGffVarType Type() const { return E().Type; }
    bool IsValid() const { return IsValidType(E().Type); }
    int32_t StructId() const { return E().Type == gffStruct ? static_cast<int32_t>(E().Word) : 0; }
    uint32_t Word() const { return E().Word; }
    std::span<const uint8_t> Data() const { return {FField->Bytes() + E().DataAt, E().DataSize}; }
    bool HasChildren() const { return E().End > FAt + 1; }
    TNode FirstChild() const { return HasChildren() ? TNode(FField, FAt + 1, E().End) : TNode(); }
    TNode NextSibling() const { return E().End < FLimit ? TNode(FField, E().End, FLimit) : TNode(); }
    int32_t Count() const;
    const TDlgKeptField* Field() const { return FField; }
    uint32_t Position() const { return FAt; }
    // The position past the subtree: the nodes below stand before it.
    uint32_t SubtreeEnd() const { return E().End; }

  private:
    friend class TDlgKeptField;
    TNode(const TDlgKeptField* Field, uint32_t At, uint32_t Limit) : FField(Field), FAt(At), FLimit(Limit) {}
    const TEntry& E() const { return FField->FEntries[FAt]; }

    const TDlgKeptField* FField = nullptr;
    uint32_t FAt = 0;
    // The end of the parent's subtree: the last sibling ends there.
    uint32_t FLimit = 0;
  };

  TNode Top() const { return TNode(this, 0, FCount); }
  uint32_t NodeCount() const { return FCount; }
  std::string_view LabelAt(uint32_t Position) const
  {
    const TEntry& E = FEntries[Position];
    return {reinterpret_cast<const char*>(Bytes()) + E.LabelAt, E.LabelSize};
  }
  // The heap bytes the field takes beside its own object.
  size_t StorageBytes() const { return FSlots * sizeof(TEntry); }

private:
  friend class TDlgKeptFieldBuilder;
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(FEntries.get() + FCount); }

  // The entries, then the bytes, in room for FSlots entries.
  std::unique_ptr<TEntry[]> FEntries;
  uint32_t FCount = 0;
  uint32_t FSlots = 0;
};

static_assert(sizeof(TDlgKeptField::TEntry) == 24, "a kept node is 24 bytes");

using TDlgKeptFieldPtr = std::shared_ptr<const TDlgKeptField>;

// Makes a kept field node by node in pre-order: Begin a node below the one
// begun last and not yet ended, End it once its subtree is in.
class TDlgKeptFieldBuilder
{
public:
  uint32_t Begin(std::string_view Label, TGffVarType Type, uint32_t Word, std::span<const uint8_t> Data = {});
  void End(uint32_t Node) { FEntries[Node].End = static_cast<uint32_t>(FEntries.size()); }
  // A copy of Node and its subtree, below the node begun last.
  void Append(TDlgKeptField::TNode Node);
  // The field made; the builder is empty again, its room kept.
  TDlgKeptFieldPtr Finish();
  bool Empty() const { return FEntries.empty(); }

private:
  std::vector<TDlgKeptField::TEntry> FEntries;
  std::vector<uint8_t> FBytes;
};

// The fields of one file struct that the schema does not read, in file
// order, each with its place among the schema's fields, so that a save puts
// it back there: the Toolset keeps "ActionParams" between "Script" and
// "Delay".
class TDlgExtraBlock
{
public:
  struct TKept
  {
    TDlgKeptFieldPtr Field;
    int8_t Place = PlaceAtEnd;
  };
  std::vector<TKept> Fields;

  size_t Count() const { return Fields.size(); }
  int8_t PlaceOf(size_t Child) const { return Child < Fields.size() ? Fields[Child].Place : PlaceAtEnd; }
  // The top node of the i-th field; none beyond them.
  TDlgKeptField::TNode FieldAt(size_t Child) const
  {
    return Child < Fields.size() ? Fields[Child].Field->Top() : TDlgKeptField::TNode();
  }
};

// Never changed once made, so every node loaded from the same line shares one
// block; nullptr when there are none.
using TDlgExtraFields = std::shared_ptr<const TDlgExtraBlock>;

class TDlgNode : public TObject
{
public:
  // The members stand in an order that leaves no padding between them: a
  // loaded conversation holds one node per path to a line. Its texts are
  // shared with the other nodes of the same line (and a link's with its
  // line's) until one of them is changed: a copy costs a node, not its texts.

  // For a link: the node it points at; nullptr for an ordinary node. Changed
  // only through SetTarget.
  TDlgNode* Target = nullptr;
  // The tree node that carries this node; set by the tree when it takes it.
  TDlgTreeNode* TreeNode = nullptr;
  // Raised with this node as sender when it is destroyed. Every link to this
  // node observes it, so its Count is the number of links here. Made when the
  // first link attaches: most lines have none.
  TLazyNotifyEvent OnDestroy;
  // Position of the line's struct in "EntryList" or "ReplyList" of the file
  // the node was loaded from; a link's is its target's. A save numbers the
  // lines anew beside the tree (TDlgNumbering) and leaves this as loaded.
  int32_t Index = 0;
  uint32_t Animation = 0;
  uint32_t QuestEntry = 0;
  // Shown nowhere, but kept as the file had them (with AnimLoop below); a new
  // line takes what the Toolset writes.
  uint32_t Delay = NewLineDelay;
  bool IsReply = false;
  bool IsLink = false;
  uint8_t AnimLoop = NewLineAnimLoop;
  // An ordinary pointer may carry a "LinkComment" of its own, which the node
  // shows; the line's own comment is then kept in LineComment, so that a save
  // gives each comment back to the struct it came from.
  bool HasPointerComment = false;
  TSharedText Speaker;
  TGffLocString Text;
  // Condition script of the pointer that leads here.
  TSharedText Active;
  // Action script.
  TSharedText Script;
  // The comment the panel shows and edits: a link's own ("LinkComment"); an
  // ordinary node's pointer's own when that pointer carries one
  // (HasPointerComment); else the line's ("Comment").
  TSharedText Comment;
  TSharedText Sound;
  TSharedText Quest;
  TSharedText LineComment;
  // Unread fields of the line's struct; written with every struct of an
  // ordinary node, never for a link.
  TDlgExtraFields LineExtras;
  // Unread fields of the pointer that leads here.
  TDlgExtraFields PointerExtras;

  explicit TDlgNode(TDlgTreeNode* TreeNode = nullptr, TDlgNode* Target = nullptr);
  ~TDlgNode() override;
  TDlgNode(const TDlgNode&) = delete;
  TDlgNode& operator=(const TDlgNode&) = delete;

  virtual void NotifyDestroy();
  // Detaches from the old target, then follows the new one (nullptr: none).
  void SetTarget(TDlgNode* NewTarget);
  // The observer a link keeps on its target's OnDestroy.
  void TargetDestroying(TObject* Sender);
  // Copies the content of one node: Speaker, Animation, Active, Script,
  // Comment (with the pointer's and the line's), Sound, Quest, QuestEntry,
  // AnimLoop, Delay, an independent copy of Text, and both blocks of extra
  // fields (a pasted copy keeps the source's). Target, TreeNode, Index,
  // IsReply and IsLink stay as they are.
  void Assign(const TDlgNode& Source);

  // Whether a save writes Comment as the pointer's "LinkComment": a link's
  // always, an ordinary node's while its pointer has a comment of its own.
  // A pointer comment emptied in the panel is gone; the node shows its
  // line's comment again once the file is loaded back.
  bool CommentInPointer() const { return IsLink || (HasPointerComment && !Comment.empty()); }
  // The comment a save writes into the line's struct.
  const TSharedText& CommentOfLine() const { return HasPointerComment ? LineComment : Comment; }
};
// A loaded conversation holds one node per path to a line: its size is the
// bulk of a conversation's memory.
static_assert(sizeof(void*) != 8 || sizeof(TDlgNode) <= 160);

// The values of a conversation as a whole, from its top-level struct.
struct TDlgFileValues
{
  uint32_t DelayEntry = 0;
  uint32_t DelayReply = 0;
  // The loaded value; never recomputed.
  uint32_t NumWords = 0;
  std::string EndConversation;
  std::string EndConverAbort;
  bool PreventZoomIn = false;
  // The type id of the top-level struct as loaded; the Toolset writes
  // 0xFFFFFFFF, and so does a new conversation.
  int32_t TopStructId = NewTopStructId;
  // Unread fields of the top-level struct.
  TDlgExtraFields Extras;
  // Where the JSON file it came from put the talk-table references; a
  // .dlg.json save writes them the same way.
  TGffJsonStrRefForm JsonStrRefForm = jsfInValue;
};

// Image indices of the main window's icon list that the tree's rows show
// (TreeImageOf, Class_DlgTree.h).
constexpr int imgNone = -1;
constexpr int imgSelected = 22;
constexpr int imgEntryActive = 23;
constexpr int imgEntry = 24;
constexpr int imgReply = 25;
