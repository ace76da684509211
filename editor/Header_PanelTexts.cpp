/*
 * Builds the user's messages about texts, scripts and journal entries in the panel. The functions
 * keep no state and draw their wording from Tr; the two about characters that cannot be stored
 * name the code page through CodePageName.
 */
#include "Header_PanelTexts.h"

#include "Form_LocString.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* Text)
{
  return QCoreApplication::translate("PanelTexts", Text);
}

// The name of a language's code page; Windows-1252 for texts of no language.
QString CodePageName(int LanguageId)
{
  const QString Language = LangIdToName(LanguageId);
  return Language.isEmpty() ? QStringLiteral("Windows-1252") : Language;
}

} // namespace

namespace PanelTexts {

QString CannotBeStored(int LanguageId, const QString& Characters)
{
  // Filling both markers in one call keeps a "%" among the refused characters from being taken for
  // a marker.
  return Tr("Cannot be stored in %1: %2").arg(CodePageName(LanguageId), Characters);
}

QString UnstorableCharacters(int LanguageId, const QString& Characters)
{
  return Tr("These characters cannot be stored in %1 texts: %2.\n\nThe line keeps its last text that could be "
            "stored.")
      .arg(CodePageName(LanguageId), Characters);
}

QString FailedLoadingScript()
{
  return Tr("(Failed loading resource!)");
}

QString ScriptAlsoReads(const QString& Keys)
{
  return Tr("The script also reads: %1").arg(Keys);
}

QString ScriptParamRefusal(TScriptParamCheck Check)
{
  switch (Check) {
  // An accepted table yields an empty string, so empty means nothing to tell.
  case spcOK:
    break;
  case spcEmptyKey:
    return Tr("A script parameter needs a key.");
  }
  return {};
}

QString QuestEntryError()
{
  return Tr("The journal entry must be a whole number from 0 to 4294967295.");
}

} // namespace PanelTexts
