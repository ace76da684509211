#include "Class_DlgWriter.h"

#include "Class_DlgExtras.h"
#include "Header_KovaErrors.h"

#include <vector>

namespace {

// The state of one BuildDialogGff: the three lists, the two counters, the
// links, and the node being written.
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
      NumberNodes(Root);
      for (TDlgNode* L : FLinks)
        if (L->Target)
          L->Index = L->Target->Index;
      WriteNodes(Root);
      WritePointers(Root, FStartingList);
    }
    Gff->RenumberLabels();
    Gff->Loaded = true;
    return Gff;
  }

private:
  // The nodes below Node in writing order: pre-order, siblings from the last
  // to the first.
  template <class F> static void Walk(TDlgTreeNode* Node, F&& Visit)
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

  void NumberNodes(TDlgTreeNode* Node)
  {
    // Nodes without a dialog node go first, and with them any link to what
    // lies below them, so that no link numbered here can vanish afterwards.
    std::vector<TDlgTreeNode*> Empty;
    std::vector<TDlgTreeNode*> Stack{Node};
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
    FTree.DeleteNodes(Empty);

    int32_t Entries = 0;
    int32_t Replies = 0;
    Walk(Node, [&](TDlgTreeNode* C) {
      TDlgNode* D = C->Data();
      if (D->IsLink)
        FLinks.push_back(D);
      else if (D->IsReply)
        D->Index = Replies++;
      else
        D->Index = Entries++;
    });
  }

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
    Add("Comment", gffString)->PutString(D.Comment);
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
    if (TGffField* F = Add("LinkComment", gffString, Child && D.IsLink))
      F->PutString(D.Comment);
    Extras.Finish();
  }

  TDlgTree& FTree;
  const TDlgFileValues& FValues;
  TGffField* FEntryList = nullptr;
  TGffField* FReplyList = nullptr;
  TGffField* FStartingList = nullptr;
  std::vector<TDlgNode*> FLinks;
  TDlgNode* FNode = nullptr;
};

} // namespace

std::unique_ptr<TGffFile> BuildDialogGff(TDlgTree& Tree, const TDlgFileValues& Values)
{
  return TDlgWriter(Tree, Values).Build();
}
