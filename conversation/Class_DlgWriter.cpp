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
    Top->AddField("DelayEntry", gffDWORD)->PutDWord(FValues.DelayEntry);
    Top->AddField("DelayReply", gffDWORD)->PutDWord(FValues.DelayReply);
    Top->AddField("NumWords", gffDWORD)->PutDWord(FValues.NumWords);
    Top->AddField("EndConversation", gffResRef)->PutResRef(FValues.EndConversation);
    Top->AddField("EndConverAbort", gffResRef)->PutResRef(FValues.EndConverAbort);
    Top->AddField("PreventZoomIn", gffBYTE)->PutByte(FValues.PreventZoomIn ? 1 : 0);
    FEntryList = Top->AddField("EntryList", gffList);
    FReplyList = Top->AddField("ReplyList", gffList);
    FStartingList = Top->AddField("StartingList", gffList);
    AppendExtraFields(FValues.Extras, Gff->RootStruct);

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
        TGffField* S = WriteNodeStruct(Replies ? FReplyList : FEntryList);
        TGffField* P = S->AddField(Replies ? "EntriesList" : "RepliesList", gffList);
        AppendExtraFields(FNode->LineExtras, S);
        WritePointers(C, P);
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
  TGffField* WriteNodeStruct(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* S = List->AddField({}, gffStruct);
    S->StructId = D.Index;
    KOVA_ASSERT(List->Count() == D.Index + 1, "Node index out of sync.");
    if (!D.IsReply)
      S->AddField("Speaker", gffString)->PutString(D.Speaker);
    S->AddField("Animation", gffDWORD)->PutDWord(D.Animation);
    S->AddField("AnimLoop", gffBYTE)->PutByte(1);
    S->AddField("Text", gffLocString)->LocString().Assign(D.Text);
    S->AddField("Script", gffResRef)->PutResRef(D.Script);
    S->AddField("Delay", gffDWORD)->PutDWord(4294967295u);
    S->AddField("Comment", gffString)->PutString(D.Comment);
    S->AddField("Sound", gffResRef)->PutResRef(D.Sound);
    S->AddField("Quest", gffString)->PutString(D.Quest);
    if (!D.Quest.empty())
      S->AddField("QuestEntry", gffDWORD)->PutDWord(D.QuestEntry);
    return S;
  }

  void WritePointer(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* P = List->AddField({}, gffStruct);
    P->StructId = List->Count() - 1;
    P->AddField("Index", gffDWORD)->PutDWord(static_cast<uint32_t>(D.Index));
    P->AddField("Active", gffResRef)->PutResRef(D.Active);
    if (List != FStartingList) {
      P->AddField("IsChild", gffBYTE)->PutByte(D.IsLink ? 1 : 0);
      if (D.IsLink)
        P->AddField("LinkComment", gffString)->PutString(D.Comment);
    }
    AppendExtraFields(D.PointerExtras, P);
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
