// The texts the user reads about documents: opening, saving, closing. One
// place, so that a message is found and translated where its fellows are.
#pragma once

#include "Class_DlgLoader.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <QString>
#include <QStringList>

#include <string>

namespace DocumentTexts {

// A new document's name, and the one the close question uses for a
// document without any name.
QString NewDialogName();
QString UnnamedDialog();
// The save error, and on a line of its own why, when that is known.
QString SaveError(const TSaveError& Error);
// Why a file named to be opened could not be, from the opener's Result.
QString OpenFailureReason(const QString& FileName, TResultCode Result);
QString HoldsNoDialogs();
// A JSON-form file that could not be read: the place and what is wrong, as
// the reader tells it.
QString BadJson(const std::string& Message);
// A save in the JSON form refused before anything was written: the text it
// cannot hold, as the writer names it.
QString JsonSaveRefused(const std::string& Message);
// The files named to be opened that could not be, one a line.
QString OpenFailures(const QStringList& Failures);
QString FailedToOpenFile();
// "Save changes to Name?"
QString SaveChangesQuestion(const QString& Name);
// Name "in" Container: a dialog of a container in the close question.
QString DialogInContainer(const QString& Name, const QString& Container);
// One line of a failure told at the end: where, which dialog, why.
QString LoadFailureLine(const QString& Where, const QString& Dialog, const QString& Reason);
QString Saved(const QString& Name);
QString SavedInto(const QString& Name, const QString& Container);
QString Closing(const QString& Name);

// Why a conversation could not be loaded; empty for dlrOK.
QString LoadResult(TDlgLoadResult Result);
// Count resources of a container could not be read; empty for none.
QString LeftOut(int Count);
// A resource name that is none.
QString BadResName();

// The flowchart could not be written to FileName, and why when that is known.
QString ChartExportError(const QString& FileName, const TSaveError& Error);
// The flowchart is too big for an image.
QString ChartTooBig();

} // namespace DocumentTexts
