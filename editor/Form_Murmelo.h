// The main window: the open conversations as tabs over their trees, the
// panel in which the selected line is edited, the tool bars, the trees' popup
// menu and the action list through which every command runs. It is the only
// window that lives for the whole run.
#pragma once

#include "Class_CodePage.h"
#include "Class_DlgMarks.h"
#include "Class_ImageList.h"
#include "Class_DlgTabs.h"
#include "Class_MultiRowTabs.h"
#include "Header_WaitCursor.h"
#include "Header_KovaTypes.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QUndoGroup;
class QWidget;
class TDlgCommand;
class TDlgNode;
class TScriptParamsTable;
struct TScriptParam;
class TDlgTreeNode;
struct TScriptSource;
class QCloseEvent;
class QProgressBar;
class TKovaFile;
class TfmWiz;
class TBranchClipboard;
class TDlgDocument;
using TDlgRec = TDlgDocument;
class TDocumentManager;
class TDlgCommand;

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

// The controls of the panel that show the selected line's values and the
// document's; the panel's table (Form_MurmeloPanel.cpp) says which field each
// one edits.
enum TPanelControl {
  ctlSpeaker,
  ctlText,
  ctlActive,
  ctlActivePreview,
  ctlScript,
  ctlScriptPreview,
  ctlAnimation,
  ctlSound,
  ctlQuest,
  ctlQuestEntry,
  ctlComments,
  ctlNoZoom,
  ctlEndNormal,
  ctlEndAbort,
  ctlFilePreview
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

  // -- Documents (Form_MurmeloDocuments.cpp; the work is the manager's) --
  // A new document, as the last tab, from File's current GFF; ResName is the
  // conversation's name in a container (without ".dlg"), empty for a
  // standalone file. A failure is told in an error box and adds no tab. The
  // current tab stays. With Failures the failure is added there, as one line
  // naming the file, instead of being shown.
  void LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName,
                  QStringList* Failures = nullptr);
  // The document of a tab; -1 for the current tab. nullptr for no such tab.
  TDlgRec* DocumentAt(int TabIndex) const;
  // Opens the files named on the command line, in order: a standalone file
  // at once, a container through the wizard's pick page. The files that
  // cannot be opened are told at the end, all in one error box.
  void OpenFiles(const QStringList& FileNames);
  // The dialog node a tree node carries; nullptr for none and for "Root".
  static TDlgNode* NodeOf(const TDlgTreeNode* TreeNode);
  // The open documents and their flows.
  TDocumentManager* Documents() const { return Manager.get(); }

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
  QAction* actUndo;
  QAction* actRedo;
  QVector<QAction*> Actions;
  // Beyond the action list (Form_MurmeloKeys.cpp): Copy Branch, and the keys
  // that step through the tabs.
  QAction* actCopyBranch;
  QAction* actNextTab;
  QAction* actPrevTab;
  // The undo stacks of the open documents; the current document's is the
  // active one, the one Undo and Redo act on.
  QUndoGroup* UndoGroup;

  QToolBar* tbTop;
  QToolButton* tbtBlank;
  QToolButton* tbtNew;
  QToolButton* tbtOpen;
  // The recent files, on tbtOpen's arrow.
  QMenu* mnRecent = nullptr;
  QToolButton* tbtClose;
  QToolButton* tbtSave;
  QToolButton* tbtSaveAll;
  QToolButton* tbtUndo;
  QToolButton* tbtRedo;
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
  // The parameters of the condition script (the pointer's).
  TScriptParamsTable* sgActiveParams;
  QPlainTextEdit* meActive;
  QWidget* tsScript;
  QComboBox* cbScript;
  // The parameters of the action script (the line's).
  TScriptParamsTable* sgScriptParams;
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
  QAction* mnCopyBranch;
  QAction* mnCut;
  QAction* mnPaste;
  QAction* mnPasteAsLink;
  QAction* mnBookmark;
  QAction* mnSave;
  QAction* mnClose;
  QAction* mnTest;

  QLabel* StatusText;
  // Shown in the status bar while a container is written.
  QProgressBar* pbStatus;

protected:
  QMenu* createPopupMenu() override;
  // Runs FormCloseQuery; the window stays open when a document stays open.
  void closeEvent(QCloseEvent* Event) override;
  // The first show lays the splitters out at the restored size, then gives
  // them the sizes the last run left (Form_MurmeloSettings.cpp).
  void showEvent(QShowEvent* Event) override;

private Q_SLOTS:
  void actSaveExecute();
  void actCloseExecute();
  void DlgTabsChange();
  void actSaveAllExecute();
  void actOptionsExecute();
  void actFindExecute();
  void actFindNextExecute();
  void actFindFilesExecute();
  void actReplaceExecute();
  void actBookmarkExecute();
  void actTestExecute();
  void bbtTokenClick();
  void actUndoExecute();
  void actRedoExecute();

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
  // The view of the current document; nullptr while none is open. The one
  // place that says which tree is current.
  QTreeView* CurrentView() const;
  // Makes the status bar's progress bar and the document manager; binds the
  // document commands.
  void CreateDocumentCommands();
  // Makes tab Index current without running the tab change.
  void SetCurrentTab(int Index);
  // The "Current File" page shows Rec's values (and the end script's
  // preview).
  void ShowFileValues(const TDlgRec& Rec);
  // Closes every document, last tab first; false when one stays open.
  bool FormCloseQuery();
  // Closes one document, offering to save it when it is modified; false when
  // the user cancelled or the save did not happen: the document stays.
  bool CloseDocument(int TabIndex);
  bool SaveAsDlgFile(TDlgRec& Rec, std::string FileName);

  // -- Undo (Form_MurmeloUndo.cpp) --
  // The undo group, the texts and enabled states of Undo and Redo, and the
  // text boxes' own undo ahead of the document's.
  void SetupUndo();
  // Every change of a conversation or of its file's values goes through
  // here: the command is done at once and becomes the step Undo takes back.
  // Nothing for nullptr.
  void PushCommand(TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command);
  // The last step of the current document merges no later edit: the focus
  // moved, so what is typed next is a step of its own.
  void SealLastStep();
  // The active stack follows the current tab (DlgTabsChange).
  void FollowCurrentDocument();
  // After a step of Rec: its node shown, and after an undo or a redo the
  // panel filled again.
  void UndoStepDone(TDlgRec& Rec, TDlgTreeNode* Selection, bool Replayed);
  // The panel shows the current node and the document's values again.
  void RefillPanel();

  // -- Panel (Form_MurmeloPanel.cpp) --
  // Binds the panel's controls to their handlers.
  void ConnectPanel();
  // Binds a tree's selection change and double click; after the tree has
  // its model.
  void ConnectTreeEvents(QTreeView* Tree);
  // The selection of Sender changed to Node (nullptr for none).
  void tvDlgChange(QTreeView* Sender, TDlgTreeNode* Node);
  void tvDlgDblClick(QTreeView* Sender);
  // A tree node is going: the window forgets it.
  void tvDlgDeletion(TDlgTreeNode* Node);
  // A panel control changed.
  void ctrlChange(TPanelControl Control);
  // The script preview of one of the four script boxes.
  void cbActiveChange(QComboBox* Sender);
  void btLangsClick();
  // The one way every edit of the panel reaches a node or a document: runs
  // the edit's command and marks Rec modified.
  void ApplyEdit(TDlgRec* Rec, std::unique_ptr<TDlgCommand> Command);
  static int AnimToIndex(uint32_t Value);
  static int IndexToAnim(int Index);
  // A line's text as the panel shows it, and an edited one as it is stored,
  // in the code page of the texts shown.
  QString PanelText(const std::string& Bytes) const;
  // The bytes of a control's text in LanguageId's code page; false (nothing
  // to store) while the text holds characters the page cannot store, which
  // the status bar then names.
  bool PanelEncode(QObject* Control, const QString& Text, int LanguageId, std::string& Bytes);
  // Tells in a box of characters typed into a control that could not be
  // stored, once the user leaves the line or the document.
  void ReportUnstorable();

  // The script Name as D's container offers it (ListedScriptSource).
  static TScriptSource ScriptSourceOf(const TDlgRec& D, const QString& Name);

  // -- Script parameters and journal (Form_MurmeloParams.cpp) --
  void ConnectParams();
  // The condition parameters (Pointer) or the action parameters the panel
  // shows of Node: for a link, its own condition's and its line's actions.
  static std::vector<TScriptParam> ShownParams(const TDlgNode& Node, bool Pointer);
  // Fills both tables from the current node; a link's are read-only.
  void ShowScriptParams();
  // The keys the table's script reads, offered in its key column, and the
  // hint that names those the table lacks.
  void UpdateParamHints(TScriptParamsTable* Table);
  // The user changed a table: its rows replace the node's list, or are
  // refused and the table shows the list again.
  void sgParamsEdited(TScriptParamsTable* Table);
  // The journal's quest tags for edQuest, and the entries of the current
  // line's quest in cbQuestEntry with the line's entry chosen.
  void ShowJournal();
  // The quest entry was typed or picked: its id is stored, or a text that
  // is no number is refused.
  void cbQuestEntryCommit();

  // -- Tree structure (Form_MurmeloTree.cpp) --
  // Connects the tree commands to their actions and the marks to the paste
  // actions.
  void ConnectTreeCommands();
  // Makes Tree answer Insert and Delete (tvDlgKeyUp).
  void WatchTreeKeys(QTreeView* Tree);
  void actAddExecute();
  void actCopyExecute();
  void actCutExecute();
  // Paste As Link when AsLink, plain Paste otherwise.
  void actPasteExecute(bool AsLink);
  void actPasteLinkExecute();
  void actDeleteExecute();
  void actExpandExecute();
  void actCollapseExecute();
  // Says in the status bar that the current tree holds lines too deep to show.
  void TellDepthLimit();
  void actFocusExecute();
  // A key was released in Sender, a conversation tree.
  void tvDlgKeyUp(QTreeView* Sender, int Key);
  // popTree is about to open at PopupPoint (screen coordinates).
  void popTreePopup(const QPoint& PopupPoint);
  // The one way a change of the tree reaches a document: Command becomes a
  // step of Rec's undo stack (PushCommand), which runs it, marks Rec
  // modified and, when Rec is the current document, selects the node the
  // command names (FCurNode follows; a command that names none leaves the
  // selection alone). Nothing for a null Command; a command whose Redo
  // changed nothing is not kept and marks nothing.
  void ExecuteCommand(TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command);
  // Makes Node of the current document the current node and the tree's
  // selection, opening its ancestors.
  void SelectTreeNode(TDlgTreeNode* Node);
  // Drops both marks and disables the paste actions.
  void ClearMarks();

  // -- Keys of daily work and Copy Branch (Form_MurmeloKeys.cpp) --
  // Copy Branch and the tab keys; the tree's own keys reach only the trees.
  void CreateDailyKeys();
  // Gives Tree the keys of Copy, Cut, Paste, Paste As Link and Copy Branch,
  // and Enter, Backspace, Alt+Left and F2.
  void WatchDailyKeys(QTreeView* Tree);
  void actCopyBranchExecute();
  // The tab Step places after (or before) the current one, round the end.
  void StepTab(int Step);
  // Enter on a link selects its target; Backspace or Alt+Left comes back.
  void FollowLinkKey(QTreeView* Sender);
  void ReturnToLinkKey(QTreeView* Sender);
  // Paste takes what the marks hold, or a branch another Murmelo put on the
  // clipboard; Paste As Link needs the live line.
  void EnablePaste();
  // After Copy, Cut or Copy Branch marked a line: its snapshot goes onto the
  // system clipboard too.
  void MarksTaken();
  // Paste of a branch another Murmelo put on the clipboard; false when
  // there is none.
  bool PasteFromClipboard();
  void TellCopiedTargets(int CopiedTargets);

  // -- What the window remembers (Form_MurmeloSettings.cpp) --
  // Place, size, maximised state, splitters and pages as the last run left
  // them; the recent files' menu on the Open button.
  void RestoreSettings();
  void SaveSettings();

  // The link Enter left; invalid once that line has gone.
  QPersistentModelIndex FLinkReturn;
  bool FSplittersRestored = false;
  TBranchClipboard* FClipboard = nullptr;
  bool FUpdating = false;
  // The current node (of FCurTree's document): a tree node of an open
  // document, never owned, forgotten by tvDlgDeletion when it goes (closing a
  // document included).
  TDlgTreeNode* FCurNode = nullptr;
  // The open documents, their tabs and undo group.
  std::unique_ptr<TDocumentManager> Manager;
  // The marks of Copy and Cut, FCopyNode and FCutNode: FMarks.CopyNode() and
  // FMarks.CutNode(). At most one is set; it is dropped the moment its node
  // leaves its tree.
  TDlgMarks FMarks;
  // The language whose code page the panel shows the selected line in.
  int FPanelLanguage = NoLanguage;
  // The language key of the text meText shows: the one its edits store.
  int32_t FTextKey = 0;
  // The control whose text holds characters its code page cannot store, the
  // characters and the language; nothing of that text has been stored.
  QObject* FUnstorableControl = nullptr;
  QString FUnstorable;
  int FUnstorableLanguage = NoLanguage;
  // The line breaks to store edits of meText and meComments with.
  QString FTextLineBreak;
  QString FCommentLineBreak;
};
