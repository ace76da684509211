// The texts the user reads about the tree commands: why a change was refused,
// the question before a delete, a tree too deep to show. One place, so that a
// message is found and translated where its fellows are.
#pragma once

#include "Class_DlgEdits.h"
#include "Class_TalkTables.h"

#include <QString>

namespace TreeTexts {

// Why a change was refused; empty for a result that tells nothing.
QString EditRefusal(TDlgEditResult Result);
// Asked before a line that LinkCount links refer to is deleted.
QString DeleteQuestion(int LinkCount);
// The status bar when the tree stops opening lines MaxLevel levels deep.
QString DepthLimit(int MaxLevel);

// The text a line shows, as the tree and the panel show it (a link: its
// line's): its own first text, else, for a line without any text of its own
// but with a reference, the text of Tables' entry, and then FromTalkTable
// is set. Empty when there is neither. Tables may be nullptr.
QString ShownLineText(const TDlgNode* Node, const TTalkTables* Tables, bool* FromTalkTable = nullptr);

// Where a reference leads: "entry 12 of the game's talk table", "entry 3
// of the module's talk table"; "no talk table reference" for NoStrRef.
QString ReferenceName(int32_t StrRef);
// The hint of a text box showing a reference's text in place of the line's.
QString ReferenceHint(int32_t StrRef);

} // namespace TreeTexts
