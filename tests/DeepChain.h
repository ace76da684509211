// A conversation that is one chain of lines, entry and reply in turn, each
// line the only answer to the one before: the deepest shape a conversation
// can take for its number of lines.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"

#include <memory>
#include <string>

// Fills an empty Tree with "Root" and Depth lines below it, "Line 1" the
// first; returns the deepest line.
inline TDlgTreeNode* BuildDeepChain(TDlgTree& Tree, int Depth)
{
  TDlgTreeNode* At = Tree.AddChild(nullptr, nullptr);
  for (int Line = 0; Line < Depth; ++Line) {
    auto Node = std::make_unique<TDlgNode>();
    Node->IsReply = Line % 2 == 1;
    const std::string Text = "Line " + std::to_string(Line + 1);
    Node->Text.SetString(0, Text);
    At = Tree.AddChild(At, std::move(Node));
  }
  return At;
}
