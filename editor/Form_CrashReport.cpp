/*
 * Shows an unexpected error as read-only text and returns the user's choice as the dialog's
 * result. The constructor stores kind and text, fills the box from ReportText and wires the
 * buttons. Copy puts the same ReportText on the clipboard and leaves the window open, while
 * Continue and Quit close it through done() with their own code.
 */
#include "Form_CrashReport.h"

#include "Class_Dialogs.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfmCrashReport::TfmCrashReport(const QString& Kind, const QString& Text, QWidget* Parent)
    : QDialog(Parent), FKind(Kind), FText(Text)
{
  setObjectName(QStringLiteral("fmCrashReport"));
  setWindowTitle(ApplicationTitle());
  setModal(true);

  auto* Icon = new QLabel(this);
  Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  auto* Intro = new QLabel(
      tr("An error occurred that Murmelo did not expect. Your open conversations are still there, and their "
         "unsaved changes have been kept: should Murmelo end now, the next start offers them back.\n"
         "Copy the report if you want to keep it, then continue working (save your work soon) or quit. "
         "Quitting closes every open conversation and offers to save each modified one."),
      this);
  Intro->setWordWrap(true);
  auto* Top = new QHBoxLayout;
  Top->addWidget(Icon, 0, Qt::AlignTop);
  Top->addWidget(Intro, 1);

  meReport = new QPlainTextEdit(this);
  meReport->setObjectName(QStringLiteral("meReport"));
  meReport->setReadOnly(true);
  meReport->setPlainText(ReportText());

  btCopy = new QPushButton(tr("&Copy report"), this);
  btCopy->setObjectName(QStringLiteral("btCopy"));
  btContinue = new QPushButton(tr("C&ontinue"), this);
  btContinue->setObjectName(QStringLiteral("btContinue"));
  // Enter continues, so a stray key press does not quit.
  btContinue->setDefault(true);
  btQuit = new QPushButton(tr("&Quit"), this);
  btQuit->setObjectName(QStringLiteral("btQuit"));
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(btCopy);
  Buttons->addStretch(1);
  Buttons->addWidget(btContinue);
  Buttons->addWidget(btQuit);

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Top);
  Layout->addWidget(meReport, 1);
  Layout->addLayout(Buttons);
  resize(520, 300);

  connect(btCopy, &QPushButton::clicked, this, Guarded(this, &TfmCrashReport::btCopyClick));
  // crContinue equals QDialog::Rejected, so Escape and the close box give the same answer as this
  // button.
  connect(btContinue, &QPushButton::clicked, this, Guarded([this] { done(crContinue); }));
  connect(btQuit, &QPushButton::clicked, this, Guarded([this] { done(crQuit); }));
}

QString TfmCrashReport::ReportText() const
{
  if (FText.isEmpty())
    return FKind + QLatin1Char('\n');
  // Both values go in with one arg call, so a "%1" inside the error text stays as it is. Kind
  // "Error" with text "Disk full" gives "Error: Disk full" and a line break.
  return tr("%1: %2\n").arg(FKind, FText);
}

void TfmCrashReport::btCopyClick()
{
  QApplication::clipboard()->setText(ReportText());
}
