/*
 * Bookmarks are held in memory as sets of tree nodes, one set per attached document, and are
 * stored in the settings as row paths. Attach turns the stored paths back into nodes, and must
 * come before Toggle has any effect on a document. From then on signals of the model, the undo
 * stack and the document drop deleted nodes, rebuild the list and store the paths again. Detach
 * has to come before a document is destroyed, since filling the list reads through the bare
 * document pointers.
 */
#include "Class_Bookmarks.h"

#include "Class_DlgDocument.h"
#include "Class_DlgSearch.h"
#include "Class_DlgTreeModel.h"
#include "Header_TreeTexts.h"
#include "Class_Settings.h"
#include "Header_Guarded.h"

#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <QUndoStack>
#include <QUrl>

namespace {

constexpr int DocumentRole = Qt::UserRole + 1;
constexpr int NodeRole = Qt::UserRole + 2;

// The rows from DlgNodePath joined by dots: rows 0, 2, 1 give "0.2.1", which PathOf reads back.
QString PathKey(const TDlgTreeNode* Node)
{
  QStringList Rows;
  for (int32_t Row : DlgNodePath(Node))
    Rows << QString::number(Row);
  return Rows.join(QLatin1Char('.'));
}

std::vector<int32_t> PathOf(const QString& Key)
{
  std::vector<int32_t> Path;
  for (const QString& Row : Key.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
    bool IsNumber = false;
    const int Value = Row.toInt(&IsNumber);
    // One bad part voids the whole path: "0.x" and "0.-1" both give an empty path, not the node at
    // row 0.
    if (!IsNumber || Value < 0)
      return {};
    Path.push_back(Value);
  }
  return Path;
}

} // namespace

struct TBookmarks::TDocumentMarks
{
  TDlgDocument* Document;
  std::set<const TDlgTreeNode*> Nodes;
  // Carries the connections to the document; they go with it.
  std::unique_ptr<QObject> Watch = std::make_unique<QObject>();
};

TBookmarks::TBookmarks(QListWidget* List, QObject* Parent) : QObject(Parent), FList(List)
{
  connect(FList, &QListWidget::itemClicked, this, Guarded(this, &TBookmarks::ItemClicked));
  connect(FList, &QListWidget::itemActivated, this, Guarded(this, &TBookmarks::ItemClicked));
}

// Defined here because deleting the marks needs the complete TDocumentMarks.
TBookmarks::~TBookmarks() = default;

QString TBookmarks::SettingsKey(const TDlgDocument& Document)
{
  const QString FileName = QFile::decodeName(QByteArray::fromStdString(Document.NamingFileName()));
  const QFileInfo Info(FileName);
  // A document without a file on disk has no key, so its bookmarks last only as long as it is
  // attached.
  if (FileName.isEmpty() || !Info.exists())
    return {};
  // The resource name tells apart several conversations in one file. For "/a/b.mod" and "Talk" the
  // name is "/a/b.mod|talk", stored as "%2Fa%2Fb.mod%7Ctalk".
  const QString Name = Info.absoluteFilePath() + QLatin1Char('|') + CaptionText(Document.ResName).toLower();
  // The key is one entry of the group: its slashes must not make groups.
  return QStringLiteral("Bookmarks/") + QString::fromLatin1(QUrl::toPercentEncoding(Name));
}

TBookmarks::TDocumentMarks* TBookmarks::MarksOf(const TDlgDocument& Document) const
{
  for (const auto& Marks : FDocuments)
    if (Marks->Document == &Document)
      return Marks.get();
  return nullptr;
}

void TBookmarks::Attach(TDlgDocument& Document)
{
  if (MarksOf(Document))
    return;
  auto Marks = std::make_unique<TDocumentMarks>();
  Marks->Document = &Document;
  const QString Key = SettingsKey(Document);
  if (!Key.isEmpty())
    for (const QString& Path : TSettings::Open()->value(Key).toStringList())
      if (TDlgTreeNode* Node = DlgNodeAtPath(*Document.Tree, PathOf(Path)); Node && Node->Data())
        Marks->Nodes.insert(Node);
  // The handlers below may hold this address: the marks stay in place on the heap when FDocuments
  // grows, and Watch ends the connections when they go.
  TDocumentMarks* Raw = Marks.get();
  QObject* Watch = Raw->Watch.get();
  connect(Document.Model.get(), &TDlgTreeModel::DeletingNode, Watch,
          Guarded([this, Raw](TDlgTreeNode* Node) {
            // The mark goes before the list is rebuilt, so no row is left holding the address of a
            // deleted node.
            if (Raw->Nodes.erase(Node))
              FillList();
          }));
  // An edit, undo or redo can shift rows and change texts, and each row shows both.
  connect(Document.UndoStack.get(), &QUndoStack::indexChanged, Watch, Guarded([this] { FillList(); }));
  connect(Document.UndoStack.get(), &QUndoStack::cleanChanged, Watch, Guarded([this, Raw](bool Clean) {
            // Paths are stored when the document matches its file again; paths taken amid unsaved
            // edits could lead to other lines at the next load.
            if (Clean)
              Keep(*Raw);
          }));
  // A name changes with every save elsewhere; a document saved is clean.
  connect(&Document, &TDlgDocument::NameChanged, Watch, Guarded([this, Raw] {
            Keep(*Raw);
            FillList();
          }));
  FDocuments.push_back(std::move(Marks));
  FillList();
}

void TBookmarks::Detach(TDlgDocument& Document)
{
  for (auto It = FDocuments.begin(); It != FDocuments.end(); ++It)
    if ((*It)->Document == &Document) {
      FDocuments.erase(It);
      break;
    }
  FillList();
}

void TBookmarks::Toggle(TDlgDocument& Document, TDlgTreeNode* Node)
{
  TDocumentMarks* Marks = MarksOf(Document);
  if (!Marks || !Node || !Node->Data())
    return;
  // erase returns 0 for a node that was not marked, and only then is it inserted.
  if (!Marks->Nodes.erase(Node))
    Marks->Nodes.insert(Node);
  if (Document.Model)
    Document.Model->RefreshLook(Node);
  // With no unsaved changes there may be no later cleanChanged to store this toggle, so it is
  // stored at once.
  if (!Document.IsModified())
    Keep(*Marks);
  FillList();
}

bool TBookmarks::IsMarked(const TDlgDocument& Document, const TDlgTreeNode* Node) const
{
  const TDocumentMarks* Marks = MarksOf(Document);
  return Marks && Marks->Nodes.count(Node) > 0;
}

std::vector<TDlgTreeNode*> TBookmarks::Marked(const TDlgDocument& Document) const
{
  std::vector<TDlgTreeNode*> Result;
  const TDocumentMarks* Marks = MarksOf(Document);
  if (!Marks || Marks->Nodes.empty())
    return Result;
  // Walking the tree gives the nodes in tree order, where the set is ordered by address.
  for (TDlgTreeNode* Node = Document.Tree->FirstTopLevel(); Node; Node = Node->GetNext())
    if (Marks->Nodes.count(Node))
      Result.push_back(Node);
  return Result;
}

void TBookmarks::Keep(TDocumentMarks& Marks)
{
  const QString Key = SettingsKey(*Marks.Document);
  if (Key.isEmpty())
    return;
  QStringList Paths;
  for (const TDlgTreeNode* Node : Marked(*Marks.Document))
    Paths << PathKey(Node);
  const auto Settings = TSettings::Open();
  // Removing the last bookmark removes the entry too, rather than leaving an empty list in the
  // settings.
  if (Paths.isEmpty())
    Settings->remove(Key);
  else
    Settings->setValue(Key, Paths);
}

void TBookmarks::FillList()
{
  FList->clear();
  for (const auto& Marks : FDocuments)
    for (TDlgTreeNode* Node : Marked(*Marks->Document)) {
      const QString Caption = Node->Data() ? TreeTexts::ShownLineText(Node->Data(), Marks->Document->TalkTables.get())
                                           : CaptionText(TreeCaptionOf(*Node));
      auto* Item = new QListWidgetItem(
          tr("%1, line %2: %3")
              .arg(Marks->Document->DisplayName(),
                   QString::fromStdString(DlgPathText(DlgNodePath(Node))), Caption),
          FList);
      Item->setData(DocumentRole, QVariant::fromValue(static_cast<void*>(Marks->Document)));
      Item->setData(NodeRole, QVariant::fromValue(static_cast<void*>(Node)));
    }
}

void TBookmarks::ItemClicked(QListWidgetItem* Item)
{
  if (!Item)
    return;
  auto* Document = static_cast<TDlgDocument*>(Item->data(DocumentRole).value<void*>());
  auto* Node = static_cast<TDlgTreeNode*>(Item->data(NodeRole).value<void*>());
  // The list is filled again after every change, but a row is only trusted
  // for what is still bookmarked and in its tree.
  const TDocumentMarks* Marks = nullptr;
  for (const auto& Candidate : FDocuments)
    if (Candidate->Document == Document)
      Marks = Candidate.get();
  // The order matters: the row's pointers are only compared until both are found among the live
  // marks, and only then is Node dereferenced.
  if (!Marks || !Marks->Nodes.count(Node) || !Node->IsInTree())
    return;
  Q_EMIT Activated(Document, Node);
}
