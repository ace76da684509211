// The editing panel of the main window: what it shows of the selected node
// and how its edits reach the document.
#include "Form_Murmelo.h"

void TfmMurmelo::tvDlgDeletion(TDlgTreeNode* Node)
{
  // The tree frees the dialog node itself; the window only forgets the node.
  if (FCurNode == Node)
    FCurNode = nullptr;
  if (FCopyNode == Node)
    FCopyNode = nullptr;
  if (FCutNode == Node)
    FCutNode = nullptr;
}
