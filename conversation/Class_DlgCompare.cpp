#include "Class_DlgCompare.h"

#include "Class_DlgExtras.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A text as it reads back from a file: the reader takes texts up to their
// first NUL byte (values of other types read as text may hold them).
std::string_view Written(const std::string& Text, bool AsWritten)
{
  std::string_view View = Text;
  return AsWritten ? View.substr(0, View.find('\0')) : View;
}

// A script name as it reads back: at most 16 characters, up to a NUL byte.
std::string_view ResRef(const std::string& Text, bool AsWritten)
{
  std::string_view View = Text;
  if (AsWritten && View.size() > ResRefLength)
    View = View.substr(0, ResRefLength);
  return AsWritten ? View.substr(0, View.find('\0')) : View;
}

bool SameText(const TGffLocString& A, const TGffLocString& B)
{
  if (A.StrRef != B.StrRef || A.Count() != B.Count())
    return false;
  for (size_t i = 0; i < A.Entries().size(); ++i)
    if (A.Entries()[i].Lang != B.Entries()[i].Lang || A.Entries()[i].Text != B.Entries()[i].Text)
      return false;
  return true;
}

std::unordered_map<const TDlgNode*, int64_t> Positions(const TDlgTree& Tree)
{
  std::unordered_map<const TDlgNode*, int64_t> Out;
  int64_t At = 0;
  for (const TDlgTreeNode* T = Tree.FirstTopLevel(); T; T = T->GetNext(), ++At)
    if (T->Data())
      Out.emplace(T->Data(), At);
  return Out;
}

std::string NodeDifference(const TDlgNode& A, const TDlgNode& B, bool AsWritten)
{
  const bool Kept = !AsWritten;
  if (A.IsReply != B.IsReply)
    return "kind";
  if (A.IsLink != B.IsLink)
    return "link";
  if ((Kept || !A.IsReply) && Written(A.Speaker, AsWritten) != B.Speaker)
    return "speaker";
  if (A.Animation != B.Animation)
    return "animation";
  if (A.AnimLoop != B.AnimLoop)
    return "animation loop";
  if (A.Delay != B.Delay)
    return "delay";
  if (!SameText(A.Text, B.Text))
    return "text";
  if (ResRef(A.Active, AsWritten) != B.Active)
    return "condition";
  if (ResRef(A.Script, AsWritten) != B.Script)
    return "action";
  // Written, a link without a comment of its own shows its line's, and so
  // does a node whose pointer comment was emptied.
  const bool Pointer = A.HasPointerComment && (Kept || !A.Comment.empty());
  const TSharedText* Comment = &A.Comment;
  if (AsWritten && A.IsLink && A.Comment.empty() && B.Target)
    Comment = &B.Target->CommentOfLine();
  else if (!A.IsLink && A.HasPointerComment && !Pointer)
    Comment = &A.LineComment;
  if (*Comment != B.Comment)
    return "comment";
  if (Pointer != B.HasPointerComment || (Pointer && A.LineComment != B.LineComment))
    return "comment of the line";
  if (ResRef(A.Sound, AsWritten) != B.Sound)
    return "sound";
  if (Written(A.Quest, AsWritten) != B.Quest)
    return "quest";
  if ((Kept || !Written(A.Quest, AsWritten).empty()) && A.QuestEntry != B.QuestEntry)
    return "quest entry";
  // A link writes no struct of its own.
  if (!A.IsLink && !SameExtraFields(A.LineExtras, B.LineExtras, Kept, Kept))
    return "extra fields of the line";
  if (!SameExtraFields(A.PointerExtras, B.PointerExtras, Kept, Kept))
    return "extra fields of the pointer";
  return {};
}

} // namespace

std::string DialogDifference(const TDlgTree& A, const TDlgFileValues& ValuesA, const TDlgTree& B,
                             const TDlgFileValues& ValuesB, bool AsWritten)
{
  if (ValuesA.DelayEntry != ValuesB.DelayEntry || ValuesA.DelayReply != ValuesB.DelayReply ||
      ValuesA.NumWords != ValuesB.NumWords || ValuesA.PreventZoomIn != ValuesB.PreventZoomIn ||
      ValuesA.TopStructId != ValuesB.TopStructId || ResRef(ValuesA.EndConversation, AsWritten) != ValuesB.EndConversation ||
      ResRef(ValuesA.EndConverAbort, AsWritten) != ValuesB.EndConverAbort)
    return "file values differ";
  if (!SameExtraFields(ValuesA.Extras, ValuesB.Extras, !AsWritten, !AsWritten))
    return "extra fields of the top-level struct differ";

  const auto PosA = Positions(A);
  const auto PosB = Positions(B);
  const TDlgTreeNode* X = A.FirstTopLevel();
  const TDlgTreeNode* Y = B.FirstTopLevel();
  for (int64_t At = 0; X || Y; X = X->GetNext(), Y = Y->GetNext(), ++At) {
    const std::string Where = "node " + std::to_string(At) + ": ";
    if (!X || !Y)
      return Where + "one tree ends here";
    // Pre-order with the number of children of each node fixes the shape.
    if (X->ChildCount() != Y->ChildCount())
      return Where + "shape";
    if (!X->Data() || !Y->Data()) {
      if (X->Data() || Y->Data())
        return Where + "dialog node";
      continue;
    }
    const std::string Node = NodeDifference(*X->Data(), *Y->Data(), AsWritten);
    if (!Node.empty())
      return Where + Node;
    const TDlgNode* TX = X->Data()->Target;
    const TDlgNode* TY = Y->Data()->Target;
    if (!TX != !TY || (TX && PosA.at(TX) != PosB.at(TY)))
      return Where + "link target";
  }
  return {};
}
