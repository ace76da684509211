#include "Class_DlgWriter.h"

#include "Class_DlgExtras.h"
#include "Class_GffFileWriter.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <vector>

TDlgNumbering::TDlgNumbering(const TDlgTree& Tree) : FRoot(Tree.FirstTopLevel())
{
  if (!FRoot)
    return;
  // Nodes without a dialog node go first, and with them any link to what
  // lies below them, so that no link numbered here points at what is left
  // out.
  std::vector<const TDlgTreeNode*> Stack{FRoot};
  std::vector<const TDlgTreeNode*> Empty;
  while (!Stack.empty()) {
    const TDlgTreeNode* N = Stack.back();
    Stack.pop_back();
    for (int r = 0; r < N->ChildCount(); ++r) {
      const TDlgTreeNode* C = N->Child(r);
      (C->Data() ? Stack : Empty).push_back(C);
    }
  }
  const auto Drop = [this](const TDlgTreeNode* Top) {
    std::vector<const TDlgTreeNode*> Below{Top};
    while (!Below.empty()) {
      const TDlgTreeNode* N = Below.back();
      Below.pop_back();
      if (FDropped.insert(N).second)
        for (int r = 0; r < N->ChildCount(); ++r)
          Below.push_back(N->Child(r));
    }
  };
  for (const TDlgTreeNode* E : Empty)
    Drop(E);
  // Only a tree made in code gets here: a simple pass until nothing moves.
  for (bool More = !FDropped.empty(); More;) {
    More = false;
    Stack.assign(1, FRoot);
    while (!Stack.empty()) {
      const TDlgTreeNode* N = Stack.back();
      Stack.pop_back();
      if (FDropped.count(N))
        continue;
      const TDlgNode* D = N->Data();
      if (D && D->IsLink && D->Target && D->Target->TreeNode && FDropped.count(D->Target->TreeNode)) {
        Drop(N);
        More = true;
        continue;
      }
      for (int r = 0; r < N->ChildCount(); ++r)
        Stack.push_back(N->Child(r));
    }
  }

  // Pre-order, siblings from the last to the first.
  for (int r = 0; r < FRoot->ChildCount(); ++r)
    Stack.push_back(FRoot->Child(r));
  while (!Stack.empty()) {
    const TDlgTreeNode* C = Stack.back();
    Stack.pop_back();
    if (!IsWritten(C))
      continue;
    const TDlgNode* D = C->Data();
    if (!D->IsLink)
      (D->IsReply ? FReplies : FEntries).push_back(C);
    for (int r = 0; r < C->ChildCount(); ++r)
      Stack.push_back(C->Child(r));
  }
  FEntries.shrink_to_fit();
  FReplies.shrink_to_fit();
  // A table at most two thirds full, sized by the lines alone: the links
  // take no slot, and a save of a big conversation holds it beside the
  // whole file it makes.
  size_t Slots = 16;
  while (2 * Slots < 3 * (FEntries.size() + FReplies.size()))
    Slots *= 2;
  FSlots.assign(Slots, TSlot());
  FMask = Slots - 1;
  for (const std::vector<const TDlgTreeNode*>* Kind : {&FEntries, &FReplies})
    for (size_t i = 0; i < Kind->size(); ++i) {
      const TDlgNode* D = (*Kind)[i]->Data();
      TSlot& Slot = FSlots[SlotOf(D)];
      if (!Slot.Node)
        Slot = {D, static_cast<int32_t>(i)};
    }
}

int TDlgNumbering::WrittenChildCount(const TDlgTreeNode* Node) const
{
  if (FDropped.empty())
    return Node->ChildCount();
  int Count = 0;
  for (int r = 0; r < Node->ChildCount(); ++r)
    Count += IsWritten(Node->Child(r));
  return Count;
}

int32_t TDlgNumbering::IndexOf(const TDlgNode& Node) const
{
  const TDlgNode* Line = Node.IsLink ? Node.Target : &Node;
  if (!Line)
    return Node.Index;
  if (FSlots.empty())
    return Line->Index;
  const TSlot& Slot = FSlots[SlotOf(Line)];
  return Slot.Node ? Slot.Index : Line->Index;
}

// The slot that holds Node, or the empty one where it would go.
size_t TDlgNumbering::SlotOf(const TDlgNode* Node) const
{
  size_t At = (reinterpret_cast<uintptr_t>(Node) >> 4) * 0x9E3779B97F4A7C15ull & FMask;
  while (FSlots[At].Node && FSlots[At].Node != Node)
    At = (At + 1) & FMask;
  return At;
}

namespace {

// Whether a pointer gets "LinkComment": a link's in a line's list (none
// stands at the top), an ordinary node's wherever its pointer has a comment
// of its own.
bool PointerCommentWritten(const TDlgNode& D, bool Child)
{
  return D.CommentInPointer() && (Child || !D.IsLink);
}

// What PutResRef keeps of a text.
std::string_view ResRefText(std::string_view Text)
{
  return Text.substr(0, 16);
}

// The schema fields a struct in State gets.
int32_t WrittenCount(TDlgSchema Schema, const TDlgStructState& State)
{
  int32_t Count = 0;
  for (const TDlgSchemaField& F : Schema)
    Count += IsWritten(F, State);
  return Count;
}

// Extra fields that the GFF writer writes as fields of their struct.
int32_t WrittenExtras(const TDlgExtraFields& Extras)
{
  int32_t Count = 0;
  if (Extras)
    for (const TDlgExtraBlock::TKept& K : Extras->Fields)
      Count += K.Field->Top().IsValid();
  return Count;
}

// The state of one WriteDialogToStream: the sections, the labels, and the
// lines in writing order. Labels are numbered as a GFF field tree of the
// same fields numbers them (TGffFile::RenumberLabels): in pre-order, each
// new spelling (ASCII case aside) taking the next index.
class TDlgEmitter
{
public:
  TDlgEmitter(const TDlgTree& Tree, const TDlgFileValues& Values) : FLines(Tree), FValues(Values)
  {
    std::fill(std::begin(FTopLabel), std::end(FTopLabel), -1);
    std::fill(std::begin(FLineLabel), std::end(FLineLabel), -1);
    std::fill(std::begin(FPointerLabel), std::end(FPointerLabel), -1);
  }

  void Write(TStream* Stream)
  {
    Build();
    FS.WriteTo(Stream, "DLG ", "V3.2", FHighestLabel + 1);
  }

  bool Save(const std::string& FileName, TSaveError* Error)
  {
    Build();
    TGffSectionWriter::TPieces Pieces;
    FS.MakePieces(Pieces, "DLG ", "V3.2", FHighestLabel + 1);
    return SaveFileSafely(FileName, std::span<const std::span<const uint8_t>>(Pieces.Parts), Error);
  }

private:
  void Build()
  {
    const TDlgTreeNode* Root = FLines.Root();
    Reserve(Root);

    // The top-level struct keeps the id of a new document's root.
    const TDlgStructState State;
    TGffSectionWriter::TFieldRun Run =
        FS.BeginStruct(FValues.TopStructId, WrittenCount(TopLevelSchema, State) + WrittenExtras(FValues.Extras));
    TDlgExtraFieldsOrder Extras(FValues.Extras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    for (int Place = 0; Place < tfCount; ++Place) {
      if (IsWritten(TopLevelSchema[Place], State))
        WriteTopField(Run, static_cast<TDlgTopField>(Place), Root);
      PlaceExtras(Run, Extras, Place);
    }
    PlaceExtras(Run, Extras, PlaceAtEnd);
  }

  // The sections grow to about the sizes a conversation of this shape
  // takes, so that big ones neither copy them nor touch fresh memory twice.
  void Reserve(const TDlgTreeNode* Root)
  {
    int64_t Pointers = Root ? Root->ChildCount() : 0;
    int64_t Data = 0;
    // Kept fields are most often a line's or a pointer's list of script
    // parameters, mostly empty: a list each.
    int64_t KeptLists = 0;
    for (int r = 0; Root && r < Root->ChildCount(); ++r)
      KeptLists += Root->Child(r)->Data() && Root->Child(r)->Data()->PointerExtras != nullptr;
    for (const std::vector<const TDlgTreeNode*>* Lines : {&FLines.Entries(), &FLines.Replies()})
      for (const TDlgTreeNode* Line : *Lines) {
        const TDlgNode& D = *Line->Data();
        Pointers += Line->ChildCount();
        KeptLists += D.LineExtras != nullptr;
        for (int r = 0; r < Line->ChildCount(); ++r)
          KeptLists += Line->Child(r)->Data() && Line->Child(r)->Data()->PointerExtras != nullptr;
        Data += 40 + static_cast<int64_t>(D.Speaker.size() + D.CommentOfLine().size() + D.Quest.size());
        for (const TGffLocEntry& E : D.Text.Entries())
          Data += 8 + static_cast<int64_t>(E.Text.size());
      }
    const int64_t Lines = static_cast<int64_t>(FLines.Entries().size() + FLines.Replies().size());
    const auto Clamp = [](int64_t Count) {
      return static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
    };
    TGffWriteCounters Expected;
    Expected.StructCount = Clamp(1 + Lines + Pointers);
    Expected.FieldCount = Clamp(tfCount + (lfCount - 1) * Lines + pfCount * Pointers);
    Expected.FieldDataCount = Clamp(Data + 20 * Pointers);
    Expected.FieldIndicesCount = Clamp(4 * (tfCount + lfCount * Lines + pfCount * Pointers));
    // Each list its count, each line and pointer its place in one.
    Expected.ListIndicesCount = Clamp(4 * (3 + 2 * Lines + Pointers + KeptLists));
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
  // so it is looked up only the first time, in the order a field tree's
  // numbering meets it.
  uint32_t Schema(TDlgSchema Fields, int32_t* Known, int Place)
  {
    const std::string_view Text = Fields[Place].Label;
    if (Known[Place] < 0)
      Known[Place] = FNumbering.IndexOf(Text);
    return Written(Known[Place], Text);
  }

  // A number or a text in the type the schema gives its field.
  void AddNumber(TGffSectionWriter::TFieldRun& Run, uint32_t LabelWord, TGffVarType Type, uint32_t Value)
  {
    if (Type == gffBYTE)
      FS.AddByte(Run, LabelWord, static_cast<uint8_t>(Value));
    else
      FS.AddDWord(Run, LabelWord, Value);
  }
  void AddText(TGffSectionWriter::TFieldRun& Run, uint32_t LabelWord, TGffVarType Type, std::string_view Text)
  {
    if (Type == gffResRef)
      FS.AddResRef(Run, LabelWord, ResRefText(Text));
    else
      FS.AddString(Run, LabelWord, Text);
  }

  void WriteTopField(TGffSectionWriter::TFieldRun& Run, TDlgTopField Place, const TDlgTreeNode* Root)
  {
    const TGffVarType Type = TopLevelSchema[Place].Type;
    const uint32_t Label = Schema(TopLevelSchema, FTopLabel, Place);
    switch (Place) {
    case tfDelayEntry:
      return AddNumber(Run, Label, Type, FValues.DelayEntry);
    case tfDelayReply:
      return AddNumber(Run, Label, Type, FValues.DelayReply);
    case tfNumWords:
      return AddNumber(Run, Label, Type, FValues.NumWords);
    case tfEndConversation:
      return AddText(Run, Label, Type, FValues.EndConversation);
    case tfEndConverAbort:
      return AddText(Run, Label, Type, FValues.EndConverAbort);
    case tfPreventZoomIn:
      return AddNumber(Run, Label, Type, FValues.PreventZoomIn ? 1 : 0);
    case tfEntryList:
    case tfReplyList: {
      const std::vector<const TDlgTreeNode*>& Lines = Place == tfEntryList ? FLines.Entries() : FLines.Replies();
      TGffSectionWriter::TElementRun Elements = FS.AddList(Run, Label, static_cast<int32_t>(Lines.size()));
      for (size_t i = 0; i < Lines.size(); ++i) {
        FS.AddElement(Elements);
        WriteLine(Lines[i], static_cast<int32_t>(i));
      }
      return;
    }
    case tfStartingList:
      return WritePointers(Run, Label, Root, false);
    case tfCount:
      break;
    }
  }

  void PlaceExtras(TGffSectionWriter::TFieldRun& Run, TDlgExtraFieldsOrder& Extras, int Place)
  {
    while (const TDlgKeptField* Field = Extras.Next(Place))
      WriteExtra(Run, Field->Top());
  }

  // One extra field as its copy (CopyFieldTree) would be written: a field
  // of no valid type takes a label index but no entry, and what a value
  // holds below it takes label indices only. A kept field holds only what a
  // copy keeps, so every node below a struct or list is written.
  void WriteExtra(TGffSectionWriter::TFieldRun& Run, TDlgKeptField::TNode Field)
  {
    const int32_t Index = FNumbering.IndexOf(Field.Label());
    if (!Field.IsValid()) {
      NumberCopiedBelow(Field);
      return;
    }
    const uint32_t LabelWord = Written(Index, Field.Label());
    if (Field.Type() == gffList) {
      TGffSectionWriter::TElementRun Elements = FS.AddList(Run, LabelWord, Field.Count());
      for (TDlgKeptField::TNode Element = Field.FirstChild(); Element; Element = Element.NextSibling()) {
        FS.AddElement(Elements);
        WriteExtraStruct(Element);
      }
    } else {
      FS.AddEncoded(Run, LabelWord, Field.Type(), Field.Word(), Field.Data());
      if (Field.Type() == gffStruct)
        WriteExtraStruct(Field);
      else
        NumberCopiedBelow(Field);
    }
  }

  void WriteExtraStruct(TDlgKeptField::TNode Struct)
  {
    TGffSectionWriter::TFieldRun Run = FS.BeginStruct(Struct.StructId(), Struct.Count());
    for (TDlgKeptField::TNode Child = Struct.FirstChild(); Child; Child = Child.NextSibling())
      WriteExtra(Run, Child);
  }

  // The nodes below a field that is not written, in pre-order: a field
  // tree's numbering numbers every one of them but the unlabelled elements
  // of a list. They stand in pre-order already.
  void NumberCopiedBelow(TDlgKeptField::TNode Field)
  {
    for (uint32_t At = Field.Position() + 1; At < Field.SubtreeEnd(); ++At)
      if (const std::string_view Label = Field.Field()->LabelAt(At); !Label.empty())
        FNumbering.IndexOf(Label);
  }

  void WriteLine(const TDlgTreeNode* Line, int32_t Position)
  {
    const TDlgNode& D = *Line->Data();
    TDlgStructState State;
    State.IsReply = D.IsReply;
    State.HasQuest = !D.Quest.empty();
    TGffSectionWriter::TFieldRun Run =
        FS.BeginStruct(Position, WrittenCount(LineSchema, State) + WrittenExtras(D.LineExtras));
    TDlgExtraFieldsOrder Extras(D.LineExtras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    for (int Place = 0; Place < lfCount; ++Place) {
      if (IsWritten(LineSchema[Place], State))
        WriteLineField(Run, static_cast<TDlgLineField>(Place), Line);
      PlaceExtras(Run, Extras, Place);
    }
    PlaceExtras(Run, Extras, PlaceAtEnd);
  }

  void WriteLineField(TGffSectionWriter::TFieldRun& Run, TDlgLineField Place, const TDlgTreeNode* Line)
  {
    const TDlgNode& D = *Line->Data();
    const TGffVarType Type = LineSchema[Place].Type;
    const uint32_t Label = Schema(LineSchema, FLineLabel, Place);
    switch (Place) {
    case lfSpeaker:
      return AddText(Run, Label, Type, D.Speaker);
    case lfAnimation:
      return AddNumber(Run, Label, Type, D.Animation);
    case lfAnimLoop:
      return AddNumber(Run, Label, Type, D.AnimLoop);
    case lfText:
      // A field tree copies the text with Assign, which refuses more
      // languages than a file may give: so does this writer, with its words.
      if (D.Text.Count() > TGffLocString::MaxLanguages)
        TGffLocString().Assign(D.Text);
      return FS.AddLocString(Run, Label, D.Text);
    case lfScript:
      return AddText(Run, Label, Type, D.Script);
    case lfDelay:
      return AddNumber(Run, Label, Type, D.Delay);
    case lfComment:
      return AddText(Run, Label, Type, D.CommentOfLine());
    case lfSound:
      return AddText(Run, Label, Type, D.Sound);
    case lfQuest:
      return AddText(Run, Label, Type, D.Quest);
    case lfQuestEntry:
      return AddNumber(Run, Label, Type, D.QuestEntry);
    case lfRepliesList:
    case lfEntriesList:
      return WritePointers(Run, Label, Line, true);
    case lfCount:
      break;
    }
  }

  // The pointer list of a line (Child) or "StartingList": one pointer per
  // written child of Node; none without a node.
  void WritePointers(TGffSectionWriter::TFieldRun& Run, uint32_t LabelWord, const TDlgTreeNode* Node, bool Child)
  {
    const int Count = Node ? FLines.WrittenChildCount(Node) : 0;
    TGffSectionWriter::TElementRun Elements = FS.AddList(Run, LabelWord, Count);
    for (int r = 0, Row = 0; Row < Count; ++r) {
      const TDlgTreeNode* C = Node->Child(r);
      if (!FLines.IsWritten(C))
        continue;
      FS.AddElement(Elements);
      WritePointer(*C->Data(), Row++, Child);
    }
  }

  void WritePointer(const TDlgNode& D, int32_t Row, bool Child)
  {
    TDlgStructState State;
    State.InChildList = Child;
    State.PointerComment = PointerCommentWritten(D, Child);
    TGffSectionWriter::TFieldRun Run =
        FS.BeginStruct(Row, WrittenCount(PointerSchema, State) + WrittenExtras(D.PointerExtras));
    TDlgExtraFieldsOrder Extras(D.PointerExtras);
    PlaceExtras(Run, Extras, PlaceAtStart);
    for (int Place = 0; Place < pfCount; ++Place) {
      if (IsWritten(PointerSchema[Place], State)) {
        const TGffVarType Type = PointerSchema[Place].Type;
        const uint32_t Label = Schema(PointerSchema, FPointerLabel, Place);
        switch (static_cast<TDlgPointerField>(Place)) {
        case pfIndex:
          AddNumber(Run, Label, Type, static_cast<uint32_t>(FLines.IndexOf(D)));
          break;
        case pfActive:
          AddText(Run, Label, Type, D.Active);
          break;
        case pfIsChild:
          AddNumber(Run, Label, Type, D.IsLink ? 1 : 0);
          break;
        case pfLinkComment:
          AddText(Run, Label, Type, D.Comment);
          break;
        case pfCount:
          break;
        }
      }
      PlaceExtras(Run, Extras, Place);
    }
    PlaceExtras(Run, Extras, PlaceAtEnd);
  }

  const TDlgNumbering FLines;
  const TDlgFileValues& FValues;
  TGffSectionWriter FS;
  TGffLabelNumbering FNumbering;
  int32_t FHighestLabel = -1;
  // The label index of each schema field; -1 until it is first written.
  int32_t FTopLabel[tfCount];
  int32_t FLineLabel[lfCount];
  int32_t FPointerLabel[pfCount];
};

} // namespace

void WriteDialogToStream(const TDlgTree& Tree, const TDlgFileValues& Values, TStream* Stream)
{
  if (Stream)
    TDlgEmitter(Tree, Values).Write(Stream);
}

bool SaveDialogToFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                      TSaveError* Error)
{
  return TDlgEmitter(Tree, Values).Save(FileName, Error);
}
