/*
 * Words the refusals, questions and hints of the tree commands, and works out which text a line
 * shows. The wording passes through Tr; ShownLineText instead returns the conversation's own text,
 * and ReferenceHint is built around ReferenceName.
 */
#include "Header_TreeTexts.h"

#include "Class_DlgTreeModel.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* Text)
{
  return QCoreApplication::translate("TreeTexts", Text);
}

} // namespace

namespace TreeTexts {

QString EditRefusal(TDlgEditResult Result)
{
  switch (Result) {
  case deLinkToLink:
    return Tr("You cannot make a link to a link. Use Copy/Paste instead.");
  case deLinkAtTop:
    return Tr("You cannot place links at the top level.");
  case deNpcUnderNpc:
    return Tr("NPC nodes cannot be pasted under NPC nodes.");
  case dePcUnderPc:
    return Tr("PC nodes cannot be pasted under PC nodes.");
  case deOtherFile:
    return Tr("Copying / Pasting between files is not yet supported.");
  case deUnderLink:
    return Tr("You cannot add nodes under a link.");
  // These results yield an empty string, so a caller can test for that before showing anything.
  case deOK:
  case deNothing:
  case deMoveInside:
    break;
  }
  return {};
}

QString DeleteQuestion(int LinkCount)
{
  return Tr("This node has %1 links referring to it. Deleting this node will also delete all of these references. "
            "Continue?")
      .arg(LinkCount);
}

QString DepthLimit(int MaxLevel)
{
  return Tr("Lines more than %1 levels deep stay collapsed: the tree cannot show them").arg(MaxLevel);
}

QString ShownLineText(const TDlgNode* Node, const TTalkTables* Tables, bool* FromTalkTable)
{
  const TShownText Shown = ShownTextOf(Node, Tables);
  // The flag is optional, and when given it is written in both cases, so an old true does not
  // survive.
  if (FromTalkTable)
    *FromTalkTable = Shown.FromTalkTable;
  // The bytes mean nothing without their language, so both come from the same TShownText.
  return CaptionText(Shown.Bytes, Shown.LanguageId);
}

QString ReferenceName(int32_t StrRef)
{
  // Tested first, because NoStrRef stands for no entry and must not be split into table and
  // number.
  if (StrRef == NoStrRef)
    return Tr("no talk table reference");
  const QString Entry = QString::number(StrRefEntry(StrRef));
  return IsCustomStrRef(StrRef) ? Tr("entry %1 of the module's talk table").arg(Entry)
                                : Tr("entry %1 of the game's talk table").arg(Entry);
}

QString ReferenceHint(int32_t StrRef)
{
  return Tr("The text of %1. Typing gives the line a text of its own; the reference stays.")
      .arg(ReferenceName(StrRef));
}

} // namespace TreeTexts
