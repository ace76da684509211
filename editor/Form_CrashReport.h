// The report window of the crash reporter: shows the kind and text of an
// error that no code handled, lets the user copy the report, and asks whether
// to keep working or to quit (quitting still closes every open conversation
// the normal way, offering to save each modified one). By the time it shows,
// the unsaved changes of every document are in their recovery files.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfmCrashReport : public QDialog
{
  Q_OBJECT

public:
  // The result codes the window closes with.
  enum { crContinue = QDialog::Rejected, crQuit = 2 };

  TfmCrashReport(const QString& Kind, const QString& Text, QWidget* Parent = nullptr);

  QString Kind() const { return FKind; }
  QString Text() const { return FText; }
  // The report as it is shown and copied: "Kind: Text", or the kind alone.
  QString ReportText() const;

  QPlainTextEdit* meReport;
  QPushButton* btCopy;
  QPushButton* btContinue;
  QPushButton* btQuit;

private Q_SLOTS:
  void btCopyClick();

private:
  QString FKind;
  QString FText;
};
