#include "Class_DlgWriter.h"

#include "Class_DlgExtras.h"
#include "Class_GffFileWriter.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// The nodes below Node in writing order: pre-order, siblings from the last
// to the first.
template <class F> void Walk(TDlgTreeNode* Node, F&& Visit)
{
  std::vector<TDlgTreeNode*> Stack;
  for (int r = 0; r < Node->ChildCount(); ++r)
    Stack.push_back(Node->Child(r));
  while (!Stack.empty()) {
    TDlgTreeNode* C = Stack.back();
    Stack.pop_back();
    Visit(C);
    for (int r = 0; r < C->ChildCount(); ++r)
      Stack.push_back(C->Child(r));
  }
}

// The ordinary nodes below the top in writing order, by kind: each stands at
// its Index.
struct TDlgLines
{
  std::vector<TDlgTreeNode*> Entries;
  std::vector<TDlgTreeNode*> Replies;
};

// What both writers do to the tree before they write: delete the nodes below
// Root that carry no dialog node, then give every dialog node its Index.
TDlgLines NumberNodes(TDlgTree& Tree, TDlgTreeNode* Root)
{
  // Nodes without a dialog node go first, and with them any link to what
  // lies below them, so that no link numbered here can vanish afterwards.
  std::vector<TDlgTreeNode*> Empty;
  std::vector<TDlgTreeNode*> Stack{Root};
  while (!Stack.empty()) {
    TDlgTreeNode* N = Stack.back();
    Stack.pop_back();
    for (int r = 0; r < N->ChildCount(); ++r) {
      TDlgTreeNode* C = N->Child(r);
      if (C->Data())
        Stack.push_back(C);
      else
        Empty.push_back(C);
    }
  }
  Tree.DeleteNodes(Empty);

  TDlgLines Lines;
  std::vector<TDlgNode*> Links;
  Walk(Root, [&](TDlgTreeNode* C) {
    TDlgNode* D = C->Data();
    if (D->IsLink) {
      Links.push_back(D);
    } else {
      std::vector<TDlgTreeNode*>& Kind = D->IsReply ? Lines.Replies : Lines.Entries;
      D->Index = static_cast<int32_t>(Kind.size());
      Kind.push_back(C);
    }
  });
  for (TDlgNode* L : Links)
    if (L->Target)
      L->Index = L->Target->Index;
  return Lines;
}

// Whether a pointer gets "LinkComment": a link's in a line's list (none
// stands at the top), an ordinary node's wherever its pointer has a comment
// of its own.
bool PointerCommentWritten(const TDlgNode& D, bool Child)
{
  return D.CommentInPointer() && (Child || !D.IsLink);
}

// The state of one BuildDialogGff: the three lists and the node being written.
class TDlgWriter
{
public:
  TDlgWriter(TDlgTree& Tree, const TDlgFileValues& Values) : FTree(Tree), FValues(Values) {}

  std::unique_ptr<TGffFile> Build()
  {
    auto Gff = std::make_unique<TGffFile>();
    Gff->FileType = "DLG ";
    Gff->Version = "V3.2";
    // Appended like every other field: a path setter would take a text
    // only up to its first NUL byte.
    TGffField* Top = Gff->RootStruct;
    Top->StructId = FValues.TopStructId;
    TDlgExtraFieldsWriter Extras(FValues.Extras, TopLevelLabels, Top);
    const auto Add = [&](const char* Label, TGffVarType Type) {
      TGffField* F = Top->AddField(Label, Type);
      Extras.After(Label);
      return F;
    };
    Add("DelayEntry", gffDWORD)->PutDWord(FValues.DelayEntry);
    Add("DelayReply", gffDWORD)->PutDWord(FValues.DelayReply);
    Add("NumWords", gffDWORD)->PutDWord(FValues.NumWords);
    Add("EndConversation", gffResRef)->PutResRef(FValues.EndConversation);
    Add("EndConverAbort", gffResRef)->PutResRef(FValues.EndConverAbort);
    Add("PreventZoomIn", gffBYTE)->PutByte(FValues.PreventZoomIn ? 1 : 0);
    FEntryList = Add("EntryList", gffList);
    FReplyList = Add("ReplyList", gffList);
    FStartingList = Add("StartingList", gffList);
    Extras.Finish();

    if (TDlgTreeNode* Root = FTree.FirstTopLevel()) {
      NumberNodes(FTree, Root);
      WriteNodes(Root);
      WritePointers(Root, FStartingList);
    }
    Gff->RenumberLabels();
    Gff->Loaded = true;
    return Gff;
  }

private:
  // The same walk as NumberNodes, once for the entries and once for the
  // replies: each list gets its structs in numbering order all the same, and
  // the new tree lies in memory in the order the GFF writer reads it.
  void WriteNodes(TDlgTreeNode* Node)
  {
    for (const bool Replies : {false, true})
      Walk(Node, [&](TDlgTreeNode* C) {
        FNode = C->Data();
        if (FNode->IsLink || FNode->IsReply != Replies)
          return;
        WritePointers(C, WriteNodeStruct(Replies ? FReplyList : FEntryList));
      });
  }

  void WritePointers(TDlgTreeNode* Node, TGffField* List)
  {
    for (int r = 0; r < Node->ChildCount(); ++r) {
      FNode = Node->Child(r)->Data();
      WritePointer(List);
    }
  }

  // Fields are new and of the type they are given, so the raw stores are the
  // value setters without the change notifications nobody listens to.
  // Returns the line's (still empty) pointer list.
  TGffField* WriteNodeStruct(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* S = List->AddField({}, gffStruct);
    S->StructId = D.Index;
    KOVA_ASSERT(List->Count() == D.Index + 1, "Node index out of sync.");
    TDlgExtraFieldsWriter Extras(D.LineExtras, LineLabels, S);
    // A field left out still takes its turn, so what followed it follows
    // the field before.
    const auto Add = [&](const char* Label, TGffVarType Type, bool Written = true) {
      TGffField* F = Written ? S->AddField(Label, Type) : nullptr;
      Extras.After(Label);
      return F;
    };
    if (TGffField* F = Add("Speaker", gffString, !D.IsReply))
      F->PutString(D.Speaker);
    Add("Animation", gffDWORD)->PutDWord(D.Animation);
    Add("AnimLoop", gffBYTE)->PutByte(D.AnimLoop);
    Add("Text", gffLocString)->LocString().Assign(D.Text);
    Add("Script", gffResRef)->PutResRef(D.Script);
    Add("Delay", gffDWORD)->PutDWord(D.Delay);
    Add("Comment", gffString)->PutString(D.CommentOfLine());
    Add("Sound", gffResRef)->PutResRef(D.Sound);
    Add("Quest", gffString)->PutString(D.Quest);
    if (TGffField* F = Add("QuestEntry", gffDWORD, !D.Quest.empty()))
      F->PutDWord(D.QuestEntry);
    TGffField* Pointers = Add("RepliesList", gffList, !D.IsReply);
    if (TGffField* F = Add("EntriesList", gffList, D.IsReply))
      Pointers = F;
    Extras.Finish();
    return Pointers;
  }

  void WritePointer(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* P = List->AddField({}, gffStruct);
    P->StructId = List->Count() - 1;
    TDlgExtraFieldsWriter Extras(D.PointerExtras, PointerLabels, P);
    const auto Add = [&](const char* Label, TGffVarType Type, bool Written = true) {
      TGffField* F = Written ? P->AddField(Label, Type) : nullptr;
      Extras.After(Label);
      return F;
    };
    const bool Child = List != FStartingList;
    Add("Index", gffDWORD)->PutDWord(static_cast<uint32_t>(D.Index));
    Add("Active", gffResRef)->PutResRef(D.Active);
    if (TGffField* F = Add("IsChild", gffBYTE, Child))
      F->PutByte(D.IsLink ? 1 : 0);
    if (TGffField* F = Add("LinkComment", gffString, PointerCommentWritten(D, Child)))
      F->PutString(D.Comment);
    Extras.Finish();
  }

  TDlgTree& FTree;
  const TDlgFileValues& FValues;
  TGffField* FEntryList = nullptr;
  TGffField* FReplyList = nullptr;
  TGffField* FStartingList = nullptr;
  TDlgNode* FNode = nullptr;
};

// What PutResRef keeps of a text.
std::string_view ResRefText(std::string_view Text)
{
  return Text.substr(0, 16);
}

// The label of a schema field, by its place among its struct's labels.
std::string_view SchemaLabel(std::initializer_list<std::string_view> Labels, int Place)
{
  return *(Labels.begin() + Place);
}

// Extra fields that the GFF writer writes as fields of their struct.
int32_t WrittenExtras(const TDlgExtraFields& Extras)
{
  int32_t Count = 0;
  if (Extras)
    for (const TGffField* F = Extras->FirstChild(); F; F = F->NextSibling())
      Count += F->IsValid();
  return Count;
}

int32_t CopiedChildren(const TGffField& Parent)
{
  int32_t Count = 0;
  for (const TGffField* C = Parent.FirstChild(); C; C = C->NextSibling())
    Count += IsCopiedChild(Parent, *C);
  return Count;
}

// The places of the schema fields, as the schema's lists of labels have them.
enum TTopPlace : int {
  tpDelayEntry,
  tpDelayReply,
  tpNumWords,
  tpEndConversation,
  tpEndConverAbort,
  tpPreventZoomIn,
  tpEntryList,
  tpReplyList,
  tpStartingList,
  tpCount
};
enum TLinePlace : int {
  lpSpeaker,
  lpAnimation,
  lpAnimLoop,
  lpText,
  lpScript,
  lpDelay,
  lpComment,
  lpSound,
  lpQuest,
  lpQuestEntry,
  lpRepliesList,
  lpEntriesList,
  lpCount
};
enum TPointerPlace : int { ppIndex, ppActive, ppIsChild, ppLinkComment, ppCount };

// The state of one WriteDialogToStream: the sections, the labels, and the
// lines in writing order. It writes what BuildDialogGff builds, field for
// field, and numbers the labels as RenumberLabels numbers that tree, so the
// bytes are the ones the built tree would give.
class TDlgEmitter
{
public:
  TDlgEmitter(TDlgTree& Tree, const TDlgFileValues& Values) : FTree(Tree), FValues(Values)
  {
    std::fill(std::begin(FTopLabel), std::end(FTopLabel), -1);
    std::fill(std::begin(FLineLabel), std::end(FLineLabel), -1);
    std::fill(std::begin(FPointerLabel), std::end(FPointerLabel), -1);
  }

  void Write(TStream* Stream)
  {
    TDlgTreeNode* Root = FTree.FirstTopLevel();
    if (Root)
      FLines = NumberNodes(FTree, Root);
    Reserve(Root);

    // The top-level struct keeps the id of a new document's root.
    TGffSectionWriter::TFieldRun Run = FS.BeginStruct(FValues.TopStructId, tpCount + WrittenExtras(FValues.Extras));
    TDlgExtraFieldsOrder Extras(FValues.Extras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    const auto Label = [this](int Place) { return Schema(TopLevelLabels, FTopLabel, Place); };
    FS.AddDWord(Run, Label(tpDelayEntry), FValues.DelayEntry);
    PlaceExtras(Run, Extras, tpDelayEntry);
    FS.AddDWord(Run, Label(tpDelayReply), FValues.DelayReply);
    PlaceExtras(Run, Extras, tpDelayReply);
    FS.AddDWord(Run, Label(tpNumWords), FValues.NumWords);
    PlaceExtras(Run, Extras, tpNumWords);
    FS.AddResRef(Run, Label(tpEndConversation), ResRefText(FValues.EndConversation));
    PlaceExtras(Run, Extras, tpEndConversation);
    FS.AddResRef(Run, Label(tpEndConverAbort), ResRefText(FValues.EndConverAbort));
    PlaceExtras(Run, Extras, tpEndConverAbort);
    FS.AddByte(Run, Label(tpPreventZoomIn), FValues.PreventZoomIn ? 1 : 0);
    PlaceExtras(Run, Extras, tpPreventZoomIn);
    for (const int Place : {tpEntryList, tpReplyList}) {
      const std::vector<TDlgTreeNode*>& Lines = Place == tpEntryList ? FLines.Entries : FLines.Replies;
      TGffSectionWriter::TElementRun Elements =
          FS.AddList(Run, Label(Place), static_cast<int32_t>(Lines.size()));
      for (TDlgTreeNode* Line : Lines) {
        FS.AddElement(Elements);
        WriteLine(Line);
      }
      PlaceExtras(Run, Extras, Place);
    }
    WritePointers(Run, Label(tpStartingList), Root, false);
    PlaceExtras(Run, Extras, tpStartingList);
    PlaceExtras(Run, Extras, PlaceAtEnd);

    FS.WriteTo(Stream, "DLG ", "V3.2", FHighestLabel + 1);
  }

private:
  // The sections grow to about the sizes a conversation of this shape
  // takes, so that big ones neither copy them nor touch fresh memory twice.
  void Reserve(TDlgTreeNode* Root)
  {
    int64_t Pointers = Root ? Root->ChildCount() : 0;
    int64_t Data = 0;
    for (const std::vector<TDlgTreeNode*>* Lines : {&FLines.Entries, &FLines.Replies})
      for (TDlgTreeNode* Line : *Lines) {
        const TDlgNode& D = *Line->Data();
        Pointers += Line->ChildCount();
        Data += 40 + static_cast<int64_t>(D.Speaker.size() + D.CommentOfLine().size() + D.Quest.size());
        for (const TGffLocEntry& E : D.Text.Entries())
          Data += 8 + static_cast<int64_t>(E.Text.size());
      }
    const int64_t Lines = static_cast<int64_t>(FLines.Entries.size() + FLines.Replies.size());
    const auto Clamp = [](int64_t Count) {
      return static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
    };
    TGffWriteCounters Expected;
    Expected.StructCount = Clamp(1 + Lines + Pointers);
    Expected.FieldCount = Clamp(tpCount + (lpCount - 1) * Lines + ppCount * Pointers);
    Expected.FieldDataCount = Clamp(Data + 20 * Pointers);
    Expected.FieldIndicesCount = Clamp(4 * (tpCount + lpCount * Lines + ppCount * Pointers));
    Expected.ListIndicesCount = Clamp(4 * (3 + Lines + Pointers));
    FS.Reserve(Expected);
  }

  // The label word of a field whose label is Text; the file's text of the
  // index becomes Text.
  uint32_t Written(int32_t Index, std::string_view Text)
  {
    FHighestLabel = std::max(FHighestLabel, Index);
    if (!Text.empty())
      FS.SetLabel(Index, Text);
    return static_cast<uint32_t>(Index);
  }

  // The label word of a schema field. Its index, once known, never changes,
  // so it is looked up only the first time, in the order RenumberLabels
  // meets it.
  uint32_t Schema(std::initializer_list<std::string_view> Labels, int32_t* Known, int Place)
  {
    const std::string_view Text = SchemaLabel(Labels, Place);
    if (Known[Place] < 0)
      Known[Place] = FNumbering.IndexOf(Text);
    return Written(Known[Place], Text);
  }

  void PlaceExtras(TGffSectionWriter::TFieldRun& Run, TDlgExtraFieldsOrder& Extras, int Place)
  {
    while (const TGffField* Field = Extras.Next(Place))
      WriteExtra(Run, *Field);
  }

  // One extra field as CopyFieldTree copies it into its struct and the GFF
  // writer then writes the copy: a field of no valid type takes a label
  // index but no entry, and what a value holds below it takes label indices
  // only.
  void WriteExtra(TGffSectionWriter::TFieldRun& Run, const TGffField& Field)
  {
    const int32_t Index = FNumbering.IndexOf(Field.Label.view());
    if (!Field.IsValid()) {
      NumberCopiedBelow(Field);
      return;
    }
    const uint32_t LabelWord = Written(Index, Field.Label.view());
    if (Field.IsList()) {
      TGffSectionWriter::TElementRun Elements = FS.AddList(Run, LabelWord, CopiedChildren(Field));
      for (const TGffField* Element = Field.FirstChild(); Element; Element = Element->NextSibling())
        if (IsCopiedChild(Field, *Element)) {
          FS.AddElement(Elements);
          WriteExtraStruct(*Element);
        }
    } else {
      FS.AddField(Run, LabelWord, Field);
      if (Field.IsStruct())
        WriteExtraStruct(Field);
      else
        NumberCopiedBelow(Field);
    }
  }

  // Every child a copy of a struct keeps is of a valid type, so each is
  // written.
  void WriteExtraStruct(const TGffField& Struct)
  {
    TGffSectionWriter::TFieldRun Run = FS.BeginStruct(Struct.StructId, CopiedChildren(Struct));
    for (const TGffField* Child = Struct.FirstChild(); Child; Child = Child->NextSibling())
      if (IsCopiedChild(Struct, *Child))
        WriteExtra(Run, *Child);
  }

  // The copied nodes below a field that is not written, in pre-order:
  // RenumberLabels numbers every one of them but the unlabelled elements of
  // a list (a copy keeps no other unlabelled node). No file puts anything
  // below a value, but a tree made in code may nest deep, so no recursion.
  void NumberCopiedBelow(const TGffField& Field)
  {
    std::vector<const TGffField*> Stack;
    const auto PushChildren = [&Stack](const TGffField& Parent) {
      for (const TGffField* Child = Parent.LastChild(); Child; Child = Child->PrevSibling())
        if (IsCopiedChild(Parent, *Child))
          Stack.push_back(Child);
    };
    PushChildren(Field);
    while (!Stack.empty()) {
      const TGffField* Node = Stack.back();
      Stack.pop_back();
      if (!Node->Label.empty())
        FNumbering.IndexOf(Node->Label.view());
      PushChildren(*Node);
    }
  }

  void WriteLine(TDlgTreeNode* Line)
  {
    const TDlgNode& D = *Line->Data();
    // Speaker or none, QuestEntry or none, and one of the two pointer lists.
    const int32_t SchemaFields = lpCount - (D.IsReply ? 1 : 0) - (D.Quest.empty() ? 1 : 0) - 1;
    TGffSectionWriter::TFieldRun Run = FS.BeginStruct(D.Index, SchemaFields + WrittenExtras(D.LineExtras));
    TDlgExtraFieldsOrder Extras(D.LineExtras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    const auto Label = [this](int Place) { return this->Schema(LineLabels, FLineLabel, Place); };
    if (!D.IsReply)
      FS.AddString(Run, Label(lpSpeaker), D.Speaker);
    PlaceExtras(Run, Extras, lpSpeaker);
    FS.AddDWord(Run, Label(lpAnimation), D.Animation);
    PlaceExtras(Run, Extras, lpAnimation);
    FS.AddByte(Run, Label(lpAnimLoop), D.AnimLoop);
    PlaceExtras(Run, Extras, lpAnimLoop);
    // The built tree copies the text with Assign, which refuses more
    // languages than a file may give: so does this writer, with its words.
    if (D.Text.Count() > TGffLocString::MaxLanguages)
      TGffLocString().Assign(D.Text);
    FS.AddLocString(Run, Label(lpText), D.Text);
    PlaceExtras(Run, Extras, lpText);
    FS.AddResRef(Run, Label(lpScript), ResRefText(D.Script));
    PlaceExtras(Run, Extras, lpScript);
    FS.AddDWord(Run, Label(lpDelay), D.Delay);
    PlaceExtras(Run, Extras, lpDelay);
    FS.AddString(Run, Label(lpComment), D.CommentOfLine());
    PlaceExtras(Run, Extras, lpComment);
    FS.AddResRef(Run, Label(lpSound), ResRefText(D.Sound));
    PlaceExtras(Run, Extras, lpSound);
    FS.AddString(Run, Label(lpQuest), D.Quest);
    PlaceExtras(Run, Extras, lpQuest);
    if (!D.Quest.empty())
      FS.AddDWord(Run, Label(lpQuestEntry), D.QuestEntry);
    PlaceExtras(Run, Extras, lpQuestEntry);
    if (!D.IsReply)
      WritePointers(Run, Label(lpRepliesList), Line, true);
    PlaceExtras(Run, Extras, lpRepliesList);
    if (D.IsReply)
      WritePointers(Run, Label(lpEntriesList), Line, true);
    PlaceExtras(Run, Extras, lpEntriesList);
    PlaceExtras(Run, Extras, PlaceAtEnd);
  }

  // The pointer list of a line (Child) or "StartingList": one pointer per
  // child of Node; none without a node.
  void WritePointers(TGffSectionWriter::TFieldRun& Run, uint32_t LabelWord, TDlgTreeNode* Node, bool Child)
  {
    const int Count = Node ? Node->ChildCount() : 0;
    TGffSectionWriter::TElementRun Elements = FS.AddList(Run, LabelWord, Count);
    for (int r = 0; r < Count; ++r) {
      FS.AddElement(Elements);
      WritePointer(*Node->Child(r)->Data(), r, Child);
    }
  }

  void WritePointer(const TDlgNode& D, int32_t Row, bool Child)
  {
    const bool Comment = PointerCommentWritten(D, Child);
    const int32_t SchemaFields = ppCount - (Child ? 0 : 1) - (Comment ? 0 : 1);
    TGffSectionWriter::TFieldRun Run = FS.BeginStruct(Row, SchemaFields + WrittenExtras(D.PointerExtras));
    TDlgExtraFieldsOrder Extras(D.PointerExtras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    const auto Label = [this](int Place) { return this->Schema(PointerLabels, FPointerLabel, Place); };
    FS.AddDWord(Run, Label(ppIndex), static_cast<uint32_t>(D.Index));
    PlaceExtras(Run, Extras, ppIndex);
    FS.AddResRef(Run, Label(ppActive), ResRefText(D.Active));
    PlaceExtras(Run, Extras, ppActive);
    if (Child)
      FS.AddByte(Run, Label(ppIsChild), D.IsLink ? 1 : 0);
    PlaceExtras(Run, Extras, ppIsChild);
    if (Comment)
      FS.AddString(Run, Label(ppLinkComment), D.Comment);
    PlaceExtras(Run, Extras, ppLinkComment);
    PlaceExtras(Run, Extras, PlaceAtEnd);
  }

  TDlgTree& FTree;
  const TDlgFileValues& FValues;
  TDlgLines FLines;
  TGffSectionWriter FS;
  TGffLabelNumbering FNumbering;
  int32_t FHighestLabel = -1;
  // The label index of each schema field; -1 until it is first written.
  int32_t FTopLabel[tpCount];
  int32_t FLineLabel[lpCount];
  int32_t FPointerLabel[ppCount];
};

} // namespace

void WriteDialogToStream(TDlgTree& Tree, const TDlgFileValues& Values, TStream* Stream)
{
  if (Stream)
    TDlgEmitter(Tree, Values).Write(Stream);
}

std::unique_ptr<TGffFile> BuildDialogGff(TDlgTree& Tree, const TDlgFileValues& Values)
{
  return TDlgWriter(Tree, Values).Build();
}
