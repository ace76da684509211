/*
 * Collects what to find and where to look, and searches nothing itself. The constructor fills the
 * controls from the caller's options and connects them to FollowState, which enables Find only
 * while the input is complete. Options, Scope and Path read the controls directly, so the caller
 * must ask them before the dialog is destroyed. The three radio buttons share the group box as
 * their parent, which makes Qt keep them exclusive.
 */
#include "Form_FindInFiles.h"

#include "Class_Dialogs.h"
#include "Header_Guarded.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmFindInFiles::TfmFindInFiles(QWidget* Parent, const TDlgSearchOptions& Options, const QString& CurrentContainer)
    : QDialog(Parent), FOptions(Options), FCurrentContainer(CurrentContainer)
{
  setObjectName(QStringLiteral("fmFindInFiles"));
  setWindowTitle(tr("Find In Files"));
  edPattern = new QLineEdit(QString::fromStdU16String(Options.Pattern), this);
  edPattern->setObjectName(QStringLiteral("edPattern"));
  ckMatchCase = new QCheckBox(tr("Match case"), this);
  ckMatchCase->setChecked(Options.MatchCase);
  ckWholeWords = new QCheckBox(tr("Whole words"), this);
  ckWholeWords->setChecked(Options.WholeWords);
  ckRegular = new QCheckBox(tr("Regular expression"), this);
  ckRegular->setChecked(Options.RegularExpression);

  auto* Where = new QGroupBox(tr("Search"), this);
  rbOpenDocuments = new QRadioButton(tr("The open conversations"), Where);
  rbOpenDocuments->setObjectName(QStringLiteral("rbOpenDocuments"));
  // The caption shows the bare file name; the full path stays in FCurrentContainer for Path().
  rbCurrentContainer = new QRadioButton(
      CurrentContainer.isEmpty() ? tr("The current conversation's container")
                                 : tr("Every conversation of %1").arg(QFileInfo(CurrentContainer).fileName()),
      Where);
  rbCurrentContainer->setObjectName(QStringLiteral("rbCurrentContainer"));
  // Without a container this choice is greyed, and the open conversations are preselected below
  // instead.
  rbCurrentContainer->setEnabled(!CurrentContainer.isEmpty());
  rbPath = new QRadioButton(tr("A container, a conversation file or a source folder:"), Where);
  rbPath->setObjectName(QStringLiteral("rbPath"));
  edPath = new QLineEdit(Where);
  edPath->setObjectName(QStringLiteral("edPath"));
  btFile = new QPushButton(tr("File..."), Where);
  btFile->setObjectName(QStringLiteral("btFile"));
  btFolder = new QPushButton(tr("Folder..."), Where);
  btFolder->setObjectName(QStringLiteral("btFolder"));
  (CurrentContainer.isEmpty() ? rbOpenDocuments : rbCurrentContainer)->setChecked(true);

  auto* WhereLayout = new QGridLayout(Where);
  WhereLayout->addWidget(rbOpenDocuments, 0, 0, 1, 3);
  WhereLayout->addWidget(rbCurrentContainer, 1, 0, 1, 3);
  WhereLayout->addWidget(rbPath, 2, 0, 1, 3);
  WhereLayout->addWidget(edPath, 3, 0);
  WhereLayout->addWidget(btFile, 3, 1);
  WhereLayout->addWidget(btFolder, 3, 2);
  WhereLayout->setColumnStretch(0, 1);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  // The accept role makes a click on Find arrive as the box's accepted signal, which closes the
  // dialog.
  btFind = Buttons->addButton(tr("Find"), QDialogButtonBox::AcceptRole);
  btFind->setObjectName(QStringLiteral("btFind"));
  btFind->setDefault(true);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* PatternRow = new QHBoxLayout;
  auto* PatternLabel = new QLabel(tr("Find:"), this);
  PatternLabel->setBuddy(edPattern);
  PatternRow->addWidget(PatternLabel);
  PatternRow->addWidget(edPattern, 1);
  auto* OptionsRow = new QHBoxLayout;
  OptionsRow->addWidget(ckMatchCase);
  OptionsRow->addWidget(ckWholeWords);
  OptionsRow->addWidget(ckRegular);
  OptionsRow->addStretch(1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(PatternRow);
  Layout->addLayout(OptionsRow);
  Layout->addWidget(Where);
  Layout->addWidget(Buttons);
  resize(460, sizeHint().height());

  connect(btFile, &QPushButton::clicked, this, Guarded([this] {
            const QString Name = Dialogs().OpenFileName(
                this, tr("Search a File"), edPath->text(),
                tr("Conversations and containers (*.dlg *.mod *.sav *.erf *.hak *.nwm);;All files (*)"));
            // Cancel gives an empty name and changes nothing. Choosing the name already in the box
            // makes setText emit no textChanged, so the radio button is checked here as well.
            if (!Name.isEmpty()) {
              edPath->setText(Name);
              rbPath->setChecked(true);
            }
          }));
  connect(btFolder, &QPushButton::clicked, this, Guarded([this] {
            const QString Name = Dialogs().FolderName(this, tr("Search a Source Folder"), edPath->text());
            if (!Name.isEmpty()) {
              edPath->setText(Name);
              rbPath->setChecked(true);
            }
          }));
  // A change of scope toggles two buttons, one off and one on, so FollowState runs twice; it only
  // recomputes one state, so the repeat does no harm.
  for (QObject* Control : std::initializer_list<QObject*>{rbOpenDocuments, rbCurrentContainer, rbPath})
    connect(static_cast<QRadioButton*>(Control), &QRadioButton::toggled, this, Guarded([this] { FollowState(); }));
  connect(edPattern, &QLineEdit::textChanged, this, Guarded([this] { FollowState(); }));
  // Typing a path selects the path scope. Emptying the box leaves the scope alone, and FollowState
  // then disables Find if that scope is chosen.
  connect(edPath, &QLineEdit::textChanged, this, Guarded([this] {
            if (!edPath->text().isEmpty())
              rbPath->setChecked(true);
            FollowState();
          }));
  // The controls were filled before their signals were connected, so the first state of Find is
  // worked out here.
  FollowState();
}

void TfmFindInFiles::FollowState()
{
  // The path counts only while its scope is chosen: the pattern "gold" with an empty path enables
  // Find for the open conversations, but not for rbPath.
  btFind->setEnabled(!edPattern->text().isEmpty() && (!rbPath->isChecked() || !edPath->text().isEmpty()));
}

TDlgSearchOptions TfmFindInFiles::Options() const
{
  // Starting from the options passed in carries along whatever this window has no control for.
  TDlgSearchOptions Options = FOptions;
  Options.Pattern = edPattern->text().toStdU16String();
  Options.MatchCase = ckMatchCase->isChecked();
  Options.WholeWords = ckWholeWords->isChecked();
  Options.RegularExpression = ckRegular->isChecked();
  return Options;
}

TfmFindInFiles::TScope TfmFindInFiles::Scope() const
{
  if (rbCurrentContainer->isChecked())
    return fsCurrentContainer;
  if (rbPath->isChecked())
    return fsPath;
  return fsOpenDocuments;
}

QString TfmFindInFiles::Path() const
{
  switch (Scope()) {
  case fsCurrentContainer:
    return FCurrentContainer;
  case fsPath:
    return edPath->text();
  case fsOpenDocuments:
    break;
  }
  // The open conversations have no path, so the result is empty for them.
  return {};
}
