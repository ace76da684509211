/*
 * These tests drive the file wizard by clicking its buttons, typing into its widgets and reading
 * its results once it has closed. File dialogs and message boxes are answered by a
 * TScriptedDialogs object, which takes file names and answers queued beforehand and records what
 * was asked. A test therefore queues its answers first, clicks Next, and then checks the page, the
 * recorded messages and the wizard's state. The open flow ends with a chosen file and selected
 * names, the save flow with a target and a resource name. Settings outlive a single wizard, so a
 * test that changes them can affect later ones.
 */
#include "Form_Wiz.h"

#include "Class_DlgDocument.h"
#include "Class_Settings.h"
#include "Class_Stream.h"
#include "Fixtures.h"
#include "TestDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace {

QString Fixture(const char* Relative)
{
  return QString::fromStdString(FixturePath(Relative));
}

// Both paths are built during static initialisation, before a test body runs, so Fixture must not
// depend on anything a test sets up.
const QString SampleMod = Fixture("mod/sample.mod");
const QString StandaloneDlg = Fixture("dlg/1to4.dlg");
// The dialogs of sample.mod, in the order the container holds them.
const QStringList SampleDialogs = {QStringLiteral("wheelbarrow"),   QStringLiteral("shroom1"),
                                   QStringLiteral("ta_dibbler"),    QStringLiteral("legionmerch"),
                                   QStringLiteral("pgs_messenger"), QStringLiteral("1to4")};

// Takes hidden rows too, so the result does not shrink when a filter is set; ShownCaptions is the
// one that leaves them out.
QStringList Captions(const QListWidget* List)
{
  QStringList Result;
  for (int i = 0; i < List->count(); ++i)
    Result << List->item(i)->text();
  return Result;
}

// Walks the rows instead of asking the list for its selection, so the captions come in row order
// whatever order they were selected in. The comparisons in the tests depend on that order.
QStringList SelectedCaptions(const QListWidget* List)
{
  QStringList Result;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->isSelected())
      Result << List->item(i)->text();
  return Result;
}

// Reads the item's own hidden flag, so an item that is merely scrolled out of view still counts as
// shown.
QStringList ShownCaptions(const QListWidget* List)
{
  QStringList Result;
  for (int i = 0; i < List->count(); ++i)
    if (!List->item(i)->isHidden())
      Result << List->item(i)->text();
  return Result;
}

// Gives each test a wizard already on screen and scripted dialogs to answer it. The helpers
// contain ASSERT checks, which only return from the helper itself, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
class Wizard : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A folder kept by an earlier test would move where the file dialogs start.
    for (const char* Kind : {"open", "save-dlg", "save-module"})
      TSettings::SetValue(QStringLiteral("Folders/") + QLatin1String(Kind), QVariant());
    // The wizard is made after the settings are cleared and is shown at once, because Finished and
    // Cancelled read an invisible wizard as one that has ended.
    Wiz = std::make_unique<TfmWiz>();
    Wiz->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Wiz.get()));
  }

  // The click runs to its end before this returns, including any file dialog or question it
  // raises, so Script must hold the answers beforehand. On a disabled button the click does
  // nothing.
  void Next() { Wiz->btNext->click(); }
  bool Finished() const { return !Wiz->isVisible() && Wiz->result() == QDialog::Accepted; }
  // A dialog that has not ended also reports Rejected, since that is the initial result of 0. Only
  // the visibility check tells a cancelled wizard from one still open.
  bool Cancelled() const { return !Wiz->isVisible() && Wiz->result() == QDialog::Rejected; }

  void OpenSampleModule()
  {
    Wiz->StartOpen();
    // A queued name serves one file dialog only. A further Next without a new name counts as a
    // cancelled dialog, which several tests rely on.
    Script.FileNames = {SampleMod};
    Next();
    ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
  }

  // Relies on the module choice being the one checked at the start. ResName is the name offered on
  // the name page, where it may be changed, for instance to small letters.
  void SaveIntoSampleModule(const QString& ResName)
  {
    Wiz->StartSave(ResName);
    Script.FileNames = {SampleMod};
    Next();
    ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickSave);
  }

  // Expects exactly one recorded message, so a test that calls it in a loop must clear
  // Script.Messages before each round. Page is the page the wizard must still be on, as a failed
  // open neither moves on nor keeps a file.
  void ExpectOpenError(int Page)
  {
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Kind, mkError);
    EXPECT_EQ(Script.Messages[0].Buttons, mbOK);
    EXPECT_EQ(
        Script.Messages[0].Text,
        QStringLiteral("The file could not be opened. It is either corrupt, or already in use.\n\nIf you "
                       "have the file open (in the Toolset, for instance), close it, then try again."));
    EXPECT_EQ(Wiz->CurrentPage(), Page);
    EXPECT_EQ(Wiz->File(), nullptr);
    EXPECT_TRUE(Wiz->isVisible());
  }

  // Declared before Wiz so that it is destroyed after it: the wizard never outlives the dialogs
  // that answer for it.
  TScriptedDialogs Script;
  std::unique_ptr<TfmWiz> Wiz;
};

TEST_F(Wizard, StartsOnTheOpenPageWithNextFocused)
{
  Wiz->StartOpen();
  // Qt reports a focus widget only for the active window, so without this step the focus check
  // below would see nothing.
  QApplication::setActiveWindow(Wiz.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Wiz.get()));
  EXPECT_EQ(Wiz->windowTitle(), QStringLiteral("Yet another wizard"));
  EXPECT_EQ(Wiz->size(), QSize(400, 300));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(Wiz->minimumSize(), Wiz->maximumSize());
  EXPECT_EQ(QApplication::focusWidget(), Wiz->btNext);
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piOpen);
  EXPECT_TRUE(Wiz->rbOpenMod->isChecked());
  EXPECT_TRUE(Wiz->rbSaveMod->isChecked());
  EXPECT_FALSE(Wiz->btBack->isEnabled());
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Next >"));
  EXPECT_EQ(Wiz->btCancel->text(), QStringLiteral("&Cancel"));
  EXPECT_EQ(Wiz->btBack->text(), QStringLiteral("< &Back"));
}

TEST_F(Wizard, OpensAModuleAndListsItsDialogsInContainerOrder)
{
  NEED_FIXTURES();
  // The spy must be attached before the module is opened, because the progress bar moves and is
  // hidden again within the one click on Next.
  QSignalSpy Progress(Wiz->pbProgress, &QProgressBar::valueChanged);
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  EXPECT_EQ(Script.FileDialogKinds, QStringList{QStringLiteral("open")});
  EXPECT_EQ(Script.FileDialogFilters,
            QStringList{QStringLiteral("Resource files (*.mod *.sav *.erf *.hak *.nwm)")});
  EXPECT_EQ(Wiz->FileName(), SampleMod);
  ASSERT_NE(Wiz->File(), nullptr);
  EXPECT_TRUE(Wiz->File()->IsContainer());
  EXPECT_EQ(Captions(Wiz->lvPickOpen), SampleDialogs);
  EXPECT_TRUE(SelectedCaptions(Wiz->lvPickOpen).isEmpty());
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Finish"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_TRUE(Wiz->btBack->isEnabled());
  // The bar followed the reader through all 22 resources and is gone again.
  EXPECT_GE(Progress.count(), 2);
  EXPECT_EQ(Wiz->pbProgress->maximum(), 22);
  EXPECT_TRUE(Wiz->pbProgress->isHidden());
  // No override cursor may be left over, or the whole application would keep showing it after the
  // file is read.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Row 4 is selected before row 1, yet SelectedNames gives shroom1 (row 1) before pgs_messenger
  // (row 4): the names follow the list, not the order of selection.
  Wiz->lvPickOpen->item(4)->setSelected(true);
  Wiz->lvPickOpen->item(1)->setSelected(true);
  Next();
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->SelectedNames(), (QStringList{QStringLiteral("shroom1"), QStringLiteral("pgs_messenger")}));
  // TakeFile hands ownership to the caller and leaves File() null, while the selected names can
  // still be read. The names carry no extension, so ".dlg" is added to find the resource.
  std::unique_ptr<TKovaFile> File = Wiz->TakeFile();
  ASSERT_NE(File, nullptr);
  EXPECT_EQ(File->PickResource(Wiz->SelectedNames()[0].toLatin1().toStdString() + ".dlg"), rcOK);
  EXPECT_EQ(Wiz->File(), nullptr);
}

// Enter from the list or a choice goes on, as the default button, whichever
// widget was clicked last: Cancel, first among the buttons, is never the default.
TEST_F(Wizard, EnterInTheListOrOnAChoiceGoesOn)
{
  NEED_FIXTURES();
  Wiz->StartOpen();
  Script.FileNames = {SampleMod};
  Wiz->rbOpenMod->setFocus();
  // The key goes to the radio button, not to Next, so the page changes only if the dialog passes
  // Enter on to its default button.
  QTest::keyClick(Wiz->rbOpenMod, Qt::Key_Return);
  ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
  Wiz->lvPickOpen->setFocus();
  Wiz->lvPickOpen->item(2)->setSelected(true);
  QTest::keyClick(Wiz->lvPickOpen, Qt::Key_Return);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->SelectedNames(), QStringList{QStringLiteral("ta_dibbler")});
}

// The name pages take the keys at once: the list finds a name as it is
// typed, the name box replaces the offered name; Enter finishes either.
TEST_F(Wizard, TheNamePagesStartWithTheFocusInTheNames)
{
  NEED_FIXTURES();
  QApplication::setActiveWindow(Wiz.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Wiz.get()));
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  EXPECT_EQ(QApplication::focusWidget(), Wiz->lvPickOpen);
  // Of the six names only legionmerch begins with "leg", so the list's keyboard search must end on
  // it and select it.
  QTest::keyClicks(Wiz->lvPickOpen, QStringLiteral("leg"));
  EXPECT_EQ(SelectedCaptions(Wiz->lvPickOpen), QStringList{QStringLiteral("legionmerch")});
  QTest::keyClick(Wiz->lvPickOpen, Qt::Key_Return);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->SelectedNames(), QStringList{QStringLiteral("legionmerch")});

  // The first wizard has ended, so the save flow gets a new one, which must be shown and activated
  // again for the focus checks to mean anything.
  Wiz = std::make_unique<TfmWiz>();
  Wiz->show();
  QApplication::setActiveWindow(Wiz.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Wiz.get()));
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  EXPECT_EQ(QApplication::focusWidget(), Wiz->leResName);
  // The offered name is selected as a whole, so typing replaces it. Without the selection the keys
  // below would give "talknewtalk" instead of "newtalk".
  EXPECT_EQ(Wiz->leResName->selectedText(), QStringLiteral("talk"));
  QTest::keyClicks(Wiz->leResName, QStringLiteral("newtalk"));
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("newtalk"));
  QTest::keyClick(Wiz->leResName, Qt::Key_Return);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("newtalk"));
}

// A page started for a file named elsewhere takes the focus when it is shown.
TEST_F(Wizard, StartPickPutsTheFocusInTheList)
{
  NEED_FIXTURES();
  // SetUp has already shown the wizard. It is hidden here so that the pick page is prepared while
  // invisible and the focus has to arrive with the later show.
  Wiz->hide();
  ASSERT_TRUE(Wiz->StartPick(SampleMod));
  Wiz->show();
  QApplication::setActiveWindow(Wiz.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Wiz.get()));
  EXPECT_EQ(QApplication::focusWidget(), Wiz->lvPickOpen);
}

TEST_F(Wizard, TheFilterNarrowsThePickList)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  // The filter ignores case and matches anywhere in a name: "RO" is found in wheelbarrow and in
  // shroom1, and in none of the other four.
  QTest::keyClicks(Wiz->edPickFilter, QStringLiteral("RO"));
  EXPECT_EQ(ShownCaptions(Wiz->lvPickOpen),
            (QStringList{QStringLiteral("wheelbarrow"), QStringLiteral("shroom1")}));
  // Select all takes only what is shown; a name the filter hides later is
  // dropped from the selection.
  Wiz->lvPickOpen->setFocus();
  // Selecting all must skip hidden rows, otherwise names the user cannot see would be opened on
  // Finish.
  QTest::keyClick(Wiz->lvPickOpen, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Wiz->SelectedNames(), (QStringList{QStringLiteral("wheelbarrow"), QStringLiteral("shroom1")}));
  // The filter now reads "ROo". shroom1 contains "roo", but wheelbarrow goes on with "row", so it
  // is hidden and also leaves the selection.
  QTest::keyClick(Wiz->edPickFilter, Qt::Key_O);
  EXPECT_EQ(ShownCaptions(Wiz->lvPickOpen), QStringList{QStringLiteral("shroom1")});
  EXPECT_EQ(Wiz->SelectedNames(), QStringList{QStringLiteral("shroom1")});
  Wiz->edPickFilter->setText(QStringLiteral("nothing_like_it"));
  EXPECT_TRUE(ShownCaptions(Wiz->lvPickOpen).isEmpty());
  // Hiding the last selected row empties the selection, so a filter that matches nothing leaves
  // nothing to open.
  EXPECT_TRUE(Wiz->SelectedNames().isEmpty());
  Wiz->edPickFilter->clear();
  EXPECT_EQ(ShownCaptions(Wiz->lvPickOpen), SampleDialogs);

  // Down goes from the filter into the list; Enter in the filter finishes.
  Wiz->edPickFilter->setFocus();
  QTest::keyClick(Wiz->edPickFilter, Qt::Key_Down);
  EXPECT_TRUE(Wiz->lvPickOpen->hasFocus());
  QTest::keyClicks(Wiz->edPickFilter, QStringLiteral("dib"));
  // Hidden items keep their rows, so row 2 is still ta_dibbler although it is the only name the
  // filter "dib" shows.
  Wiz->lvPickOpen->item(2)->setSelected(true);
  QTest::keyClick(Wiz->edPickFilter, Qt::Key_Return);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->SelectedNames(), QStringList{QStringLiteral("ta_dibbler")});
}

TEST_F(Wizard, TheListsSortByNameAndTheChoiceIsKept)
{
  NEED_FIXTURES();
  const QStringList ByName = {QStringLiteral("1to4"),          QStringLiteral("legionmerch"),
                              QStringLiteral("pgs_messenger"), QStringLiteral("shroom1"),
                              QStringLiteral("ta_dibbler"),    QStringLiteral("wheelbarrow")};
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  EXPECT_FALSE(Wiz->cbSortByName->isChecked());
  // In container order row 1 is shroom1; after sorting it stands at row 3. The selection has to
  // follow the item and not the row number.
  Wiz->lvPickOpen->item(1)->setSelected(true); // shroom1
  Wiz->cbSortByName->click();
  EXPECT_EQ(Captions(Wiz->lvPickOpen), ByName);
  EXPECT_EQ(Wiz->SelectedNames(), QStringList{QStringLiteral("shroom1")});
  EXPECT_TRUE(TSettings::Value(QStringLiteral("Wizard/SortByName")).toBool());

  // The next wizard sorts at once, the name page too, and a typed name still
  // finds its own item.
  Wiz = std::make_unique<TfmWiz>();
  Wiz->show();
  EXPECT_TRUE(Wiz->cbSortByName->isChecked());
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  EXPECT_EQ(Captions(Wiz->lvPickSave), ByName);
  Wiz->leResName->setText(QStringLiteral("ta_dibbler"));
  EXPECT_EQ(SelectedCaptions(Wiz->lvPickSave), QStringList{QStringLiteral("ta_dibbler")});
  // In the sorted list row 1 is legionmerch, while container order has shroom1 there, so this
  // tells whether the name is taken from the item shown.
  Wiz->lvPickSave->setCurrentRow(1);
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("legionmerch"));

  Wiz = std::make_unique<TfmWiz>();
  Wiz->show();
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  EXPECT_EQ(Captions(Wiz->lvPickOpen), ByName);
  // Besides testing the way back to container order, this click turns the stored setting off
  // again. SetUp does not clear it, and the tests that compare with SampleDialogs need it off.
  Wiz->cbSortByName->click();
  EXPECT_EQ(Captions(Wiz->lvPickOpen), SampleDialogs);
  EXPECT_FALSE(TSettings::Value(QStringLiteral("Wizard/SortByName")).toBool());
}

// An empty selection is accepted: Finish stays available, no message appears, and the caller has
// to cope with a file and no names.
TEST_F(Wizard, FinishWithNothingSelectedOpensNothing)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  Next();
  EXPECT_TRUE(Finished());
  EXPECT_TRUE(Wiz->SelectedNames().isEmpty());
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(Wizard, BackLeavesThePickPageAndNextAsksForAFileAgain)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  Wiz->btBack->click();
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piOpen);
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Next >"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_FALSE(Wiz->btBack->isEnabled());

  // A cancelled file dialog changes nothing.
  Next();
  EXPECT_EQ(Script.FileDialogKinds.size(), 2);
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piOpen);
  EXPECT_TRUE(Wiz->isVisible());
  // The name chosen earlier survives the cancelled dialog, because the wizard takes over a new one
  // only when a file was chosen.
  EXPECT_EQ(Wiz->FileName(), SampleMod);

  // The module choice is still checked here. What was opened decides the way on: a single dialog
  // has nothing to pick from, so the wizard finishes without the pick page.
  Script.FileNames = {StandaloneDlg};
  Next();
  EXPECT_TRUE(Finished());
  ASSERT_NE(Wiz->File(), nullptr);
  EXPECT_TRUE(Wiz->File()->IsGff());
}

// The radio button changes only the filter of the file dialog. In both rounds the opened file
// turns out to be a dialog, and so the wizard ends at once.
TEST_F(Wizard, AStandaloneDialogFinishesAtOnceWhicheverChoice)
{
  NEED_FIXTURES();
  struct TCase
  {
    bool OpenDlg;
    const char* Filter;
  };
  for (const TCase& Case :
       {TCase{false, "Resource files (*.mod *.sav *.erf *.hak *.nwm)"}, TCase{true, "DLG files (*.dlg *.dlg.json)"}}) {
    SCOPED_TRACE(Case.Filter);
    // A fresh set of scripted dialogs answers for this round, so its recorded filters start empty
    // and must hold exactly one entry. It is declared before Fresh and thus outlives it.
    TScriptedDialogs Local;
    TfmWiz Fresh;
    Fresh.show();
    Fresh.StartOpen();
    (Case.OpenDlg ? Fresh.rbOpenDlg : Fresh.rbOpenMod)->setChecked(true);
    Local.FileNames = {StandaloneDlg};
    Fresh.btNext->click();
    EXPECT_EQ(Local.FileDialogFilters, QStringList{QString::fromLatin1(Case.Filter)});
    EXPECT_FALSE(Fresh.isVisible());
    EXPECT_EQ(Fresh.result(), QDialog::Accepted);
    ASSERT_NE(Fresh.File(), nullptr);
    EXPECT_TRUE(Fresh.File()->IsGff());
    EXPECT_EQ(Fresh.File()->Kind, ftDLG);
    EXPECT_EQ(Fresh.FileName(), StandaloneDlg);
  }
}

TEST_F(Wizard, AFileThatCannotBeOpenedKeepsTheOpenPage)
{
  NEED_FIXTURES();
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Garbage = Folder.filePath(QStringLiteral("garbage.mod"));
  {
    // The inner block closes the file, which flushes the text to disk, before the wizard tries to
    // read it. The text starts like a module's signature, so the failure has to come from what
    // should follow.
    QFile File(Garbage);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("MOD V1.0 but nothing of a container follows");
  }
  for (const QString& Name : {Folder.filePath(QStringLiteral("missing.mod")), Garbage}) {
    SCOPED_TRACE(Name.toStdString());
    // ExpectOpenError counts on a single message, so the one from the previous round has to go.
    Script.Messages.clear();
    Wiz->StartOpen();
    Script.FileNames = {Name};
    Next();
    ASSERT_NO_FATAL_FAILURE(ExpectOpenError(TfmWiz::piOpen));
    EXPECT_FALSE(Wiz->btBack->isEnabled());
  }

  // The user may choose another file.
  Script.FileNames = {SampleMod};
  // The failed attempts must leave no trace that keeps a good file from opening in the same
  // wizard.
  Next();
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
}

TEST_F(Wizard, SavingIntoWhatIsNoContainerKeepsTheSavePage)
{
  NEED_FIXTURES();
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  // A standalone dialog is no container, and a saved game is never made from
  // nothing.
  for (const QString& Name : {StandaloneDlg, Folder.filePath(QStringLiteral("new.sav"))}) {
    SCOPED_TRACE(Name.toStdString());
    Script.Messages.clear();
    // StartSave puts the wizard back at the beginning of the save flow, so both rounds can use the
    // same one.
    Wiz->StartSave(QStringLiteral("talk"));
    Script.FileNames = {Name};
    Next();
    ASSERT_NO_FATAL_FAILURE(ExpectOpenError(TfmWiz::piSave));
    // The container is added to, not replaced: no overwrite question.
    EXPECT_EQ(Script.FileDialogKinds.last(), QStringLiteral("save-into"));
    EXPECT_EQ(Script.FileDialogFilters.last(),
              QStringLiteral("Resource file (*.mod *.sav *.erf *.hak *.nwm)"));
  }
}

// The wizard asks before it creates a container. No leaves the page, the null File() and the disk
// as they were; Yes goes on to an empty name page. The second extension is in capitals to show
// that case does not matter.
TEST_F(Wizard, AMissingModuleIsCreatedOnYesAndNothingOnNo)
{
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  struct TCase
  {
    const char* Name;
    const char* Signature;
  };
  // Signatures are four characters long, so the three-letter types end in a space.
  for (const TCase& Case : {TCase{"new.mod", "MOD "}, TCase{"New.HAK", "HAK "}, TCase{"n.erf", "ERF "}}) {
    SCOPED_TRACE(Case.Name);
    const QString Path = Folder.filePath(QString::fromLatin1(Case.Name));
    Script.Messages.clear();
    Wiz->StartSave(QStringLiteral("talk"));
    Script.FileNames = {Path};
    Script.Answers = {mrNo};
    Next();
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Create the module %1?").arg(QString::fromLatin1(Case.Name)));
    EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piSave);
    EXPECT_EQ(Wiz->File(), nullptr);
    // The question must come before anything is written, so after No there is no file, not even an
    // empty one.
    EXPECT_FALSE(QFileInfo::exists(Path));

    Script.FileNames = {Path};
    Script.Answers = {mrYes};
    Next();
    ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickSave);
    EXPECT_EQ(Wiz->lvPickSave->count(), 0);
    // The list is empty, but the offered name "talk" is enough for Finish to be enabled, and with
    // no dialog of that name there is nothing to ask about.
    Next();
    ASSERT_TRUE(Finished());
    std::unique_ptr<TKovaFile> File = Wiz->TakeFile();
    ASSERT_NE(File, nullptr);
    auto Doc = TDlgDocument::CreateNew("");
    ASSERT_EQ(Doc->SaveIntoContainer(*File, "talk", {}, nullptr), rcOK);
    // The container is let go before its path is opened again, so the checks below see what the
    // save left on disk and not what is held in memory.
    File.reset();

    TKovaFile Again(QFile::encodeName(Path).toStdString());
    ASSERT_TRUE(Again.IsContainer());
    EXPECT_EQ(Again.Erf->FileType, Case.Signature);
    EXPECT_EQ(Again.Erf->ListResources("*.dlg"), (std::vector<std::string>{"talk.dlg"}));
  }
}

TEST_F(Wizard, TheRecentMenuOpensARecentFile)
{
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("recent.dlg"));
  ASSERT_EQ(TDlgDocument::CreateNew("")->SaveAsFile(QFile::encodeName(Path).toStdString(), nullptr, nullptr), rcOK);
  TSettings::AddRecentFile(Path);
  Wiz->StartOpen();
  QMenu* Menu = Wiz->btRecent->menu();
  // Emitted by hand in place of opening the menu, which lets the test read the entries without a
  // popup on screen.
  Q_EMIT Menu->aboutToShow();
  ASSERT_FALSE(Menu->actions().isEmpty());
  EXPECT_EQ(Menu->actions().first()->text(), Path);
  Menu->actions().first()->trigger();
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->FileName(), Path);
  // The recent entry already names the file, so no file dialog may appear on the way.
  EXPECT_TRUE(Script.FileDialogKinds.isEmpty());
}

// The save dialogs start beside the file the document came from: a module's
// dialog is exported next to the module under its own name.
TEST_F(Wizard, SaveDialogsStartWhereTheDocumentCameFrom)
{
  struct TCase
  {
    const char* ResName;
    const char* SavedFrom;
    bool AsDlg;
    const char* Folder;
  };
  // A dialog from a module starts at the module's folder plus its own name when saved as a DLG,
  // and at the module itself when saved into a container. One from a file starts at that file as a
  // DLG, but only at its folder for a container. With no origin there is no starting place.
  const TCase Cases[] = {
      {"talk", "/mods/a.mod", true, "/mods/talk.dlg"},
      {"talk", "/mods/a.mod", false, "/mods/a.mod"},
      {"", "/dlgs/b.DLG", true, "/dlgs/b.DLG"},
      {"", "/dlgs/b.dlg", false, "/dlgs"},
      {"", "", true, ""},
      {"", "", false, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.SavedFrom) + (Case.AsDlg ? " as a DLG" : " into a container"));
    // The paths need not exist: the file dialog is cancelled each time, and only the starting
    // place it was given is recorded.
    Wiz->StartSave(QString::fromLatin1(Case.ResName), QString::fromLatin1(Case.SavedFrom));
    (Case.AsDlg ? Wiz->rbSaveDlg : Wiz->rbSaveMod)->setChecked(true);
    ASSERT_TRUE(Wiz->btNext->isEnabled()) << "a dialog without a name yet can be saved too";
    Next(); // cancelled
    EXPECT_EQ(Script.FileDialogFolders.last(), QString::fromLatin1(Case.Folder));
  }
}

TEST_F(Wizard, SavesAsADlgFileAfterItsFileDialog)
{
  Wiz->StartSave(QStringLiteral("talk"));
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piSave);
  EXPECT_FALSE(Wiz->btBack->isEnabled());
  Wiz->rbSaveDlg->setChecked(true);

  Next(); // cancelled
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piSave);
  EXPECT_TRUE(Wiz->isVisible());

  // This folder need not exist either. The wizard only returns the chosen name and leaves File()
  // null; the writing is up to its caller.
  Script.FileNames = {QStringLiteral("/somewhere/talk.dlg")};
  Next();
  EXPECT_EQ(Script.FileDialogKinds, (QStringList{QStringLiteral("save"), QStringLiteral("save")}));
  EXPECT_EQ(Script.FileDialogFilters.last(), QStringLiteral("DLG file (*.dlg);;DLG file, JSON form (*.dlg.json)"));
  EXPECT_TRUE(Finished());
  EXPECT_TRUE(Wiz->SaveAsDlg());
  EXPECT_EQ(Wiz->FileName(), QStringLiteral("/somewhere/talk.dlg"));
  EXPECT_EQ(Wiz->File(), nullptr);
}

TEST_F(Wizard, SavesIntoAModuleUnderANewName)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("My_Talk")));
  // The offered "My_Talk" is already in small letters when the page appears, before the user has
  // typed anything.
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("my_talk"));
  EXPECT_EQ(Captions(Wiz->lvPickSave), SampleDialogs);
  EXPECT_TRUE(SelectedCaptions(Wiz->lvPickSave).isEmpty());
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Finish"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_TRUE(Wiz->btBack->isEnabled());

  Next();
  EXPECT_TRUE(Finished());
  // No dialog in the module is called my_talk, so Finish must go through without the overwrite
  // question.
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_FALSE(Wiz->SaveAsDlg());
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("my_talk"));
  std::unique_ptr<TKovaFile> File = Wiz->TakeFile();
  ASSERT_NE(File, nullptr);
  EXPECT_TRUE(File->IsContainer());
}

TEST_F(Wizard, BackFromTheNamePageReturnsToTheSavePage)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  // An empty name disables Next on this page. Going back must enable it again, or the user would
  // be stuck on the save page.
  Wiz->leResName->clear();
  ASSERT_FALSE(Wiz->btNext->isEnabled());
  Wiz->btBack->click();
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piSave);
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Next >"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_FALSE(Wiz->btBack->isEnabled());
}

TEST_F(Wizard, AnExistingNameIsSelectedAndOverwritingIsAsked)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  Wiz->leResName->clear();
  // The box turns capitals into small letters and drops the ".dlg" ending, so what is typed here
  // becomes the existing name wheelbarrow, and the list selects it.
  QTest::keyClicks(Wiz->leResName, QStringLiteral("WHEELBARROW.DLG"));
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("wheelbarrow"));
  EXPECT_EQ(SelectedCaptions(Wiz->lvPickSave), QStringList{QStringLiteral("wheelbarrow")});

  Script.Answers = {mrNo};
  Next();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkConfirmation);
  EXPECT_EQ(Script.Messages[0].Buttons, mbYesNo);
  EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Overwrite the existing dialog?"));
  // After No the wizard stays on the name page with the name unchanged, so the user can edit it or
  // try again.
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piPickSave);
  EXPECT_TRUE(Wiz->isVisible());
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("wheelbarrow"));

  // Enter in the name box acts as Finish, and Yes finishes.
  Script.Answers = {mrYes};
  QTest::keyClick(Wiz->leResName, Qt::Key_Return);
  // Asking is not remembered: the second attempt raises the question again, which makes two
  // messages in all.
  EXPECT_EQ(Script.Messages.size(), 2u);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("wheelbarrow"));
}

TEST_F(Wizard, TheNameBoxAndTheNameListFollowEachOther)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  struct TCase
  {
    const char* Typed;
    const char* Shown;
    const char* Selected; // nullptr: none
  };
  // The names are set as a whole here, and are still cleaned up. "ta_dibbler2" starts with an
  // existing name but selects nothing, since only a full match counts. ".DLG" is all ending, so an
  // empty name remains and Finish is disabled.
  for (const TCase& Case : {TCase{"Shroom1", "shroom1", "shroom1"}, TCase{"1TO4.dlg", "1to4", "1to4"},
                            TCase{"ta_dibbler2", "ta_dibbler2", nullptr}, TCase{".DLG", "", nullptr}}) {
    SCOPED_TRACE(Case.Typed);
    Wiz->leResName->setText(QString::fromLatin1(Case.Typed));
    EXPECT_EQ(Wiz->leResName->text(), QString::fromLatin1(Case.Shown));
    EXPECT_EQ(SelectedCaptions(Wiz->lvPickSave),
              Case.Selected ? QStringList{QString::fromLatin1(Case.Selected)} : QStringList{});
    EXPECT_EQ(Wiz->btNext->isEnabled(), *Case.Shown != 0);
  }

  // The other direction: row 3 in container order is legionmerch, and choosing it fills the box.
  Wiz->lvPickSave->setCurrentRow(3);
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("legionmerch"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
}

TEST_F(Wizard, AnEmptyNameDisablesFinishAndEnterAndTypingStopsAtSixteen)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(SaveIntoSampleModule(QStringLiteral("talk")));
  Wiz->leResName->selectAll();
  QTest::keyClick(Wiz->leResName, Qt::Key_Delete);
  EXPECT_TRUE(Wiz->leResName->text().isEmpty());
  EXPECT_FALSE(Wiz->btNext->isEnabled());
  // Enter must respect the disabled button and not finish with an empty name.
  QTest::keyClick(Wiz->leResName, Qt::Key_Return);
  EXPECT_TRUE(Wiz->isVisible());

  // Twenty letters are typed and the first sixteen, a to p, are kept; the rest are ignored without
  // a message. The keypad's Enter below is a separate key and has to finish too.
  QTest::keyClicks(Wiz->leResName, QStringLiteral("abcdefghijklmnopqrst"));
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("abcdefghijklmnop"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  QTest::keyClick(Wiz->leResName, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(Finished());
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(Wizard, TheNameBoxTakesOnlyWhatADialogsNameHolds)
{
  // A module of one dialog, made here.
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Module = Folder.filePath(QStringLiteral("small.mod"));
  {
    // One byte stands in for the dialog's data, as the name page lists the resource without
    // needing a readable dialog. Bytes stays alive until the container has been saved.
    TErfFile Erf;
    TMemoryStream Bytes(std::vector<uint8_t>{1});
    Erf.AddStream(&Bytes, "talk", "DLG");
    ASSERT_EQ(Erf.SaveToFile(QFile::encodeName(Module).toStdString()), rcOK);
  }
  Wiz->StartSave(QStringLiteral("talk"));
  Script.FileNames = {Module};
  Next();
  ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickSave);
  EXPECT_FALSE(Wiz->lbResNameHint->isVisibleTo(Wiz.get()));

  // Typed: capitals become small letters, the rest is refused and the box
  // says why.
  Wiz->leResName->clear();
  // As a keyboard types them: letters beyond ASCII come as text with no key of their own.
  for (const QChar C : QString::fromUtf8("\u017b\u00f3\u0142w Ab_1-\u00e9*?/\\:")) {
    // The event is built by hand so that its text holds the character while the key code is
    // unknown.
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(C));
    QApplication::sendEvent(Wiz->leResName, &Press);
  }
  // Of the sixteen characters five are kept: w, A as a small a, b, the underscore and 1. The
  // space, the hyphen, the accented letters and the punctuation are refused.
  EXPECT_EQ(Wiz->leResName->text(), QStringLiteral("wab_1"));
  // The last character sent was a refused colon, so the hint is still showing; the accepted "x"
  // below takes it away.
  EXPECT_TRUE(Wiz->lbResNameHint->isVisibleTo(Wiz.get()));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  QTest::keyClicks(Wiz->leResName, QStringLiteral("x"));
  EXPECT_FALSE(Wiz->lbResNameHint->isVisibleTo(Wiz.get())) << "a good name says nothing more";

  // A name from elsewhere (the document's own, a name of the list) that no
  // resource may carry cannot be finished with.
  for (const QString& Name : {QStringLiteral("has space"), QStringLiteral("x*?"), QStringLiteral("a/b"),
                              QStringLiteral("dot.name"), QString::fromUtf8("\u017c\u00f3\u0142w")}) {
    SCOPED_TRACE(Name.toStdString());
    // Setting the text is not refused the way typing is, so the bad name does get into the box.
    // The page has to guard itself by disabling Finish and showing the hint.
    Wiz->leResName->setText(Name);
    EXPECT_FALSE(Wiz->btNext->isEnabled());
    EXPECT_TRUE(Wiz->lbResNameHint->isVisibleTo(Wiz.get()));
    QTest::keyClick(Wiz->leResName, Qt::Key_Return);
    EXPECT_TRUE(Wiz->isVisible());
  }
  Wiz->leResName->setText(QStringLiteral("good_name_2"));
  EXPECT_TRUE(Wiz->btNext->isEnabled());
  EXPECT_FALSE(Wiz->lbResNameHint->isVisibleTo(Wiz.get()));
  QTest::keyClick(Wiz->leResName, Qt::Key_Return);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Wiz->ResName(), QStringLiteral("good_name_2"));
}

TEST_F(Wizard, CancelEndsEitherFlowOnAnyPage)
{
  NEED_FIXTURES();
  ASSERT_NO_FATAL_FAILURE(OpenSampleModule());
  Wiz->btCancel->click();
  EXPECT_TRUE(Cancelled());

  // The second wizard covers the save flow, since the first has already ended. Closing the window
  // must count as Cancel and give Rejected.
  TfmWiz Saving;
  Saving.show();
  Script.FileNames = {SampleMod};
  Saving.StartSave(QStringLiteral("talk"));
  Saving.btNext->click();
  ASSERT_EQ(Saving.CurrentPage(), TfmWiz::piPickSave);
  Saving.close();
  EXPECT_FALSE(Saving.isVisible());
  EXPECT_EQ(Saving.result(), QDialog::Rejected);
}

TEST_F(Wizard, StartPickOpensAFileNamedElsewhere)
{
  NEED_FIXTURES();
  ASSERT_TRUE(Wiz->StartPick(SampleMod));
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
  EXPECT_EQ(Captions(Wiz->lvPickOpen), SampleDialogs);
  EXPECT_TRUE(Wiz->btBack->isEnabled());
  EXPECT_TRUE(Script.FileDialogKinds.isEmpty());

  // This wizard is never shown, so visibility says nothing about it. Its result alone tells that
  // StartPick accepted the single dialog without a pick page.
  TfmWiz Standalone;
  ASSERT_TRUE(Standalone.StartPick(StandaloneDlg));
  EXPECT_EQ(Standalone.result(), QDialog::Accepted);

  // The caller tells why, with the other files of its command line.
  TfmWiz Missing;
  // A failed StartPick returns false and leaves the reason in OpenResult, without showing a
  // message of its own.
  EXPECT_FALSE(Missing.StartPick(StandaloneDlg + QStringLiteral(".missing")));
  EXPECT_EQ(Missing.OpenResult(), rcNoFile);
  EXPECT_TRUE(Script.Messages.empty());
}

// The third choice asks for a folder and lists the conversations of the
// module kept in it; a name found both beside the sources and in dlg/ is
// told apart by its folder. Back leaves the folder.
TEST_F(Wizard, TheOpenPageChoosesASourceFolderAndListsItsConversations)
{
  QTemporaryDir Temp;
  ASSERT_TRUE(Temp.isValid());
  const QString Src = Temp.filePath(QStringLiteral("src"));
  ASSERT_TRUE(QDir().mkpath(Src + QStringLiteral("/dlg")));
  // The files are left empty, as only their names matter for the list. The text file and the
  // script must be left out, and guard.dlg exists in both places.
  for (const char* Name : {"dlg/shop.dlg.json", "dlg/guard.dlg", "guard.dlg", "dlg/notes.txt", "shop.nss"}) {
    QFile File(Src + QLatin1Char('/') + QLatin1String(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  }
  Wiz->StartOpen();
  Wiz->rbOpenFolder->setChecked(true);
  Script.FileNames = {Src};
  Next();
  EXPECT_EQ(Script.FileDialogKinds, QStringList{QStringLiteral("folder")});
  ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
  EXPECT_TRUE(Wiz->IsSourceFolder());
  EXPECT_EQ(Wiz->File(), nullptr);
  EXPECT_TRUE(Wiz->lbLeftOut->isHidden());
  // The files beside the sources come first. Only the guard.dlg from the subfolder needs its
  // folder in front; shop.dlg.json occurs once and stays bare, although it lies in dlg too.
  EXPECT_EQ(Captions(Wiz->lvPickOpen), (QStringList{QStringLiteral("guard.dlg"), QStringLiteral("dlg/guard.dlg"),
                                                    QStringLiteral("shop.dlg.json")}));
  EXPECT_EQ(Wiz->btNext->text(), QStringLiteral("&Finish"));
  EXPECT_TRUE(Wiz->btBack->isEnabled());

  Wiz->lvPickOpen->item(2)->setSelected(true);
  Wiz->lvPickOpen->item(1)->setSelected(true);
  // Full paths are returned, in list order again: row 1 comes first although row 2 was selected
  // before it.
  EXPECT_EQ(Wiz->SelectedFiles(),
            (QStringList{Src + QStringLiteral("/dlg/guard.dlg"), Src + QStringLiteral("/dlg/shop.dlg.json")}));

  Wiz->btBack->click();
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piOpen);
  EXPECT_FALSE(Wiz->IsSourceFolder());
  // A cancelled folder dialog leaves the page as it is.
  Next();
  EXPECT_EQ(Wiz->CurrentPage(), TfmWiz::piOpen);
  // A folder named elsewhere opens the same way.
  TfmWiz Named;
  ASSERT_TRUE(Named.StartPick(Src));
  EXPECT_EQ(Named.CurrentPage(), TfmWiz::piPickOpen);
  EXPECT_EQ(Named.lvPickOpen->count(), 3);
  EXPECT_TRUE(Script.Messages.empty());
}

// A container whose last resources lie past the end of its file lists what
// could be read, and its pick page says how many are missing in the words a
// save over the file is refused with.
TEST_F(Wizard, ThePickPageTellsOfResourcesPastTheEnd)
{
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("cut.mod"));
  const std::string File = QFile::encodeName(Path).toStdString();
  {
    std::unique_ptr<TKovaFile> Module = TKovaFile::CreateNew(ftERF, File);
    ASSERT_TRUE(Module->IsContainer());
    for (const char* Name : {"first", "second", "third"}) {
      std::vector<uint8_t> Bytes(64, uint8_t(Name[0]));
      TMemoryStream Data(std::move(Bytes));
      Module->Erf->AddStream(&Data, Name, "DLG", nullptr, true);
    }
    ASSERT_EQ(Module->Save(File), rcOK);
  }
  const QString Whole = Folder.filePath(QStringLiteral("whole.mod"));
  // Copied before the first cut, to have an undamaged container of the same content for the end of
  // the test.
  ASSERT_TRUE(QFile::copy(Path, Whole));
  for (int LeftOut : {0, 1, 2}) {
    SCOPED_TRACE(LeftOut);
    // The cuts add up. The first takes 10 bytes, which breaks the third resource. The next takes
    // 74 more, 84 in all: the 64 bytes of the third and 20 of the second are gone, and only the
    // first is whole.
    if (LeftOut > 0)
      ASSERT_TRUE(QFile::resize(Path, QFileInfo(Path).size() - (LeftOut == 1 ? 10 : 64 + 10)));
    TfmWiz Pick;
    ASSERT_TRUE(Pick.StartPick(Path));
    ASSERT_EQ(Pick.CurrentPage(), TfmWiz::piPickOpen);
    EXPECT_EQ(Pick.lvPickOpen->count(), 3 - LeftOut);
    // Pick is never shown, so the label could not be visible in any case. isHidden reads the
    // label's own flag and works without a window on screen.
    EXPECT_EQ(Pick.lbLeftOut->isHidden(), LeftOut == 0);
    EXPECT_EQ(Pick.lbLeftOut->text().toStdString(), Pick.File()->Erf->LeftOutMessage());
    if (LeftOut == 2)
      EXPECT_EQ(Pick.lbLeftOut->text(),
                QStringLiteral("2 resources of this container lie past the end of its file and could not be "
                               "read. Saving over the file would lose them; save under another name."));
  }
  // The Open command's way to the page says the same.
  Wiz->StartOpen();
  // By now the file is in its last state, with two resources cut.
  Script.FileNames = {Path};
  Next();
  ASSERT_EQ(Wiz->CurrentPage(), TfmWiz::piPickOpen);
  EXPECT_FALSE(Wiz->lbLeftOut->isHidden());
  // The same wizard goes on to the whole copy, so the notice from the cut file has to be taken
  // away again, not just shown when needed.
  Wiz->btBack->click();
  Script.FileNames = {Whole};
  Next();
  EXPECT_TRUE(Wiz->lbLeftOut->isHidden()) << "a whole container after a cut one";
  EXPECT_TRUE(Script.Messages.empty());
}

// The way a command runs the wizard: through the seam, reading the results
// after the modal run.
TEST(WizardRun, RunsModallyThroughTheSeam)
{
  NEED_FIXTURES();
  TScriptedDialogs Script;
  Script.FileNames = {SampleMod};
  // This handler runs in place of the modal event loop and plays the user. It returns the wizard's
  // result, as exec would. The cast holds because the only dialog run in this test is a TfmWiz.
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    auto& Wiz = static_cast<TfmWiz&>(Dialog);
    Wiz.show();
    Wiz.btNext->click();
    QTest::keyClick(Wiz.lvPickOpen, Qt::Key_A, Qt::ControlModifier); // as the page's label says
    Wiz.btNext->click();
    return Wiz.result();
  });
  TfmWiz Wiz;
  Wiz.StartOpen();
  ASSERT_EQ(Dialogs().RunModal(Wiz), QDialog::Accepted);
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].ObjectName, QStringLiteral("fmWiz"));
  // The names and the file are read after the modal run has ended, so the wizard must keep both
  // until its caller has fetched them.
  EXPECT_EQ(Wiz.SelectedNames(), SampleDialogs);
  EXPECT_NE(Wiz.TakeFile(), nullptr);
}

TEST(WizardPictures, OneOfFourSidePicturesAtRandom)
{
  // A fixed seed makes the numbers drawn from std::rand the same in every run.
  std::srand(11);
  std::set<QString> Names;
  // With four equally likely pictures, the chance that 60 wizards miss at least one is about one
  // in eight million, so the full set can be expected below.
  for (int i = 0; i < 60; ++i) {
    TfmWiz Wiz;
    auto* Trim = qobject_cast<QStackedLayout*>(Wiz.pnTrim->layout());
    ASSERT_NE(Trim, nullptr);
    ASSERT_EQ(Trim->count(), 4);
    Names.insert(Trim->currentWidget()->objectName());
    if (i == 0)
      for (QLabel* Picture : {Wiz.imgTrim01, Wiz.imgTrim02, Wiz.imgTrim03, Wiz.imgTrim04}) {
        EXPECT_EQ(Picture->width(), 64);
        // The size is compared in logical pixels, so a picture drawn at a higher resolution passes
        // as well. Its height of 300 is that of the wizard.
        EXPECT_EQ(Picture->pixmap().deviceIndependentSize().toSize(), QSize(64, 300));
        EXPECT_FALSE(Picture->pixmap().toImage().pixelColor(32, 150).alpha() == 0) << "an empty picture";
      }
  }
  EXPECT_EQ(Names, (std::set<QString>{QStringLiteral("imgTrim01"), QStringLiteral("imgTrim02"),
                                      QStringLiteral("imgTrim03"), QStringLiteral("imgTrim04")}));
}

} // namespace
