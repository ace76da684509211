// One open document: a conversation in its tab.
//
// The document owns the conversation tree (and through it every dialog node),
// the model that shows it, the values of its file, where it came from and its
// undo stack. It is modified exactly while its stack is away from the saved
// state; nothing else is kept beside the stack to say so. It tells of a change
// of that state and of its name by signals, which the tab caption follows.
// Saving is the document's; the window only asks the user where.
//
// Documents opened from one container share its opener, which goes with the
// last of them. A conversation picked from a module source folder is a
// standalone file of its own, with the folder's scripts and journal. The tree
// view over the model is a widget of the main window, inside its tab
// control; the document only points at it.
#pragma once

#include "Class_DlgLoader.h"
#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_GffJson.h"
#include "Class_Journal.h"
#include "Class_KovaFile.h"
#include "Class_ModuleContext.h"
#include "Class_Stream.h"
#include "Class_TalkTables.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDlgCommand;

class TDlgDocument : public QObject
{
  Q_OBJECT

public:
  TDlgDocument();
  // Frees the undo steps, then the tree, while the model still watches it,
  // so that every freed node (those the steps held as well) is told to the
  // window; the view must be gone already.
  ~TDlgDocument() override;
  TDlgDocument(const TDlgDocument&) = delete;
  TDlgDocument& operator=(const TDlgDocument&) = delete;

  // A document of the conversation File's current GFF holds; ResName is its
  // name in a container (without ".dlg"), empty for a standalone file.
  // nullptr, with Result saying why, when the conversation cannot be read.
  static std::unique_ptr<TDlgDocument> Load(const std::shared_ptr<TKovaFile>& File, const std::string& ResName,
                                            TDlgLoadResult& Result);
  // A new conversation of "Root" alone, whose opener is named Name.
  static std::unique_ptr<TDlgDocument> CreateNew(const std::string& Name);

  // Whether the conversation differs from what was opened or last saved:
  // the stack is away from its saved state.
  bool IsModified() const;
  // The file the document is named by: the one it was saved to, else its
  // source; empty for none.
  const std::string& NamingFileName() const;
  // The file name part of NamingFileName, ": " and the resource name when
  // there is one.
  QString DisplayName() const;
  // DisplayName, and " *" while modified: the tab's caption.
  QString Caption() const;

  // Every change of the conversation or of its file's values goes through
  // here: the command is done at once and becomes the step Undo takes back.
  // Nothing for nullptr.
  void Push(std::unique_ptr<TDlgCommand> Command);

  // The line the user works on, the one the panel shows and the tree
  // commands act on: a node of Tree, never owned; nullptr for none.
  TDlgTreeNode* CurNode() const;
  void SetCurNode(TDlgTreeNode* Node);
  // Node is going: the document forgets it when it is the current one.
  void ForgetNode(const TDlgTreeNode* Node);

  // The script Name as the document's container offers it: its source, or
  // whether it is listed at all.
  TScriptSource ScriptSource(const std::string& Name) const;

  // The language key a line without any text takes: the one chosen in the
  // options, or else that of the conversation's first text (tree order), so
  // that a French conversation gets French lines; English when it has none.
  int32_t NewTextKey() const;

  // Looks for the talk tables of the conversation again, where the options
  // say the game and the user's files are: the game's table of the language
  // new lines take and the module's own table. The model shows them.
  void FindTalkTables();

  // Writes the conversation to FileName (".dlg" added when it ends neither
  // in ".dlg" nor in ".json"); from then on the document is that file's,
  // unmodified. A name ending in ".json" gets the JSON form, and so does the
  // document's own file when it came in that form; any other name the
  // binary form. rcOK, or the code of the failure with Error (a file that
  // cannot be written) or Json (rcUnstorableText, a text the JSON form
  // cannot hold) saying why; a failure changes nothing.
  TResultCode SaveAsFile(std::string FileName, TSaveError* Error, TGffJsonError* Json = nullptr);
  // Puts the conversation into the container File holds as the resource
  // Name and writes the container over its file; from then on the document
  // is that resource, unmodified. The codes of SaveDialogIntoContainer.
  TResultCode SaveIntoContainer(TKovaFile& File, const std::string& Name, const TProgressEvent& OnProgress,
                                TSaveError* Error);

  // The conversation; never nullptr.
  std::unique_ptr<TDlgTree> Tree;
  // The model over Tree that TreeView shows.
  std::unique_ptr<TDlgTreeModel> Model;
  // The window's view of this document, inside DlgTabs; not owned.
  TDlgTreeView* TreeView = nullptr;
  // The file the document came from, shared by every document of one
  // container; the script previews read from it.
  std::shared_ptr<TKovaFile> SourceFile;
  // The file the document was last saved to; empty until it is saved. A
  // document saved elsewhere is named by it, while the other documents of
  // its container go on naming the container.
  std::string FileName;
  // The conversation's name inside a container, without ".dlg"; empty for a
  // standalone file and for a new dialog.
  std::string ResName;
  // DelayEntry, DelayReply, NumWords, the end scripts, PreventZoomIn.
  TDlgFileValues Values;
  // A new dialog never saved: it has no place of its own yet, whatever its
  // opener is named.
  bool Untitled = false;
  // The conversation's file is in the JSON form: it was opened from one, or
  // last saved as one. Saving it over that file keeps the form.
  bool JsonForm = false;
  // The module source folder a standalone conversation sits in, when that
  // folder offers scripts or a journal: Scripts, Journal and the script
  // previews come from its files. Empty for any other document.
  std::string SourceFolder;
  // The container's script names, lower case without ".nss", in container
  // order (a source folder's in name order); none for a document that comes
  // from neither.
  std::optional<std::vector<std::string>> Scripts;
  // The journal of the module the document comes from, when its container
  // holds a readable "module.jrl" (its source folder a "module.jrl" or
  // "module.jrl.json"); offered, never written.
  std::optional<TJournal> Journal;
  // The name of the module's own talk table (module.ifo's Mod_CustomTlk);
  // empty for none.
  std::string CustomTlk;
  // The talk tables the lines' references lead to; never nullptr, maybe
  // empty. Read only: nothing of a reference changes by showing it.
  std::shared_ptr<const TTalkTables> TalkTables = std::make_shared<TTalkTables>();
  // The steps that can be undone and redone; its clean state is the saved
  // one. Never nullptr.
  std::unique_ptr<QUndoStack> UndoStack;

Q_SIGNALS:
  // IsModified changed.
  void ModifiedChanged(bool Modified);
  // DisplayName changed: the document was saved somewhere else.
  void NameChanged();
  // After every redo and undo of a step: the node to select (nullptr leaves
  // the selection), and whether the step was replayed (an undo or a redo,
  // not its first doing).
  void StepDone(TDlgTreeNode* Selection, bool Replayed);

private:
  // What there is now is the saved state, named FileName and ResName.
  void Saved(std::string SavedFileName, std::string SavedResName);
  // Tells a change of IsModified, once.
  void FollowStack();

  bool FWasModified = false;
  TDlgTreeNode* FCurNode = nullptr;
};

inline TDlgTreeNode* TDlgDocument::CurNode() const
{
  return FCurNode;
}

inline void TDlgDocument::SetCurNode(TDlgTreeNode* Node)
{
  FCurNode = Node;
}

inline void TDlgDocument::ForgetNode(const TDlgTreeNode* Node)
{
  if (FCurNode == Node)
    FCurNode = nullptr;
}

// The design's name of the document record.
using TDlgRec = TDlgDocument;
