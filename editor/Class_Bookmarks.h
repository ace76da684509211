// Bookmarks: lines the user marked to come back to, in every open document.
//
// A bookmark belongs to a tree node, so it moves with its line through every
// edit. A line taken out of its tree (deleted, cut) lives on in the undo step
// that took it, and so does its bookmark, hidden until an undo brings the
// line back; it goes for good only with the node itself.
//
// Bookmarks are never written into the conversation: they are kept in the
// user's settings, by the line's path in the tree, under the file's name and
// the resource's. They are written whenever the tree is what its file holds
// (the undo stack is clean), so the paths kept fit the file read next time.
//
// The Bookmarks page is a list the class fills: one row per bookmark of
// every open document, conversation and the line's text; a click on a row
// asks the window to show that line.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <vector>

class QListWidget;
class QListWidgetItem;
class TDlgDocument;
class TDlgTreeNode;

class TBookmarks : public QObject
{
  Q_OBJECT

public:
  // List is the Bookmarks page's list; not owned.
  explicit TBookmarks(QListWidget* List, QObject* Parent = nullptr);
  ~TBookmarks() override;

  // A document was opened: its bookmarks are read from the settings.
  void Attach(TDlgDocument& Document);
  // A document goes: its bookmarks are forgotten (they were kept already).
  void Detach(TDlgDocument& Document);

  // Bookmarks Node of Document, or takes its bookmark away.
  void Toggle(TDlgDocument& Document, TDlgTreeNode* Node);
  bool IsMarked(const TDlgDocument& Document, const TDlgTreeNode* Node) const;
  // The bookmarked lines of Document that are in its tree, in tree order.
  std::vector<TDlgTreeNode*> Marked(const TDlgDocument& Document) const;

  // The settings key of a document's bookmarks; empty for a document that
  // has no file yet.
  static QString SettingsKey(const TDlgDocument& Document);

Q_SIGNALS:
  // A row of the list was clicked: the window shows the line.
  void Activated(TDlgDocument* Document, TDlgTreeNode* Node);

private:
  struct TDocumentMarks;
  TDocumentMarks* MarksOf(const TDlgDocument& Document) const;
  void Keep(TDocumentMarks& Marks);
  void FillList();
  void ItemClicked(QListWidgetItem* Item);

  QListWidget* FList;
  std::vector<std::unique_ptr<TDocumentMarks>> FDocuments;
};
