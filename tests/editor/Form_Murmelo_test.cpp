/*
 * Drives the editor's main window through its real widgets and actions and checks its layout, its
 * enabling rules, its shortcuts, and what it carries over to the next start. The tests work on
 * Form, the window, and on Script, which records the message boxes and modal dialogs that come up
 * and supplies the answers, so a test runs on without a user. The name tables sort actions and
 * controls by the state that enables them, and the fixture's helpers turn those names into live
 * objects. Probe reaches the window's internal state, so a test can enter the document state
 * without opening a file. The option and session tests go further: they close or replace the
 * window and then read back what was stored.
 */
#include "Form_Murmelo.h"

#include "Class_DlgEdits.h"
#include "Class_DlgSave.h"
#include "Class_DlgTree.h"
#include "Class_FindBar.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_ScriptParamsTable.h"
#include "Class_Settings.h"
#include "Class_TreeCommands.h"
#include "EditorFixture.h"
#include "Fixtures.h"
#include "Form_Options.h"
#include "TestDialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontComboBox>
#include <QSpinBox>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The window's private state and operations, for the tests.

namespace {

// Snapshot walks this table, so an action left out of it could change state unnoticed. The order
// is the same as in the caption table further down.
const char* const AllActions[] = {"actNew",     "actAbout",    "actOpen",      "actSave",      "actClose",
                                  "actSaveAll", "actOptions",  "actAdd",       "actCopy",      "actCut",
                                  "actPaste",   "actFind",     "actFindNext",  "actFindFiles", "actReplace",
                                  "actExpand",  "actCollapse", "actPasteLink", "actBookmark",  "actTest",
                                  "actDelete",  "actFocus",    "actUndo",      "actRedo"};
// Usable with no document open. Together with DocumentActions this covers 20 of the 24 actions;
// the other four depend on more than a document and are checked one by one.
const char* const AlwaysEnabledActions[] = {"actNew",       "actOpen",   "actOptions",
                                            "actFindFiles", "actExpand", "actCollapse",
                                            "actDelete",    "actFocus",  "actAbout"};
// Disabled until a document is current. actCopy and actCut also need a node: they go off with the
// node controls while the rest of this group stays on.
const char* const DocumentActions[] = {"actClose",   "actSave",     "actSaveAll", "actAdd",
                                       "actCopy",    "actCut",      "actFind",    "actFindNext",
                                       "actReplace", "actBookmark", "actTest"};
// Controls that edit the selected node. They are of several widget classes, which is why they are
// looked up as plain QWidget.
const char* const NodeControls[] = {"edSpeaker", "meText",       "bbtToken",  "btLangs",
                                    "cbActive",  "cbScript",     "cbAnim",    "edSound",
                                    "edQuest",   "cbQuestEntry", "meComments"};
// Controls that edit the document itself, so they stay enabled when no node is selected.
const char* const DocumentControls[] = {"ckNoZoom", "cbNormal", "cbAbort"};

// Adds lookup by name and whole-window state checks to the editor fixture, so a test can compare
// the state before and after a step instead of listing each widget.
class MainWindow : public TEditorFixture
{
protected:

  // Searches the window's direct children only, so an action owned by a tool bar or a menu does
  // not count as a match. EXPECT is used because a gtest ASSERT cannot stand in a function that
  // returns a value; the name is logged before the null result is used.
  QAction* Action(const char* Name) const
  {
    auto* Result = Form->findChild<QAction*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly);
    EXPECT_NE(Result, nullptr) << Name;
    return Result;
  }

  // Searches at any depth, because the controls sit inside panels and tab pages. A widget that has
  // the right name but is not a T is also reported as missing.
  template <class T = QWidget> T* Control(const char* Name) const
  {
    T* Result = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(Result, nullptr) << Name;
    return Result;
  }

  // Every action's enabled state, and every toggle's pressed state.
  std::map<QString, bool> Snapshot() const
  {
    std::map<QString, bool> Result;
    for (const char* Name : AllActions)
      Result[QString::fromLatin1(Name)] = Action(Name)->isEnabled();
    // The suffix keeps toggles apart from action names in the same map. The toggle test builds the
    // same key by hand, so the two places must change together.
    for (auto* Button : Form->findChildren<QToolButton*>())
      if (Button->isCheckable())
        Result[Button->objectName() + QStringLiteral(".checked")] = Button->isChecked();
    return Result;
  }

  // Puts the window in the state it has right after New or Open made a
  // document current.
  void EnterDocumentState() { Probe::EnableDocActions(*Form, true); }

  // Checks the empty window. It runs on a fresh window and again after the document state is
  // switched off, so whatever is listed here must also be restored by that switch. EXPECT lets one
  // run report all the differences.
  void ExpectStartState()
  {
    for (const char* Name : AlwaysEnabledActions)
      EXPECT_TRUE(Action(Name)->isEnabled()) << Name;
    for (const char* Name : DocumentActions)
      EXPECT_FALSE(Action(Name)->isEnabled()) << Name;
    // These four are in neither table: having a document is not enough for them, since pasting
    // waits for a copy or cut, and undo and redo wait for something to undo or redo.
    EXPECT_FALSE(Form->actPaste->isEnabled());
    EXPECT_FALSE(Form->actPasteLink->isEnabled());
    EXPECT_FALSE(Form->actUndo->isEnabled()) << "nothing to undo";
    EXPECT_FALSE(Form->actRedo->isEnabled());
    for (const char* Name : NodeControls)
      EXPECT_FALSE(Control(Name)->isEnabled()) << Name;
    for (const char* Name : DocumentControls)
      EXPECT_FALSE(Control(Name)->isEnabled()) << Name;
    // The previews are read-only rather than disabled, because a disabled text box could not be
    // scrolled or have its text selected.
    for (QPlainTextEdit* Preview : {Form->meActive, Form->meScript, Form->meFile}) {
      EXPECT_TRUE(Preview->isEnabled()) << Preview->objectName().toStdString();
      EXPECT_TRUE(Preview->isReadOnly()) << Preview->objectName().toStdString();
    }
    for (QLineEdit* Edit : {Form->edSpeaker, Form->edSound, Form->edQuest})
      EXPECT_TRUE(Edit->text().isEmpty());
    for (QPlainTextEdit* Memo :
         {Form->meText, Form->meActive, Form->meScript, Form->meComments, Form->meFile})
      EXPECT_TRUE(Memo->toPlainText().isEmpty());
    for (QComboBox* Box : {Form->cbActive, Form->cbScript, Form->cbQuestEntry, Form->cbNormal, Form->cbAbort})
      EXPECT_TRUE(Box->currentText().isEmpty()) << Box->objectName().toStdString();
    // This list is not editable, so it has no text of its own to clear; index -1 is its empty
    // state.
    EXPECT_EQ(Form->cbAnim->currentIndex(), -1);
    EXPECT_FALSE(Form->ckNoZoom->isChecked());
    // Besides the widgets, the internal state must be empty: no fill in progress, no current node
    // or tree, and no node remembered for pasting.
    EXPECT_FALSE(Probe::Updating(*Form));
    EXPECT_EQ(Probe::CurNode(*Form), nullptr);
    EXPECT_EQ(Probe::CurTree(*Form), nullptr);
    EXPECT_EQ(Probe::Marks(*Form).Source(), nullptr);
  }

};

TEST_F(MainWindow, StartsWithNoDocument)
{
  EXPECT_EQ(Form->objectName(), QStringLiteral("fmMurmelo"));
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Murmelo"));
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Murmelo"));
  EXPECT_EQ(Form->minimumSize(), QSize(630, 540));
  // The starting size is also the minimum, so the layout tests at 630 by 540 cover the tightest
  // case a user can reach.
  EXPECT_EQ(Form->size(), QSize(630, 540));
  EXPECT_FALSE(Form->windowIcon().isNull());
  EXPECT_EQ(Form->menuWidget(), nullptr) << "the window has no menu bar";

  ExpectStartState();

  EXPECT_TRUE(Form->tvDlg->isVisible());
  EXPECT_EQ(Form->tvDlg->model()->rowCount(), 0);
  // With no tabs at all, the front tree is the placeholder tvDlg, so code that asks for the front
  // tree gets a real widget even before a document is open.
  EXPECT_EQ(Form->DlgTabs->FrontTree(), Form->tvDlg);
  EXPECT_EQ(Form->DlgTabs->Tabs()->count(), 0);
  EXPECT_EQ(Form->pcPages->currentWidget(), Form->tsData);
  EXPECT_EQ(Form->pcContext->currentWidget(), Form->tsActive);
  EXPECT_TRUE(Form->meText->isVisible());
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(MainWindow, ActionListHasItsCaptionsShortcutsImagesAndHints)
{
  // One expected action. Image is an index into the image list, with -1 for an action without a
  // picture, and File tells whether the action carries the "File" category.
  struct TRow
  {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    int Image;
    const char* ToolTip;
    bool File;
  };
  // The order matters: row N is compared with Form->Actions[N], so an action inserted in the
  // middle needs its row at the same place.
  const TRow Rows[] = {
      {"actNew", "New", "Ctrl+N", 0, "New", true},
      {"actAbout", "About", "F1", -1, "About", false},
      {"actOpen", "Open...", "Ctrl+O", 1, "Open", true},
      {"actSave", "Save...", "Ctrl+S", 3, "Save", true},
      {"actClose", "Close", "Ctrl+W", 2, "Close (Ctrl+W)", true},
      {"actSaveAll", "Save All...", "", 5, "Save All", true},
      {"actOptions", "Options", "", 6, "Options", false},
      {"actAdd", "Add", "", 12, "Add", false},
      {"actCopy", "Copy", "Ctrl+C", 13, "Copy (Ctrl+C)", false},
      {"actCut", "Cut", "Ctrl+X", 14, "Cut (Ctrl+X)", false},
      {"actPaste", "Paste", "Ctrl+V", 15, "Paste (Ctrl+V)", false},
      {"actFind", "Find", "Ctrl+F", 16, "Find (Ctrl+F)", false},
      {"actFindNext", "Find Next", "F3", 17, "Find Next (F3)", false},
      {"actFindFiles", "Find In Files", "", 18, "Find In Files", false},
      {"actReplace", "Replace", "Ctrl+R", 19, "Replace (Ctrl+R)", false},
      {"actExpand", "Expand All", "", 20, "Expand All", false},
      {"actCollapse", "Collapse All", "", 21, "Collapse All", false},
      {"actPasteLink", "Paste As Link", "Ctrl+Shift+V", -1, "Paste As Link (Ctrl+Shift+V)", false},
      {"actBookmark", "Bookmark", "Ctrl+B", -1, "Bookmark", false},
      {"actTest", "Test", "", -1, "Test", false},
      {"actDelete", "Delete", "", -1, "Delete", false},
      {"actFocus", "Focus Dialog", "Ctrl+D", -1, "Focus Dialog", false},
      {"actUndo", "Undo", "Ctrl+Z", 26, "Undo", false},
      {"actRedo", "Redo", "Ctrl+Y", 27, "Redo", false},
  };
  // This has to be an ASSERT: the loop runs over the window's list but indexes Rows, so a longer
  // list would read past the end of the table.
  ASSERT_EQ(Form->Actions.size(), static_cast<int>(std::size(Rows)));
  for (int Index = 0; Index < Form->Actions.size(); ++Index) {
    const TRow& Row = Rows[Index];
    QAction* A = Form->Actions[Index];
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(A->objectName(), QString::fromLatin1(Row.Name));
    EXPECT_EQ(A->text(), QString::fromLatin1(Row.Caption));
    // An empty string gives an empty key sequence, which equals that of an action without a
    // shortcut, so rows with "" check that no key is set.
    EXPECT_EQ(A->shortcut(), QKeySequence(QString::fromLatin1(Row.Shortcut)));
    EXPECT_EQ(A->property("ImageIndex").toInt(), Row.Image);
    EXPECT_EQ(A->icon().isNull(), Row.Image < 0);
    if (Row.Image >= 0) {
      // Both sides are compared as images at 16 by 16 and a pixel ratio of 1.0, so the result does
      // not depend on the scaling of the screen.
      EXPECT_EQ(A->icon().pixmap(QSize(16, 16), 1.0).toImage(), Form->imgIcons.Pixmap(Row.Image).toImage());
    }
    EXPECT_EQ(A->toolTip(), QString::fromLatin1(Row.ToolTip));
    EXPECT_EQ(A->property("Category").toString(), Row.File ? QStringLiteral("File") : QString());
    // Being a child of the window is not enough for a shortcut: Qt listens for it only once the
    // action has been added to a widget.
    EXPECT_TRUE(Form->actions().contains(A)) << "shortcuts reach the whole window";
  }
  EXPECT_EQ(Form->actNew->property("Hint").toString(), QStringLiteral("New|Create a new dialog"));
  EXPECT_EQ(Form->actAbout->property("Hint").toString(), QStringLiteral("About|About Murmelo"));
  // shortcut() returns just the first key, so the table above sees Ctrl+Y alone; the second key
  // needs this check of the full list.
  EXPECT_EQ(Form->actRedo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                             QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
}

TEST_F(MainWindow, ToolBarsHoldTheirButtonsInOrder)
{
  // Lists a bar's contents in order, with "|" for a separator. One string comparison then covers
  // the order, the names and the grouping together, and a failure prints the whole bar.
  auto Buttons = [](QToolBar* Bar) {
    QStringList Names;
    for (QAction* A : Bar->actions())
      if (A->isSeparator())
        Names << QStringLiteral("|");
      else if (QWidget* W = Bar->widgetForAction(A))
        Names << W->objectName();
    return Names;
  };
  EXPECT_EQ(
      Buttons(Form->tbTop).join(QLatin1Char(' ')),
      QStringLiteral("tbtBlank tbtNew tbtOpen tbtClose tbtSave tbtSaveAll | tbtUndo tbtRedo | tbtOptions | "
                     "tbtHiComm tbtHiAct tbtHiQuest tbtHiAnim tbtHiSnd | tbtFlowchart"));
  EXPECT_EQ(Buttons(Form->tbLeft).join(QLatin1Char(' ')),
            QStringLiteral("tbtAdd tbtCopy tbtCut tbtPaste tbtFind tbtFindNext tbtFindFiles tbtReplace "
                           "tbtExpand tbtCollapse"));
  EXPECT_EQ(Form->tbLeft->orientation(), Qt::Vertical);
  // The blank button just takes up room in the top bar, so that the buttons after it clear the
  // left bar. It has no action and no picture and must not react to a click.
  EXPECT_FALSE(Form->tbtBlank->isEnabled());
  EXPECT_TRUE(Form->tbtBlank->icon().isNull());
  EXPECT_EQ(Form->tbtBlank->defaultAction(), nullptr);
  EXPECT_EQ(Form->tbtSave->defaultAction(), Form->actSave);
  EXPECT_EQ(Form->tbtSave->toolTip(), QStringLiteral("Save"));
  EXPECT_EQ(Form->tbtFind->toolTip(), QStringLiteral("Find (Ctrl+F)"));
  // Every left button is visible: none is pushed into an overflow menu.
  for (QAction* A : Form->tbLeft->actions())
    EXPECT_TRUE(Form->tbLeft->widgetForAction(A)->isVisible()) << A->text().toStdString();
  // The buttons after the blank one start right of the left tool bar.
  EXPECT_GE(Form->tbtNew->mapTo(Form.get(), QPoint(0, 0)).x(),
            Form->tbLeft->mapTo(Form.get(), QPoint(Form->tbLeft->width(), 0)).x() - 4);
  // The toggles' pictures follow one another in the image list. The index goes up once per toggle,
  // so the five of them use 7 to 11, and 12 belongs to Add.
  int Image = 7;
  for (QToolButton* Toggle :
       {Form->tbtHiComm, Form->tbtHiAct, Form->tbtHiQuest, Form->tbtHiAnim, Form->tbtHiSnd}) {
    EXPECT_TRUE(Toggle->isCheckable());
    EXPECT_FALSE(Toggle->isChecked());
    // Without a default action a toggle is not covered by the action table, which is why Snapshot
    // reads the buttons' checked state separately.
    EXPECT_EQ(Toggle->defaultAction(), nullptr);
    EXPECT_EQ(Toggle->icon().pixmap(QSize(16, 16), 1.0).toImage(), Form->imgIcons.Pixmap(Image++).toImage());
  }
}

TEST_F(MainWindow, LayoutHasItsPagesSizesAndTags)
{
  EXPECT_EQ(Form->pnTabs->height(), 240);
  EXPECT_EQ(Form->pnTabs->minimumSize(), QSize(400, 240));
  EXPECT_EQ(Form->DlgTabs->minimumSize(), QSize(400, 200));
  EXPECT_EQ(Form->Split1->orientation(), Qt::Vertical);
  EXPECT_EQ(Form->Split1->handleWidth(), 2);
  EXPECT_TRUE(Form->Split1->opaqueResize());
  EXPECT_EQ(Form->jSplit->orientation(), Qt::Horizontal);
  EXPECT_TRUE(Form->jSplit->opaqueResize());
  EXPECT_EQ(Form->pnEdit->width(), 250);
  EXPECT_EQ(Form->pnEdit->minimumSize(), QSize(200, 200));
  EXPECT_EQ(Form->pnContext->minimumSize(), QSize(200, 200));
  EXPECT_EQ(Form->btLangs->text(), QStringLiteral("..."));
  EXPECT_FALSE(Form->bbtToken->icon().isNull());

  EXPECT_EQ(Form->pcPages->tabPosition(), QTabWidget::South);
  // Each page becomes "name=caption", so a swapped, renamed or missing page shows up in one
  // comparison.
  QStringList Pages;
  for (int Index = 0; Index < Form->pcPages->count(); ++Index)
    Pages << Form->pcPages->widget(Index)->objectName() + QLatin1Char('=') + Form->pcPages->tabText(Index);
  EXPECT_EQ(Pages.join(QLatin1Char(' ')),
            QStringLiteral("tsData=Data tsBookmarks=Bookmarks tsSearch=Search"));
  QStringList Context;
  for (int Index = 0; Index < Form->pcContext->count(); ++Index)
    Context << Form->pcContext->widget(Index)->objectName() + QLatin1Char('=') +
                   Form->pcContext->tabText(Index);
  // Joined with commas here, because these captions contain spaces themselves.
  EXPECT_EQ(Context.join(QLatin1Char(',')),
            QStringLiteral("tsActive=Text Appears When,tsScript=Actions Taken,"
                           "tsOther=Other Actions,tsComments=Comments,"
                           "tsFile=Current File"));
  EXPECT_EQ(Form->ckNoZoom->text(), QStringLiteral("Stop camera zoom in"));
  EXPECT_EQ(Form->lvBookmarks->count(), 0);
  EXPECT_EQ(Form->meSearch->topLevelItemCount(), 0);
  EXPECT_FALSE(Form->cbAnim->isEditable());
  for (QComboBox* Box : {Form->cbActive, Form->cbScript, Form->cbNormal, Form->cbAbort}) {
    // An ASSERT, because lineEdit() returns null for a box that is not editable and the next check
    // dereferences it.
    ASSERT_TRUE(Box->isEditable());
    EXPECT_EQ(Box->lineEdit()->maxLength(), 16) << Box->objectName().toStdString();
  }


  // The placeholder tree has the settings of every conversation tree.
  EXPECT_EQ(Form->tvDlg->editTriggers(), QAbstractItemView::NoEditTriggers);
  // With this policy Qt turns a right click into a signal instead of handling it in the tree; the
  // popup menu test depends on that.
  EXPECT_EQ(Form->tvDlg->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(Form->tvDlg->iconSize(), QSize(16, 16));
  // With the same highlight in both groups, the selected row keeps its look while another window
  // is active.
  EXPECT_EQ(Form->tvDlg->palette().color(QPalette::Inactive, QPalette::Highlight),
            Form->tvDlg->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(MainWindow, AllFiveContextTabsShowAtTheStartingWidth)
{
  // The result means something only at this width, so a different starting size ends the test
  // instead of passing on extra room.
  ASSERT_EQ(Form->width(), 630);
  QTabBar* Bar = Form->pcContext->tabBar();
  ASSERT_EQ(Bar->count(), 5);
  for (int Index = 0; Index < Bar->count(); ++Index) {
    // The whole tab must lie inside the bar; a tab cut off at the right edge fails as much as one
    // pushed out completely.
    QRect Tab = Bar->tabRect(Index);
    EXPECT_TRUE(Bar->rect().contains(Tab)) << Bar->tabText(Index).toStdString() << ": " << Tab.x() << "+"
                                           << Tab.width() << " in " << Bar->width();
  }
  // QTabBar keeps its scroll arrows as child buttons and shows them when the tabs do not fit, so
  // the check is on their visibility and not on their existence.
  for (QToolButton* Arrow : Bar->findChildren<QToolButton*>())
    EXPECT_FALSE(Arrow->isVisible()) << "no scroll arrows";
}

// The panel's page holds a parameter table and a script preview: at the
// starting size neither shows fewer than three lines, and a taller window
// (maximised) gives its extra height to the tree, not to the panel.
TEST_F(MainWindow, ATallerWindowGivesItsHeightToTheTreeAndThePanelKeepsThreeLines)
{
  ASSERT_EQ(Form->size(), QSize(630, 540));
  // Checks the three pages that hold previews, at whatever size the window has now. It is called
  // again after each change to the hints, the size or the font.
  const auto ExpectThreeLines = [this](const char* When) {
    SCOPED_TRACE(When);
    for (QWidget* Page : {Form->tsActive, Form->tsScript, Form->tsFile}) {
      Form->pcContext->setCurrentWidget(Page);
      // Switching pages and resizing post layout events; until they are processed the heights read
      // below would be the old ones.
      QApplication::processEvents();
      // A page smaller than its layout needs lays its boxes over each other.
      EXPECT_GE(Page->height(), Page->minimumSizeHint().height()) << Page->objectName().toStdString();
      for (QPlainTextEdit* Preview : Page->findChildren<QPlainTextEdit*>()) {
        // The height of three text lines plus the document margin above and below. With a line
        // spacing of 15 and a margin of 4, for example, that is 3 * 15 + 2 * 4 = 53 pixels.
        const int Lines = Preview->fontMetrics().lineSpacing() * 3 +
                          2 * static_cast<int>(Preview->document()->documentMargin());
        EXPECT_GE(Preview->viewport()->height(), Lines) << Preview->objectName().toStdString();
      }
      for (TScriptParamsTable* Params : Page->findChildren<TScriptParamsTable*>()) {
        QTableWidget* Table = Params->Table();
        // Uses the default row height, so three rows must fit even when the table is empty. With
        // rows of 20 pixels the viewport needs 60.
        const int Rows = Table->verticalHeader()->defaultSectionSize() * 3;
        EXPECT_GE(Table->viewport()->height(), Rows) << Params->objectName().toStdString();
        // The rows must grow with the font; otherwise three rows would fit but their text would be
        // cut off.
        EXPECT_GE(Table->verticalHeader()->defaultSectionSize(), Table->fontMetrics().height());
      }
    }
    // Goes back to the first page, so each call leaves the window as the next one expects it.
    Form->pcContext->setCurrentWidget(Form->tsActive);
  };
  ExpectThreeLines("the starting size");
  // The keys a script reads and the line lacks show under the table.
  Form->sgActiveParams->SetHint(QStringLiteral("The script also reads: gold, item, name"));
  Form->sgScriptParams->SetHint(QStringLiteral("The script also reads: gold, item, name"));
  ExpectThreeLines("with the hints");
  // Measured after the hints are shown, so the comparison below sees the effect of the resize
  // alone.
  const int Tree = Form->pnTabs->height();
  const int Panel = Form->pcPages->height();
  EXPECT_GE(Panel, Form->pcPages->minimumSizeHint().height()) << "the panel is not squeezed";

  Form->resize(1280, 900);
  QApplication::processEvents();
  // The window grows from 540 to 900, and all 360 extra pixels must go to the tree while the panel
  // keeps its height.
  EXPECT_EQ(Form->pnTabs->height(), Tree + 360) << "the tree takes the height";
  EXPECT_EQ(Form->pcPages->height(), Panel);
  ExpectThreeLines("a taller window");

  // The lines follow a bigger font, given the height it needs.
  QFont Big = Form->pcContext->font();
  Big.setPointSize(14);
  // The font is set on the parent; child widgets without a font of their own inherit it, so the
  // previews and tables should follow.
  Form->pnContext->setFont(Big);
  // Moves height from the tree to the panel, because three lines at 14 points need more than the
  // panel had before.
  Form->Split1->setSizes({300, 600});
  QApplication::processEvents();
  ExpectThreeLines("a bigger font");
}

TEST_F(MainWindow, AnimationListHoldsTheNineteenNamesInTableOrder)
{
  const char* const Names[] = {"Default",
                               "No Animation",
                               "Taunt",
                               "Greeting",
                               "Listen",
                               "Worship",
                               "Salute",
                               "Bow",
                               "Steal",
                               "Talk Normal",
                               "Talk Pleading",
                               "Talk Forceful",
                               "Talk Laughing",
                               "Victory (Fighter)",
                               "Victory (Mage)",
                               "Victory (Thief)",
                               "Look Far",
                               "Drink",
                               "Read"};
  ASSERT_EQ(Form->cbAnim->count(), 19);
  for (int Index = 0; Index < 19; ++Index) {
    EXPECT_EQ(Form->cbAnim->itemText(Index), QString::fromLatin1(Names[Index]));
    // A row in the box must be usable directly as an index into the table, so the order of the two
    // may not drift apart.
    EXPECT_EQ(TAnimations[Index].ItemIndex, Index);
  }
  // The stored value is not the row number: row 1 stands for 88 and row 18 for 71. Code that saves
  // a choice has to go through the table.
  EXPECT_EQ(TAnimations[1].Value, 88);
  EXPECT_EQ(TAnimations[18].Value, 71);
  EXPECT_EQ(Form->cbAnim->currentIndex(), -1) << "no animation is chosen before a line is selected";
}

TEST_F(MainWindow, OptionsAndFindInFilesOpenTheirWindowsWithoutADocument)
{
  QTest::mouseClick(Form->tbtFindFiles, Qt::LeftButton);
  QTest::mouseClick(Form->tbtOptions, Qt::LeftButton);
  // An ASSERT, since the next lines index the list. The dialogs are recorded in the order they
  // opened, which ties each button to its own window.
  ASSERT_EQ(Script.Modals.size(), 2u);
  EXPECT_EQ(Script.Modals[0].ObjectName, QStringLiteral("fmFindInFiles"));
  EXPECT_EQ(Script.Modals[1].ObjectName, QStringLiteral("fmOptions"));
  EXPECT_TRUE(Script.Messages.empty());
  // The document commands are disabled: their buttons do nothing.
  auto Before = Snapshot();
  Script.Messages.clear();
  for (QToolButton* Button : {Form->tbtSaveAll, Form->tbtFind, Form->tbtFindNext, Form->tbtReplace})
    QTest::mouseClick(Button, Qt::LeftButton);
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Snapshot(), Before);
}

TEST_F(MainWindow, DocumentCommandsAnswerNotYetImplementedWithADocument)
{
  EnterDocumentState();
  auto Before = Snapshot();
  // Each row pairs a name for the failure text with the click to make. The loop clears the
  // messages before every run, so the count of one holds for each row on its own.
  const std::pair<const char*, std::function<void()>> Commands[] = {
      {"Save All", [&] { QTest::mouseClick(Form->tbtSaveAll, Qt::LeftButton); }},
  };
  for (const auto& [Name, Run] : Commands) {
    Script.Messages.clear();
    Run();
    ASSERT_EQ(Script.Messages.size(), 1u) << Name;
    EXPECT_EQ(Script.Messages[0].Kind, mkInformation) << Name;
    EXPECT_EQ(Script.Messages[0].Title, QStringLiteral("Murmelo")) << Name;
    EXPECT_EQ(Script.Messages[0].Text, QStringLiteral("Not yet implemented.")) << Name;
  }
  EXPECT_EQ(Snapshot(), Before) << "the answer changes nothing";
}

TEST_F(MainWindow, ShortcutsRunEnabledActionsWhereverTheFocusIs)
{
  // The spies count triggered signals. A disabled action does not send any, so the counts show
  // whether a key got through to its action.
  QSignalSpy NewRuns(Form->actNew, &QAction::triggered);
  QSignalSpy FocusRuns(Form->actFocus, &QAction::triggered);
  QSignalSpy SaveRuns(Form->actSave, &QAction::triggered);

  // No document: Find, Find Next and Replace are disabled, so their keys do
  // nothing; New and Focus Dialog run; F1 does nothing at any time.
  for (QWidget* Focus : {static_cast<QWidget*>(Form->tvDlg), static_cast<QWidget*>(Form->meSearch)}) {
    // A widget on a hidden page cannot take the focus, so the page that holds it is brought to the
    // front first.
    Form->pcPages->setCurrentWidget(Focus == Form->meSearch ? Form->tsSearch : Form->tsData);
    Focus->setFocus();
    QTest::keyClick(Focus, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_F3);
    QTest::keyClick(Focus, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_F1);
    QTest::keyClick(Focus, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_D, Qt::ControlModifier);
    // New made a document; without it the next round starts as this one did.
    Form->actClose->trigger();
  }
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(SaveRuns.count(), 0);
  // One New and one Focus Dialog per round, and two rounds. Save got its key in both rounds but
  // was disabled, so its count stays 0.
  EXPECT_EQ(NewRuns.count(), 2);
  EXPECT_EQ(FocusRuns.count(), 2);
  // Goes back to the data page, because the editing controls used next must be visible to take the
  // focus.
  Form->pcPages->setCurrentWidget(Form->tsData);

  // With a document the same keys answer from every editing control.
  EnterDocumentState();
  for (QWidget* Focus : {static_cast<QWidget*>(Form->meText), static_cast<QWidget*>(Form->edSpeaker),
                         static_cast<QWidget*>(Form->cbActive), static_cast<QWidget*>(Form->tvDlg)}) {
    Script.Messages.clear();
    Focus->setFocus();
    QTest::keyClick(Focus, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_F3);
    // Replace comes last of the three on purpose: it leaves the find bar in its replace mode,
    // which the check below looks for.
    QTest::keyClick(Focus, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_F1);
    // Find and Find Next open the find bar, Replace with its replacement.
    EXPECT_TRUE(Script.Messages.empty()) << Focus->objectName().toStdString();
    EXPECT_TRUE(Form->FindBar->IsReplacing()) << Focus->objectName().toStdString();
    // Hidden before the next round, so that round starts without the find bar from this one.
    Form->FindBar->hide();
    // The counts carry on from the rounds before, so each round compares with its own starting
    // values.
    int NewBefore = NewRuns.count(), FocusBefore = FocusRuns.count();
    QTest::keyClick(Focus, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(Focus, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(NewRuns.count(), NewBefore + 1) << Focus->objectName().toStdString();
    EXPECT_EQ(FocusRuns.count(), FocusBefore + 1) << Focus->objectName().toStdString();
  }
  QTest::keyClick(Form->meText, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(SaveRuns.count(), 1);
  // The keys reached the actions, not the text.
  EXPECT_TRUE(Form->meText->toPlainText().isEmpty());
}

TEST_F(MainWindow, TogglesChangeOnlyTheirOwnState)
{
  // The order matters: nothing switches the document state off again, so the round without a
  // document has to come first.
  for (bool Document : {false, true}) {
    if (Document)
      EnterDocumentState();
    for (QToolButton* Toggle :
         {Form->tbtHiComm, Form->tbtHiAct, Form->tbtHiQuest, Form->tbtHiAnim, Form->tbtHiSnd}) {
      SCOPED_TRACE(Toggle->objectName().toStdString());
      // Takes the state before the click and changes just the one expected entry. Any other action
      // or toggle that changes makes the maps differ.
      auto Expected = Snapshot();
      bool Was = Toggle->isChecked();
      QTest::mouseClick(Toggle, Qt::LeftButton);
      EXPECT_EQ(Toggle->isChecked(), !Was);
      Expected[Toggle->objectName() + QStringLiteral(".checked")] = !Was;
      EXPECT_EQ(Snapshot(), Expected);
    }
  }
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Form->tvDlg->model()->rowCount(), 0);
}

TEST_F(MainWindow, EnablingFollowsTheDocumentState)
{
  // Goes through three states in turn: a document with a node, a document without one, and no
  // document. Each step starts from the state the step before left behind.
  EnterDocumentState();
  for (const char* Name : DocumentActions)
    EXPECT_TRUE(Action(Name)->isEnabled()) << Name;
  for (const char* Name : NodeControls)
    EXPECT_TRUE(Control(Name)->isEnabled()) << Name;
  for (const char* Name : DocumentControls)
    EXPECT_TRUE(Control(Name)->isEnabled()) << Name;
  EXPECT_FALSE(Form->actPaste->isEnabled()) << "only Copy and Cut enable Paste";
  EXPECT_FALSE(Form->actPasteLink->isEnabled());

  // Document, no node: the node controls and Copy/Cut go, the rest stays.
  Probe::EnableNodeControls(*Form, false);
  for (const char* Name : NodeControls)
    EXPECT_FALSE(Control(Name)->isEnabled()) << Name;
  for (const char* Name : DocumentControls)
    EXPECT_TRUE(Control(Name)->isEnabled()) << Name;
  EXPECT_FALSE(Form->actCopy->isEnabled());
  EXPECT_FALSE(Form->actCut->isEnabled());
  for (const char* Name : {"actClose", "actSave", "actFind", "actBookmark"})
    EXPECT_TRUE(Action(Name)->isEnabled()) << Name;
  Probe::EnableNodeControls(*Form, true);

  // The popup menu's items show their actions' captions, images and states.
  QStringList Items;
  // Separators appear as "|", so the grouping of the menu is checked along with its order.
  for (QAction* Item : Form->popTree->actions())
    Items << (Item->isSeparator() ? QStringLiteral("|") : Item->objectName());
  EXPECT_EQ(Items.join(QLatin1Char(' ')),
            QStringLiteral("mnAdd mnCopy mnCopyBranch mnCut mnPaste mnPasteAsLink mnBookmark | mnSave mnClose mnTest mnTestHere"));
  // A menu item may carry its shortcut after a tab. Taking the part before the tab turns
  // "Save...\tCtrl+S" into "Save...", so the check holds with or without the shortcut.
  EXPECT_EQ(Form->mnSave->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Save..."));
  EXPECT_EQ(Form->mnPasteAsLink->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Paste As Link"));
  EXPECT_EQ(Form->mnAdd->icon().pixmap(QSize(16, 16), 1.0).toImage(), Form->imgIcons.Pixmap(12).toImage());
  EXPECT_TRUE(Form->mnSave->isEnabled());
  EXPECT_FALSE(Form->mnPaste->isEnabled());

  // Closing the last document: everything back to the start, the "Current
  // File" page emptied and any copied or cut node forgotten.
  TDlgTree MarkedTree;
  // The inner call makes the root and the outer one hangs a node with data below it. The tree is a
  // local of the test, so the marked node stays valid through the final checks.
  TDlgTreeNode* Marked =
      MarkedTree.AddChild(MarkedTree.AddChild(nullptr, nullptr), std::make_unique<TDlgNode>());
  // From here on the window is filled and marked by hand. Without that, the empty fields and null
  // pointers expected after the close would prove nothing.
  Form->ckNoZoom->setChecked(true);
  Form->cbNormal->setEditText(QStringLiteral("nw_end"));
  Form->cbAbort->setEditText(QStringLiteral("nw_abort"));
  Form->meFile->setPlainText(QStringLiteral("void main() {}"));
  Form->meText->setPlainText(QStringLiteral("Hello"));
  Form->cbAnim->setCurrentIndex(3);
  Form->actPaste->setEnabled(true);
  Form->actPasteLink->setEnabled(true);
  // The copy must have worked, or the later check that no node is marked would pass for the wrong
  // reason.
  ASSERT_TRUE(Probe::Marks(*Form).Copy(Marked));
  Probe::SetCurNode(*Form, Marked);
  // This one call has to undo all of the above: the enabling, the texts, the current node and the
  // marked node.
  Probe::EnableDocActions(*Form, false);
  ExpectStartState();
  EXPECT_FALSE(Form->mnSave->isEnabled());
  EXPECT_FALSE(Form->mnPaste->isEnabled());
}

TEST_F(MainWindow, TreePopupMenuOpensWithoutBlocking)
{
  EnterDocumentState();
  QWidget* Viewport = Form->tvDlg->viewport();
  // The event is built for the viewport, where a scroll area gets its mouse input, with the same
  // point given in both local and global coordinates.
  QContextMenuEvent Request(QContextMenuEvent::Mouse, QPoint(40, 40), Viewport->mapToGlobal(QPoint(40, 40)));
  QApplication::sendEvent(Viewport, &Request);
  // Reached only because the menu is popped up and not executed: a menu with its own event loop
  // would hold sendEvent until it closed. The wait allows up to two seconds for it to appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->popTree->isVisible(); }, 2000));
  EXPECT_TRUE(Form->mnSave->isEnabled());
  EXPECT_FALSE(Form->mnPaste->isEnabled());
  Form->popTree->hide();
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(MainWindow, ClearPanelFillsUnderTheUpdatingFlagAndAlwaysClearsIt)
{
  EnterDocumentState();
  bool SeenUpdating = false;
  int Changes = 0;
  // Reads the flag at the moment the text changes, which is when the window's own change handlers
  // run and need to know that a fill is in progress.
  QObject::connect(Form->edSpeaker, &QLineEdit::textChanged, [&] {
    ++Changes;
    SeenUpdating = Probe::Updating(*Form);
  });
  // The field needs some text first: QLineEdit sends textChanged only when the text really
  // differs, so clearing an empty field would go unseen.
  Form->edSpeaker->setText(QStringLiteral("Aribeth"));
  Form->ckNoZoom->setChecked(true);
  Form->cbNormal->setEditText(QStringLiteral("nw_end"));
  Form->meFile->setPlainText(QStringLiteral("void main() {}"));
  Form->meComments->setPlainText(QStringLiteral("note"));
  Form->cbQuestEntry->setEditText(QStringLiteral("12"));

  // Set beforehand so the test can tell the two behaviours apart: ClearPanel must leave the flag
  // false, not put back the value it found.
  Probe::Updating(*Form) = true;
  // Setting the text above already counted as a change; starting again from 0 leaves the count to
  // ClearPanel alone.
  Changes = 0;
  // With false, the node's fields are emptied and the document's own stay. The call with true
  // further down empties those as well.
  Probe::ClearPanel(*Form, false);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(SeenUpdating) << "the change happened while the flag was set";
  EXPECT_FALSE(Probe::Updating(*Form)) << "cleared on return, whatever it was before";
  EXPECT_TRUE(Form->edSpeaker->text().isEmpty());
  EXPECT_TRUE(Form->meComments->toPlainText().isEmpty());
  EXPECT_TRUE(Form->cbQuestEntry->currentText().isEmpty());
  // Without the document the "Current File" page keeps what it shows.
  EXPECT_TRUE(Form->ckNoZoom->isChecked());
  EXPECT_EQ(Form->cbNormal->currentText(), QStringLiteral("nw_end"));
  EXPECT_EQ(Form->meFile->toPlainText(), QStringLiteral("void main() {}"));

  Probe::ClearPanel(*Form, true);
  EXPECT_FALSE(Form->ckNoZoom->isChecked());
  EXPECT_TRUE(Form->cbNormal->currentText().isEmpty());
  EXPECT_TRUE(Form->meFile->toPlainText().isEmpty());
  EXPECT_FALSE(Probe::Updating(*Form));
  // Clearing the panel is not a document change: the controls stay enabled.
  EXPECT_TRUE(Form->edSpeaker->isEnabled());
}

TEST_F(MainWindow, ImageListHoldsTwentyEightDistinctPicturesInColour)
{
  ASSERT_EQ(Form->imgIcons.Count(), 28);
  std::vector<QImage> Seen;
  for (int Index = 0; Index < 28; ++Index) {
    QImage Picture = Form->imgIcons.Pixmap(Index).toImage();
    // Checked before any pixel is read, because the loops below assume a picture of 16 by 16.
    ASSERT_EQ(Picture.size(), QSize(16, 16)) << Index;
    int Painted = 0;
    int Coloured = 0;
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 16; ++X) {
        // fromRgba keeps the alpha value; building a QColor straight from the pixel would treat it
        // as opaque and count empty pixels as painted.
        QColor Pixel = QColor::fromRgba(Picture.pixel(X, Y));
        Painted += Pixel.alpha() > 0;
        // A pixel counts as coloured when it is more than half opaque, clearly saturated and not
        // too dark. Opaque pure red has saturation and value 255 and counts; any grey has
        // saturation 0 and does not.
        Coloured += Pixel.alpha() > 128 && Pixel.hsvSaturation() >= 96 && Pixel.value() >= 64;
      }
    EXPECT_GT(Painted, 20) << "image " << Index << " is drawn";
    // Qt greys a disabled button's picture; one drawn in greys alone would
    // look disabled while enabled. Image 4 shows nothing.
    if (Index != 4) {
      EXPECT_GE(Coloured, 20) << "image " << Index << " is in colour";
    }
    // Compares with the pictures seen so far, so each pair is checked once: 28 * 27 / 2 = 378
    // comparisons in all.
    for (const QImage& Other : Seen)
      EXPECT_NE(Picture, Other) << "image " << Index << " differs from the others";
    Seen.push_back(Picture);
  }
  // The indexes just outside 0 to 27 give an empty icon. -1 is a normal input here, since it marks
  // the actions without a picture.
  EXPECT_TRUE(Form->imgIcons.Icon(-1).isNull());
  EXPECT_TRUE(Form->imgIcons.Icon(28).isNull());
}

} // namespace

namespace {

// Judges a palette by the background behind text. Lightness runs from 0 to 255, so a white base
// (255) is light and a base of 30 is dark.
bool IsDark(const QPalette& Palette)
{
  return Palette.color(QPalette::Base).lightness() < 128;
}

// How far apart two colours' lightnesses are, 0 to 255.
int Contrast(const QColor& A, const QColor& B)
{
  // The order of the arguments does not matter. An ink of lightness 200 on a base of 30 gives 170,
  // well above the 100 asked for below.
  return std::abs(A.lightness() - B.lightness());
}

} // namespace

// Each option applies while the window is still open, is kept, and a new
// main window starts with it; the dark theme keeps the tree's colours
// readable and still telling entries from replies and links.
TEST_F(MainWindow, OptionsApplyAtOnceAndAreKeptForTheNextWindow)
{
  // The test has to start from a light palette, or the later checks that the theme turned dark
  // would show nothing.
  ASSERT_FALSE(IsDark(QApplication::palette()));
  QString TreeFamily;
  // The handler runs while the options window is open, so the checks inside it see the effect
  // before the dialog is accepted. Its return value becomes the result of the dialog.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto* Window = qobject_cast<TfmOptions*>(&Dialog);
    EXPECT_TRUE(Window);
    // A lambda that returns a value cannot use ASSERT, so a dialog of the wrong type is reported
    // above and then rejected here before anything is dereferenced.
    if (!Window)
      return int(QDialog::Rejected);
    EXPECT_EQ(Window->cbNewTextLanguage->currentData().toInt(), Options::FollowConversation);
    EXPECT_EQ(Window->cbTheme->currentData().toInt(), int(thSystem));
    EXPECT_FALSE(Window->ckReopenLast->isChecked());

    Window->seTreeSize->setValue(17);
    EXPECT_EQ(Form->tvDlg->font().pointSize(), 17);
    // Takes the last font in the list and reads its name back, so the test does not depend on
    // which fonts a machine has.
    Window->cbTreeFont->setCurrentIndex(Window->cbTreeFont->count() - 1);
    TreeFamily = Window->cbTreeFont->currentFont().family();
    EXPECT_EQ(Form->tvDlg->font().family(), TreeFamily);
    Window->sePanelSize->setValue(13);
    EXPECT_EQ(Form->pnEdit->font().pointSize(), 13);
    // The panel's size must not touch the tree's, which still has the 17 set above.
    EXPECT_EQ(Form->tvDlg->font().pointSize(), 17);

    // Chosen by its data and not by its row, so the entries can be reordered without breaking the
    // test.
    Window->cbTheme->setCurrentIndex(Window->cbTheme->findData(int(thDark)));
    EXPECT_TRUE(IsDark(QApplication::palette()));
    EXPECT_TRUE(IsDark(Form->tvDlg->palette()));

    Window->cbNewTextLanguage->setCurrentIndex(Window->cbNewTextLanguage->findData(2));
    Window->ckReopenLast->setChecked(true);
    Window->edGameFolder->setText(QStringLiteral("/games/nwn"));
    return int(QDialog::Accepted);
  });
  QTest::mouseClick(Form->tbtOptions, Qt::LeftButton);
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(Options::NewTextLanguage(), 2);
  EXPECT_TRUE(Options::ReopenLastFiles());
  EXPECT_EQ(Options::GameFolder(), QStringLiteral("/games/nwn"));

  // On the dark base the rows' inks are light, keep their hues, and differ.
  const QColor Base = QApplication::palette().color(QPalette::Base);
  // ReadableColour takes no palette as an argument; its answer depends on the theme in force, so
  // these lines must come after the switch to dark.
  const QColor Entry = TDlgTreeModel::ReadableColour(TDlgTreeModel::EntryColour);
  const QColor Reply = TDlgTreeModel::ReadableColour(TDlgTreeModel::ReplyColour);
  const QColor Link = TDlgTreeModel::ReadableColour(TDlgTreeModel::LinkColour);
  for (const QColor& Ink : {Entry, Reply, Link})
    EXPECT_GE(Contrast(Ink, Base), 100) << Ink.name().toStdString();
  // The ink may get lighter but must keep its hue, so that entries and replies are still
  // recognised by colour.
  EXPECT_EQ(Entry.hslHue(), TDlgTreeModel::EntryColour.hslHue());
  EXPECT_EQ(Reply.hslHue(), TDlgTreeModel::ReplyColour.hslHue());
  EXPECT_NE(Entry, Reply);
  EXPECT_NE(Reply, Link);

  // A new window, as after a restart.
  Form = std::make_unique<TfmMurmelo>();
  // The assignment above builds the new window first and destroys the old one after that. The
  // options must therefore be stored by the time the dialog is accepted, not when the old window
  // goes away.
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  EXPECT_EQ(Form->tvDlg->font().pointSize(), 17);
  EXPECT_EQ(Form->tvDlg->font().family(), TreeFamily);
  EXPECT_EQ(Form->pnEdit->font().pointSize(), 13);
  EXPECT_TRUE(IsDark(QApplication::palette()));

  // Serves the second opening of the options window and checks that its controls start from the
  // stored values instead of the defaults seen the first time.
  Script.ModalHandlers.push_back([&](QDialog& Dialog) {
    auto* Window = qobject_cast<TfmOptions*>(&Dialog);
    EXPECT_TRUE(Window);
    if (!Window)
      return int(QDialog::Rejected);
    EXPECT_EQ(Window->seTreeSize->value(), 17);
    EXPECT_EQ(Window->sePanelSize->value(), 13);
    EXPECT_EQ(Window->cbTheme->currentData().toInt(), int(thDark));
    EXPECT_EQ(Window->cbNewTextLanguage->currentData().toInt(), 2);
    EXPECT_TRUE(Window->ckReopenLast->isChecked());
    EXPECT_EQ(Window->edGameFolder->text(), QStringLiteral("/games/nwn"));
    // Back to the system's look.
    Window->cbTheme->setCurrentIndex(Window->cbTheme->findData(int(thSystem)));
    // The palette belongs to the application and not to one window, so going back to the system's
    // look undoes the change for the whole process.
    EXPECT_FALSE(IsDark(QApplication::palette()));
    return int(QDialog::Accepted);
  });
  QTest::mouseClick(Form->tbtOptions, Qt::LeftButton);
  ASSERT_EQ(Script.Modals.size(), 2u);
  // On a light base the colour comes back unchanged; the adjustment applies to the dark theme only
  // as far as it is needed there.
  EXPECT_EQ(TDlgTreeModel::ReadableColour(TDlgTreeModel::ReplyColour), TDlgTreeModel::ReplyColour);
}

// What is open when the window closes is what the next start reopens.
TEST_F(MainWindow, ClosingKeepsTheOpenFilesForTheNextStart)
{
  NEED_FIXTURES();
  const std::string Dlg = FixturePath("dlg/1to4.dlg");
  ASSERT_TRUE(OpenDocument(OpenDlgFixture("1to4.dlg")));
  // close() returns false when the window refuses to close, and then there would be no stored list
  // to check.
  ASSERT_TRUE(Form->close());
  // The list holds absolute paths, so the expected path is made absolute too before the
  // comparison.
  EXPECT_EQ(Options::LastOpenFiles(), QStringList{QFileInfo(QString::fromStdString(Dlg)).absoluteFilePath()});
}

// The open files stay named while the run lasts, so that a run that ends
// without its window closing (a crash) offers them at the next start; a
// window that closes leaves nothing to offer.
TEST_F(MainWindow, ARunThatDidNotEndOffersItsFilesAtTheNextStart)
{
  // Only the files of the run that did not end are offered here.
  TSettings::SetValue(QStringLiteral("Options/ReopenLastFiles"), false);
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  // Kept in absolute form, because the session list is compared with it as text.
  const QString File = QFileInfo(Folder.filePath(QStringLiteral("talk.dlg"))).absoluteFilePath();
  {
    // Builds and saves a small dialogue, a root with one node below it, in its own scope, so the
    // tree is gone before the window opens the file.
    TDlgTree Tree;
    AddDialogNode(Tree, Tree.AddChild(nullptr, nullptr));
    ASSERT_EQ(SaveDialogAsFile(Tree, TDlgFileValues(), QFile::encodeName(File).toStdString()), rcOK);
  }
  Form->OpenFiles({File});
  ASSERT_EQ(Form->DocumentAt(-1) != nullptr, true);
  // The list is written when the file opens, not when the window closes; that is what makes it
  // survive a run that ends abruptly.
  EXPECT_EQ(Options::SessionFiles(), QStringList{File});

  // The next start, as after a crash: Yes brings the files back, once.
  Script.Answers = {mrYes};
  EXPECT_EQ(Options::FilesToReopen(Form.get()), QStringList{File});
  ASSERT_EQ(Script.Messages.size(), 1u);
  // Asking uses the list up. The second call below therefore returns nothing and shows no message,
  // even though talk.dlg still exists.
  EXPECT_TRUE(Options::SessionFiles().isEmpty());
  Script.Messages.clear();
  EXPECT_TRUE(Options::FilesToReopen(Form.get()).isEmpty());
  EXPECT_TRUE(Script.Messages.empty()) << "asked once only";

  // No opens nothing; files that have gone are not offered.
  Options::KeepSessionFiles({File, Folder.filePath(QStringLiteral("gone.dlg"))});
  // gone.dlg was never created, so the question is about talk.dlg alone. One message is still
  // shown, and the answer No gives an empty list.
  Script.Answers = {mrNo};
  EXPECT_TRUE(Options::FilesToReopen(Form.get()).isEmpty());
  ASSERT_EQ(Script.Messages.size(), 1u);

  // A window that closes ends the run.
  const QString Other = Folder.filePath(QStringLiteral("other.dlg"));
  // A copy under another name gives a second valid file, so that the window has two different
  // documents open.
  ASSERT_TRUE(QFile::copy(File, Other));
  Form->OpenFiles({Other});
  // talk.dlg is still open from the first call, so other.dlg makes two. The list names what is
  // open now, and gone.dlg from the step before is no longer in it.
  EXPECT_EQ(Options::SessionFiles().size(), 2);
  // A normal close empties the session list, so the next start has nothing to offer from this run.
  ASSERT_TRUE(Form->close());
  EXPECT_TRUE(Options::SessionFiles().isEmpty());
}

