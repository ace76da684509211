/*
 * Turns the documents found by FindLeftBehind into a modal list and carries out what the user
 * picks there. OfferLeftBehind keeps its own list and hands the window a copy; the row number is
 * the one link between the two, so the rows must stay in the order of the list. The window itself
 * changes no document: it holds the choices, which are read back after it closes. Restored
 * documents then go to the document manager, its keeper is flushed, and after that the folders
 * left empty are removed.
 */
#include "Form_Recovery.h"

#include "Class_Dialogs.h"
#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Header_Guarded.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The loop that sizes the columns runs from rlName to rlTime, and the header labels follow this
// order, so a new column needs its place in both.
enum TRecoveryListColumn { rlName, rlOrigin, rlTime, rlChoice, rlNote };
// Wide enough for a module a few folders down; the dialog starts 860 wide.
constexpr int MaxOriginWidth = 340;

} // namespace

// A row's choice lives in its combo box alone, as the entry's data; Choice and SetChoice work on
// that data, so the translated captions play no part.
TfmRecovery::TfmRecovery(std::vector<TRecoveredDocument> Documents, QWidget* Parent)
    : QDialog(Parent), FDocuments(std::move(Documents))
{
  setObjectName(QStringLiteral("fmRecovery"));
  setWindowTitle(tr("Recover unsaved changes"));
  setModal(true);

  auto* Intro = new QLabel(tr("Murmelo ended last time before these conversations were saved, and kept their "
                              "unsaved changes. Choose what to do with each: a restored conversation opens with "
                              "its changes and saves to where it came from."),
                           this);
  Intro->setWordWrap(true);

  lvRecovered = new QTreeWidget(this);
  lvRecovered->setObjectName(QStringLiteral("lvRecovered"));
  lvRecovered->setRootIsDecorated(false);
  lvRecovered->setSelectionMode(QAbstractItemView::NoSelection);
  lvRecovered->setHeaderLabels({tr("Conversation"), tr("Came from"), tr("Changed"), tr("What to do"), tr("Note")});
  for (const TRecoveredDocument& Doc : FDocuments) {
    auto* Item = new QTreeWidgetItem(lvRecovered);
    Item->setText(rlName, Doc.Name);
    Item->setText(rlOrigin, Recovery::OriginText(Doc));
    Item->setToolTip(rlOrigin, Recovery::OriginText(Doc));
    Item->setText(rlTime, QLocale().toString(Doc.Time.toLocalTime(), QLocale::ShortFormat));
    Item->setText(rlNote, Doc.Damage);
    Item->setToolTip(rlNote, Doc.Damage);
    auto* Box = new QComboBox(lvRecovered);
    Box->setObjectName(QStringLiteral("cbChoice"));
    if (Doc.Damage.isEmpty())
      Box->addItem(tr("Restore"), int(rvRestore));
    Box->addItem(tr("Discard"), int(rvDiscard));
    Box->addItem(tr("Keep for later"), int(rvKeep));
    // A file that cannot be read is kept unless the user says otherwise.
    Box->setCurrentIndex(Box->findData(int(Doc.Damage.isEmpty() ? rvRestore : rvKeep)));
    lvRecovered->setItemWidget(Item, rlChoice, Box);
  }
  for (int Column = rlName; Column <= rlTime; ++Column)
    lvRecovered->resizeColumnToContents(Column);
  // A module deep in the user's folders would push the choices out of
  // sight; its path is shortened in the middle, whole in the tooltip.
  lvRecovered->setTextElideMode(Qt::ElideMiddle);
  // A path that needs 500 pixels is cut to 340; one that needs 200 keeps its 200.
  lvRecovered->setColumnWidth(rlOrigin, std::min(lvRecovered->columnWidth(rlOrigin), MaxOriginWidth));
  // The boxes are widgets of their own, which the column's contents do not
  // count.
  int ChoiceWidth = lvRecovered->header()->sectionSizeHint(rlChoice);
  for (int Row = 0; Row < lvRecovered->topLevelItemCount(); ++Row)
    if (const QComboBox* Box = ChoiceBox(Row))
      ChoiceWidth = std::max(ChoiceWidth, Box->sizeHint().width());
  lvRecovered->setColumnWidth(rlChoice, ChoiceWidth);
  // The note column is there for damaged files only.
  const bool AnyDamaged = std::any_of(FDocuments.begin(), FDocuments.end(),
                                      [](const TRecoveredDocument& Doc) { return !Doc.Damage.isEmpty(); });
  lvRecovered->setColumnHidden(rlNote, !AnyDamaged);

  btOK = new QPushButton(tr("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btLater = new QPushButton(tr("Keep all for later"), this);
  btLater->setObjectName(QStringLiteral("btLater"));
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(btOK);
  Buttons->addWidget(btLater);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Intro);
  Layout->addWidget(lvRecovered, 1);
  Layout->addLayout(Buttons);
  resize(AnyDamaged ? 1000 : 860, 300);

  // The dialog's result carries the answer for the whole window: accept lets the boxes count,
  // reject makes the caller keep every document whatever they show.
  connect(btOK, &QPushButton::clicked, this, Guarded([this] { accept(); }));
  connect(btLater, &QPushButton::clicked, this, Guarded([this] { reject(); }));
}

// Gives null for a row that does not exist, and its callers check for that.
QComboBox* TfmRecovery::ChoiceBox(int Row) const
{
  QTreeWidgetItem* Item = lvRecovered->topLevelItem(Row);
  return Item ? qobject_cast<QComboBox*>(lvRecovered->itemWidget(Item, rlChoice)) : nullptr;
}

TRecoveryChoice TfmRecovery::Choice(int Row) const
{
  const QComboBox* Box = ChoiceBox(Row);
  // Without a box the answer is the choice that loses nothing.
  return Box ? TRecoveryChoice(Box->currentData().toInt()) : rvKeep;
}

void TfmRecovery::SetChoice(int Row, TRecoveryChoice Choice)
{
  // findData gives -1 for an entry the box lacks, such as Restore in a damaged row; setting that
  // index would leave the box with no choice.
  if (QComboBox* Box = ChoiceBox(Row); Box && Box->findData(int(Choice)) >= 0)
    Box->setCurrentIndex(Box->findData(int(Choice)));
}

namespace Recovery {

QString OriginText(const TRecoveredDocument& Recovered)
{
  switch (Recovered.Origin) {
  case roFile:
    return Recovered.FileName;
  case roResource:
    return TfmRecovery::tr("%1.dlg in %2").arg(Recovered.ResName, Recovered.FileName);
  case roNew:
    break;
  }
  return TfmRecovery::tr("A new conversation, never saved");
}

QStringList OfferLeftBehind(QWidget* Window, TDocumentManager& Documents)
{
  const std::vector<TRecoveredDocument> Found = FindLeftBehind();
  if (Found.empty())
    return {};
  TfmRecovery Form(Found, Window);
  const bool Accepted = Dialogs().RunModal(Form) == QDialog::Accepted;
  QStringList Restored;
  QStringList Failures;
  QStringList Folders;
  for (int Row = 0; Row < static_cast<int>(Found.size()); ++Row) {
    const TRecoveredDocument& Doc = Found[static_cast<size_t>(Row)];
    // Every row's folder is noted once, whatever the choice: three documents in one folder lead to
    // one attempt to remove it.
    if (!Folders.contains(Doc.Folder))
      Folders << Doc.Folder;
    // A window that was not accepted counts as keep for all rows, even where a box still shows
    // Restore.
    switch (Accepted ? Form.Choice(Row) : rvKeep) {
    case rvRestore: {
      QString Why;
      std::unique_ptr<TDlgDocument> Document = Restore(Doc, &Why);
      // A failed restore is noted and the loop goes on, so one bad document does not hold up the
      // rest; the reasons are shown together at the end.
      if (!Document) {
        Failures << Doc.Name + QStringLiteral(": ") + Why;
        break;
      }
      Documents.AddRestored(std::move(Document), Doc);
      // A new conversation has no file to name, so it is left out of the list returned.
      if (Doc.Origin != roNew && !Doc.FileName.isEmpty())
        Restored << Doc.FileName;
      break;
    }
    case rvDiscard:
      Discard(Doc);
      break;
    case rvKeep:
      break;
    }
  }
  // The restored documents' old files go once their new ones are written.
  if (TRecoveryKeeper* Keeper = Documents.Recovery())
    Keeper->Flush();
  // Runs after the discards and the flush, so that a folder they have emptied can go too.
  for (const QString& Folder : Folders)
    RemoveFolderIfEmpty(Folder);
  if (!Failures.isEmpty())
    ShowError(Window, TfmRecovery::tr("These conversations could not be restored; their recovered files are kept "
                                      "and offered again at the next start:\n\n%1")
                          .arg(Failures.join(QLatin1Char('\n'))));
  return Restored;
}

} // namespace Recovery
