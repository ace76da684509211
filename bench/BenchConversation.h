// The 20,000-node conversation the conversation benchmarks share: 18,000
// ordinary lines three to a parent, alternating kinds, each with empty
// parameter lists as the Toolset writes them, then 2,000 links to earlier
// lines of the right kind under random lines. Built once, saved as bytes.
#pragma once

#include "Class_DlgExtras.h"
#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_DlgWriter.h"
#include "Class_Stream.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace BenchConversation {

inline constexpr int Ordinary = 18000;
inline constexpr int Links = 2000;

// The conversation, saved: ordinary lines three to a parent, alternating
// kinds, then links to earlier lines of the right kind under random lines.
inline std::vector<uint8_t> MakeBytes()
{
  std::mt19937 Random(20000);
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  std::vector<TDlgTreeNode*> Nodes;
  const auto Params = [](const char* Label) {
    TGffField Holder;
    Holder.AddField(Label, gffList);
    return ExtraFieldsOf(Holder);
  };
  const TDlgExtraFields ActionParams = Params("ActionParams");
  const TDlgExtraFields ConditionParams = Params("ConditionParams");
  for (int i = 0; i < Ordinary; ++i) {
    TDlgTreeNode* Parent = i < 20 ? Root : Nodes[static_cast<size_t>((i - 20) / 3)];
    auto N = std::make_unique<TDlgNode>();
    N->IsReply = Parent != Root && !Parent->Data()->IsReply;
    N->Speaker = N->IsReply ? "" : "npc_merchant";
    N->Text.SetString(0,
                      "Line " + std::to_string(i) + " of a conversation, about as long as most lines are.");
    if (i % 4 == 0)
      N->Active = "cond_" + std::to_string(i % 50);
    if (i % 5 == 0)
      N->Script = "act_" + std::to_string(i % 70);
    N->LineExtras = ActionParams;
    N->PointerExtras = ConditionParams;
    Nodes.push_back(Tree.AddChild(Parent, std::move(N)));
  }
  for (int i = 0; i < Links; ++i) {
    TDlgTreeNode* Parent = Nodes[Random() % Nodes.size()];
    TDlgTreeNode* Target = Nodes[Random() % Nodes.size()];
    while (Target->Data()->IsReply == Parent->Data()->IsReply)
      Target = Nodes[Random() % Nodes.size()];
    auto L = std::make_unique<TDlgNode>();
    L->IsReply = Target->Data()->IsReply;
    L->IsLink = true;
    L->Text.Assign(Target->Data()->Text);
    L->SetTarget(Target->Data());
    L->PointerExtras = ConditionParams;
    Tree.AddChild(Parent, std::move(L));
  }
  TMemoryStream Out;
  WriteDialogToStream(Tree, TDlgFileValues(), &Out);
  return Out.Release();
}

// The bytes, made the first time they are asked for.
inline const std::vector<uint8_t>& Bytes()
{
  static const std::vector<uint8_t> B = MakeBytes();
  return B;
}

} // namespace BenchConversation
