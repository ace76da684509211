#include "Class_DlgLoader.h"

#include "Class_DlgExtras.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A label of a struct, looked for among its own fields first and then depth
// first below them: each node's own children before any grandchild. One
// walk, each node seen once (a search that starts over inside every nested
// list takes time exponential in the nesting of a hostile file).
const TGffField* Find(const TGffField* Struct, std::string_view Label)
{
  if (!Struct)
    return nullptr;
  std::vector<const TGffField*> Work{Struct};
  while (!Work.empty()) {
    const TGffField* Node = Work.back();
    Work.pop_back();
    for (const TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling())
      if (SameLabel(Child->Label.view(), Label))
        return Child;
    const size_t Mark = Work.size();
    for (const TGffField* Child = Node->FirstChild(); Child; Child = Child->NextSibling())
      if (Child->HasChildren())
        Work.push_back(Child);
    std::reverse(Work.begin() + static_cast<std::ptrdiff_t>(Mark), Work.end());
  }
  return nullptr;
}

// Find for every field of a schema at once: one pass over the struct's own
// fields, the search further down only for the fields the schema finds
// below and that are not among them. Skip (a place) is not looked for.
template <size_t N>
std::array<const TGffField*, N> FindAll(const TGffField* Struct, const std::array<TDlgSchemaField, N>& Schema,
                                        int Skip = -1)
{
  std::array<const TGffField*, N> Found{};
  if (!Struct)
    return Found;
  size_t Missing = Skip >= 0 ? N - 1 : N;
  for (const TGffField* Child = Struct->FirstChild(); Child && Missing > 0; Child = Child->NextSibling())
    for (size_t i = 0; i < N; ++i)
      if (!Found[i] && static_cast<int>(i) != Skip && SameLabel(Child->Label.view(), Schema[i].Label)) {
        Found[i] = Child;
        --Missing;
        break;
      }
  for (size_t i = 0; i < N && Missing > 0; ++i)
    if (!Found[i] && static_cast<int>(i) != Skip && Schema[i].FoundBelow) {
      Found[i] = Find(Struct, Schema[i].Label);
      Missing -= Found[i] != nullptr;
    }
  return Found;
}

using TLineFields = std::array<const TGffField*, lfCount>;

// A line's fields, whichever its kind: the pointer list is the one of its
// kind (the other kind's is not looked for), and the rest are read from
// either kind, a reply's "Speaker" too, which a save never writes.
TLineFields FindLineFields(const TGffField* Line, bool IsReply)
{
  return FindAll(Line, LineSchema, PointerListOf(!IsReply));
}

// GetAsString, without the detour through a variant for the text types, and
// up to a NUL byte: the GFF reader ends every text there, so a value of
// another type (bytes) read as a text would not come back from a save whole.
std::string AsText(const TGffField* Field)
{
  if (Field->FieldType == gffString)
    return Field->Data.Str;
  if (Field->FieldType == gffResRef)
    return Field->Data.ResRef.str();
  std::string Text = Field->GetAsString();
  Text.resize(std::min(Text.size(), Text.find('\0')));
  return Text;
}

// What one field stands for in a file: its entry and index (16 bytes), its
// label, and its value's bytes.
int64_t FieldWeight(const TGffField* Field)
{
  if (!Field)
    return 0;
  int64_t Weight = 16 + static_cast<int64_t>(Field->Label.size() + Field->Data.Str.size() +
                                             Field->Data.ResRef.size() + Field->Data.Void.size());
  for (const TGffLocEntry& Entry : Field->Data.LocString.Entries())
    Weight += 8 + static_cast<int64_t>(Entry.Text.size());
  return Weight;
}

// FieldWeight of a field and everything below it, walked without recursion.
int64_t TreeWeight(const TGffField* Top)
{
  int64_t Weight = 0;
  for (const TGffField* Field = Top; Field;) {
    Weight += FieldWeight(Field);
    if (Field->FirstChild()) {
      Field = Field->FirstChild();
      continue;
    }
    while (Field != Top && !Field->NextSibling())
      Field = Field->Parent();
    Field = Field == Top ? nullptr : Field->NextSibling();
  }
  return Weight;
}

// What the extra fields of a struct weigh: its fields whose label is none of
// Schema, as CollectExtraFields takes them.
int64_t ExtrasWeight(const TGffField* Struct, TDlgSchema Schema)
{
  int64_t Weight = 0;
  if (Struct && Struct->IsStruct())
    for (const TGffField* Child = Struct->FirstChild(); Child; Child = Child->NextSibling())
      if (SchemaPlace(Schema, Child->Label.view()) < 0)
        Weight += TreeWeight(Child);
  return Weight;
}

// GetAsInteger of the field is 1; a value beyond 32 bits is not 1 either.
bool IsOne(const TGffField* Field)
{
  try {
    return Field->GetAsInteger() == 1;
  } catch (const ERangeError&) {
    return false;
  }
}

// The content a line gives every node loaded from it, read once per line.
struct TLineContent
{
  std::string Speaker;
  uint32_t Animation = 0;
  TGffLocString Text;
  std::string Script;
  std::string Comment;
  std::string Sound;
  std::string Quest;
  uint32_t QuestEntry = 0;
  uint8_t AnimLoop = NewLineAnimLoop;
  uint32_t Delay = NewLineDelay;
  TDlgExtraFields Extras;
};

// The line's part of a node's content, into a TDlgNode or a TLineContent,
// from the line's fields as FindAll gives them. A comment read into a node
// that has one already (a link's) is kept.
template <class T> void ReadLine(T& Into, const TLineFields& F)
{
  if (F[lfSpeaker])
    Into.Speaker = AsText(F[lfSpeaker]);
  if (F[lfAnimation])
    Into.Animation = F[lfAnimation]->GetAsDWord();
  if (F[lfText])
    Into.Text.Assign(F[lfText]->LocString());
  if (F[lfScript])
    Into.Script = AsText(F[lfScript]);
  if (Into.Comment.empty() && F[lfComment])
    Into.Comment = AsText(F[lfComment]);
  if (F[lfSound])
    Into.Sound = AsText(F[lfSound]);
  if (F[lfQuest])
    Into.Quest = AsText(F[lfQuest]);
  if (F[lfQuestEntry])
    Into.QuestEntry = F[lfQuestEntry]->GetAsDWord();
  // Only of the types a save writes them in, so that what is kept is what
  // the file said.
  if (F[lfAnimLoop] && F[lfAnimLoop]->FieldType == LineSchema[lfAnimLoop].Type)
    Into.AnimLoop = static_cast<uint8_t>(F[lfAnimLoop]->GetAsInteger());
  if (F[lfDelay] && F[lfDelay]->FieldType == LineSchema[lfDelay].Type)
    Into.Delay = F[lfDelay]->GetAsDWord();
}

// One usable pointer: its target's index, whether it is a link, and what the
// nodes it makes read from it (filled at its first use).
struct TPointer
{
  TPointer(const TGffField* Field, uint32_t Index, bool IsLink, const TGffField* Active,
           const TGffField* LinkComment)
      : Field(Field), ActiveField(Active), LinkCommentField(LinkComment), Index(Index), IsLink(IsLink)
  {
    Weight = FieldWeight(Active) + FieldWeight(LinkComment) + ExtrasWeight(Field, PointerSchema);
  }

  const TGffField* Field;
  // What every node made from the pointer copies of it, or writes for it.
  int64_t Weight;
  const TGffField* ActiveField;
  const TGffField* LinkCommentField;
  uint32_t Index;
  bool IsLink;
  bool Read = false;
  std::string Active;
  std::string LinkComment;
  TDlgExtraFields Extras;
};

struct TLine
{
  explicit TLine(const TGffField* Field) : Field(Field) {}

  const TGffField* Field;
  bool Indexed = false;
  uint32_t First = 0;
  uint32_t Count = 0;
  // Nodes that take the line's content; a line used once is read straight
  // into its node, a shared one once into Content.
  int64_t Uses = 0;
  TLineFields Fields{};
  // What every node loaded from the line copies of its content, and what an
  // ordinary one writes of its extra fields.
  int64_t ContentWeight = 0;
  int64_t ExtraWeight = 0;
  std::unique_ptr<TLineContent> Content;
};

enum TKind : uint8_t { kEntry, kReply };

class TDlgLoader
{
public:
  TDlgLoader(const TGffField* StartingList, const TGffField* EntryList, const TGffField* ReplyList)
  {
    for (const TGffField* L = EntryList->FirstChild(); L; L = L->NextSibling())
      FLines[kEntry].emplace_back(L);
    for (const TGffField* L = ReplyList->FirstChild(); L; L = L->NextSibling())
      FLines[kReply].emplace_back(L);
    for (const TKind Kind : {kEntry, kReply}) {
      FOnPath[Kind].assign(FLines[Kind].size(), false);
      FPath[Kind].assign(FLines[Kind].size(), nullptr);
    }
    IndexPointers(FStart, StartingList, kEntry, true);
  }

  // Whether the conversation stays within MaxNodes nodes and what its nodes
  // copy within MaxContent (or 64 times the file, when that is more), walked
  // without building.
  bool FitsIn(int64_t MaxNodes, int64_t MaxContent, const TGffField* Top)
  {
    FTop = Top;
    FMaxContent = MaxContent;
    return LoadPointers(nullptr, nullptr, MaxNodes);
  }

  void Build(TDlgTree& Tree, TDlgTreeNode* Root) { LoadPointers(&Tree, Root, -1); }

private:
  // The pointers of a pointer list that lead somewhere, in order.
  void IndexPointers(TLine& Owner, const TGffField* List, TKind Target, bool Starting)
  {
    Owner.Indexed = true;
    Owner.First = static_cast<uint32_t>(FPointers.size());
    if (List)
      for (const TGffField* P = List->FirstChild(); P; P = P->NextSibling()) {
        const auto F = FindAll(P, PointerSchema);
        if (!F[pfIndex])
          continue;
        const uint32_t I = F[pfIndex]->GetAsDWord();
        if (I >= FLines[Target].size())
          continue;
        const bool IsLink = !Starting && F[pfIsChild] && IsOne(F[pfIsChild]);
        FPointers.emplace_back(P, I, IsLink, F[pfActive], F[pfLinkComment]);
      }
    Owner.Count = static_cast<uint32_t>(FPointers.size()) - Owner.First;
  }

  TLine& LineAt(TKind Kind, uint32_t Index)
  {
    TLine& Line = FLines[Kind][Index];
    if (!Line.Indexed) {
      // An entry's pointers lead to replies, a reply's to entries.
      const TDlgLineField Pointers = PointerListOf(Kind == kReply);
      Line.Fields = FindLineFields(Line.Field, Kind == kReply);
      for (size_t i = 0; i < lfCount; ++i)
        if (i != static_cast<size_t>(Pointers))
          Line.ContentWeight += FieldWeight(Line.Fields[i]);
      Line.ExtraWeight = ExtrasWeight(Line.Field, LineSchema);
      const TGffField* List = Line.Fields[Pointers];
      IndexPointers(Line, List && List->HasChildren() ? List : nullptr, Kind == kEntry ? kReply : kEntry,
                    false);
    }
    return Line;
  }

  const TLineContent& ContentOf(TLine& Line)
  {
    if (!Line.Content) {
      Line.Content = std::make_unique<TLineContent>();
      ReadLine(*Line.Content, Line.Fields);
      Line.Content->Extras = FExtras.Collect(*Line.Field, LineSchema);
    }
    return *Line.Content;
  }

  void ReadPointer(TPointer& P)
  {
    if (P.Read)
      return;
    P.Read = true;
    if (P.ActiveField)
      P.Active = AsText(P.ActiveField);
    if (P.LinkCommentField)
      P.LinkComment = AsText(P.LinkCommentField);
    P.Extras = FExtras.Collect(*P.Field, PointerSchema);
  }

  std::unique_ptr<TDlgNode> MakeNode(TPointer& P, TKind Kind, TLine& Line, bool Cycle)
  {
    ReadPointer(P);
    auto N = std::make_unique<TDlgNode>();
    N->Index = static_cast<int32_t>(P.Index);
    N->IsReply = Kind == kReply;
    N->IsLink = P.IsLink;
    N->Active = P.Active;
    N->Comment = P.LinkComment;
    const bool Ordinary = !P.IsLink && !Cycle;
    if (Line.Uses == 1) {
      ReadLine(*N, Line.Fields);
      if (Ordinary)
        N->LineExtras = FExtras.Collect(*Line.Field, LineSchema);
    } else {
      const TLineContent& C = ContentOf(Line);
      N->Speaker = C.Speaker;
      N->Animation = C.Animation;
      N->Text.Assign(C.Text);
      N->Script = C.Script;
      if (N->Comment.empty())
        N->Comment = C.Comment;
      N->Sound = C.Sound;
      N->Quest = C.Quest;
      N->QuestEntry = C.QuestEntry;
      N->AnimLoop = C.AnimLoop;
      N->Delay = C.Delay;
      if (Ordinary)
        N->LineExtras = C.Extras;
    }
    // An ordinary pointer's own comment is what its node shows; the line
    // keeps its own for the save.
    if (Ordinary && !P.LinkComment.empty()) {
      N->HasPointerComment = true;
      if (Line.Uses != 1)
        N->LineComment = ContentOf(Line).Comment;
      else if (const TGffField* Comment = Line.Fields[lfComment])
        N->LineComment = AsText(Comment);
    }
    N->PointerExtras = P.Extras;
    return N;
  }

  // One frame per pointer list being walked: the tree node its pointers
  // hang below, the next pointer, the line that owns it (on the way from
  // "Root" while the frame lives).
  struct TFrame
  {
    TDlgTreeNode* Parent;
    uint32_t Next;
    uint32_t End;
    TKind Target;
    TKind OwnerKind;
    int64_t Owner; // -1 for "StartingList"
  };

  // Adds what one node copies; false once that passes the bound. What a file
  // holds is weighed only when the floor is passed: few files come near it.
  bool AddContent(int64_t Weight)
  {
    FContent += Weight;
    if (FContent <= FMaxContent)
      return true;
    if (!FWeighed) {
      FWeighed = true;
      const int64_t FileWeight = TreeWeight(FTop);
      if (FileWeight <= std::numeric_limits<int64_t>::max() / ContentPerFileByte)
        FMaxContent = std::max(FMaxContent, FileWeight * ContentPerFileByte);
    }
    return FContent <= FMaxContent;
  }

  // Walks every usable pointer from "StartingList" down. Without a tree it
  // only counts, and stops at MaxNodes or the content bound.
  bool LoadPointers(TDlgTree* Tree, TDlgTreeNode* Root, int64_t MaxNodes)
  {
    int64_t Count = 0;
    std::vector<TFrame> Stack{{Root, FStart.First, FStart.First + FStart.Count, kEntry, kEntry, -1}};
    while (!Stack.empty()) {
      TFrame& F = Stack.back();
      if (F.Next == F.End) {
        if (F.Owner >= 0) {
          FOnPath[F.OwnerKind][static_cast<size_t>(F.Owner)] = false;
          FPath[F.OwnerKind][static_cast<size_t>(F.Owner)] = nullptr;
        }
        Stack.pop_back();
        continue;
      }
      const uint32_t Pi = F.Next++;
      const TKind Kind = F.Target;
      TDlgTreeNode* const Parent = F.Parent;
      if (MaxNodes >= 0 && ++Count > MaxNodes)
        return false;
      const uint32_t Index = FPointers[Pi].Index;
      const bool IsLink = FPointers[Pi].IsLink;
      const bool Cycle = !IsLink && FOnPath[Kind][Index];
      // Indexing a line adds to the pointers: no reference into them lives across it.
      TLine& Line = LineAt(Kind, Index);
      if (!Tree) {
        ++Line.Uses;
        if (!AddContent(FPointers[Pi].Weight + Line.ContentWeight +
                        (IsLink || Cycle ? 0 : Line.ExtraWeight)))
          return false;
      }
      TDlgTreeNode* Made = nullptr;
      if (Tree) {
        std::unique_ptr<TDlgNode> N = MakeNode(FPointers[Pi], Kind, Line, Cycle);
        if (Cycle) {
          N->IsLink = true;
          N->SetTarget(FPath[Kind][Index]->Data());
        }
        Made = Tree->AddChild(Parent, std::move(N));
      }
      if (IsLink || Cycle || Line.Count == 0)
        continue;
      FOnPath[Kind][Index] = true;
      FPath[Kind][Index] = Made;
      Stack.push_back(
          TFrame{Made, Line.First, Line.First + Line.Count, Kind == kEntry ? kReply : kEntry, Kind, Index});
    }
    return true;
  }

  std::vector<TLine> FLines[2];
  // The tree node of each line that is on the way from "Root" now.
  std::vector<bool> FOnPath[2];
  std::vector<TDlgTreeNode*> FPath[2];
  std::vector<TPointer> FPointers;
  TLine FStart{nullptr};
  TDlgExtraFieldsCache FExtras;
  // The content bound: the top-level struct, the bound so far, what the
  // nodes counted so far copy, and whether the file was weighed.
  const TGffField* FTop = nullptr;
  int64_t FMaxContent = 0;
  int64_t FContent = 0;
  bool FWeighed = false;
};

} // namespace

const char* DlgLoadResultText(TDlgLoadResult Result)
{
  switch (Result) {
  case dlrOK:
    return "";
  case dlrFailedToOpen:
    return "Failed to open";
  case dlrInvalid:
    break;
  }
  return "Invalid or corrupt DLG";
}

void ReadNode(TDlgNode& Node, const TGffField* Line, const TGffField* Pointer)
{
  const auto P = FindAll(Pointer, PointerSchema);
  if (P[pfIsChild])
    Node.IsLink = IsOne(P[pfIsChild]);
  if (P[pfActive])
    Node.Active = AsText(P[pfActive]);
  if (P[pfLinkComment])
    Node.Comment = AsText(P[pfLinkComment]);
  const TLineFields F = FindLineFields(Line, false);
  ReadLine(Node, F);
  if (P[pfLinkComment] && !Node.IsLink && !Node.Comment.empty()) {
    Node.HasPointerComment = true;
    Node.LineComment = F[lfComment] ? AsText(F[lfComment]) : std::string();
  }
}

namespace {

// Ordinary nodes by index, the first one put in kept: a vector for the
// indices a file can give, a map for the rest.
class TNodeTable
{
public:
  void Put(int32_t Index, TDlgNode* Node)
  {
    if (Index >= 0 && Index < DirectLimit) {
      if (static_cast<size_t>(Index) >= FDirect.size())
        FDirect.resize(static_cast<size_t>(Index) + 1, nullptr);
      if (!FDirect[static_cast<size_t>(Index)])
        FDirect[static_cast<size_t>(Index)] = Node;
    } else {
      FOthers.try_emplace(Index, Node);
    }
  }
  TDlgNode* Find(int32_t Index) const
  {
    if (Index >= 0 && Index < DirectLimit)
      return static_cast<size_t>(Index) < FDirect.size() ? FDirect[static_cast<size_t>(Index)] : nullptr;
    const auto It = FOthers.find(Index);
    return It == FOthers.end() ? nullptr : It->second;
  }

private:
  static constexpr int32_t DirectLimit = 1 << 24;
  std::vector<TDlgNode*> FDirect;
  std::unordered_map<int32_t, TDlgNode*> FOthers;
};

} // namespace

void ResolveLinks(TDlgTree& Tree)
{
  std::vector<TDlgNode*> Links;
  TNodeTable Entries;
  TNodeTable Replies;
  for (TDlgTreeNode* T = Tree.FirstTopLevel(); T; T = T->GetNext()) {
    TDlgNode* N = T->Data();
    if (!N)
      continue;
    if (N->IsLink)
      Links.push_back(N);
    else
      (N->IsReply ? Replies : Entries).Put(N->Index, N);
  }
  std::vector<TDlgTreeNode*> Unbound;
  for (TDlgNode* L : Links) {
    if (L->Target)
      continue;
    if (TDlgNode* Target = (L->IsReply ? Replies : Entries).Find(L->Index))
      L->SetTarget(Target);
    else
      Unbound.push_back(L->TreeNode);
  }
  // One delete for all: a line may hold thousands of links that lead nowhere.
  Tree.DeleteNodes(Unbound);
}

TDlgLoadResult LoadDialogTree(TGffFile* Gff, TDlgTree& Tree, TDlgFileValues& Values, int64_t MaxNodes,
                              int64_t MaxContent)
{
  if (!Gff || !Gff->Loaded)
    return dlrFailedToOpen;
  const TGffField* StartingList = Gff->GetField(TopLevelSchema[tfStartingList].Label);
  const TGffField* EntryList = Gff->GetField(TopLevelSchema[tfEntryList].Label);
  const TGffField* ReplyList = Gff->GetField(TopLevelSchema[tfReplyList].Label);
  if (!StartingList->IsValid() || !EntryList->IsValid() || !ReplyList->IsValid())
    return dlrInvalid;
  TDlgLoader Loader(StartingList, EntryList, ReplyList);
  if (!Loader.FitsIn(MaxNodes, MaxContent, Gff->RootStruct))
    return dlrInvalid;

  TDlgFileValues V;
  const auto Top = [Gff](TDlgTopField Place) {
    const TGffField* F = Gff->GetField(TopLevelSchema[Place].Label);
    return F->IsValid() ? F : nullptr;
  };
  if (const TGffField* F = Top(tfDelayEntry))
    V.DelayEntry = F->GetAsDWord();
  if (const TGffField* F = Top(tfDelayReply))
    V.DelayReply = F->GetAsDWord();
  if (const TGffField* F = Top(tfNumWords))
    V.NumWords = F->GetAsDWord();
  if (const TGffField* F = Top(tfEndConversation))
    V.EndConversation = AsText(F);
  if (const TGffField* F = Top(tfEndConverAbort))
    V.EndConverAbort = AsText(F);
  if (const TGffField* F = Top(tfPreventZoomIn))
    V.PreventZoomIn = IsOne(F);
  V.TopStructId = Gff->RootStruct->StructId;
  V.Extras = CollectExtraFields(*Gff->RootStruct, TopLevelSchema);

  Tree.Clear();
  try {
    TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
    Loader.Build(Tree, Root);
    ResolveLinks(Tree);
  } catch (...) {
    // Memory ran out: no half-built conversation is left behind. Clearing
    // allocates nothing, so it cannot fail in turn.
    Tree.Clear();
    throw;
  }
  Values = std::move(V);
  return dlrOK;
}
