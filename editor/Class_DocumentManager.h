// The open documents of the main window and the flows that make, open, save
// and close them.
//
// The manager owns every open document, in tab order, and the undo group
// whose active stack is the current document's; the tab bar shows its list,
// one tab per document, and the tree stack beside it shows the current
// document's view. What the user is asked (where to open from, where to save
// to, whether to save before closing) goes through the dialog seam; the view
// of a new document is the window's, made when the manager says a document
// was created.
#pragma once

#include "Class_DlgDocument.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QUndoGroup;
class QWidget;
class TDlgTabs;
class TRecoveryKeeper;
class TfmWiz;
struct TRecoveredDocument;

class TDocumentManager : public QObject
{
  Q_OBJECT

public:
  // Window is the parent of every question and wizard; Tabs shows the
  // documents; Status and Progress tell of long work.
  TDocumentManager(QWidget* Window, TDlgTabs* Tabs, QLabel* Status, QProgressBar* Progress);
  // Frees every document without asking.
  ~TDocumentManager() override;

  int Count() const;
  // The document of a tab; -1 for the current one. nullptr for none.
  TDlgDocument* Document(int Index) const;
  TDlgDocument* Current() const;
  // The tab of a document; -1 for none.
  int IndexOf(const TDlgDocument* Document) const;
  QUndoGroup* UndoGroup() const;
  // The keeper of the recovery files of every open document.
  TRecoveryKeeper* Recovery() const;

  // -- The flows --
  // A new dialog as the last tab, made current.
  void New();
  // Asks what to open with the wizard and opens it.
  void Open();
  // Opens the files named on the command line, in order; the files that
  // cannot be opened are told at the end, all in one error box.
  void OpenFiles(const QStringList& FileNames);
  // A new document, as the last tab, from File's current GFF. A failure is
  // told in an error box and adds no tab; with Failures it is added there
  // instead, as one line. The current tab stays.
  void LoadDialog(const std::shared_ptr<TKovaFile>& File, const std::string& ResName,
                  QStringList* Failures = nullptr);
  // The documents the wizard chose; then the last tab becomes current.
  void OpenFromWizard(TfmWiz& Wiz, bool Accepted, QStringList* Failures = nullptr);
  // The conversation files picked from a module source folder, each a
  // standalone document. What cannot be opened goes into Failures, one line
  // a file; without Failures it is told at the end in one error box.
  void OpenFolderDialogs(const QStringList& FileNames, QStringList* Failures = nullptr);
  // Asks where to save Document and saves it there; true when saved.
  bool Save(TDlgDocument& Document);
  // Saves every modified document, first tab first; false when one of them
  // was not saved (the user cancelled, or the save failed), which stops it.
  bool SaveAll();
  bool SaveAsFile(TDlgDocument& Document, std::string FileName);
  bool SaveIntoContainer(TDlgDocument& Document, TKovaFile& File, const std::string& Name);
  // Closes one document, offering to save it when it is modified; false when
  // the user cancelled or the save did not happen: the document stays.
  bool Close(int Index);
  // Closes every document, last tab first; false when one stays open.
  bool CloseAll();

  // A document restored from what a run left behind, as the last tab; it
  // takes the place of those files. Then the last tab becomes current.
  void AddRestored(std::unique_ptr<TDlgDocument> Document, const TRecoveredDocument& From);

  // Makes tab Index current without telling the window.
  void SetCurrentQuietly(int Index);

Q_SIGNALS:
  // A document about to become a tab: the window gives it its view.
  void DocumentCreated(TDlgDocument& Document);
  // A document about to go: the window forgets what it knew of it.
  void DocumentClosing(TDlgDocument& Document);
  // Another document (or none) is current, or the current one must be
  // shown again.
  void CurrentChanged(TDlgDocument* Document);

private:
  // Appends a tab for Document, which the manager then owns.
  TDlgDocument* Add(std::unique_ptr<TDlgDocument> Document);
  // Drops File while the status bar names it by FileName.
  void ReleaseFile(std::shared_ptr<TKovaFile> File, const std::string& FileName);
  void TellCurrent();

  QWidget* FWindow;
  TDlgTabs* FTabs;
  QLabel* FStatus;
  QProgressBar* FProgress;
  QUndoGroup* FUndoGroup;
  std::unique_ptr<TRecoveryKeeper> FRecovery;
  // In tab order.
  std::vector<std::unique_ptr<TDlgDocument>> FDocuments;
};
