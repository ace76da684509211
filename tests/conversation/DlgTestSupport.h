// Small conversations built in code for the conversation library's tests.
#pragma once

#include "Class_DlgCompare.h"
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One pointer of a line or of "StartingList".
struct TPointerDesc
{
  int Index;
  bool Link = false;
  std::string Active = {};
  std::string LinkComment = {};
};

// One entry or reply struct: its text, its pointers, and anything else.
struct TLineDesc
{
  std::string Text;
  std::vector<TPointerDesc> Pointers = {};
  std::string Comment = {};
};

// A DLG with the Toolset's top-level fields, its lines and pointers; tests add
// other fields to the tree it returns.
inline std::unique_ptr<TGffFile> MakeDlg(const std::vector<TPointerDesc>& Starting,
                                         const std::vector<TLineDesc>& Entries,
                                         const std::vector<TLineDesc>& Replies)
{
  auto Gff = std::make_unique<TGffFile>();
  Gff->FileType = "DLG ";
  Gff->Version = "V3.2";
  Gff->Loaded = true;
  TGffField* Root = Gff->RootStruct;
  Root->AddField("DelayEntry", gffDWORD)->SetAsInt64(1);
  Root->AddField("DelayReply", gffDWORD)->SetAsInt64(2);
  Root->AddField("NumWords", gffDWORD)->SetAsInt64(3);
  Root->AddField("EndConversation", gffResRef)->SetAsString("end_ok");
  Root->AddField("EndConverAbort", gffResRef)->SetAsString("end_abort");
  Root->AddField("PreventZoomIn", gffBYTE)->SetAsInteger(1);
  const auto AddPointers = [](TGffField* List, const std::vector<TPointerDesc>& Pointers, bool Starting) {
    for (const TPointerDesc& P : Pointers) {
      TGffField* S = List->AddField({}, gffStruct);
      S->AddField("Index", gffDWORD)->SetAsInt64(P.Index);
      S->AddField("Active", gffResRef)->SetAsString(P.Active);
      if (!Starting)
        S->AddField("IsChild", gffBYTE)->SetAsInteger(P.Link ? 1 : 0);
      if (!P.LinkComment.empty())
        S->AddField("LinkComment", gffString)->SetAsString(P.LinkComment);
    }
  };
  const auto AddLines = [&](const char* ListLabel, const char* PointersLabel,
                            const std::vector<TLineDesc>& Lines) {
    TGffField* List = Root->AddField(ListLabel, gffList);
    for (const TLineDesc& L : Lines) {
      TGffField* S = List->AddField({}, gffStruct);
      S->AddField("Text", gffLocString)->LocString().SetString(0, L.Text);
      if (!L.Comment.empty())
        S->AddField("Comment", gffString)->SetAsString(L.Comment);
      AddPointers(S->AddField(PointersLabel, gffList), L.Pointers, false);
    }
  };
  AddLines("EntryList", "RepliesList", Entries);
  AddLines("ReplyList", "EntriesList", Replies);
  AddPointers(Root->AddField("StartingList", gffList), Starting, true);
  return Gff;
}

// The bytes a GFF writes.
inline std::vector<uint8_t> GffBytes(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// A GFF read back from what it writes, as a file from disk would be.
inline std::unique_ptr<TGffFile> ReadBack(TGffFile& Gff)
{
  TMemoryStream Stream(GffBytes(Gff));
  auto Again = std::make_unique<TGffFile>();
  Again->LoadFromStream(&Stream, rmFull);
  return Again;
}

// A loaded conversation.
struct TDlgDoc
{
  TDlgTree Tree;
  TDlgFileValues Values;
  TDlgLoadResult Result = dlrFailedToOpen;
};

// The bytes Gff writes, read straight into a conversation, must give what
// the field tree read back from them gives: the same results, and the same
// conversation.
inline void ExpectSameFromBytes(TGffFile& Gff, int64_t MaxNodes)
{
  const std::vector<uint8_t> Bytes = GffBytes(Gff);
  TMemoryStream Stream(Bytes);
  TGffFile Again;
  const TResultCode Read = Again.LoadFromStream(&Stream, rmFull);
  TDlgDoc FromTree;
  const TDlgLoadResult Loaded =
      Read == rcOK ? LoadDialogTree(&Again, FromTree.Tree, FromTree.Values, MaxNodes) : dlrFailedToOpen;
  TDlgDoc FromBytes;
  const TDlgReadResult Got = ReadDialogFromBytes(Bytes, FromBytes.Tree, FromBytes.Values, MaxNodes);
  EXPECT_EQ(Got.Gff, Read);
  EXPECT_EQ(Got.Dialog, Loaded);
  if (Got.Dialog == dlrOK && Loaded == dlrOK) {
    EXPECT_EQ(DialogDifference(FromTree.Tree, FromTree.Values, FromBytes.Tree, FromBytes.Values), "");
  }
}

// Also checks that the bytes of Gff read straight into the same
// conversation.
inline std::unique_ptr<TDlgDoc> LoadDoc(TGffFile* Gff, int64_t MaxNodes = MaxDialogNodes)
{
  auto Doc = std::make_unique<TDlgDoc>();
  Doc->Result = LoadDialogTree(Gff, Doc->Tree, Doc->Values, MaxNodes);
  if (Gff && Gff->Loaded)
    ExpectSameFromBytes(*Gff, MaxNodes);
  return Doc;
}

// The tree as kind, caption and target, one node a line, indented by depth.
inline std::string Outline(const TDlgTree& Tree)
{
  std::string Out;
  for (const TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext()) {
    int Depth = 0;
    for (const TDlgTreeNode* P = N->Parent(); P; P = P->Parent())
      ++Depth;
    Out.append(static_cast<size_t>(Depth), ' ');
    const TDlgNode* D = N->Data();
    Out += !D ? "" : D->IsLink ? "L:" : D->IsReply ? "R:" : "E:";
    Out += TreeCaptionOf(*N);
    if (D && D->Target)
      Out += ">" + TreeCaptionOf(*D->Target->TreeNode);
    Out += "\n";
  }
  return Out;
}
