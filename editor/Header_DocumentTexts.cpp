/*
 * Builds the sentences shown to the user about opening, saving and closing documents. Each
 * function takes a result code, a name or a count and returns finished text; no state is kept
 * between calls. Fixed wording goes through Tr, so it can be translated under one context, while
 * names and outside messages are filled in afterwards. SaveError and ChartExportError share
 * SaveFailureText for the reason, and an empty reason means that no extra paragraph is added.
 */
#include "Header_DocumentTexts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdint>

namespace {

QString Tr(const char* Text)
{
  // Translations are looked up by this context and the exact English text, so rewording a literal
  // detaches it from its translation; without a translation, Qt returns the literal itself.
  return QCoreApplication::translate("DocumentTexts", Text);
}

// Why a save failed, for the line below the save error: the system's own
// words where it gave some, for the failures it does not name ours.
QString SaveFailureText(const TSaveError& Error)
{
  switch (Error.Failure) {
  case sfNone:
    return {};
  case sfNoFileName:
    return Tr("No file name was given.");
  case sfIsFolder:
    return Tr("The name is that of a folder.");
  case sfNoFolder:
    return Tr("The folder does not exist.");
  case sfLinkLoop:
    return Tr("The name is a symbolic link that leads round in a loop.");
  case sfTooLarge:
    return Tr("The file would be larger than its format allows (4 GiB).");
  case sfBadName:
    return Tr("The name would reach another folder.");
  // These three leave the switch so that the system's own words, when present, win over the fixed
  // ones below.
  case sfPermissionDenied:
  case sfNoSpace:
  case sfSystem:
    break;
  }
  // Detail holds bytes in the system's local encoding and gets its full stop here: "Disk full"
  // becomes "Disk full.".
  if (!Error.Detail.empty())
    return QString::fromLocal8Bit(Error.Detail.c_str()) + QLatin1Char('.');
  // sfSystem without a Detail ends as an empty string, which the callers read as "no reason
  // known".
  return Error.Failure == sfPermissionDenied ? Tr("Permission denied.")
         : Error.Failure == sfNoSpace        ? Tr("No space left on device.")
                                             : QString();
}

} // namespace

namespace DocumentTexts {

QString NewDialogName()
{
  return Tr("New dialog");
}

QString UnnamedDialog()
{
  return Tr("new dialog");
}

QString SaveError(const TSaveError& Error)
{
  // Whatever failed, the user is told where to look, never what broke inside.
  QString Text = Tr("There was an error saving the file. The file may be in use.\n\n"
                    "If you have the file open in the Toolset, close it and try again.");
  // An empty reason must not leave two blank lines hanging at the end of the message.
  if (const QString Why = SaveFailureText(Error); !Why.isEmpty())
    Text += QStringLiteral("\n\n") + Why;
  return Text;
}

QString OpenFailureReason(const QString& FileName, TResultCode Result)
{
  // The disk is asked now, after the opening failed, so the reason describes the file as it is at
  // this moment.
  const QFileInfo Info(FileName);
  switch (Result) {
  case rcNoFile:
    return Tr("the file does not exist");
  case rcFileError:
    // The folder test comes first because a folder can be unreadable too, and "it is a folder"
    // tells more.
    if (Info.isDir())
      return Tr("it is a folder");
    if (!Info.isReadable())
      return Tr("permission denied");
    // The limit is 4294967295 bytes: a file of just that size goes on to the general answer, one
    // byte more gets this one.
    if (Info.size() > int64_t(UINT32_MAX))
      return Tr("it is larger than 4 GB");
    return Tr("it could not be read");
  case rcUnknownKind:
    return Tr("it is neither a DLG file nor a module, ERF or HAK");
  default:
    return Tr("it is damaged");
  }
}

QString BadJson(const std::string& Message)
{
  return Tr("it is not a readable JSON form (%1)").arg(QString::fromStdString(Message));
}

QString JsonSaveRefused(const std::string& Message)
{
  return Tr("The conversation cannot be saved in the JSON form; nothing was written.\n\n%1")
      .arg(QString::fromStdString(Message));
}

QString HoldsNoDialogs()
{
  return Tr("it holds no dialogs");
}

QString OpenFailures(const QStringList& Failures)
{
  // One failure gets the singular heading; any other number, an empty list included, gets the
  // plural one.
  return (Failures.size() == 1 ? Tr("This file could not be opened:\n\n")
                               : Tr("These files could not be opened:\n\n")) +
         Failures.join(QLatin1Char('\n'));
}

QString FailedToOpenFile()
{
  return Tr("Failed to open file!");
}

QString SaveChangesQuestion(const QString& Name)
{
  return Tr("Save changes to %1?").arg(Name);
}

QString DialogInContainer(const QString& Name, const QString& Container)
{
  // Both values go into one arg call, so a Name that itself contains "%2" is not filled in by
  // Container.
  return Tr("%1 in %2").arg(Name, Container);
}

QString LoadFailureLine(const QString& Where, const QString& Dialog, const QString& Reason)
{
  // With a dialog named, a line reads like "inn.mod, dialog bard: it is damaged"; without one the
  // middle part goes.
  return Dialog.isEmpty() ? Tr("%1: %2").arg(Where, Reason) : Tr("%1, dialog %2: %3").arg(Where, Dialog, Reason);
}

QString Saved(const QString& Name)
{
  return Tr("%1 saved").arg(Name);
}

QString SavedInto(const QString& Name, const QString& Container)
{
  return Tr("%1 saved into %2").arg(Name, Container);
}

QString Closing(const QString& Name)
{
  return Tr("Closing %1").arg(Name);
}

QString LoadResult(TDlgLoadResult Result)
{
  switch (Result) {
  case dlrOK:
    return {};
  case dlrFailedToOpen:
    return Tr("Failed to open");
  // dlrInvalid shares the last return with any value outside the enumeration.
  case dlrInvalid:
    break;
  }
  return Tr("Invalid or corrupt DLG");
}

QString LeftOut(int Count)
{
  if (Count <= 0)
    return {};
  // One resource has a sentence of its own, since the verb and the pronouns change as well as the
  // number.
  if (Count == 1)
    return Tr("1 resource of this container lies past the end of its file and could not be read. Saving over "
              "the file would lose it; save under another name.");
  return Tr("%1 resources of this container lie past the end of its file and could not be read. Saving over "
            "the file would lose them; save under another name.")
      .arg(Count);
}

QString BadResName()
{
  // The first "1" is plain text; "%1" alone is replaced, by the name length limit.
  return Tr("A dialog's name is 1 to %1 characters: lowercase letters (a to z), digits and underscores.")
      .arg(ResRefLength);
}

QString ChartExportError(const QString& FileName, const TSaveError& Error)
{
  // FileName is filled in before the reason is appended, so percent signs in the reason stay as
  // they are.
  QString Text = Tr("The flowchart could not be written to %1.").arg(FileName);
  if (const QString Why = SaveFailureText(Error); !Why.isEmpty())
    Text += QStringLiteral("\n\n") + Why;
  return Text;
}

QString ChartTooBig()
{
  return Tr("The flowchart is too big to be drawn as a picture.");
}

} // namespace DocumentTexts
