// The find bar, Replace, Find In Files and the Search page, bookmarks, the
// highlight buttons and the token menu, through the main window.
#include "Form_Murmelo.h"

#include "Class_Bookmarks.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgWriter.h"
#include "Class_DocumentManager.h"
#include "Class_FindBar.h"
#include "Class_Highlights.h"
#include "Class_SearchPage.h"
#include "Class_Settings.h"
#include "Class_TokenMenu.h"
#include "EditorFixture.h"
#include "Form_FindInFiles.h"
#include "TestDialogs.h"
#include "conversation/DlgTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>


namespace {

// The conversation most tests search:
//   1    entry "Where is the cellar key?"   (comment "ask first")
//   1.1  reply "The key is under the mat."
//   1.2  reply "Bye"
//   2    entry "Take the key, friend."
std::unique_ptr<TGffFile> KeyDlg()
{
  return MakeDlg({{0}, {1}}, {{"Where is the cellar key?", {{0}, {1}}, "ask first"}, {"Take the key, friend."}},
                 {{"The key is under the mat."}, {"Bye"}});
}

// Binary mode keeps the bytes from being changed as line ends. The stream closes when the function
// returns, so the file is complete before a test opens it.
void WriteFile(const QString& FileName, TGffFile& Gff)
{
  const std::vector<uint8_t> Bytes = GffBytes(Gff);
  std::ofstream Out(FileName.toStdString(), std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Writes the document as a save would, but into memory. Comparing two results covers everything
// that is written, so a test needs no list of fields to show that nothing changed.
std::vector<uint8_t> TreeBytes(const TDlgRec& Rec)
{
  TMemoryStream Out;
  WriteDialogToStream(*Rec.Tree, Rec.Values, &Out);
  return Out.Bytes();
}

// Opens a real main window on a conversation freshly written for each test. Settings are cleared
// once at the start and then left alone, so a test can replace the window and see what is
// remembered.
class SearchTools : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Folder.isValid());
    // This has to come before the form is made, because bookmarks and pressed highlight buttons
    // are kept in the settings and would carry over from an earlier test.
    TSettings::Open()->clear();
    MakeForm();
    FileName = Folder.filePath(QStringLiteral("keys.dlg"));
    WriteFile(FileName, *KeyDlg());
  }

  // Also called in the middle of a test after Form.reset(), to stand for a restart; it doesn't
  // touch the settings. The wait is needed because simulated keys and clicks depend on a window
  // that is really on screen.
  void MakeForm()
  {
    Form = std::make_unique<TfmMurmelo>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }

  // Returns null if nothing was opened, after recording the failure. It can't use ASSERT, as it
  // returns a value, so the tests assert on the result themselves.
  TDlgRec* Open(const QString& Name)
  {
    // As the command line opens it: the document current, its commands enabled.
    Form->OpenFiles({Name});
    EXPECT_TRUE(Script.Messages.empty());
    TDlgRec* Rec = Form->DocumentAt(-1);
    EXPECT_TRUE(Rec);
    if (Rec)
      Rec->TreeView->expandAll();
    return Rec;
  }

  // The path counts from zero at each level: {0, 1} is the second child of the first starting
  // line, shown to the user as 1.2.
  TDlgTreeNode* At(TDlgRec& Rec, const std::vector<int32_t>& Path) const
  {
    return DlgNodeAtPath(*Rec.Tree, Path);
  }

  // Besides moving the view's row, this checks that the form has taken the node as current, since
  // the commands a test triggers next act on that one.
  void Select(TDlgRec& Rec, TDlgTreeNode* Node)
  {
    Rec.TreeView->setCurrentIndex(Rec.Model->IndexOf(Node));
    ASSERT_EQ(Probe::CurNode(*Form), Node);
  }

  // Gives the text form of a node's path, which counts from one: {0, 0} becomes "1.1".
  QString Path(TDlgTreeNode* Node) const
  {
    return QString::fromStdString(DlgPathText(DlgNodePath(Node)));
  }

  QString Status() const { return Form->StatusText->text(); }

  QTemporaryDir Folder;
  QString FileName;
  TScriptedDialogs Script;
  // Declared last and so destroyed first, while the scripted dialogs and the temporary folder
  // still exist.
  std::unique_ptr<TfmMurmelo> Form;
};

// -- Find and Find Next -------------------------------------------------------

TEST_F(SearchTools, TheFindBarOpensWithCtrlFAndClosesWithEscape)
{
  ASSERT_TRUE(Open(FileName));
  EXPECT_FALSE(Form->FindBar->isVisible());
  // The key is sent to the tree and not to the bar, so the shortcut has to work from where a user
  // normally is.
  QTest::keyClick(Form->DocumentAt(-1)->TreeView, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Form->FindBar->isVisible());
  EXPECT_FALSE(Form->FindBar->IsReplacing());
  EXPECT_TRUE(Form->FindBar->edFind->hasFocus());
  EXPECT_TRUE(Script.Modals.empty()) << "the bar is no modal window";
  // The window answers while the bar is open.
  Form->DocumentAt(-1)->TreeView->setFocus();
  EXPECT_TRUE(Form->actAdd->isEnabled());
  QTest::keyClick(Form->FindBar->edFind, Qt::Key_Escape);
  EXPECT_FALSE(Form->FindBar->isVisible());

  // The same bar opens in its other mode, with the replacement box shown as well.
  QTest::keyClick(Form->DocumentAt(-1)->TreeView, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(Form->FindBar->IsReplacing());
  EXPECT_TRUE(Form->FindBar->edReplace->isVisible());
}

TEST_F(SearchTools, FindNextWalksTheLinesInTreeOrderAndWrapsBothWays)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  Form->actFind->trigger();
  QTest::keyClicks(Form->FindBar->edFind, QStringLiteral("key"));
  QTest::keyClick(Form->FindBar->edFind, Qt::Key_Return);
  EXPECT_EQ(Probe::CurNode(*Form), At(*Rec, {0}));
  // The panel shows the match selected in its box.
  EXPECT_EQ(Form->meText->textCursor().selectedText(), QStringLiteral("key"));
  // "Where is the cellar " is 20 characters long, so the match starts at position 20.
  EXPECT_EQ(Form->meText->textCursor().selectionStart(), 20);

  const char* const Forward[] = {"1.1", "2", "1"};
  for (const char* Expected : Forward) {
    QTest::keyClick(Rec->TreeView, Qt::Key_F3);
    EXPECT_EQ(Path(Probe::CurNode(*Form)), QString::fromLatin1(Expected));
  }
  EXPECT_EQ(Status(), QStringLiteral("Passed the last line; went on from the first."));
  QTest::keyClick(Rec->TreeView, Qt::Key_F3);
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1.1"));
  // A step that doesn't wrap clears the message of the one before, so an old notice can't be taken
  // for the current result.
  EXPECT_TRUE(Status().isEmpty());

  // Backwards past the first matching line: the last one, wrapped.
  QTest::keyClick(Rec->TreeView, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1"));
  EXPECT_TRUE(Status().isEmpty());
  QTest::keyClick(Rec->TreeView, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("2"));
  EXPECT_EQ(Status(), QStringLiteral("Passed the first line; went on from the last."));

  // The options narrow what is found.
  Form->FindBar->ckWholeWords->setChecked(true);
  // "cell" occurs only inside "cellar", so with whole words on there is nothing to find.
  Form->FindBar->edFind->setText(QStringLiteral("cell"));
  Form->FindBar->FindNext(false);
  EXPECT_EQ(Status(), QStringLiteral("\"cell\" was not found."));
  Form->FindBar->ckRegular->setChecked(true);
  Form->FindBar->edFind->setText(QStringLiteral("(unclosed"));
  Form->FindBar->FindNext(false);
  // Only the start is compared, as the rest of the message depends on the expression's error.
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Not a regular expression"))) << Status().toStdString();
  EXPECT_EQ(Rec->UndoStack->count(), 0) << "finding changes nothing";
}

TEST_F(SearchTools, AMatchInAnotherFieldIsSelectedInItsBox)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  Form->actFind->trigger();
  Form->FindBar->edFind->setText(QStringLiteral("first"));
  Form->FindBar->FindNext(false);
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1"));
  EXPECT_EQ(Form->pcContext->currentWidget(), Form->tsComments);
  EXPECT_EQ(Form->meComments->textCursor().selectedText(), QStringLiteral("first"));
}

// -- Replace ------------------------------------------------------------------

TEST_F(SearchTools, ReplaceAllIsOneStepThatUndoGivesTheBytesBack)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  // Taken before the replacement, so that the undo can be compared with it byte for byte.
  const std::vector<uint8_t> Before = TreeBytes(*Rec);
  Form->actReplace->trigger();
  Form->FindBar->edFind->setText(QStringLiteral("key"));
  Form->FindBar->edReplace->setText(QStringLiteral("lock"));
  QTest::mouseClick(Form->FindBar->btReplaceAll, Qt::LeftButton);
  EXPECT_EQ(Status(), QStringLiteral("Replaced 3 matches in 3 lines."));
  EXPECT_EQ(Rec->UndoStack->count(), 1);
  EXPECT_EQ(At(*Rec, {0})->Data()->Text.GetDefault(), "Where is the cellar lock?");
  EXPECT_EQ(At(*Rec, {1})->Data()->Text.GetDefault(), "Take the lock, friend.");
  EXPECT_TRUE(Rec->IsModified());
  Form->actUndo->trigger();
  EXPECT_EQ(TreeBytes(*Rec), Before);
  EXPECT_FALSE(Rec->IsModified());
}

TEST_F(SearchTools, ReplaceShowsAMatchThenReplacesItAndShowsTheNext)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  Form->actReplace->trigger();
  Form->FindBar->edFind->setText(QStringLiteral("key"));
  Form->FindBar->edReplace->setText(QStringLiteral("lock"));
  // With no match selected yet, the first call only finds and selects one. The second replaces
  // that selection and moves on, so the user sees each match before it changes.
  Form->FindBar->Replace();
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1"));
  EXPECT_EQ(Rec->UndoStack->count(), 0) << "the first press only shows the match";
  Form->FindBar->Replace();
  EXPECT_EQ(At(*Rec, {0})->Data()->Text.GetDefault(), "Where is the cellar lock?");
  EXPECT_EQ(Rec->UndoStack->count(), 1);
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1.1"));
  EXPECT_EQ(Form->meText->textCursor().selectedText(), QStringLiteral("key"));
}

// The Polish letter has no place in the code page of English texts. The whole replacement is
// refused before any line is touched, so there is neither a partial change nor an undo step.
TEST_F(SearchTools, AnUnstorableReplacementIsRefusedWithThePanelsWordsAndChangesNothing)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  const std::vector<uint8_t> Before = TreeBytes(*Rec);
  Form->actReplace->trigger();
  Form->FindBar->edFind->setText(QStringLiteral("key"));
  Form->FindBar->edReplace->setText(QStringLiteral("klucz \u0142"));
  Form->FindBar->ReplaceAll();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  EXPECT_EQ(Script.Messages[0].Text.toStdString(),
            QStringLiteral("These characters cannot be stored in English texts: "
                           "\"\u0142\" (U+0142).\n\nNothing was replaced.")
                .toStdString());
  EXPECT_EQ(Rec->UndoStack->count(), 0);
  EXPECT_EQ(TreeBytes(*Rec), Before);
}

// -- Find In Files and the Search page ------------------------------------------

TEST_F(SearchTools, FindInFilesListsTheResultsAndADoubleClickOpensTheLine)
{
  // A source folder of two conversations; the second is not open.
  WriteFile(Folder.filePath(QStringLiteral("other.dlg")),
            *MakeDlg({{0}}, {{"No match here", {{0}}}}, {{"A key of brass."}}));
  ASSERT_TRUE(Open(FileName));
  // Queued before the command is triggered, since the dialog runs modally inside it.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Find = dynamic_cast<TfmFindInFiles&>(Dialog);
    Find.edPattern->setText(QStringLiteral("key"));
    Find.edPath->setText(Folder.path());
    // Nothing here clicks the button: entering a folder is expected to choose it. In the next test
    // no folder is entered, and the open documents are chosen instead.
    EXPECT_TRUE(Find.rbPath->isChecked());
    return int(QDialog::Accepted);
  });
  Form->actFindFiles->trigger();
  EXPECT_EQ(Form->pcPages->currentWidget(), Form->tsSearch);
  // The folder is searched on a thread, so the rows may be counted only after it has ended.
  Form->SearchPage->WaitForEnd();
  // Three matches in keys.dlg and one in other.dlg. keys.dlg is both open and in the folder, but
  // its matches are listed once.
  ASSERT_EQ(Form->meSearch->topLevelItemCount(), 4);
  EXPECT_EQ(Form->SearchPage->lbSearch->text(), QStringLiteral("4 matches in 2 conversations."));
  QTreeWidgetItem* First = Form->meSearch->topLevelItem(0);
  EXPECT_EQ(First->text(0), QStringLiteral("keys.dlg"));
  EXPECT_EQ(First->text(1), QStringLiteral("1"));
  EXPECT_EQ(First->text(2), QStringLiteral("Text (English)"));
  EXPECT_EQ(First->text(3), QStringLiteral("Where is the cellar key?"));
  // The role holds start and length in a flat list, for the delegate that marks the match: 3
  // characters from position 20.
  EXPECT_EQ(First->data(3, TSearchHitDelegate::SpansRole).toList(), (QVariantList{20, 3}));

  QTreeWidgetItem* Last = Form->meSearch->topLevelItem(3);
  EXPECT_EQ(Last->text(0), QStringLiteral("other.dlg"));
  EXPECT_EQ(Last->text(1), QStringLiteral("1.1"));
  // Without scrolling, the row's rectangle could lie outside the viewport and the clicks would
  // miss it.
  Form->meSearch->scrollToItem(Last);
  const QRect Row = Form->meSearch->visualItemRect(Last);
  // A double click: a click, then a second press that is the double click.
  QTest::mouseClick(Form->meSearch->viewport(), Qt::LeftButton, {}, Row.center());
  EXPECT_EQ(Form->Documents()->Count(), 1) << "a single click opens nothing";
  QTest::mouseDClick(Form->meSearch->viewport(), Qt::LeftButton, {}, Row.center());
  EXPECT_TRUE(Script.Messages.empty());
  ASSERT_EQ(Form->Documents()->Count(), 2);
  TDlgRec* Other = Form->DocumentAt(-1);
  EXPECT_EQ(Other->DisplayName(), QStringLiteral("other.dlg"));
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1.1"));
  // The form's current node and the row selected in the new document's own tree must be the same
  // line.
  EXPECT_EQ(Other->TreeView->currentIndex(), Other->Model->IndexOf(Probe::CurNode(*Form)));

  // A row of a conversation open already selects its line there.
  Form->meSearch->itemActivated(First, 0);
  // The count stays at 2, so the document was found among the open ones and not loaded again; it
  // only becomes current.
  ASSERT_EQ(Form->Documents()->Count(), 2);
  EXPECT_EQ(Form->DocumentAt(-1)->DisplayName(), QStringLiteral("keys.dlg"));
  EXPECT_EQ(Path(Probe::CurNode(*Form)), QStringLiteral("1"));
}

TEST_F(SearchTools, FindInFilesSearchesTheOpenDocumentsAsEdited)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  Form->actReplace->trigger();
  Form->FindBar->edFind->setText(QStringLiteral("mat"));
  Form->FindBar->edReplace->setText(QStringLiteral("stone"));
  // The change is made in the open document and not saved. "stone" is therefore in memory only,
  // and the file on disk still says "mat".
  Form->FindBar->ReplaceAll();
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto& Find = dynamic_cast<TfmFindInFiles&>(Dialog);
    EXPECT_EQ(Find.edPattern->text(), QStringLiteral("mat")) << "the bar's pattern";
    Find.edPattern->setText(QStringLiteral("stone"));
    EXPECT_TRUE(Find.rbOpenDocuments->isChecked());
    return int(QDialog::Accepted);
  });
  Form->actFindFiles->trigger();
  ASSERT_EQ(Form->meSearch->topLevelItemCount(), 1);
  EXPECT_EQ(Form->meSearch->topLevelItem(0)->text(1), QStringLiteral("1.1"));
}

TEST_F(SearchTools, ACancelledSearchSaysSoAndKeepsWhatItFound)
{
  // Twenty files named more00.dlg to more19.dlg, the number padded to two digits. With keys.dlg
  // that makes 21 conversations of three matches each, hence the 63 accepted below.
  for (int Index = 0; Index < 20; ++Index)
    WriteFile(Folder.filePath(QStringLiteral("more%1.dlg").arg(Index, 2, 10, QLatin1Char('0'))), *KeyDlg());
  TDlgSearchOptions Options;
  Options.Pattern = u"key";
  Form->SearchPage->SearchFiles({Folder.path().toStdString()}, Options);
  EXPECT_TRUE(Form->SearchPage->IsRunning());
  // Asked relative to the page, because the search was started directly and its page need not be
  // the one in front.
  EXPECT_TRUE(Form->SearchPage->btCancelSearch->isVisibleTo(Form->SearchPage));
  QTest::mouseClick(Form->SearchPage->btCancelSearch, Qt::LeftButton);
  Form->SearchPage->WaitForEnd();
  EXPECT_FALSE(Form->SearchPage->IsRunning());
  EXPECT_FALSE(Form->SearchPage->btCancelSearch->isVisibleTo(Form->SearchPage));
  // The thread may have finished before the click reached it.
  const QString Said = Form->SearchPage->lbSearch->text();
  // Which text appears depends on timing, so both outcomes are accepted; in either case the search
  // must be over and the button hidden.
  EXPECT_TRUE(Said.startsWith(QStringLiteral("Cancelled: ")) || Said == QStringLiteral("63 matches in 21 conversations."))
      << Said.toStdString();
}

// -- Bookmarks ----------------------------------------------------------------

TEST_F(SearchTools, BookmarksSurviveCloseAndReopenAndFollowDeleteAndUndo)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  // The first bookmark is set by the shortcut and the second by the menu item, so both ways are
  // covered. {0, 0} is the line shown as 1.1.
  Select(*Rec, At(*Rec, {0, 0}));
  QTest::keyClick(Rec->TreeView, Qt::Key_B, Qt::ControlModifier);
  Select(*Rec, At(*Rec, {1}));
  Form->mnBookmark->trigger();
  // The tree's mark is read through the model's role, once for a bookmarked line and once for one
  // that isn't.
  EXPECT_TRUE(Rec->Model->IndexOf(At(*Rec, {1})).data(TDlgTreeModel::BookmarkRole).toBool());
  EXPECT_FALSE(Rec->Model->IndexOf(At(*Rec, {0})).data(TDlgTreeModel::BookmarkRole).toBool());
  ASSERT_EQ(Form->lvBookmarks->count(), 2);
  EXPECT_EQ(Form->lvBookmarks->item(0)->text(), QStringLiteral("keys.dlg, line 1.1: The key is under the mat."));
  EXPECT_FALSE(Rec->IsModified()) << "a bookmark is not part of the file";

  // Kept in the settings, never in the file.
  const QByteArray FileBefore = [&] {
    QFile F(FileName);
    F.open(QIODevice::ReadOnly);
    return F.readAll();
  }();
  Form->actClose->trigger();
  // Closing a document takes its rows off the list, but its bookmarks stay in the settings, from
  // where the reopened file gets them back.
  EXPECT_EQ(Form->lvBookmarks->count(), 0);
  QFile F(FileName);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), FileBefore);

  // A new window, as after a restart.
  Form.reset();
  MakeForm();
  Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  ASSERT_EQ(Form->lvBookmarks->count(), 2);
  EXPECT_TRUE(Rec->Model->IndexOf(At(*Rec, {0, 0})).data(TDlgTreeModel::BookmarkRole).toBool());
  EXPECT_TRUE(Rec->Model->IndexOf(At(*Rec, {1})).data(TDlgTreeModel::BookmarkRole).toBool());

  // A click on a row selects its line.
  Select(*Rec, At(*Rec, {0}));
  QListWidgetItem* Second = Form->lvBookmarks->item(1);
  QTest::mouseClick(Form->lvBookmarks->viewport(), Qt::LeftButton, {},
                    Form->lvBookmarks->visualItemRect(Second).center());
  EXPECT_EQ(Probe::CurNode(*Form), At(*Rec, {1}));

  // A deleted line takes its bookmark along; an undo brings both back.
  Form->actDelete->trigger();
  ASSERT_EQ(Rec->Tree->TopLevel(0)->ChildCount(), 1);
  EXPECT_EQ(Form->lvBookmarks->count(), 1);
  Form->actUndo->trigger();
  EXPECT_EQ(Form->lvBookmarks->count(), 2);
  EXPECT_TRUE(Rec->Model->IndexOf(At(*Rec, {1})).data(TDlgTreeModel::BookmarkRole).toBool());

  // Toggling again takes it away, and the settings forget it.
  Select(*Rec, At(*Rec, {1}));
  Form->actBookmark->trigger();
  EXPECT_EQ(Form->lvBookmarks->count(), 1);
  EXPECT_EQ(TSettings::Open()->value(TBookmarks::SettingsKey(*Rec)).toStringList(), QStringList{QStringLiteral("0.0")});
}

// -- Highlights ----------------------------------------------------------------

TEST_F(SearchTools, HighlightButtonsTintTheRowsThatCarryTheirThingFirstButtonFirst)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  TDlgNode* Commented = At(*Rec, {0})->Data();
  At(*Rec, {0})->Data()->Sound = "vo_where";
  At(*Rec, {1})->Data()->Sound = "vo_take";
  At(*Rec, {0, 1})->Data()->Animation = 28;
  ASSERT_FALSE(Commented->Comment.empty());
  // Asks the model anew at each call, so it sees the effect of the last click. An invalid value
  // means that the row has no tint.
  auto Tint = [&](std::vector<int32_t> Path) {
    return Rec->Model->IndexOf(At(*Rec, Path)).data(Qt::BackgroundRole);
  };
  EXPECT_FALSE(Tint({0}).isValid()) << "no button pressed";

  Form->tbtHiSnd->click();
  EXPECT_EQ(Tint({0}).value<QBrush>().color(), THighlights::TintOf(hlSound));
  EXPECT_EQ(Tint({1}).value<QBrush>().color(), THighlights::TintOf(hlSound));
  EXPECT_FALSE(Tint({0, 0}).isValid());
  Form->tbtHiComm->click();
  EXPECT_EQ(Tint({0}).value<QBrush>().color(), THighlights::TintOf(hlComment)) << "the first button wins";
  EXPECT_EQ(Tint({1}).value<QBrush>().color(), THighlights::TintOf(hlSound));
  Form->tbtHiAnim->click();
  EXPECT_EQ(Tint({0, 1}).value<QBrush>().color(), THighlights::TintOf(hlAnimation));
  // Goes through each pair of kinds once, as a row's tint must tell which button it belongs to.
  for (int Kind = 0; Kind < HighlightCount; ++Kind)
    for (int Other = Kind + 1; Other < HighlightCount; ++Other)
      EXPECT_NE(THighlights::TintOf(THighlight(Kind)), THighlights::TintOf(THighlight(Other)));

  // Remembered across runs.
  Form.reset();
  MakeForm();
  EXPECT_TRUE(Form->tbtHiComm->isChecked());
  EXPECT_TRUE(Form->tbtHiAnim->isChecked());
  EXPECT_TRUE(Form->tbtHiSnd->isChecked());
  // The buttons that were never pressed must come back unpressed, so the state is kept for each
  // button and not for the group.
  EXPECT_FALSE(Form->tbtHiAct->isChecked());
  EXPECT_FALSE(Form->tbtHiQuest->isChecked());
}

// -- The token menu --------------------------------------------------------------

TEST_F(SearchTools, TheTokenMenuInsertsAtTheCursorAsOneStep)
{
  TDlgRec* Rec = Open(FileName);
  ASSERT_TRUE(Rec);
  TDlgTreeNode* Line = At(*Rec, {1});
  Select(*Rec, Line);
  QMenu* Menu = Form->findChild<QMenu*>(QStringLiteral("popToken"));
  ASSERT_TRUE(Menu);
  QStringList Items;
  // Separators are actions too, with nothing to insert, so they are left out of the comparison.
  for (QAction* Item : Menu->actions())
    if (!Item->isSeparator())
      Items << Item->text();
  EXPECT_EQ(Items.join(QLatin1Char(' ')),
            QStringLiteral("<FirstName> <LastName> <FullName> <PlayerName> <Class> <Race> <Subrace> <Deity> "
                           "<Gender> <boy/girl> <Sir/Madam> <his/her> <He/She> <Day/Night> <GameTime> "
                           "<CUSTOMn>... <StartAction>...</Start> <StartCheck>...</Start> "
                           "<StartHighlight>...</Start>"));
  // Looks an item up by its visible text, and records a failure if there is none.
  auto Item = [&](const QString& Text) {
    for (QAction* A : Menu->actions())
      if (A->text() == Text)
        return A;
    ADD_FAILURE() << Text.toStdString();
    // The cast gives both return statements the same type, which a lambda without a declared
    // return type needs; a bare nullptr would not compile.
    return static_cast<QAction*>(nullptr);
  };

  QTest::mouseClick(Form->bbtToken, Qt::LeftButton);
  EXPECT_TRUE(Menu->isVisible());
  // An open popup menu grabs the mouse and keyboard, so it is closed before the items are
  // triggered from code.
  Menu->hide();

  // At the cursor: after "Take the ".
  QTextCursor Cursor = Form->meText->textCursor();
  // "Take the " is 9 characters long, so the token goes in directly before "key".
  Cursor.setPosition(9);
  Form->meText->setTextCursor(Cursor);
  Item(QStringLiteral("<FirstName>"))->trigger();
  EXPECT_EQ(Line->Data()->Text.GetDefault(), "Take the <FirstName>key, friend.");
  EXPECT_EQ(Rec->UndoStack->count(), 1);

  // Around the selection; a step of its own.
  Cursor = Form->meText->textCursor();
  // The inserted <FirstName> has 11 characters, which moves "key" from position 9 to 20. Moving on
  // to 23 with the anchor kept selects its three letters.
  Cursor.setPosition(20);
  Cursor.setPosition(23, QTextCursor::KeepAnchor);
  Form->meText->setTextCursor(Cursor);
  Item(QStringLiteral("<StartAction>...</Start>"))->trigger();
  EXPECT_EQ(Line->Data()->Text.GetDefault(), "Take the <FirstName><StartAction>key</Start>, friend.");
  // The selection stays on the word and not on the tags, so another pair could be put around it at
  // once.
  EXPECT_EQ(Form->meText->textCursor().selectedText(), QStringLiteral("key"));
  EXPECT_EQ(Rec->UndoStack->count(), 2);

  // A custom token asks its number.
  Script.ModalHandlers.push_back([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), QStringLiteral("fmCustomToken"));
    // The box is found by its object name, as the dialog comes only as a plain QDialog. The number
    // 107 ends up in the token as <CUSTOM107>.
    Dialog.findChild<QSpinBox*>(QStringLiteral("seCustomToken"))->setValue(107);
    return int(QDialog::Accepted);
  });
  Cursor = Form->meText->textCursor();
  // With the cursor at the end and nothing selected, the token is added after the full stop.
  Cursor.movePosition(QTextCursor::End);
  Form->meText->setTextCursor(Cursor);
  Item(QStringLiteral("<CUSTOMn>..."))->trigger();
  EXPECT_EQ(Line->Data()->Text.GetDefault(), "Take the <FirstName><StartAction>key</Start>, friend.<CUSTOM107>");
  EXPECT_EQ(Rec->UndoStack->count(), 3);
  // Cancelled, nothing.
  Item(QStringLiteral("<CUSTOMn>..."))->trigger();
  // No handler was queued for this second dialog, so it isn't accepted: the text gets no token and
  // the stack no step.
  EXPECT_EQ(Rec->UndoStack->count(), 3);

  Form->actUndo->trigger();
  EXPECT_EQ(Line->Data()->Text.GetDefault(), "Take the <FirstName><StartAction>key</Start>, friend.");
  Form->actUndo->trigger();
  Form->actUndo->trigger();
  // Three insertions, three undos: each took back exactly one token, and the line is as it was
  // loaded.
  EXPECT_EQ(Line->Data()->Text.GetDefault(), "Take the key, friend.");
}

} // namespace
