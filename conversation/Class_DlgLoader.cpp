#include "Class_DlgLoader.h"

#include "Header_DlgLoaderViews.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace DlgLoaderDetail;

// The content a line gives every node loaded from it, read once per line.
struct TLineContent
{
  TSharedText Speaker;
  uint32_t Animation = 0;
  TGffLocString Text;
  TSharedText Script;
  TSharedText Comment;
  TSharedText Sound;
  TSharedText Quest;
  uint32_t QuestEntry = 0;
  uint8_t AnimLoop = NewLineAnimLoop;
  uint32_t Delay = NewLineDelay;
  TDlgExtraFields Extras;
};

enum TKind : uint8_t { kEntry, kReply };

// What a line keeps of its fields where the view finds them again.
struct TNoFields
{
};

// Empties a container and gives its room back (assigning {} keeps a
// vector's room).
template <class T> void FreeRoom(T& Container)
{
  T().swap(Container);
}

template <class TView> class TDlgLoader
{
public:
  using TNode = typename TView::TNode;
  using TKept = typename TView::TKept;
  using TLineFields = std::array<TNode, lfCount>;

  // Only to find and read fields.
  explicit TDlgLoader(TView& View) : V(View) {}

  TDlgLoader(TView& View, TNode StartingList, TNode EntryList, TNode ReplyList) : V(View)
  {
    for (const TKind Kind : {kEntry, kReply}) {
      const TNode List = Kind == kEntry ? EntryList : ReplyList;
      size_t Count = 0;
      V.ForEachChild(List, [&Count](TNode) {
        ++Count;
        return true;
      });
      FLines[Kind].reserve(Count);
      V.ForEachChild(List, [this, Kind](TNode L) {
        FLines[Kind].emplace_back(V.Keep(L));
        return true;
      });
      FLineWeights[Kind].resize(Count);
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
    // follows, so nothing grows from here on: what their growth left spare,
    // and the weights only that walk needs, go before the tree takes its
    // memory.
    FPointers.shrink_to_fit();
    FreeRoom(FPointerWeights);
    size_t Shared = 0;
    for (const TKind Kind : {kEntry, kReply}) {
      FreeRoom(FLineWeights[Kind]);
      for (const TLine& Line : FLines[Kind])
        Shared += Line.Uses > 1;
    }
    // The shared lines' contents side by side, where they leave no gaps
    // among the tree's nodes once they go.
    FContents.reserve(Shared);
    LoadPointers(&Tree, Root, -1);
    // Nothing of the walk is needed once the tree stands: the links are
    // bound with this memory given back.
    for (const TKind Kind : {kEntry, kReply})
      FreeRoom(FLines[Kind]);
    FreeRoom(FPointers);
    FreeRoom(FContents);
    FreeRoom(FPointerExtras);
  }

  // The places of Wanted (a bit each) of a struct, looked for below its
  // own fields, depth first: each node's own children before any
  // grandchild, the first child of a label at the first node that has one.
  // One walk for all of them, each node seen once (a search that starts
  // over inside every nested list takes time exponential in the nesting of
  // a hostile file). Gives the places found.
  template <size_t N>
  uint32_t FindBelow(TNode Struct, const std::array<TDlgSchemaField, N>& Schema, uint32_t Wanted,
                     std::array<TNode, N>& Found)
  {
    const uint32_t Asked = Wanted;
    FWork.clear();
    const auto PushNested = [this](TNode Node) {
      const size_t Mark = FWork.size();
      V.ForEachChild(Node, [this](TNode Child) {
        if (V.HasChildren(Child))
          FWork.push_back(Child);
        return true;
      });
      std::reverse(FWork.begin() + static_cast<std::ptrdiff_t>(Mark), FWork.end());
    };
    // The struct's own fields hold none of them.
    PushNested(Struct);
    while (Wanted != 0 && !FWork.empty()) {
      const TNode Node = FWork.back();
      FWork.pop_back();
      V.ForEachChild(Node, [&](TNode Child) {
        const int i = V.PlaceOf(Child, Schema);
        if (i >= 0 && (Wanted >> i & 1)) {
          Found[static_cast<size_t>(i)] = Child;
          Wanted &= ~(1u << i);
        }
        return Wanted != 0;
      });
      if (Wanted != 0)
        PushNested(Node);
    }
    return Asked & ~Wanted;
  }

  // The fields of a schema, each the first among the struct's own fields of
  // its label; one pass over them, and then one search further down for the
  // fields the schema finds below and that are not among them. Skip (a
  // place) is not looked for. LookBelow: the places that may be searched
  // for further down (a bit each); FoundBelow gets the places found there.
  template <size_t N>
  std::array<TNode, N> FindAll(TNode Struct, const std::array<TDlgSchemaField, N>& Schema, int Skip = -1,
                               uint32_t LookBelow = ~0u, uint32_t* FoundBelow = nullptr)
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
    uint32_t Wanted = 0;
    for (size_t i = 0; i < N && Missing > 0; ++i)
      if (V.IsNull(Found[i]) && static_cast<int>(i) != Skip && Schema[i].FoundBelow && (LookBelow >> i & 1))
        Wanted |= 1u << i;
    if (Wanted != 0) {
      const uint32_t Below = FindBelow(Struct, Schema, Wanted, Found);
      if (FoundBelow)
        *FoundBelow |= Below;
    }
    return Found;
  }

  // A line's fields, whichever its kind: the pointer list is the one of its
  // kind (the other kind's is not looked for), and the rest are read from
  // either kind, a reply's "Speaker" too, which a save never writes.
  TLineFields FindLineFields(TNode Line, bool IsReply, uint32_t LookBelow = ~0u, uint32_t* FoundBelow = nullptr)
  {
    return FindAll(Line, LineSchema, PointerListOf(!IsReply), LookBelow, FoundBelow);
  }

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
  // One usable pointer: its struct, its target's index and whether it is a
  // link. Its fields are found again when its nodes are made: the lists of
  // the walk stand beside the tree at the load's peak, so they keep little.
  struct TPointer
  {
    TKept Field;
    uint32_t Index : 31;
    uint32_t IsLink : 1;
    // Its Active and LinkComment, where the view finds them again only
    // slowly.
    [[no_unique_address]] std::conditional_t<TView::FindsAgainCheaply, TNoFields, std::array<TNode, 2>> Texts{};
  };

  // What the walk that weighs a conversation needs of a line: what every
  // node loaded from it copies of its content, and what an ordinary one
  // writes of its extra fields.
  struct TLineWeight
  {
    int64_t Content = 0;
    int64_t Extra = 0;
  };

  struct TLine
  {
    explicit TLine(TKept Field) : Field(Field) {}

    TKept Field;
    // Its pointers, FPointers[First] on.
    uint32_t First = 0;
    uint32_t Count = 0;
    // 1 + the place on the stack of the line's frame while the line is on
    // the way from "Root", 0 otherwise.
    uint32_t OnPath = 0;
    // 1 + its place in FContents once a shared line's content is read.
    uint32_t Content = 0;
    // The schema's places that were found below the line's own fields: only
    // those are searched for again when its fields are found again.
    uint32_t Below : lfCount = 0;
    // Nodes that take the line's content, counted up to 2: a line used once
    // is read straight into its node, a shared one once into its content.
    uint32_t Uses : 2 = 0;
    // Walks below the line (its ordinary uses), counted up to 2: the
    // pointers of a line walked more than once make more than one node.
    uint32_t Walks : 2 = 0;
    uint32_t Indexed : 1 = 0;
    // The line's fields, where the view finds them again only slowly.
    [[no_unique_address]] std::conditional_t<TView::FindsAgainCheaply, TNoFields, TLineFields> Fields{};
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
        TPointer& Pointer = FPointers.emplace_back(TPointer{V.Keep(P), I, IsLink});
        if constexpr (!TView::FindsAgainCheaply)
          Pointer.Texts = {F[pfActive], F[pfLinkComment]};
        FPointerWeights.push_back(V.FieldWeight(F[pfActive]) + V.FieldWeight(F[pfLinkComment]) +
                                  ExtrasWeight(P, PointerSchema));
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
      uint32_t Below = 0;
      const TLineFields Fields = FindLineFields(V.Kept(Line.Field), Kind == kReply, ~0u, &Below);
      Line.Below = Below;
      if constexpr (!TView::FindsAgainCheaply)
        Line.Fields = Fields;
      TLineWeight& Weight = FLineWeights[Kind][Index];
      for (size_t i = 0; i < lfCount; ++i)
        if (i != static_cast<size_t>(Pointers))
          Weight.Content += V.FieldWeight(Fields[i]);
      Weight.Extra = ExtrasWeight(V.Kept(Line.Field), LineSchema);
      const TNode List = Fields[Pointers];
      IndexPointers(Line, !V.IsNull(List) && V.HasChildren(List) ? List : V.Null(),
                    Kind == kEntry ? kReply : kEntry, false);
    }
    return Line;
  }

  // The line's fields once more, as LineAt found them: its own fields in one
  // pass, and below them only what was found there.
  TLineFields FieldsOf(const TLine& Line, TKind Kind)
  {
    if constexpr (TView::FindsAgainCheaply)
      return FindLineFields(V.Kept(Line.Field), Kind == kReply, Line.Below);
    else
      return Line.Fields;
  }

  const TLineContent& ContentOf(TLine& Line, TKind Kind)
  {
    if (!Line.Content) {
      TLineContent& Content = FContents.emplace_back();
      ReadLine(Content, FieldsOf(Line, Kind));
      Content.Extras = V.Collect(V.Kept(Line.Field), LineSchema);
      Line.Content = static_cast<uint32_t>(FContents.size());
    }
    return FContents[Line.Content - 1];
  }

  // A pointer's texts are read into each node it makes, not kept beside it:
  // most pointers make one node, and a copy kept per pointer would weigh on
  // the load's peak. So are its extra fields, but for a pointer that makes
  // several nodes (Shared): its copies share one block.
  TDlgExtraFields PointerExtras(uint32_t Pi, TNode Field, bool Shared)
  {
    if (!Shared)
      return V.Collect(Field, PointerSchema);
    const auto [It, New] = FPointerExtras.try_emplace(Pi);
    if (New)
      It->second = V.Collect(Field, PointerSchema);
    return It->second;
  }

  std::unique_ptr<TDlgNode> MakeNode(uint32_t Pi, TKind Kind, TLine& Line, bool Cycle, bool Shared)
  {
    const TPointer P = FPointers[Pi];
    const TNode Field = V.Kept(P.Field);
    // Of what may lie below its own fields only Active is read here: its
    // index and IsChild were read when it was indexed.
    std::array<TNode, pfCount> PF;
    PF.fill(TView::Null());
    if constexpr (TView::FindsAgainCheaply) {
      PF = FindAll(Field, PointerSchema, -1, 1u << pfActive);
    } else {
      PF[pfActive] = P.Texts[0];
      PF[pfLinkComment] = P.Texts[1];
    }
    auto N = std::make_unique<TDlgNode>();
    N->Index = static_cast<int32_t>(P.Index);
    N->IsReply = Kind == kReply;
    N->IsLink = P.IsLink;
    if (!V.IsNull(PF[pfActive]))
      N->Active = V.AsText(PF[pfActive]);
    if (!V.IsNull(PF[pfLinkComment]))
      N->Comment = V.AsText(PF[pfLinkComment]);
    const bool HasLinkComment = !N->Comment.empty();
    const bool Ordinary = !P.IsLink && !Cycle;
    TLineFields Fields{};
    if (Line.Uses == 1) {
      Fields = FieldsOf(Line, Kind);
      ReadLine(*N, Fields);
      if (Ordinary)
        N->LineExtras = V.Collect(V.Kept(Line.Field), LineSchema);
    } else {
      const TLineContent& C = ContentOf(Line, Kind);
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
        N->LineComment = ContentOf(Line, Kind).Comment;
      else if (const TNode Comment = Fields[lfComment]; !V.IsNull(Comment))
        N->LineComment = V.AsText(Comment);
    }
    N->PointerExtras = PointerExtras(Pi, Field, Shared);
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
    // Whether the owner makes more than one node, and so its pointers do.
    bool Shared;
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
    std::vector<TFrame> Stack{{Root, FStart.First, FStart.First + FStart.Count, kEntry, kEntry, false, -1}};
    if (Tree)
      Tree->ReserveChildren(Root, static_cast<int>(FStart.Count));
    while (!Stack.empty()) {
      TFrame& F = Stack.back();
      if (F.Next == F.End) {
        if (F.Owner >= 0)
          FLines[F.OwnerKind][static_cast<size_t>(F.Owner)].OnPath = 0;
        Stack.pop_back();
        continue;
      }
      const uint32_t Pi = F.Next++;
      const TKind Kind = F.Target;
      TDlgTreeNode* const Parent = F.Parent;
      const bool Shared = F.Shared;
      if (MaxNodes >= 0 && ++Count > MaxNodes)
        return false;
      const uint32_t Index = FPointers[Pi].Index;
      const bool IsLink = FPointers[Pi].IsLink;
      // Indexing a line adds to the pointers: no reference into them lives across it.
      TLine& Line = LineAt(Kind, Index);
      const bool Cycle = !IsLink && Line.OnPath != 0;
      if (!Tree) {
        if (Line.Uses < 2)
          ++Line.Uses;
        const TLineWeight& W = FLineWeights[Kind][Index];
        if (!AddContent(FPointerWeights[Pi] + W.Content + (IsLink || Cycle ? 0 : W.Extra)))
          return false;
      }
      TDlgTreeNode* Made = nullptr;
      if (Tree) {
        std::unique_ptr<TDlgNode> N = MakeNode(Pi, Kind, Line, Cycle, Shared);
        if (Cycle) {
          N->IsLink = true;
          N->SetTarget(Stack[Line.OnPath - 1].Parent->Data());
        }
        Made = Tree->AddChild(Parent, std::move(N));
      }
      if (IsLink || Cycle || Line.Count == 0)
        continue;
      Line.OnPath = static_cast<uint32_t>(Stack.size()) + 1;
      if (Tree)
        Tree->ReserveChildren(Made, static_cast<int>(Line.Count));
      else if (Line.Walks < 2)
        ++Line.Walks;
      Stack.push_back(TFrame{Made, Line.First, Line.First + Line.Count, Kind == kEntry ? kReply : kEntry, Kind,
                             Line.Walks > 1, Index});
    }
    return true;
  }

  TView& V;
  std::vector<TLine> FLines[2];
  std::vector<TLineWeight> FLineWeights[2];
  std::vector<TPointer> FPointers;
  // What every node made from a pointer copies of it, or writes for it.
  std::vector<int64_t> FPointerWeights;
  // The content of the shared lines, and the extra fields of the pointers
  // of shared lines by their place in FPointers.
  std::vector<TLineContent> FContents;
  std::unordered_map<uint32_t, TDlgExtraFields> FPointerExtras;
  TLine FStart{TView::Keep(TView::Null())};
  // Work lists of FindBelow, TreeWeight and ExtrasWeight, kept for their room.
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
