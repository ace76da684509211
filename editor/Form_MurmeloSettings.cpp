// What the main window remembers between runs: where it stood and how big,
// maximised or not, its splitters, the pages shown, and the files opened
// lately, offered on the Open button's arrow.
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Class_Settings.h"
#include "Header_Guarded.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString TreeSplitKey = QStringLiteral("Window/TreeSplitter");
const QString PanelSplitKey = QStringLiteral("Window/PanelSplitter");
// The splitters between a script page's parameters and its preview, by
// their names, which are their keys.
const char* const ScriptPageSplits[] = {"tsActiveSplit", "tsScriptSplit"};
const QString PageKey = QStringLiteral("Window/Page");
const QString PanelPageKey = QStringLiteral("Window/PanelPage");

void KeepRecent(const TDlgDocument& Rec)
{
  const QString Name = QFile::decodeName(QByteArray::fromStdString(Rec.NamingFileName()));
  if (!Name.isEmpty() && QFileInfo(Name).isFile())
    TSettings::AddRecentFile(Name);
}

} // namespace

void TfmMurmelo::RestoreSettings()
{
  std::unique_ptr<QSettings> Store = TSettings::Open();
  if (Store->contains(GeometryKey))
    restoreGeometry(Store->value(GeometryKey).toByteArray());
  mnRecent = new QMenu(tbtOpen);
  mnRecent->setObjectName(QStringLiteral("mnRecent"));
  tbtOpen->setMenu(mnRecent);
  tbtOpen->setPopupMode(QToolButton::MenuButtonPopup);
  connect(mnRecent, &QMenu::aboutToShow, this, Guarded([this] {
            mnRecent->clear();
            const QStringList Files = TSettings::RecentFiles();
            for (const QString& File : Files) {
              QAction* Item = mnRecent->addAction(File);
              connect(Item, &QAction::triggered, this, Guarded([this, File] { OpenFiles({File}); }));
            }
            if (Files.isEmpty())
              mnRecent->addAction(tr("No recent files"))->setEnabled(false);
          }));
  // A document read from a file, or saved to one, is a recent file.
  connect(Documents(), &TDocumentManager::DocumentCreated, this, Guarded([this](TDlgDocument& Rec) {
            KeepRecent(Rec);
            connect(&Rec, &TDlgDocument::NameChanged, this, Guarded([&Rec] { KeepRecent(Rec); }));
          }));
}

void TfmMurmelo::showEvent(QShowEvent* Event)
{
  QMainWindow::showEvent(Event);
  if (FSplittersRestored)
    return;
  FSplittersRestored = true;
  // Once the window stands at its size, with the data page shown so that
  // its splitter is laid out too; the pages follow.
  QTimer::singleShot(0, this, Guarded([this] {
    std::unique_ptr<QSettings> Store = TSettings::Open();
    // The sizes the window could give become the ones the splitters keep:
    // else a taller window would first grow the panel back to the size it
    // was asked for before the tree got anything.
    Split1->setSizes(Split1->sizes());
    jSplit->setSizes(jSplit->sizes());
    if (Store->contains(TreeSplitKey))
      Split1->restoreState(Store->value(TreeSplitKey).toByteArray());
    if (Store->contains(PanelSplitKey))
      jSplit->restoreState(Store->value(PanelSplitKey).toByteArray());
    for (const char* Name : ScriptPageSplits) {
      const QString Key = QStringLiteral("Window/") + QLatin1String(Name);
      if (auto* Split = findChild<QSplitter*>(QLatin1String(Name)); Split && Store->contains(Key))
        Split->restoreState(Store->value(Key).toByteArray());
    }
    const int Page = Store->value(PageKey, -1).toInt();
    if (Page >= 0 && Page < pcPages->count())
      pcPages->setCurrentIndex(Page);
    const int PanelPage = Store->value(PanelPageKey, -1).toInt();
    if (PanelPage >= 0 && PanelPage < pcContext->count())
      pcContext->setCurrentIndex(PanelPage);
  }));
}

QStringList TfmMurmelo::OpenFileNames() const
{
  QStringList Names;
  for (int i = 0; i < Manager->Count(); ++i) {
    const QString Name = QFile::decodeName(QByteArray::fromStdString(Manager->Document(i)->NamingFileName()));
    if (!Name.isEmpty() && QFileInfo(Name).isFile() && !Names.contains(Name))
      Names << Name;
  }
  return Names;
}

void TfmMurmelo::SaveSettings()
{
  std::unique_ptr<QSettings> Store = TSettings::Open();
  Store->setValue(GeometryKey, saveGeometry());
  Store->setValue(TreeSplitKey, Split1->saveState());
  Store->setValue(PanelSplitKey, jSplit->saveState());
  for (const char* Name : ScriptPageSplits)
    if (auto* Split = findChild<QSplitter*>(QLatin1String(Name)))
      Store->setValue(QStringLiteral("Window/") + QLatin1String(Name), Split->saveState());
  Store->setValue(PageKey, pcPages->currentIndex());
  Store->setValue(PanelPageKey, pcContext->currentIndex());
}
