#include "Class_DlgLoader.h"

#include "Header_DlgLoaderViews.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace DlgLoaderDetail;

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

enum TKind : uint8_t { kEntry, kReply };

template <class TView> class TDlgLoader
{
public:
  using TNode = typename TView::TNode;
  using TLineFields = std::array<TNode, lfCount>;

  // Only to find and read fields.
  explicit TDlgLoader(TView& View) : V(View) {}

  TDlgLoader(TView& View, TNode StartingList, TNode EntryList, TNode ReplyList) : V(View)
  {
    V.ForEachChild(EntryList, [this](TNode L) {
      FLines[kEntry].emplace_back(L);
      return true;
    });
    V.ForEachChild(ReplyList, [this](TNode L) {
      FLines[kReply].emplace_back(L);
      return true;
    });
    for (const TKind Kind : {kEntry, kReply}) {
      FOnPath[Kind].assign(FLines[Kind].size(), false);
      FPath[Kind].assign(FLines[Kind].size(), nullptr);
    }
    IndexPointers(FStart, StartingList, kEntry, true);
  }

  // Whether the conversation stays within MaxNodes nodes and what its nodes
  // copy within MaxContent (or 64 times the file, when that is more), walked
  // without building.
  bool FitsIn(int64_t MaxNodes, int64_t MaxContent, TNode Top)
  {
    FTop = Top;
    FMaxContent = MaxContent;
    return LoadPointers(nullptr, nullptr, MaxNodes);
  }

  void Build(TDlgTree& Tree, TDlgTreeNode* Root)
  {
    // The walk that weighed the file indexed every line and pointer this one
    // follows, so nothing grows from here on: what their growth left spare
    // goes before the tree takes its memory.
    FPointers.shrink_to_fit();
    for (const TKind Kind : {kEntry, kReply})
      FLines[Kind].shrink_to_fit();
    LoadPointers(&Tree, Root, -1);
  }

  // A label of a struct, looked for among its own fields first and then
  // depth first below them: each node's own children before any grandchild.
  // One walk, each node seen once (a search that starts over inside every
  // nested list takes time exponential in the nesting of a hostile file).
  TNode Find(TNode Struct, TDlgSchema Schema, int Place)
  {
    if (V.IsNull(Struct))
      return V.Null();
    FWork.assign(1, Struct);
    while (!FWork.empty()) {
      const TNode Node = FWork.back();
      FWork.pop_back();
      TNode Found = V.Null();
      V.ForEachChild(Node, [&](TNode Child) {
        if (!V.IsLabel(Child, Schema, Place))
          return true;
        Found = Child;
        return false;
      });
      if (!V.IsNull(Found))
        return Found;
      const size_t Mark = FWork.size();
      V.ForEachChild(Node, [&](TNode Child) {
        if (V.HasChildren(Child))
          FWork.push_back(Child);
        return true;
      });
      std::reverse(FWork.begin() + static_cast<std::ptrdiff_t>(Mark), FWork.end());
    }
    return V.Null();
  }

  // Find for every field of a schema at once: one pass over the struct's own
  // fields, the search further down only for the fields the schema finds
  // below and that are not among them. Skip (a place) is not looked for.
  template <size_t N>
  std::array<TNode, N> FindAll(TNode Struct, const std::array<TDlgSchemaField, N>& Schema, int Skip = -1)
  {
    std::array<TNode, N> Found;
    Found.fill(V.Null());
    if (V.IsNull(Struct))
      return Found;
    size_t Missing = Skip >= 0 ? N - 1 : N;
    if (Missing > 0)
      V.ForEachChild(Struct, [&](TNode Child) {
        // Labels of a schema differ in more than case: a field matches one
        // place at most.
        const int i = V.PlaceOf(Child, Schema);
        if (i >= 0 && i != Skip && V.IsNull(Found[static_cast<size_t>(i)])) {
          Found[static_cast<size_t>(i)] = Child;
          --Missing;
        }
        return Missing > 0;
      });
    for (size_t i = 0; i < N && Missing > 0; ++i)
      if (V.IsNull(Found[i]) && static_cast<int>(i) != Skip && Schema[i].FoundBelow) {
        Found[i] = Find(Struct, Schema, static_cast<int>(i));
        Missing -= !V.IsNull(Found[i]);
      }
    return Found;
  }

  // A line's fields, whichever its kind: the pointer list is the one of its
  // kind (the other kind's is not looked for), and the rest are read from
  // either kind, a reply's "Speaker" too, which a save never writes.
  TLineFields FindLineFields(TNode Line, bool IsReply) { return FindAll(Line, LineSchema, PointerListOf(!IsReply)); }

  // The line's part of a node's content, into a TDlgNode or a TLineContent,
  // from the line's fields as FindAll gives them. A comment read into a node
  // that has one already (a link's) is kept.
  template <class T> void ReadLine(T& Into, const TLineFields& F)
  {
    if (!V.IsNull(F[lfSpeaker]))
      Into.Speaker = V.AsText(F[lfSpeaker]);
    if (!V.IsNull(F[lfAnimation]))
      Into.Animation = V.AsDWord(F[lfAnimation]);
    if (!V.IsNull(F[lfText]))
      V.LocString(F[lfText], Into.Text);
    if (!V.IsNull(F[lfScript]))
      Into.Script = V.AsText(F[lfScript]);
    if (Into.Comment.empty() && !V.IsNull(F[lfComment]))
      Into.Comment = V.AsText(F[lfComment]);
    if (!V.IsNull(F[lfSound]))
      Into.Sound = V.AsText(F[lfSound]);
    if (!V.IsNull(F[lfQuest]))
      Into.Quest = V.AsText(F[lfQuest]);
    if (!V.IsNull(F[lfQuestEntry]))
      Into.QuestEntry = V.AsDWord(F[lfQuestEntry]);
    // Only of the types a save writes them in, so that what is kept is what
    // the file said.
    if (!V.IsNull(F[lfAnimLoop]) && V.Type(F[lfAnimLoop]) == LineSchema[lfAnimLoop].Type)
      Into.AnimLoop = static_cast<uint8_t>(V.AsInteger(F[lfAnimLoop]));
    if (!V.IsNull(F[lfDelay]) && V.Type(F[lfDelay]) == LineSchema[lfDelay].Type)
      Into.Delay = V.AsDWord(F[lfDelay]);
  }

  // FieldWeight of a field and everything below it.
  int64_t TreeWeight(TNode Top)
  {
    int64_t Weight = 0;
    FWork.assign(1, Top);
    while (!FWork.empty()) {
      const TNode Node = FWork.back();
      FWork.pop_back();
      Weight += V.FieldWeight(Node);
      V.ForEachChild(Node, [this](TNode Child) {
        FWork.push_back(Child);
        return true;
      });
    }
    return Weight;
  }

  // What the extra fields of a struct weigh: its fields whose label is none
  // of Schema, as CollectExtraFields takes them.
  int64_t ExtrasWeight(TNode Struct, TDlgSchema Schema)
  {
    int64_t Weight = 0;
    if (!V.IsNull(Struct) && V.Type(Struct) == gffStruct)
      V.ForEachChild(Struct, [&](TNode Child) {
        if (V.PlaceOf(Child, Schema) < 0)
          FExtrasWork.push_back(Child);
        return true;
      });
    while (!FExtrasWork.empty()) {
      const TNode Child = FExtrasWork.back();
      FExtrasWork.pop_back();
      Weight += TreeWeight(Child);
    }
    return Weight;
  }

private:
  // One usable pointer: its target's index, whether it is a link, and what
  // the nodes it makes read from it (filled at its first use).
  struct TPointer
  {
    TNode Field = TView::Null();
    // What every node made from the pointer copies of it, or writes for it.
    int64_t Weight = 0;
    TNode ActiveField = TView::Null();
    TNode LinkCommentField = TView::Null();
    uint32_t Index = 0;
    bool IsLink = false;
    bool Read = false;
    TDlgExtraFields Extras;
  };

  struct TLine
  {
    explicit TLine(TNode Field) : Field(Field) {}

    TNode Field;
    bool Indexed = false;
    uint32_t First = 0;
    uint32_t Count = 0;
    // Nodes that take the line's content; a line used once is read straight
    // into its node, a shared one once into Content.
    int64_t Uses = 0;
    TLineFields Fields{};
    // What every node loaded from the line copies of its content, and what
    // an ordinary one writes of its extra fields.
    int64_t ContentWeight = 0;
    int64_t ExtraWeight = 0;
    std::unique_ptr<TLineContent> Content;
  };

  // The pointers of a pointer list that lead somewhere, in order.
  void IndexPointers(TLine& Owner, TNode List, TKind Target, bool Starting)
  {
    Owner.Indexed = true;
    Owner.First = static_cast<uint32_t>(FPointers.size());
    if (!V.IsNull(List))
      V.ForEachChild(List, [&](TNode P) {
        const auto F = FindAll(P, PointerSchema);
        if (V.IsNull(F[pfIndex]))
          return true;
        const uint32_t I = V.AsDWord(F[pfIndex]);
        if (I >= FLines[Target].size())
          return true;
        const bool IsLink = !Starting && !V.IsNull(F[pfIsChild]) && V.IsOne(F[pfIsChild]);
        TPointer Pointer;
        Pointer.Field = P;
        Pointer.ActiveField = F[pfActive];
        Pointer.LinkCommentField = F[pfLinkComment];
        Pointer.Index = I;
        Pointer.IsLink = IsLink;
        Pointer.Weight = V.FieldWeight(F[pfActive]) + V.FieldWeight(F[pfLinkComment]) +
                         ExtrasWeight(P, PointerSchema);
        FPointers.push_back(std::move(Pointer));
        return true;
      });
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
          Line.ContentWeight += V.FieldWeight(Line.Fields[i]);
      Line.ExtraWeight = ExtrasWeight(Line.Field, LineSchema);
      const TNode List = Line.Fields[Pointers];
      IndexPointers(Line, !V.IsNull(List) && V.HasChildren(List) ? List : V.Null(),
                    Kind == kEntry ? kReply : kEntry, false);
    }
    return Line;
  }

  const TLineContent& ContentOf(TLine& Line)
  {
    if (!Line.Content) {
      Line.Content = std::make_unique<TLineContent>();
      ReadLine(*Line.Content, Line.Fields);
      Line.Content->Extras = V.Collect(Line.Field, LineSchema);
    }
    return *Line.Content;
  }

  // A pointer's texts are read into each node it makes, not kept beside it:
  // most pointers make one node, and a copy kept per pointer would weigh on
  // the load's peak.
  void ReadPointer(TPointer& P)
  {
    if (P.Read)
      return;
    P.Read = true;
    P.Extras = V.Collect(P.Field, PointerSchema);
  }

  std::unique_ptr<TDlgNode> MakeNode(TPointer& P, TKind Kind, TLine& Line, bool Cycle)
  {
    ReadPointer(P);
    auto N = std::make_unique<TDlgNode>();
    N->Index = static_cast<int32_t>(P.Index);
    N->IsReply = Kind == kReply;
    N->IsLink = P.IsLink;
    if (!V.IsNull(P.ActiveField))
      N->Active = V.AsText(P.ActiveField);
    if (!V.IsNull(P.LinkCommentField))
      N->Comment = V.AsText(P.LinkCommentField);
    const bool HasLinkComment = !N->Comment.empty();
    const bool Ordinary = !P.IsLink && !Cycle;
    if (Line.Uses == 1) {
      ReadLine(*N, Line.Fields);
      if (Ordinary)
        N->LineExtras = V.Collect(Line.Field, LineSchema);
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
    if (Ordinary && HasLinkComment) {
      N->HasPointerComment = true;
      if (Line.Uses != 1)
        N->LineComment = ContentOf(Line).Comment;
      else if (const TNode Comment = Line.Fields[lfComment]; !V.IsNull(Comment))
        N->LineComment = V.AsText(Comment);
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
    if (Tree)
      Tree->ReserveChildren(Root, static_cast<int>(FStart.Count));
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
        if (!AddContent(FPointers[Pi].Weight + Line.ContentWeight + (IsLink || Cycle ? 0 : Line.ExtraWeight)))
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
      if (Tree)
        Tree->ReserveChildren(Made, static_cast<int>(Line.Count));
      Stack.push_back(
          TFrame{Made, Line.First, Line.First + Line.Count, Kind == kEntry ? kReply : kEntry, Kind, Index});
    }
    return true;
  }

  TView& V;
  std::vector<TLine> FLines[2];
  // The tree node of each line that is on the way from "Root" now.
  std::vector<bool> FOnPath[2];
  std::vector<TDlgTreeNode*> FPath[2];
  std::vector<TPointer> FPointers;
  TLine FStart{TView::Null()};
  // Work lists of Find, TreeWeight and ExtrasWeight, kept for their room.
  std::vector<TNode> FWork;
  std::vector<TNode> FExtrasWork;
  // The content bound: the top-level struct, the bound so far, what the
  // nodes counted so far copy, and whether the file was weighed.
  TNode FTop = TView::Null();
  int64_t FMaxContent = 0;
  int64_t FContent = 0;
  bool FWeighed = false;
};

// The top-level values of a conversation, through either view.
template <class TView>
TDlgFileValues ReadFileValues(TView& V, typename TView::TNode Root, const std::array<typename TView::TNode, tfCount>& Top)
{
  TDlgFileValues Values;
  if (!V.IsNull(Top[tfDelayEntry]))
    Values.DelayEntry = V.AsDWord(Top[tfDelayEntry]);
  if (!V.IsNull(Top[tfDelayReply]))
    Values.DelayReply = V.AsDWord(Top[tfDelayReply]);
  if (!V.IsNull(Top[tfNumWords]))
    Values.NumWords = V.AsDWord(Top[tfNumWords]);
  if (!V.IsNull(Top[tfEndConversation]))
    Values.EndConversation = V.AsText(Top[tfEndConversation]);
  if (!V.IsNull(Top[tfEndConverAbort]))
    Values.EndConverAbort = V.AsText(Top[tfEndConverAbort]);
  if (!V.IsNull(Top[tfPreventZoomIn]))
    Values.PreventZoomIn = V.IsOne(Top[tfPreventZoomIn]);
  Values.TopStructId = V.StructId(Root);
  Values.Extras = V.CollectOwn(Root, TopLevelSchema);
  return Values;
}

// The rest of a load once the three lists are found: the bounds, the top
// values, the tree.
template <class TView>
TDlgLoadResult BuildDialog(TView& V, typename TView::TNode Root, const std::array<typename TView::TNode, tfCount>& Top,
                           TDlgTree& Tree, TDlgFileValues& Values, int64_t MaxNodes, int64_t MaxContent)
{
  TDlgLoader<TView> Loader(V, Top[tfStartingList], Top[tfEntryList], Top[tfReplyList]);
  if (!Loader.FitsIn(MaxNodes, MaxContent, Root))
    return dlrInvalid;
  TDlgFileValues NewValues = ReadFileValues(V, Root, Top);
  Tree.Clear();
  try {
    TDlgTreeNode* RootNode = Tree.AddChild(nullptr, nullptr);
    Loader.Build(Tree, RootNode);
    ResolveLinks(Tree);
  } catch (...) {
    // Memory ran out: no half-built conversation is left behind. Clearing
    // allocates nothing, so it cannot fail in turn.
    Tree.Clear();
    throw;
  }
  Values = std::move(NewValues);
  return dlrOK;
}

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
  TFieldTreeView View;
  TDlgLoader<TFieldTreeView> L(View);
  const auto P = L.FindAll(Pointer, PointerSchema);
  if (P[pfIsChild])
    Node.IsLink = IsOneOf(P[pfIsChild]);
  if (P[pfActive])
    Node.Active = AsTextOf(P[pfActive]);
  if (P[pfLinkComment])
    Node.Comment = AsTextOf(P[pfLinkComment]);
  const auto F = L.FindLineFields(Line, false);
  L.ReadLine(Node, F);
  if (P[pfLinkComment] && !Node.IsLink && !Node.Comment.empty()) {
    Node.HasPointerComment = true;
    Node.LineComment = F[lfComment] ? AsTextOf(F[lfComment]) : std::string();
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
  std::array<const TGffField*, tfCount> Top{};
  for (size_t i = 0; i < tfCount; ++i) {
    const TGffField* F = Gff->GetField(TopLevelSchema[i].Label);
    Top[i] = F->IsValid() ? F : nullptr;
  }
  if (!Top[tfStartingList] || !Top[tfEntryList] || !Top[tfReplyList])
    return dlrInvalid;
  TFieldTreeView View;
  return BuildDialog(View, Gff->RootStruct, Top, Tree, Values, MaxNodes, MaxContent);
}

TDlgReadResult ReadDialogFromBytes(std::span<const uint8_t> Bytes, TDlgTree& Tree, TDlgFileValues& Values,
                                   int64_t MaxNodes, int64_t MaxContent, TGffSharingBudget* Sharing)
{
  TGffSections Sections;
  TResultCode Gff = Sections.Open(Bytes);
  if (Gff == rcOK)
    Gff = Sections.Validate(Sharing);
  if (Gff != rcOK)
    return {Gff, dlrFailedToOpen};
  TSectionsView View(Sections);
  // The first field of the top-level struct of each label, of any type, as
  // a path lookup finds it.
  std::array<TSectionNode, tfCount> Top;
  Top.fill(TSectionsView::Null());
  View.ForEachChild(TSectionsView::Top(), [&](TSectionNode Child) {
    const std::string_view Label = View.Label(Child);
    for (size_t i = 0; i < tfCount; ++i)
      if (TSectionsView::IsNull(Top[i]) && SameLabel(Label, TopLevelSchema[i].Label))
        Top[i] = Child;
    return true;
  });
  if (TSectionsView::IsNull(Top[tfStartingList]) || TSectionsView::IsNull(Top[tfEntryList]) ||
      TSectionsView::IsNull(Top[tfReplyList]))
    return {rcOK, dlrInvalid};
  return {rcOK, BuildDialog(View, TSectionsView::Top(), Top, Tree, Values, MaxNodes, MaxContent)};
}
