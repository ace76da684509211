/*
 * Builds the DLG field tree of a conversation by walking the schema tables place by place, so the
 * schema's order decides the order of the fields. BuildDialogGff makes a TReferenceWriter, which
 * numbers the lines once and then fills the top-level struct, the two line lists and the starting
 * list. WriteStruct is the step shared by all structs: it picks the places to write and merges in
 * the kept extra fields, while its callers supply only the values. Pointers take their indices
 * from the same numbering that orders the lists, which keeps the two in agreement.
 */
#include "ReferenceDlgWriter.h"

#include "Class_DlgExtras.h"
#include "Class_DlgSchema.h"
#include "Class_DlgWriter.h"

namespace {

// A link in the starting list gets no comment, even if CommentInPointer holds for it; in a line's
// own list the same link does.
bool PointerCommentWritten(const TDlgNode& D, bool Child)
{
  return D.CommentInPointer() && (Child || !D.IsLink);
}

// Fields are new and of the schema's type, so the raw stores are the value
// setters without the change notifications nobody listens to.
void PutNumber(TGffField* F, uint32_t Value)
{
  // A BYTE field takes only the low eight bits: 300 would be stored as 44.
  if (F->FieldType == gffBYTE)
    F->PutByte(static_cast<uint8_t>(Value));
  else
    F->PutDWord(Value);
}

void PutText(TGffField* F, const std::string& Text)
{
  if (F->FieldType == gffResRef)
    F->PutResRef(Text);
  else
    F->PutString(Text);
}

// The schema fields of one struct with its extra fields between them: Put
// fills the field of each place that State writes.
template <class F>
void WriteStruct(TGffField* S, TDlgSchema Schema, const TDlgStructState& State, const TDlgExtraFields& Extras,
                 F&& Put)
{
  TDlgExtraFieldsOrder Order(Extras);
  const auto Through = [&](int Place) {
    // Asks until Next gives null, so several extra fields kept at one place are all copied, in the
    // order they are handed out.
    while (const TDlgKeptField* Field = Order.Next(Place))
      CopyKeptField(Field->Top(), S);
  };
  Through(PlaceAtStart);
  for (int Place = 0; Place < static_cast<int>(Schema.size()); ++Place) {
    if (IsWritten(Schema[Place], State))
      Put(Place, S->AddField(Schema[Place].Label, Schema[Place].Type));
    // Runs for skipped places too, so an extra field is not lost when the schema field before it
    // is absent.
    Through(Place);
  }
  Through(PlaceAtEnd);
}

class TReferenceWriter
{
public:
  TReferenceWriter(const TDlgTree& Tree, const TDlgFileValues& Values) : FLines(Tree), FValues(Values) {}

  std::unique_ptr<TGffFile> Build()
  {
    auto Gff = std::make_unique<TGffFile>();
    Gff->FileType = "DLG ";
    Gff->Version = "V3.2";
    TGffField* Top = Gff->RootStruct;
    Top->StructId = FValues.TopStructId;
    WriteStruct(Top, TopLevelSchema, {}, FValues.Extras, [&](int Place, TGffField* F) {
      switch (Place) {
      case tfDelayEntry:
        return PutNumber(F, FValues.DelayEntry);
      case tfDelayReply:
        return PutNumber(F, FValues.DelayReply);
      case tfNumWords:
        return PutNumber(F, FValues.NumWords);
      case tfEndConversation:
        return PutText(F, FValues.EndConversation);
      case tfEndConverAbort:
        return PutText(F, FValues.EndConverAbort);
      case tfPreventZoomIn:
        return PutNumber(F, FValues.PreventZoomIn ? 1 : 0);
      case tfEntryList:
        return WriteLines(F, FLines.Entries());
      case tfReplyList:
        return WriteLines(F, FLines.Replies());
      case tfStartingList:
        // WriteStruct has already added the field, so a tree without a root still gets its empty
        // list.
        if (FLines.Root())
          WritePointers(FLines.Root(), F, false);
        return;
      }
    });
    // Comes after the last AddField, so that the labels of extra fields are numbered along with
    // the schema's.
    Gff->RenumberLabels();
    Gff->Loaded = true;
    return Gff;
  }

private:
  void WriteLines(TGffField* List, const std::vector<const TDlgTreeNode*>& Lines)
  {
    for (const TDlgTreeNode* Line : Lines)
      WriteLine(Line, List);
  }

  void WriteLine(const TDlgTreeNode* Line, TGffField* List)
  {
    const TDlgNode& D = *Line->Data();
    TGffField* S = List->AddField({}, gffStruct);
    // The struct is already in the list, so this is its own position: 0 for the first, 1 for the
    // second.
    S->StructId = List->Count() - 1;
    TDlgStructState State;
    State.IsReply = D.IsReply;
    State.HasQuest = !D.Quest.empty();
    WriteStruct(S, LineSchema, State, D.LineExtras, [&](int Place, TGffField* F) {
      switch (Place) {
      case lfSpeaker:
        return PutText(F, D.Speaker);
      case lfAnimation:
        return PutNumber(F, D.Animation);
      case lfAnimLoop:
        return PutNumber(F, D.AnimLoop);
      case lfText:
        F->LocString().Assign(D.Text);
        return;
      case lfScript:
        return PutText(F, D.Script);
      case lfDelay:
        return PutNumber(F, D.Delay);
      case lfComment:
        return PutText(F, D.CommentOfLine());
      case lfSound:
        return PutText(F, D.Sound);
      case lfQuest:
        return PutText(F, D.Quest);
      case lfQuestEntry:
        return PutNumber(F, D.QuestEntry);
      // Both lists take the line's children; which of them is written was settled by IsWritten
      // from the state.
      case lfRepliesList:
      case lfEntriesList:
        return WritePointers(Line, F, true);
      }
    });
  }

  void WritePointers(const TDlgTreeNode* Node, TGffField* List, bool Child)
  {
    // Children that the numbering leaves out get no pointer, so IndexOf is asked only about nodes
    // it counts as written.
    for (int r = 0; r < Node->ChildCount(); ++r)
      if (FLines.IsWritten(Node->Child(r)))
        WritePointer(*Node->Child(r)->Data(), List, Child);
  }

  void WritePointer(const TDlgNode& D, TGffField* List, bool Child)
  {
    TGffField* P = List->AddField({}, gffStruct);
    P->StructId = List->Count() - 1;
    TDlgStructState State;
    State.InChildList = Child;
    State.PointerComment = PointerCommentWritten(D, Child);
    WriteStruct(P, PointerSchema, State, D.PointerExtras, [&](int Place, TGffField* F) {
      switch (Place) {
      case pfIndex:
        return PutNumber(F, static_cast<uint32_t>(FLines.IndexOf(D)));
      case pfActive:
        return PutText(F, D.Active);
      case pfIsChild:
        return PutNumber(F, D.IsLink ? 1 : 0);
      case pfLinkComment:
        return PutText(F, D.Comment);
      }
    });
  }

  const TDlgNumbering FLines;
  // Held by reference: the values must outlive the writer, which BuildDialogGff uses only within
  // one expression.
  const TDlgFileValues& FValues;
};

} // namespace

std::unique_ptr<TGffFile> BuildDialogGff(const TDlgTree& Tree, const TDlgFileValues& Values)
{
  return TReferenceWriter(Tree, Values).Build();
}
