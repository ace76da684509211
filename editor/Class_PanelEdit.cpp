/*
 * Carries out one described edit on a line or on the file's values, and compares loc strings.
 * MakePanelEdit writes the field first and then brings the tree up to date, for the two fields the
 * tree shows.
 */
#include "Class_PanelEdit.h"

#include "Class_DlgTree.h"

bool IsNodeField(TPanelField Field)
{
  // Relies on the enum's order: a new field of a line must stand before pfPreventZoomIn.
  return Field < pfPreventZoomIn;
}

void MakePanelEdit(TDlgFileValues& Values, const TPanelEdit& Edit)
{
  TDlgNode* N = Edit.Node;
  // An edit of a line that names no line is dropped; edits of the file's values need none.
  if (IsNodeField(Edit.Field) && !N)
    return;
  switch (Edit.Field) {
  case pfSpeaker:
    N->Speaker = Edit.Text;
    break;
  case pfActive:
    N->Active = Edit.Text;
    // Only an entry shows whether it has a condition; a reply keeps its image.
    if (!N->IsReply && N->TreeNode && N->TreeNode->Tree())
      N->TreeNode->Tree()->SetImages(N->TreeNode, NodeImageIndex(*N), N->TreeNode->SelectedIndex());
    break;
  case pfScript:
    N->Script = Edit.Text;
    break;
  case pfAnimation:
    N->Animation = Edit.Number;
    break;
  case pfSound:
    N->Sound = Edit.Text;
    break;
  case pfQuest:
    N->Quest = Edit.Text;
    break;
  case pfComment:
    N->Comment = Edit.Text;
    break;
  case pfText:
    // The line takes all of LocText, while the tree gets the caption the caller put in Text.
    N->Text.Assign(Edit.LocText);
    if (N->TreeNode && N->TreeNode->Tree())
      N->TreeNode->Tree()->SetCaption(N->TreeNode, Edit.Text);
    break;
  case pfPreventZoomIn:
    Values.PreventZoomIn = Edit.Number != 0;
    break;
  case pfEndConversation:
    Values.EndConversation = Edit.Text;
    break;
  case pfEndConverAbort:
    Values.EndConverAbort = Edit.Text;
    break;
  }
}

bool SameLocString(const TGffLocString& A, const TGffLocString& B)
{
  // With equal counts, one index can run over both lists.
  if (A.StrRef != B.StrRef || A.Count() != B.Count())
    return false;
  for (int Index = 0; Index < A.Count(); ++Index)
    if (A.Entries()[Index].Lang != B.Entries()[Index].Lang ||
        A.Entries()[Index].Text != B.Entries()[Index].Text)
      return false;
  return true;
}
