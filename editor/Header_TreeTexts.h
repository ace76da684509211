// The texts the user reads about the tree commands: why a change was refused,
// the question before a delete, a tree too deep to show. One place, so that a
// message is found and translated where its fellows are.
#pragma once

#include "Class_DlgEdits.h"

#include <QString>

namespace TreeTexts {

// Why a change was refused; empty for a result that tells nothing.
QString EditRefusal(TDlgEditResult Result);
// Asked before a line that LinkCount links refer to is deleted.
QString DeleteQuestion(int LinkCount);
// The status bar when the tree stops opening lines MaxLevel levels deep.
QString DepthLimit(int MaxLevel);

} // namespace TreeTexts
