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
    Gff->SetFieldInt64(gffDWORD, "DelayEntry", FValues.DelayEntry);
    Gff->SetFieldInt64(gffDWORD, "DelayReply", FValues.DelayReply);
    Gff->SetFieldInt64(gffDWORD, "NumWords", FValues.NumWords);
    Gff->SetFieldString(gffResRef, "EndConversation", FValues.EndConversation);
    Gff->SetFieldString(gffResRef, "EndConverAbort", FValues.EndConverAbort);
    Gff->SetFieldInteger(gffBYTE, "PreventZoomIn", FValues.PreventZoomIn ? 1 : 0);
    FEntryList = Gff->SetFieldOfType(gffList, "EntryList");
    FReplyList = Gff->SetFieldOfType(gffList, "ReplyList");
    FStartingList = Gff->SetFieldOfType(gffList, "StartingList");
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
    for (TDlgTreeNode* N = Node->FirstChild(); N;) {
      if (N->Data()) {
        N = N->GetNext();
        continue;
      }
      Empty.push_back(N);
      TDlgTreeNode* Next = nullptr;
      for (TDlgTreeNode* Up = N; Up && Up != Node && !Next; Up = Up->Parent())
        Next = Up->NextSibling();
      N = Next;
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

  void WriteNodes(TDlgTreeNode* Node)
  {
    Walk(Node, [&](TDlgTreeNode* C) {
      FNode = C->Data();
      if (FNode->IsLink)
        return;
      TGffField* S = WriteNodeStruct(FNode->IsReply ? FReplyList : FEntryList);
      TGffField* P = S->AddField(FNode->IsReply ? "EntriesList" : "RepliesList", gffList);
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

  TGffField* WriteNodeStruct(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* S = List->AddField({}, gffStruct);
    S->StructId = D.Index;
    KOVA_ASSERT(List->Count() == D.Index + 1, "Node index out of sync.");
    if (!D.IsReply)
      S->AddField("Speaker", gffString)->SetAsString(D.Speaker);
    S->AddField("Animation", gffDWORD)->SetAsInt64(D.Animation);
    S->AddField("AnimLoop", gffBYTE)->SetAsInteger(1);
    S->AddField("Text", gffLocString)->LocString().Assign(D.Text);
    S->AddField("Script", gffResRef)->SetAsString(D.Script);
    S->AddField("Delay", gffDWORD)->SetAsInt64(4294967295LL);
    S->AddField("Comment", gffString)->SetAsString(D.Comment);
    S->AddField("Sound", gffResRef)->SetAsString(D.Sound);
    S->AddField("Quest", gffString)->SetAsString(D.Quest);
    if (!D.Quest.empty())
      S->AddField("QuestEntry", gffDWORD)->SetAsInt64(D.QuestEntry);
    return S;
  }

  void WritePointer(TGffField* List)
  {
    const TDlgNode& D = *FNode;
    TGffField* P = List->AddField({}, gffStruct);
    P->StructId = List->Count() - 1;
    P->AddField("Index", gffDWORD)->SetAsInt64(static_cast<uint32_t>(D.Index));
    P->AddField("Active", gffResRef)->SetAsString(D.Active);
    if (List != FStartingList) {
      P->AddField("IsChild", gffBYTE)->SetAsInteger(D.IsLink ? 1 : 0);
      if (D.IsLink)
        P->AddField("LinkComment", gffString)->SetAsString(D.Comment);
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
