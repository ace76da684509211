// The main window: the open conversations as tabs over their trees, the
// panel in which the selected line is edited, the tool bars, the trees' popup
// menu and the action list through which every command runs. It is the only
// window that lives for the whole run.
#pragma once

#include "Class_ImageList.h"

#include <QMainWindow>
#include <QVector>

#include <array>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TDlgNode;
class TDlgTreeNode;
class TGffFile;
class TKovaFile;
struct TDlgRec;

// One row of the animation table: the name shown in the drop-down list, the
// code stored in a line's Animation field, and the row's list position.
struct TAnimation
{
  const char* Name;
  int Value;
  int ItemIndex;
};

inline constexpr std::array<TAnimation, 19> TAnimations = {{
    {"Default", 0, 0},          {"No Animation", 88, 1},
    {"Taunt", 28, 2},           {"Greeting", 29, 3},
    {"Listen", 30, 4},          {"Worship", 33, 5},
    {"Salute", 34, 6},          {"Bow", 35, 7},
    {"Steal", 37, 8},           {"Talk Normal", 38, 9},
    {"Talk Pleading", 39, 10},  {"Talk Forceful", 40, 11},
    {"Talk Laughing", 41, 12},  {"Victory (Fighter)", 44, 13},
    {"Victory (Mage)", 45, 14}, {"Victory (Thief)", 46, 15},
    {"Look Far", 48, 16},       {"Drink", 70, 17},
    {"Read", 71, 18},
}};

// Shows the hourglass cursor while it lives.
class TWaitCursor
{
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The tag of a control, by which the panel's change handler tells the
// controls apart; 0 for a control without one.
int Tag(const QObject* Control);

// The tab control of the open conversations: a row of tabs over a stack in
// which every conversation's tree lies. The placeholder tree lies in it too and
// is in front while no conversation is open. Qt's tab bar keeps its tabs on one
// row and scrolls them when they do not fit.
class TDlgTabs : public QWidget
{
  Q_OBJECT

public:
  explicit TDlgTabs(QWidget* Parent = nullptr);

  QTabBar* Tabs() const { return FTabs; }
  // Appends a tab with Data as its data object; returns its index.
  int AddTab(const QString& Caption, const QVariant& Data);
  // Puts a tree into the tab control's area (it stays behind the others).
  void AddTree(QWidget* Tree);
  // Brings Tree in front of every other tree of the tab control.
  void BringToFront(QWidget* Tree);
  // The tree in front.
  QWidget* FrontTree() const;

private:
  QTabBar* FTabs;
  QStackedWidget* FStack;
};

class TfmMurmelo : public QMainWindow
{
  Q_OBJECT

public:
  explicit TfmMurmelo(QWidget* Parent = nullptr);
  // Frees every open document without asking.
  ~TfmMurmelo() override;

  // Gives a conversation tree the settings and bindings every tree of this
  // window has: no editing in place, the selection visible without focus, no
  // tool tips, the images of imgIcons and the popup menu popTree.
  void SetupTreeView(QTreeView* Tree);

  // -- Documents (Form_MurmeloDocuments.cpp) --
  // A new document, as the last tab, from File's current GFF; ResName is the
  // conversation's name in a container (without ".dlg"), empty for a
  // standalone file. A failure is told in an error box and adds no tab. The
  // current tab stays; the new document's view becomes FCurTree.
  void LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName);
  // The document of a tab; -1 for the current tab. nullptr for no such tab.
  TDlgRec* DocumentAt(int TabIndex) const;
  // The dialog node a tree node carries; nullptr for none and for "Root".
  static TDlgNode* NodeOf(const TDlgTreeNode* TreeNode);

  TImageList imgIcons;

  // The action list, in its order.
  QAction* actNew;
  QAction* actAbout;
  QAction* actOpen;
  QAction* actSave;
  QAction* actClose;
  QAction* actSaveAll;
  QAction* actOptions;
  QAction* actAdd;
  QAction* actCopy;
  QAction* actCut;
  QAction* actPaste;
  QAction* actFind;
  QAction* actFindNext;
  QAction* actFindFiles;
  QAction* actReplace;
  QAction* actExpand;
  QAction* actCollapse;
  QAction* actPasteLink;
  QAction* actBookmark;
  QAction* actTest;
  QAction* actDelete;
  QAction* actFocus;
  QVector<QAction*> Actions;

  QToolBar* tbTop;
  QToolButton* tbtBlank;
  QToolButton* tbtNew;
  QToolButton* tbtOpen;
  QToolButton* tbtClose;
  QToolButton* tbtSave;
  QToolButton* tbtSaveAll;
  QToolButton* tbtOptions;
  QToolButton* tbtHiComm;
  QToolButton* tbtHiAct;
  QToolButton* tbtHiQuest;
  QToolButton* tbtHiAnim;
  QToolButton* tbtHiSnd;

  QSplitter* Split1;
  QWidget* pnTabs;
  QToolBar* tbLeft;
  QToolButton* tbtAdd;
  QToolButton* tbtCopy;
  QToolButton* tbtCut;
  QToolButton* tbtPaste;
  QToolButton* tbtFind;
  QToolButton* tbtFindNext;
  QToolButton* tbtFindFiles;
  QToolButton* tbtReplace;
  QToolButton* tbtExpand;
  QToolButton* tbtCollapse;
  TDlgTabs* DlgTabs;
  QTreeView* tvDlg;

  QTabWidget* pcPages;
  QWidget* tsData;
  QWidget* pnEdit;
  QLabel* lbSpeaker;
  QLineEdit* edSpeaker;
  QPlainTextEdit* meText;
  QToolButton* bbtToken;
  QPushButton* btLangs;
  QSplitter* jSplit;
  QWidget* pnContext;
  QTabWidget* pcContext;
  QWidget* tsActive;
  QComboBox* cbActive;
  QPlainTextEdit* meActive;
  QWidget* tsScript;
  QComboBox* cbScript;
  QPlainTextEdit* meScript;
  QWidget* tsOther;
  QComboBox* cbAnim;
  QLineEdit* edSound;
  QLineEdit* edQuest;
  QComboBox* cbQuestEntry;
  QWidget* tsComments;
  QPlainTextEdit* meComments;
  QWidget* tsFile;
  QCheckBox* ckNoZoom;
  QComboBox* cbNormal;
  QComboBox* cbAbort;
  QPlainTextEdit* meFile;
  QWidget* tsBookmarks;
  QListWidget* lvBookmarks;
  QWidget* tsSearch;
  QPlainTextEdit* meSearch;

  QMenu* popTree;
  QAction* mnAdd;
  QAction* mnCopy;
  QAction* mnCut;
  QAction* mnPaste;
  QAction* mnPasteAsLink;
  QAction* mnBookmark;
  QAction* mnSave;
  QAction* mnClose;
  QAction* mnTest;

  QLabel* StatusText;

protected:
  QMenu* createPopupMenu() override;

private Q_SLOTS:
  void actSaveAllExecute();
  void actOptionsExecute();
  void actFindExecute();
  void actFindNextExecute();
  void actFindFilesExecute();
  void actReplaceExecute();
  void actBookmarkExecute();
  void actTestExecute();
  void bbtTokenClick();

private:
  friend struct TfmMurmeloProbe;

  void CreateActions();
  void CreateTopBar();
  void CreateTabsPanel();
  void CreatePages();
  QWidget* CreateDataPage();
  void CreatePopupMenu();
  void FormCreate();

  void EnableDocActions(bool Enabled);
  void EnableNodeControls(bool Enabled);
  void ClearPanel(bool WithDocument);
  void NotYetImplemented();

  // -- Documents (Form_MurmeloDocuments.cpp) --
  // Creates the document's view over its tree, inside DlgTabs behind the
  // other trees (in front of the placeholder only).
  void SetupDocumentTree(TDlgRec& Rec);
  // The caption of a document's tab: the file name, ": " and the resource
  // name when there is one, " *" while modified.
  static QString DocumentCaption(const TDlgRec& Rec);
  // Marks the current document (Rec) modified and shows it in its tab.
  void MarkModified(TDlgRec* Rec);
  // A new DLG field tree of the document; renumbers its nodes.
  std::unique_ptr<TGffFile> BuildDialogGff(TDlgRec& Rec);
  // Frees a document and its view; its tab stays for the caller to remove.
  void FreeDocument(TDlgRec* Rec);

  // -- Panel (Form_MurmeloPanel.cpp) --
  // A tree node is going: the window forgets it.
  void tvDlgDeletion(TDlgTreeNode* Node);

  bool FUpdating = false;
  // The current node (of FCurTree's document), the one marked by Copy and the
  // one marked by Cut: tree nodes of open documents, never owned, forgotten
  // by tvDlgDeletion when they go (closing a document included).
  TDlgTreeNode* FCurNode = nullptr;
  // The view of the current document.
  QTreeView* FCurTree = nullptr;
  TDlgTreeNode* FCopyNode = nullptr;
  TDlgTreeNode* FCutNode = nullptr;
};
