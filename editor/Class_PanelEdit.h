// One edit made in the node panel: a field of a line, a line's whole text
// together with its tree caption, or a value of the file.
//
// The window hands every edit of the panel to one function of its own,
// TfmMurmelo::ApplyEdit, which makes it and marks the document modified; an
// edit is described here first, so that what it changes and how it is made
// stay apart, and a later undo can take over the making in that one place.
#pragma once

#include "Class_DlgNode.h"

#include <cstdint>
#include <string>

enum TPanelField : uint8_t {
  pfSpeaker,
  pfActive,
  pfScript,
  pfAnimation,
  pfSound,
  pfQuest,
  pfComment,
  // The line's whole text and its caption.
  pfText,
  pfPreventZoomIn,
  pfEndConversation,
  pfEndConverAbort
};

struct TPanelEdit
{
  TPanelField Field;
  // The line that changes; nullptr for the values of the file.
  TDlgNode* Node = nullptr;
  // The new text of a text field; for pfText the new caption.
  std::string Text;
  // The new Animation; 1 or 0 for PreventZoomIn.
  uint32_t Number = 0;
  // The new text of pfText.
  TGffLocString LocText;
};

// Whether the field changes the node (true) or the file's values.
bool IsNodeField(TPanelField Field);

// Makes the edit: the field of Edit.Node or of Values, and what the tree
// shows of it (a text edit sets the caption; an entry's image follows its
// condition script).
void MakePanelEdit(TDlgFileValues& Values, const TPanelEdit& Edit);

// Whether two loc strings hold the same reference and entries, in order.
bool SameLocString(const TGffLocString& A, const TGffLocString& B);
