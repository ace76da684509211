/*
 * Builds the editor's main window in code and switches its commands on and off as documents and
 * nodes come and go. The constructor runs the steps in a fixed order: the actions first, then the
 * menu and tool bars that show them, then the tree panel and the pages, and last the parts that
 * work on those widgets. FormCreate then puts everything in the state of a window without a
 * document, and ApplyOptions lays theme, fonts and talk tables over it, at the start and again
 * whenever the options window reports a change. Widgets with colours of their own carry a property
 * saying how these are made, which is how ApplyOptions finds and remakes them.
 */
#include "Form_Murmelo.h"

#include "Form_Options.h"

#include "Class_Dialogs.h"
#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Class_FindBar.h"
#include "Class_SearchPage.h"
#include "Class_TokenMenu.h"
#include "Class_ParamsPanel.h"
#include "Class_TreeCommands.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_ScriptParamsTable.h"
#include "Header_Guarded.h"
#include "Header_LineRoom.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace {

// Marks an action without an icon. It lies below every index into imgIcons, since those start at
// 0, and CreateActions tests for it before asking for an icon.
constexpr int NoImage = -1;
// Tool buttons keep the compact size of a classic tool bar, so that the ten
// buttons of the left bar fit beside the tab control.
const QSize ToolButtonSize(23, 22);

// One row of the action list.
struct TActionRow
{
  // The window's member that CreateActions fills with the action made from this row. Being a
  // pointer to member, it lets one loop set them all.
  QAction* TfmMurmelo::*Field;
  // Becomes the action's object name as it stands; unlike Caption and Hint it is not passed
  // through tr.
  const char* Name;
  const char* Caption;
  const char* Shortcut; // in QKeySequence's portable form; empty for none
  // Index into imgIcons, or NoImage.
  int Image;
  const char* Hint; // nullptr: the caption
  // True sets the action's "Category" property to "File"; with false the property is not set at
  // all.
  bool FileCategory;
};

// The order of the rows is the order in which the actions enter the window and its Actions list.
// In a hint the part before the bar is the tool tip, while the whole text is kept in the "Hint"
// property. An empty shortcut must be "" and not nullptr, because CreateActions reads its first
// character.
const TActionRow ActionRows[] = {
    {&TfmMurmelo::actNew, "actNew", "New", "Ctrl+N", 0, "New|Create a new dialog", true},
    {&TfmMurmelo::actAbout, "actAbout", "About", "F1", NoImage, "About|About Murmelo", false},
    {&TfmMurmelo::actOpen, "actOpen", "Open...", "Ctrl+O", 1, "Open|Opens an existing file", true},
    {&TfmMurmelo::actSave, "actSave", "Save...", "Ctrl+S", 3, "Save|Save the current dialog", true},
    {&TfmMurmelo::actClose, "actClose", "Close", "Ctrl+W", 2, "Close (Ctrl+W)|Close the current dialog", true},
    {&TfmMurmelo::actSaveAll, "actSaveAll", "Save All...", "", 5, "Save All|Save all open dialogs", true},
    {&TfmMurmelo::actOptions, "actOptions", "Options", "", 6, nullptr, false},
    {&TfmMurmelo::actAdd, "actAdd", "Add", "", 12, nullptr, false},
    {&TfmMurmelo::actCopy, "actCopy", "Copy", "Ctrl+C", 13, "Copy (Ctrl+C)", false},
    {&TfmMurmelo::actCut, "actCut", "Cut", "Ctrl+X", 14, "Cut (Ctrl+X)", false},
    {&TfmMurmelo::actPaste, "actPaste", "Paste", "Ctrl+V", 15, "Paste (Ctrl+V)", false},
    {&TfmMurmelo::actFind, "actFind", "Find", "Ctrl+F", 16, "Find (Ctrl+F)", false},
    {&TfmMurmelo::actFindNext, "actFindNext", "Find Next", "F3", 17, "Find Next (F3)", false},
    {&TfmMurmelo::actFindFiles, "actFindFiles", "Find In Files", "", 18, nullptr, false},
    {&TfmMurmelo::actReplace, "actReplace", "Replace", "Ctrl+R", 19, "Replace (Ctrl+R)", false},
    {&TfmMurmelo::actExpand, "actExpand", "Expand All", "", 20, nullptr, false},
    {&TfmMurmelo::actCollapse, "actCollapse", "Collapse All", "", 21, nullptr, false},
    {&TfmMurmelo::actPasteLink, "actPasteLink", "Paste As Link", "Ctrl+Shift+V", NoImage,
     "Paste As Link (Ctrl+Shift+V)", false},
    {&TfmMurmelo::actBookmark, "actBookmark", "Bookmark", "Ctrl+B", NoImage, nullptr, false},
    {&TfmMurmelo::actTest, "actTest", "Test", "", NoImage, nullptr, false},
    {&TfmMurmelo::actDelete, "actDelete", "Delete", "", NoImage, nullptr, false},
    {&TfmMurmelo::actFocus, "actFocus", "Focus Dialog", "Ctrl+D", NoImage, nullptr, false},
    // Their captions and hints name the step they take (Form_MurmeloUndo.cpp).
    {&TfmMurmelo::actUndo, "actUndo", "Undo", "Ctrl+Z", 26, nullptr, false},
    {&TfmMurmelo::actRedo, "actRedo", "Redo", "Ctrl+Y", 27, nullptr, false},
};

// The widgets whose palette is their own (a visible selection, a preview's
// face colour) name how it is made, so that another theme remakes it from
// the new palette rather than keeping the old colours.
const char* const OwnPaletteProperty = "murmeloOwnPalette";
// The values start at 1 because ApplyOptions reads the property of every child widget, and one
// without it answers 0, which has to mean that its palette is left alone.
enum { opSelection = 1, opPreview = 2 };

// The lines a script preview never shrinks below.
constexpr int PreviewLines = 3;
// The starting widths of a script page's parameters and preview.
constexpr int ParamsWidth = 150;
constexpr int PreviewWidth = 210;

// Records Kind on the control and sets the palette that goes with it. ApplyOptions calls it again
// with the recorded Kind after a change of theme, so it must give a right result however often it
// runs.
void MakeOwnPalette(QWidget* Control, int Kind)
{
  Control->setProperty(OwnPaletteProperty, Kind);
  // Starts from the application's palette and not from the control's own, which would bring back
  // the colours set by an earlier call.
  QPalette Colours = QApplication::palette(Control);
  // For opSelection the inactive highlight colours become copies of the active ones, so the
  // selection looks the same with and without the focus. For opPreview the background of the text
  // becomes the window's colour in all three groups, so it holds for a disabled preview too.
  if (Kind == opSelection)
    for (QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
      Colours.setColor(QPalette::Inactive, Role, Colours.color(QPalette::Active, Role));
  else
    for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      Colours.setColor(Group, QPalette::Base, Colours.color(Group, QPalette::Window));
  Control->setPalette(Colours);
}

// Selections of these boxes stay visible while the focus is elsewhere.
void KeepSelectionVisible(QWidget* Control)
{
  MakeOwnPalette(Control, opSelection);
}

// With BothScrollBars the text is not wrapped, and a long line is reached through the horizontal
// bar; without it the lines wrap and only the vertical bar is always there. The comments box uses
// the second form, the script previews the first.
QPlainTextEdit* MakeMemo(QWidget* Parent, const char* Name, bool BothScrollBars)
{
  auto* Memo = new QPlainTextEdit(Parent);
  Memo->setObjectName(QString::fromLatin1(Name));
  if (BothScrollBars) {
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return Memo;
}

// The read-only script previews sit on the face colour, so that nobody takes
// them for something to type into.
QPlainTextEdit* MakePreview(QWidget* Parent, const char* Name)
{
  // Not wrapped, so that each line of a script stays one line on the screen.
  QPlainTextEdit* Memo = MakeMemo(Parent, Name, true);
  Memo->setReadOnly(true);
  MakeOwnPalette(Memo, opPreview);
  // A preview shares its page with the parameter table: at the starting size
  // both still show three lines, and a taller window's height goes to the tree.
  KeepRoomForLines(Memo, PreviewLines);
  return Memo;
}

// An editable box for a script's name. What the user types is limited to ResRefLength characters,
// and the box asks for a width that holds that many.
QComboBox* MakeScriptBox(QWidget* Parent, const char* Name)
{
  auto* Box = new QComboBox(Parent);
  Box->setObjectName(QString::fromLatin1(Name));
  Box->setEditable(true);
  // A typed name stays in the edit field; pressing Enter does not add it to the drop-down list.
  Box->setInsertPolicy(QComboBox::NoInsert);
  Box->lineEdit()->setMaxLength(static_cast<int>(ResRefLength));
  Box->setMinimumContentsLength(static_cast<int>(ResRefLength));
  // The width follows the minimum length set above and not the longest entry, so filling the list
  // does not change the layout.
  Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return Box;
}

// Puts an existing preview into a titled frame and returns the frame. The preview becomes the
// frame's child, so the caller places only the frame in its own layout.
QGroupBox* MakePreviewGroup(QWidget* Parent, QPlainTextEdit* Preview)
{
  auto* Group = new QGroupBox(QStringLiteral(" Script Preview "), Parent);
  auto* Layout = new QVBoxLayout(Group);
  // Narrow margins: at the starting size the panel's page has no height to
  // spare for a frame around a frame.
  Layout->setContentsMargins(3, 2, 3, 3);
  Layout->addWidget(Preview);
  Preview->setParent(Group);
  return Group;
}

// Adds an empty page at the end, so the order of the calls is the order of the tabs. The page
// comes without a layout; the caller gives it one.
QWidget* MakePage(QTabWidget* Pages, const char* Name, const QString& Caption)
{
  auto* Page = new QWidget(Pages);
  Page->setObjectName(QString::fromLatin1(Name));
  Pages->addTab(Page, Caption);
  return Page;
}

// The tool tips of the conversation trees are switched off.
class TNoToolTips : public QObject
{
public:
  using QObject::QObject;

protected:
  // Answering true stops the event before the watched widget sees it. SetupTreeView installs the
  // filter on the tree's viewport.
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    return RunGuarded(false, [&] {
      if (Event->type() == QEvent::ToolTip)
        return true;
      return QObject::eventFilter(Watched, Event);
    });
  }
};

// The look of the application's style with narrower margins beside a tab's
// caption.
class TCompactTabStyle : public QProxyStyle
{
public:
  using QProxyStyle::QProxyStyle;

  // Changes a single measure and leaves all others to the style underneath.
  int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override
  {
    if (Metric == PM_TabBarTabHSpace)
      return CompactTabSpace;
    return QProxyStyle::pixelMetric(Metric, Option, Widget);
  }

private:
  // The whole horizontal room beside a caption, in pixels, both sides together.
  static constexpr int CompactTabSpace = 8;
};

// A splitter whose handle is drawn as a bevel: a light line over a dark one.
class TBevelSplitter : public QSplitter
{
public:
  using QSplitter::QSplitter;

protected:
  // QSplitter calls this for each widget it takes in, so the override must be in place before the
  // first addWidget; a plain QSplitter cannot be given these handles afterwards.
  QSplitterHandle* createHandle() override { return new THandle(orientation(), this); }

private:
  class THandle : public QSplitterHandle
  {
  public:
    using QSplitterHandle::QSplitterHandle;

  protected:
    // The base class is not called, so the bevel is all that is drawn.
    void paintEvent(QPaintEvent*) override
    {
      RunGuardedDrawing([this] { Paint(); });
    }

  private:
    void Paint()
    {
      QPainter Painter(this);
      // A handle reports the orientation of its splitter: in a vertical one the panes lie above
      // each other and the handle runs across the window.
      const bool Across = orientation() == Qt::Vertical;
      Painter.setPen(palette().color(QPalette::Light));
      // The lines lie on the handle's first and last pixel row, or column when it stands upright.
      // At the width of 2 that Split1 sets, these are rows 0 and 1, which fill the handle
      // completely.
      Across ? Painter.drawLine(0, 0, width() - 1, 0) : Painter.drawLine(0, 0, 0, height() - 1);
      Painter.setPen(palette().color(QPalette::Dark));
      Across ? Painter.drawLine(0, height() - 1, width() - 1, height() - 1)
             : Painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
  };
};

} // namespace

// -- TfmMurmelo -------------------------------------------------------------

TfmMurmelo::TfmMurmelo(QWidget* Parent) : QMainWindow(Parent)
{
  // Set before the child widgets are made, so that they inherit the font; CreateDataPage works out
  // the size of its tab captions from it.
  setObjectName(QStringLiteral("fmMurmelo"));
  setWindowTitle(QStringLiteral("Murmelo"));
  setWindowIcon(MurmeloIcon());
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setMinimumSize(630, 540);
  resize(630, 540);

  // These calls depend on their order. The menu and the bars take the action pointers that
  // CreateActions sets, CreateTabsPanel puts the tbLeft made by CreateTopBar into its layout, and
  // Split1 below needs both pnTabs and pcPages.
  CreateActions();
  CreatePopupMenu();
  CreateTopBar();
  CreateTabsPanel();
  CreatePages();

  Split1 = new TBevelSplitter(Qt::Vertical, this);
  Split1->setObjectName(QStringLiteral("Split1"));
  Split1->setHandleWidth(2);
  Split1->setOpaqueResize(true);
  // Neither half can be dragged away to nothing; each stops at its minimum size.
  Split1->setChildrenCollapsible(false);
  Split1->addWidget(pnTabs);
  Split1->addWidget(pcPages);
  // A taller window gives its extra height to the tree.
  Split1->setStretchFactor(0, 1);
  Split1->setStretchFactor(1, 0);
  // 240 and 300 add up to the starting height of 540. The tool bar and the status bar take their
  // part of that, so the splitter fits the two numbers to the height that is left.
  Split1->setSizes({240, 300});
  setCentralWidget(Split1);

  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  StatusText = new QLabel(statusBar());
  StatusText->setObjectName(QStringLiteral("StatusText"));
  statusBar()->addWidget(StatusText, 1);
  // The parts made from here on must be there before FormCreate, which goes through
  // EnableDocActions to Panel and Params.
  CreatePanelParts();
  CreateDocumentCommands();
  ConnectSearchTools();
  SetupUndo();
  CreateFlowchart();

  // On a free area of 1920 by 1040 the centre is (959, 519); less half of 630 by 540 the window
  // starts at (644, 249). Without a screen the position stays as it is.
  if (QScreen* Screen = screen())
    move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  // First the state without a document, then the saved settings, and the options last, because
  // ApplyOptions goes over every widget of the window and fills the panel again.
  FormCreate();
  RestoreSettings();
  ApplyOptions();
}

// Nothing to do: every component belongs to the window and goes with it.
TfmMurmelo::~TfmMurmelo()
{
  // Qt's widgets go after this body; the focus moving among them is no
  // news for a window already gone.
  disconnect(qApp, nullptr, this, nullptr);
  // The documents go before the widgets that show them.
  Manager.reset();
}

// Makes one action for each row of ActionRows, then connects commands to their methods. The
// connections must follow the loop, since the action pointers are set only there.
void TfmMurmelo::CreateActions()
{
  for (const TActionRow& Row : ActionRows) {
    auto* Action = new QAction(tr(Row.Caption), this);
    Action->setObjectName(QString::fromLatin1(Row.Name));
    // Looks at the first character only: "" ends at once and leaves the action without a shortcut,
    // as for actAdd.
    if (*Row.Shortcut)
      Action->setShortcut(QKeySequence(QString::fromLatin1(Row.Shortcut), QKeySequence::PortableText));
    // The whole window is the shortcut's reach, wherever the focus is in it.
    Action->setShortcutContext(Qt::WindowShortcut);
    if (Row.Image != NoImage)
      Action->setIcon(imgIcons.Icon(Row.Image));
    // A row without a hint uses its caption, so actOptions gets "Options".
    QString Hint = tr(Row.Hint ? Row.Hint : Row.Caption);
    Action->setProperty("Hint", Hint);
    // "Close (Ctrl+W)|Close the current dialog" gives the tool tip "Close (Ctrl+W)". A hint
    // without a bar is used whole.
    Action->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
    Action->setProperty("ImageIndex", Row.Image);
    if (Row.FileCategory)
      Action->setProperty("Category", QStringLiteral("File"));
    // A shortcut works only while its action belongs to a widget. Adding it to the window covers
    // actions that are on no tool bar, such as actDelete; the menu's entries do not help there, as
    // they carry no shortcut of their own.
    addAction(Action);
    this->*Row.Field = Action;
    Actions.push_back(Action);
  }

  connect(actSaveAll, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actSaveAllExecute));
  connect(actOptions, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actOptionsExecute));
  connect(actFind, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actFindExecute));
  connect(actFindNext, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actFindNextExecute));
  connect(actFindFiles, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actFindFilesExecute));
  connect(actReplace, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actReplaceExecute));
  connect(actBookmark, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actBookmarkExecute));
  connect(actTest, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actTestExecute));
  // CreatePopupMenu comes next and reads actCopyBranch and actTestHere, which have no row in the
  // table; both must be set by then.
  ConnectTreeCommands();
  CreateDailyKeys();
  CreateTestCommands();
}

// Fills the trees' context menu with entries that mirror the window's actions. All actions named
// here must exist already, because each entry reads its action at once.
void TfmMurmelo::CreatePopupMenu()
{
  popTree = new QMenu(this);
  popTree->setObjectName(QStringLiteral("popTree"));

  // A menu item shows its action's caption, image and enabled state and runs
  // the action; the action's shortcut is only displayed, so that it stays
  // registered once.
  auto Item = [this](const char* Name, QAction* Action) {
    auto* Entry = new QAction(popTree);
    Entry->setObjectName(QString::fromLatin1(Name));
    // Holds the two pointers by value, as it goes on running long after Item has returned.
    auto Follow = [Entry, Action] {
      QString Caption = Action->text();
      // A menu shows the text after a tab in its shortcut column: "Copy", a tab and "Ctrl+C" look
      // like a real shortcut without registering one. The native form is for reading; the table
      // uses the portable one.
      if (!Action->shortcut().isEmpty())
        Caption += QLatin1Char('\t') + Action->shortcut().toString(QKeySequence::NativeText);
      Entry->setText(Caption);
      Entry->setIcon(Action->icon());
      Entry->setEnabled(Action->isEnabled());
    };
    // The first call sets the starting state; after that the changed signal repeats it whenever
    // the action's text, icon, shortcut or enabled state changes.
    Follow();
    connect(Action, &QAction::changed, Entry, Guarded(Follow));
    connect(Entry, &QAction::triggered, Action, Guarded([Action] { Action->trigger(); }));
    popTree->addAction(Entry);
    return Entry;
  };
  mnAdd = Item("mnAdd", actAdd);
  mnCopy = Item("mnCopy", actCopy);
  mnCopyBranch = Item("mnCopyBranch", actCopyBranch);
  mnCut = Item("mnCut", actCut);
  mnPaste = Item("mnPaste", actPaste);
  mnPasteAsLink = Item("mnPasteAsLink", actPasteLink);
  mnBookmark = Item("mnBookmark", actBookmark);
  popTree->addSeparator();
  mnSave = Item("mnSave", actSave);
  mnClose = Item("mnClose", actClose);
  mnTest = Item("mnTest", actTest);
  mnTestHere = Item("mnTestHere", actTestHere);
}

// Builds both tool bars. Only tbTop is given to the window as a tool bar; tbLeft is filled here
// and placed beside the trees by CreateTabsPanel.
void TfmMurmelo::CreateTopBar()
{
  tbTop = new QToolBar(this);
  tbTop->setObjectName(QStringLiteral("tbTop"));
  tbTop->setMovable(false);
  tbTop->setFloatable(false);
  tbTop->setIconSize(QSize(TImageList::ImageSize, TImageList::ImageSize));
  tbTop->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbTop->setContentsMargins(4, 0, 0, 0);
  addToolBar(Qt::TopToolBarArea, tbTop);

  auto Button = [this](QToolBar* Bar, const char* Name, QAction* Action) {
    auto* Result = new QToolButton(Bar);
    Result->setObjectName(QString::fromLatin1(Name));
    Result->setAutoRaise(true);
    // A click leaves the focus where it was, so the command meets the same focused tree or text
    // box as its shortcut would.
    Result->setFocusPolicy(Qt::NoFocus);
    Result->setIconSize(Bar->iconSize());
    Result->setFixedSize(ToolButtonSize);
    // With an action the button takes over its icon, tool tip and enabled state. Without one it is
    // the blank spacer or a toggle, and the caller sets it up.
    if (Action)
      Result->setDefaultAction(Action);
    Bar->addWidget(Result);
    return Result;
  };

  // A spacer and no command, so it is disabled; its final width is set at the end, once the left
  // bar is filled.
  tbtBlank = Button(tbTop, "tbtBlank", nullptr);
  tbtBlank->setEnabled(false);
  tbtNew = Button(tbTop, "tbtNew", actNew);
  tbtOpen = Button(tbTop, "tbtOpen", actOpen);
  tbtClose = Button(tbTop, "tbtClose", actClose);
  tbtSave = Button(tbTop, "tbtSave", actSave);
  tbtSaveAll = Button(tbTop, "tbtSaveAll", actSaveAll);
  tbTop->addSeparator();
  tbtUndo = Button(tbTop, "tbtUndo", actUndo);
  tbtRedo = Button(tbTop, "tbtRedo", actRedo);
  tbTop->addSeparator();
  tbtOptions = Button(tbTop, "tbtOptions", actOptions);
  tbTop->addSeparator();

  // The five toggles say which lines are tinted (Class_Highlights.h).
  const char* ToggleNames[] = {"tbtHiComm", "tbtHiAct", "tbtHiQuest", "tbtHiAnim", "tbtHiSnd"};
  QToolButton** Toggles[] = {&tbtHiComm, &tbtHiAct, &tbtHiQuest, &tbtHiAnim, &tbtHiSnd};
  // Names and members run in step, and so do the icons: index 0 is tbtHiComm with icon 7, index 4
  // is tbtHiSnd with icon 11. A new toggle needs an entry in both arrays, the higher count and an
  // icon in the same run.
  for (int Index = 0; Index < 5; ++Index) {
    QToolButton* Toggle = Button(tbTop, ToggleNames[Index], nullptr);
    Toggle->setCheckable(true);
    Toggle->setIcon(imgIcons.Icon(7 + Index));
    *Toggles[Index] = Toggle;
  }

  tbLeft = new QToolBar(this);
  tbLeft->setObjectName(QStringLiteral("tbLeft"));
  tbLeft->setOrientation(Qt::Vertical);
  tbLeft->setMovable(false);
  tbLeft->setFloatable(false);
  tbLeft->setIconSize(QSize(TImageList::ImageSize, TImageList::ImageSize));
  tbLeft->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbLeft->layout()->setSpacing(0);
  tbtAdd = Button(tbLeft, "tbtAdd", actAdd);
  tbtCopy = Button(tbLeft, "tbtCopy", actCopy);
  tbtCut = Button(tbLeft, "tbtCut", actCut);
  tbtPaste = Button(tbLeft, "tbtPaste", actPaste);
  tbtFind = Button(tbLeft, "tbtFind", actFind);
  tbtFindNext = Button(tbLeft, "tbtFindNext", actFindNext);
  tbtFindFiles = Button(tbLeft, "tbtFindFiles", actFindFiles);
  tbtReplace = Button(tbLeft, "tbtReplace", actReplace);
  tbtExpand = Button(tbLeft, "tbtExpand", actExpand);
  tbtCollapse = Button(tbLeft, "tbtCollapse", actCollapse);

  // The blank button is as wide as the left tool bar, so the buttons after it
  // start where the tab control does.
  int LeftWidth = tbLeft->sizeHint().width();
  // The top bar's left margin of 4 already takes up part of the width: a left bar 30 wide leaves
  // 26 for the button. The lower limit of 1 keeps the width positive. The sum is right only after
  // all left buttons are in.
  tbtBlank->setFixedSize(qMax(LeftWidth - tbTop->contentsMargins().left(), 1), ToolButtonSize.height());
}

// Puts the left bar and the tabs side by side, with all spare width going to the tabs, and brings
// the placeholder tree to the front.
void TfmMurmelo::CreateTabsPanel()
{
  pnTabs = new QWidget(this);
  pnTabs->setObjectName(QStringLiteral("pnTabs"));
  // The height of 240 equals the upper share that the constructor gives Split1.
  pnTabs->setMinimumSize(400, 240);
  auto* Layout = new QHBoxLayout(pnTabs);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  // Takes the bar from the window, where CreateTopBar made it, into this panel.
  tbLeft->setParent(pnTabs);
  Layout->addWidget(tbLeft, 0, Qt::AlignTop);

  DlgTabs = new TDlgTabs(pnTabs);
  DlgTabs->setMinimumSize(400, 200);
  Layout->addWidget(DlgTabs, 1);

  // The placeholder shows a model without a tree: it is empty for good.
  tvDlg = new TDlgTreeView(DlgTabs);
  tvDlg->setObjectName(QStringLiteral("tvDlg"));
  SetupTreeView(tvDlg);
  // The view does not own its model; making the view the model's parent lets both go together.
  tvDlg->setModel(new TDlgTreeModel(nullptr, &imgIcons, tvDlg));
  ConnectTreeEvents(tvDlg);
  DlgTabs->BringToFront(tvDlg);
}

// Gives a conversation tree its look, keys and context menu. It takes any QTreeView, and what only
// a TDlgTreeView offers is connected after a cast.
void TfmMurmelo::SetupTreeView(QTreeView* Tree)
{
  Tree->setHeaderHidden(true);
  // A view does not take over its delegate, so the tree is made its parent.
  Tree->setItemDelegate(new TDlgTreeDelegate(Tree));
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Tree->setSelectionMode(QAbstractItemView::SingleSelection);
  Tree->setIconSize(QSize(TImageList::ImageSize, TImageList::ImageSize));
  // Qt then measures one row and uses its height for all, which is quick for a long conversation
  // but asks the delegate to keep every row equally high.
  Tree->setUniformRowHeights(true);
  KeepSelectionVisible(Tree);
  // On the viewport and not the tree, since that is the widget under the mouse and the one that
  // gets the tool tip events.
  Tree->viewport()->installEventFilter(new TNoToolTips(Tree));
  WatchTreeKeys(Tree);
  WatchDailyKeys(Tree);
  if (auto* View = qobject_cast<TDlgTreeView*>(Tree))
    connect(View, &TDlgTreeView::DepthLimitReached, this, Guarded(this, &TfmMurmelo::TellDepthLimit));
  // The request's position is in the viewport's coordinates and is turned into a screen position
  // first. popTreePopup runs before the menu opens, so what it changes in the actions already
  // shows in the entries.
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Tree, &QTreeView::customContextMenuRequested, this, Guarded([this, Tree](const QPoint& Position) {
            const QPoint At = Tree->viewport()->mapToGlobal(Position);
            popTreePopup(At);
            popTree->popup(At);
          }));
}

// Makes the lower half of the window: data, bookmarks and search, in the order of the tabs, which
// sit below the pages.
void TfmMurmelo::CreatePages()
{
  pcPages = new QTabWidget(this);
  pcPages->setObjectName(QStringLiteral("pcPages"));
  pcPages->setTabPosition(QTabWidget::South);

  tsData = MakePage(pcPages, "tsData", tr("Data"));
  auto* DataLayout = new QVBoxLayout(tsData);
  DataLayout->setContentsMargins(0, 0, 0, 0);
  // CreateDataPage makes its splitter a child of tsData, so the page has to exist before this
  // call.
  DataLayout->addWidget(CreateDataPage());

  tsBookmarks = MakePage(pcPages, "tsBookmarks", tr("Bookmarks"));
  lvBookmarks = new QListWidget(tsBookmarks);
  lvBookmarks->setObjectName(QStringLiteral("lvBookmarks"));
  auto* BookmarksLayout = new QVBoxLayout(tsBookmarks);
  BookmarksLayout->setContentsMargins(0, 0, 0, 0);
  BookmarksLayout->addWidget(lvBookmarks);

  tsSearch = MakePage(pcPages, "tsSearch", tr("Search"));
  SearchPage = new TSearchPage(tsSearch);
  // A second way to the same box; SearchPage made it, so it must not be deleted through this
  // pointer.
  meSearch = SearchPage->meSearch;
  auto* SearchLayout = new QVBoxLayout(tsSearch);
  SearchLayout->setContentsMargins(0, 0, 0, 0);
  SearchLayout->addWidget(SearchPage);
}

// Builds the editing area, with the line's texts on the left and the tabs for scripts, effects,
// comments and file settings on the right, and returns the splitter that holds both for the caller
// to place.
QWidget* TfmMurmelo::CreateDataPage()
{
  jSplit = new QSplitter(Qt::Horizontal, tsData);
  jSplit->setObjectName(QStringLiteral("jSplit"));
  jSplit->setOpaqueResize(true);
  jSplit->setChildrenCollapsible(false);

  // The line's own texts.
  pnEdit = new QWidget(jSplit);
  pnEdit->setObjectName(QStringLiteral("pnEdit"));
  pnEdit->setMinimumSize(200, 200);
  lbSpeaker = new QLabel(tr("Speaker:"), pnEdit);
  edSpeaker = new QLineEdit(pnEdit);
  edSpeaker->setObjectName(QStringLiteral("edSpeaker"));
  lbSpeaker->setBuddy(edSpeaker);
  meText = new QPlainTextEdit(pnEdit);
  meText->setObjectName(QStringLiteral("meText"));
  KeepSelectionVisible(meText);
  bbtToken = new QToolButton(pnEdit);
  bbtToken->setObjectName(QStringLiteral("bbtToken"));
  bbtToken->setIcon(TokenIcon());
  bbtToken->setIconSize(QSize(TImageList::ImageSize, TImageList::ImageSize));
  bbtToken->setFixedSize(22, 22);
  btLangs = new QPushButton(QStringLiteral("..."), pnEdit);
  btLangs->setObjectName(QStringLiteral("btLangs"));
  btLangs->setFixedSize(22, 22);
  connect(bbtToken, &QToolButton::clicked, this, Guarded(this, &TfmMurmelo::bbtTokenClick));

  // Two columns: the speaker row spans both, and below it the text stands left and the small
  // buttons right. Only row 1 and column 0 stretch, so all extra room goes to the text.
  auto* EditLayout = new QGridLayout(pnEdit);
  EditLayout->setContentsMargins(4, 4, 2, 4);
  EditLayout->setSpacing(3);
  auto* SpeakerRow = new QHBoxLayout;
  SpeakerRow->addWidget(lbSpeaker);
  SpeakerRow->addWidget(edSpeaker, 1);
  EditLayout->addLayout(SpeakerRow, 0, 0, 1, 2);
  EditLayout->addWidget(meText, 1, 0);
  auto* SmallButtons = new QVBoxLayout;
  SmallButtons->setSpacing(2);
  SmallButtons->addWidget(bbtToken);
  SmallButtons->addWidget(btLangs);
  // Takes the height left over, which holds the two buttons at the top.
  SmallButtons->addStretch(1);
  EditLayout->addLayout(SmallButtons, 1, 1);
  EditLayout->setRowStretch(1, 1);
  EditLayout->setColumnStretch(0, 1);

  // The line's scripts, effects and notes, and the document's own settings.
  pnContext = new QWidget(jSplit);
  pnContext->setObjectName(QStringLiteral("pnContext"));
  pnContext->setMinimumSize(200, 200);
  pcContext = new QTabWidget(pnContext);
  pcContext->setObjectName(QStringLiteral("pcContext"));
  // The five captions are long for the panel's starting width: a point
  // smaller, and with narrow margins, they all show without scroll arrows.
  QTabBar* ContextBar = pcContext->tabBar();
  auto* CompactStyle = new TCompactTabStyle;
  // setStyle does not take ownership, so the tab bar is made the style's parent and the two go
  // together.
  CompactStyle->setParent(ContextBar);
  ContextBar->setStyle(CompactStyle);
  QFont CaptionFont = pcContext->font();
  // From the window's 8 points the captions come down to 7. The bar alone gets this font; the
  // pages keep theirs.
  CaptionFont.setPointSizeF(CaptionFont.pointSizeF() - 1);
  ContextBar->setFont(CaptionFont);
  auto* ContextLayout = new QVBoxLayout(pnContext);
  ContextLayout->setContentsMargins(2, 2, 2, 2);
  ContextLayout->addWidget(pcContext);

  // Builds one script page and hands back its box, preview and parameter table through the
  // reference arguments. Both script pages go through it, so a change here alters the two alike.
  auto ScriptPage = [this](const char* PageName, const QString& Caption, const char* BoxName,
                           const char* PreviewName, QComboBox*& Box, QPlainTextEdit*& Preview,
                           TScriptParamsTable*& Params, const char* ParamsName) {
    QWidget* Page = MakePage(pcContext, PageName, Caption);
    Box = MakeScriptBox(Page, BoxName);
    Preview = MakePreview(Page, PreviewName);
    Params = new TScriptParamsTable(Page, QLatin1String(ParamsName));
    auto* Label = new QLabel(tr("Script:"), Page);
    Label->setBuddy(Box);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Label);
    Row->addWidget(Box);
    Row->addStretch(1);
    // The parameters and the preview stand side by side: one above the
    // other, the page's height at the starting size would leave each less
    // than three lines, and a taller window gives its height to the tree.
    auto* Split = new QSplitter(Qt::Horizontal, Page);
    // Named after the page, for instance "tsActiveSplit", so that the two splitters stay apart by
    // name.
    Split->setObjectName(QLatin1String(PageName) + QStringLiteral("Split"));
    Split->setOpaqueResize(true);
    Split->setChildrenCollapsible(false);
    Split->addWidget(Params);
    Split->addWidget(MakePreviewGroup(Page, Preview));
    // The parameters keep their width and the preview takes what a wider page adds to the starting
    // 150 and 210.
    Split->setStretchFactor(0, 0);
    Split->setStretchFactor(1, 1);
    Split->setSizes({ParamsWidth, PreviewWidth});
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addLayout(Row);
    Layout->addWidget(Split, 1);
    return Page;
  };
  tsActive = ScriptPage("tsActive", tr("Text Appears When"), "cbActive", "meActive", cbActive,
                        meActive, sgActiveParams, "sgActiveParams");
  tsScript = ScriptPage("tsScript", tr("Actions Taken"), "cbScript", "meScript", cbScript,
                        meScript, sgScriptParams, "sgScriptParams");

  tsOther = MakePage(pcContext, "tsOther", tr("Other Actions"));
  cbAnim = new QComboBox(tsOther);
  cbAnim->setObjectName(QStringLiteral("cbAnim"));
  cbAnim->setEditable(false);
  // As many visible rows as there are animations, so the whole list can open without scrolling
  // where the screen has the height.
  cbAnim->setMaxVisibleItems(TAnimations.size());
  edSound = new QLineEdit(tsOther);
  edSound->setObjectName(QStringLiteral("edSound"));
  edQuest = new QLineEdit(tsOther);
  edQuest->setObjectName(QStringLiteral("edQuest"));
  cbQuestEntry = new QComboBox(tsOther);
  cbQuestEntry->setObjectName(QStringLiteral("cbQuestEntry"));
  cbQuestEntry->setEditable(true);
  auto* OtherLayout = new QGridLayout(tsOther);
  OtherLayout->setContentsMargins(6, 6, 6, 6);
  int Row = 0;
  for (auto [Caption, Control] : {std::pair<const char*, QWidget*>{"Animation", cbAnim},
                                  {"Sound", edSound},
                                  {"Quest", edQuest},
                                  {"Quest Entry", cbQuestEntry}}) {
    auto* Label = new QLabel(QString::fromLatin1(Caption), tsOther);
    Label->setBuddy(Control);
    OtherLayout->addWidget(Label, Row, 0);
    OtherLayout->addWidget(Control, Row, 1);
    ++Row;
  }
  OtherLayout->setColumnStretch(1, 1);
  // After the loop Row is 4, one past the last field. That empty row takes the spare height and
  // the four fields stay together at the top.
  OtherLayout->setRowStretch(Row, 1);

  tsComments = MakePage(pcContext, "tsComments", tr("Comments"));
  meComments = MakeMemo(tsComments, "meComments", false);
  auto* CommentsLayout = new QVBoxLayout(tsComments);
  CommentsLayout->setContentsMargins(2, 2, 2, 2);
  CommentsLayout->addWidget(meComments);

  tsFile = MakePage(pcContext, "tsFile", tr("Current File"));
  ckNoZoom = new QCheckBox(tr("Stop camera zoom in"), tsFile);
  ckNoZoom->setObjectName(QStringLiteral("ckNoZoom"));
  auto* Separator = new QFrame(tsFile);
  Separator->setFrameShape(QFrame::HLine);
  Separator->setFrameShadow(QFrame::Sunken);
  cbNormal = MakeScriptBox(tsFile, "cbNormal");
  cbAbort = MakeScriptBox(tsFile, "cbAbort");
  // One preview serves both end scripts, cbNormal and cbAbort.
  meFile = MakePreview(tsFile, "meFile");
  auto* NormalLabel = new QLabel(tr("Normal"), tsFile);
  NormalLabel->setBuddy(cbNormal);
  auto* AbortLabel = new QLabel(tr("Abort"), tsFile);
  AbortLabel->setBuddy(cbAbort);
  auto* EndScripts = new QGridLayout;
  EndScripts->addWidget(NormalLabel, 0, 0);
  EndScripts->addWidget(AbortLabel, 0, 1);
  EndScripts->addWidget(cbNormal, 1, 0);
  EndScripts->addWidget(cbAbort, 1, 1);
  // Column 2 holds nothing; it takes the spare width, so the two boxes stay narrow at the left.
  EndScripts->setColumnStretch(2, 1);
  auto* FileLayout = new QVBoxLayout(tsFile);
  FileLayout->setContentsMargins(4, 4, 4, 4);
  FileLayout->addWidget(ckNoZoom);
  FileLayout->addWidget(Separator);
  FileLayout->addLayout(EndScripts);
  FileLayout->addWidget(MakePreviewGroup(tsFile, meFile), 1);


  jSplit->addWidget(pnEdit);
  jSplit->addWidget(pnContext);
  jSplit->setStretchFactor(0, 0);
  jSplit->setStretchFactor(1, 1);
  // 250 and 380 make up the starting width of 630. A wider window then gives its extra width to
  // the right side, as the stretch factors say.
  jSplit->setSizes({250, 380});
  return jSplit;
}

// Every command is on a tool bar, the popup menu or a shortcut; the main
// window's own menu of tool bars would only let them be hidden for good.
QMenu* TfmMurmelo::createPopupMenu()
{
  return nullptr;
}

// Sets the state of a window with no document: the first tabs in front, the document's commands
// off and the animation list filled. It needs Panel and Params, so it runs after they are made.
void TfmMurmelo::FormCreate()
{
  // The wizard picks one of its side pictures at random.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  pcContext->setCurrentWidget(tsActive);
  pcPages->setCurrentWidget(tsData);
  EnableDocActions(false);
  // EnableDocActions leaves the two paste actions alone, so they are switched off here by name.
  actPaste->setEnabled(false);
  actPasteLink->setEnabled(false);
  {
    // Filling the list is no choice of the user's: the selection stays empty,
    // as ClearPanel left it.
    QSignalBlocker Quiet(cbAnim);
    for (const TAnimation& Row : TAnimations)
      cbAnim->addItem(QString::fromLatin1(Row.Name));
    // An empty combo box makes the first item added its current one, so the selection has to be
    // taken back after the loop.
    cbAnim->setCurrentIndex(-1);
  }
}

// Switches between having a document to work on and having none. Switching off also empties the
// panel, unsets the current node of a document that DocumentAt still gives, and clears the marks.
// New, Open, Options and Find In Files are not in the list and so work without a document.
void TfmMurmelo::EnableDocActions(bool Enabled)
{
  for (QAction* Action : {actClose, actSave, actSaveAll, actAdd, actCopy, actCut, actFind, actFindNext,
                          actReplace, actBookmark, actTest})
    Action->setEnabled(Enabled);
  SetPartsDocument(Enabled ? DocumentAt(-1) : nullptr);
  Panel->EnableDocumentControls(Enabled);
  if (!Enabled) {
    ClearPanel(true);
    // DocumentAt may answer null even here, so the result is tested before use.
    if (TDlgRec* Rec = DocumentAt(-1))
      Rec->SetCurNode(nullptr);
    ClearMarks();
  }
  // Comes last and sets Copy and Cut once more along with the controls of the node.
  EnableNodeControls(Enabled);
}

// Also works alone: with false while a document is open, the node's fields, the parameters, Copy
// and Cut go off, while commands such as Add and Save stay as they are.
void TfmMurmelo::EnableNodeControls(bool Enabled)
{
  Panel->EnableNodeControls(Enabled);
  Params->SetEditable(Enabled);
  actCopy->setEnabled(Enabled);
  actCut->setEnabled(Enabled);
}

// WithDocument concerns the panel only; the script parameters belong to a line and are emptied in
// both cases.
void TfmMurmelo::ClearPanel(bool WithDocument)
{
  Panel->ClearPanel(WithDocument);
  Params->Clear();
}

void TfmMurmelo::NotYetImplemented()
{
  ShowMessage(this, QString::fromLatin1(NotYetImplementedText));
}

void TfmMurmelo::actSaveAllExecute()
{
  NotYetImplemented();
}

// The options window lives on the stack until RunModal returns. Each OptionsChanged it sends
// meanwhile is applied at once, so the main window changes while the options are still open.
void TfmMurmelo::actOptionsExecute()
{
  TfmOptions Window(this);
  connect(&Window, &TfmOptions::OptionsChanged, this, Guarded([this] { ApplyOptions(); }));
  Dialogs().RunModal(Window);
}

void TfmMurmelo::ApplyOptions()
{
  // Must come first: MakeOwnPalette below builds on the application's palette, which has to be
  // that of the new theme.
  Options::ApplyTheme(Options::Theme());
  // Searches the children at every depth, so widgets added later are covered too, as long as
  // MakeOwnPalette set their palette.
  for (QWidget* Control : findChildren<QWidget*>())
    if (const int Kind = Control->property(OwnPaletteProperty).toInt(); Kind != 0)
      MakeOwnPalette(Control, Kind);
  // Both fonts are worked out from the window's own font and not from the one the widget has now,
  // so calling this again does not build on the last result.
  tvDlg->setFont(Options::TreeFont(font()));
  pnEdit->setFont(Options::PanelFont(font()));
  // The rows' colours depend on the palette's base.
  tvDlg->viewport()->update();
  // The game's and the user's folders say where the talk tables are.
  for (int Index = 0; Index < Manager->Count(); ++Index)
    Manager->Document(Index)->FindTalkTables();
  // Fills the panel after the documents have looked for their talk tables again, not before.
  RefillPanel();
}

void TfmMurmelo::actFindExecute()
{
  // Brings the Data page to the front first, in case Bookmarks or Search is showing.
  pcPages->setCurrentWidget(tsData);
  FindBar->Open(false);
}

void TfmMurmelo::actFindNextExecute()
{
  // Nothing to find yet: the bar asks what.
  if (FindBar->edFind->text().isEmpty())
    actFindExecute();
  else
    FindBar->FindNext(false);
}

void TfmMurmelo::actFindFilesExecute()
{
  StartFindInFiles();
}

void TfmMurmelo::actReplaceExecute()
{
  pcPages->setCurrentWidget(tsData);
  // The same bar as for Find; the argument is the only difference between the two commands.
  FindBar->Open(true);
}

void TfmMurmelo::actBookmarkExecute()
{
  ToggleBookmark();
}

void TfmMurmelo::bbtTokenClick()
{
  // Opens at the button's lower left corner: the button is 22 high, so the point is (0, 22) in its
  // own coordinates, turned into a screen position.
  FTokenMenu->Popup(bbtToken->mapToGlobal(QPoint(0, bbtToken->height())));
}
