// The texts the user reads about the panel: what a code page cannot store,
// the script previews, the parameters and the journal. One place, so that a
// message is found and translated where its fellows are.
#pragma once

#include "Class_ScriptParams.h"

#include <QString>

namespace PanelTexts {

// The status bar while a box holds characters its code page cannot store.
QString CannotBeStored(int LanguageId, const QString& Characters);
// The box told when the user leaves such a box.
QString UnstorableCharacters(int LanguageId, const QString& Characters);
// A preview of a script the container lists but cannot give.
QString FailedLoadingScript();
// The hint under a table that lacks keys its script reads.
QString ScriptAlsoReads(const QString& Keys);

// Why a table's parameters were refused.
QString ScriptParamRefusal(TScriptParamCheck Check);
// A quest entry that is no number.
QString QuestEntryError();

} // namespace PanelTexts
