// One open document: a conversation in its tab.
//
// The record owns the conversation tree (and through it every dialog node)
// and the model that shows it; the tree view over that model is a widget of
// the main window, inside its tab control. Documents opened from one
// container share its opener, which goes with the last of them. Its undo
// stack holds the steps taken on the conversation since it was opened.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_Journal.h"
#include "Class_KovaFile.h"

#include <QUndoStack>

#include <memory>
#include <optional>
#include <string>
#include <vector>


struct TDlgRec
{
  TDlgRec();
  // Frees the undo steps, then the tree, while the model still watches it,
  // so that every freed node (those the steps held as well) is told to the
  // window; the view must be gone already.
  ~TDlgRec();
  TDlgRec(const TDlgRec&) = delete;
  TDlgRec& operator=(const TDlgRec&) = delete;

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
  // The container's script names, lower case without ".nss", in container
  // order; none for a document that does not come from a container.
  std::optional<std::vector<std::string>> Scripts;
  // The journal of the module the document comes from, when its container
  // holds a readable "module.jrl"; offered, never written.
  std::optional<TJournal> Journal;
  // Whether the conversation differs from what was opened or last saved.
  bool Modified = false;
  // The steps that can be undone and redone; its clean state is the saved
  // one. Never nullptr.
  std::unique_ptr<QUndoStack> UndoStack;
};
