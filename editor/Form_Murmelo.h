// The main window: the open conversations as tabs over their trees, the
// panel in which the selected line is edited, the tool bars, the trees' popup
// menu and the action list through which every command runs. It is the only
// window that lives for the whole run.
#pragma once

#include "Class_CodePage.h"
#include "Class_DlgPanel.h"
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
class QTreeWidget;
class TBookmarks;
class TFindBar;
class THighlights;
class TSearchPage;
class TTokenMenu;
struct TDlgFieldRef;
struct TSearchHit;
struct TTextSpan;
class QUndoGroup;
class QWidget;
class TDlgCommand;
class TDlgNode;
class TParamsPanel;
class TTreeCommands;
class TScriptParamsTable;
struct TScriptParam;
class TDlgTreeNode;
struct TScriptSource;
class QCloseEvent;
class QProgressBar;
class TKovaFile;
class TfmWiz;
class TfmTest;
class TBranchClipboard;
class TDlgDocument;
using TDlgRec = TDlgDocument;
class TDocumentManager;
class TDlgCommand;
class TFlowchartView;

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
  // Test from the selected line (Form_MurmeloTest.cpp).
  QAction* actTestHere;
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
  // The flowchart of the current conversation beside its tree
  // (Form_MurmeloFlowchart.cpp): its toggle, its pane and its export.
  QAction* actFlowchart = nullptr;
  QToolButton* tbtFlowchart = nullptr;
  QSplitter* ChartSplit = nullptr;
  QWidget* pnFlowchart = nullptr;
  TFlowchartView* gvFlowchart = nullptr;
  QToolButton* tbtExportChart = nullptr;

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
  // The Search page and its results list (Class_SearchPage.h).
  TSearchPage* SearchPage;
  QTreeWidget* meSearch;
  // Find and Replace in the current conversation, over the panel.
  TFindBar* FindBar = nullptr;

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
  QAction* mnTestHere;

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
  // Puts the kept options on the window: the fonts, the theme.
  void ApplyOptions();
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

  // The document's commands and controls on or off; on, the panel's parts
  // act on the current document, off on none.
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
  // The panel's parts act on Rec (nullptr: none).
  void SetPartsDocument(TDlgRec* Rec);
  // Makes tab Index current without running the tab change.
  void SetCurrentTab(int Index);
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

  // -- Panel (Form_MurmeloPanel.cpp; the work is the panel's and the
  // parameters', Class_DlgPanel.h and Class_ParamsPanel.h) --
  // Makes the panel and the parameters over their controls and binds their
  // signals.
  void CreatePanelParts();
  // Binds a tree's selection change and double click; after the tree has
  // its model.
  void ConnectTreeEvents(QTreeView* Tree);
  // The selection of Sender changed to Node (nullptr for none): Node becomes
  // the current document's current node, which the panel shows.
  void tvDlgChange(QTreeView* Sender, TDlgTreeNode* Node);
  void tvDlgDblClick(QTreeView* Sender);
  // A tree node of Rec is going: the document forgets it.
  void tvDlgDeletion(TDlgRec& Rec, TDlgTreeNode* Node);
  // The current document's current node; nullptr for none.
  TDlgTreeNode* CurNode() const;

  // -- Find, bookmarks, highlights, tokens (Form_MurmeloSearch.cpp) --
  // Makes the find bar, the bookmarks, the highlights and the token menu and
  // binds them to the documents; after the document manager is made.
  void ConnectSearchTools();
  // A document's rows show its bookmarks and the highlights' tints.
  void InstallRowLook(TDlgRec& Rec);
  // Makes Rec current and Node its selected line.
  void ShowLine(TDlgRec& Rec, TDlgTreeNode* Node);
  // Selects Node of the current document and, in the panel's box of the
  // field, the text at Span.
  void ShowMatch(TDlgTreeNode* Node, const TDlgFieldRef& Ref, const TTextSpan& Span);
  // A result of the Search page was double-clicked: its conversation opened
  // if it is not, its line selected.
  void OpenSearchHit(const TSearchHit& Hit);
  // Asks what to find where, and starts the search on the Search page.
  void StartFindInFiles();
  // The current line bookmarked, or its bookmark taken away.
  void ToggleBookmark();

  // -- Tree structure (Form_MurmeloTree.cpp) --
  // Connects the tree commands to their actions and the marks to the paste
  // actions.
  void ConnectTreeCommands();
  // Makes Tree answer Insert and Delete (tvDlgKeyUp).
  void WatchTreeKeys(QTreeView* Tree);
  // Runs a tree command on the current document.
  void RunTreeCommand(void (TTreeCommands::*Command)());
  // Paste As Link when AsLink, plain Paste otherwise, on the current
  // document.
  void actPasteExecute(bool AsLink);
  // Says in the status bar that the current tree holds lines too deep to show.
  void TellDepthLimit();
  // A key was released in Sender, a conversation tree.
  void tvDlgKeyUp(QTreeView* Sender, int Key);
  // popTree is about to open at PopupPoint (screen coordinates).
  void popTreePopup(const QPoint& PopupPoint);
  // The one way a change of the tree reaches a document: Command becomes a
  // step of Rec's undo stack (PushCommand), which runs it, marks Rec
  // modified and, when Rec is the current document, selects the node the
  // command names (the document's current node follows; a command that names none leaves the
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

  // -- Test (Form_MurmeloTest.cpp) --
  // Test From Here beside Test; its state follows Test's.
  void CreateTestCommands();
  // Opens the Test window (made at the first Test) on the current document,
  // from the current line when FromLine and there is one, else from the
  // start.
  void StartTest(bool FromLine);
  TfmTest* FTest = nullptr;

  // -- Flowchart (Form_MurmeloFlowchart.cpp) --
  // The chart's pane beside the trees, its toggle at the end of the top bar,
  // shown as the last run left it.
  void CreateFlowchart();
  // The chart shows the current document (DlgTabsChange).
  void FollowChartDocument();
  // Asks where, then writes the chart as SVG or PNG by the name's extension.
  void ExportFlowchart();

  // -- What the window remembers (Form_MurmeloSettings.cpp) --
  // Place, size, maximised state, splitters and pages as the last run left
  // them; the recent files' menu on the Open button.
  void RestoreSettings();
  void SaveSettings();
  // The files of the open documents (a container once), in tab order.
  QStringList OpenFileNames() const;
  // The open files are named in the settings while the run lasts.
  void KeepSession();
  // The open files as KeepSession last named them.
  QStringList FSessionFiles;

  // The link Enter left; invalid once that line has gone.
  QPersistentModelIndex FLinkReturn;
  bool FSplittersRestored = false;
  TBranchClipboard* FClipboard = nullptr;
  // The panel of the selected line and the document's values, and its
  // script parameters and journal.
  TDlgPanel* Panel = nullptr;
  TParamsPanel* Params = nullptr;
  // The commands that change the shape of the current conversation.
  TTreeCommands* TreeCommands = nullptr;
  // The open documents, their tabs and undo group.
  std::unique_ptr<TDocumentManager> Manager;
  // Bookmarks, highlights and tokens; owned by the window.
  TBookmarks* FBookmarks = nullptr;
  THighlights* FHighlights = nullptr;
  TTokenMenu* FTokenMenu = nullptr;
};
