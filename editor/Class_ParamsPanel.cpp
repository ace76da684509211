// Keys and values are shown and stored in the code page of the line's texts,
// as every other text of the panel; the keys found in a script source are
// Windows-1252, as the script compiler reads them. Every change is one
// command on the document's stack.
#include "Class_ParamsPanel.h"

#include "Class_CodePage.h"
#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_Journal.h"
#include "Class_ModuleContext.h"
#include "Class_ScriptParams.h"
#include "Class_ScriptParamsTable.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"
#include "Header_PanelTexts.h"

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// The journal's language for a line shown in LanguageId.
int JournalLanguage(int LanguageId)
{
  // Without a language of its own, the line's journal texts are looked up under language 0.
  return LanguageId == NoLanguage ? 0 : LanguageId;
}

TDlgNode* NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
}

// An empty edit text and no selected item.
void ClearCombo(QComboBox* Box)
{
  Box->setCurrentIndex(-1);
  if (Box->isEditable())
    Box->setEditText(QString());
}

} // namespace

TParamsPanel::TParamsPanel(QWidget* Window, const TParamsWidgets& Widgets)
    : QObject(Window), FWindow(Window), W(Widgets)
{
  // Both tables share one handler, which tells them apart by the pointer passed along.
  for (TScriptParamsTable* Table : {W.sgActiveParams, W.sgScriptParams})
    connect(Table, &TScriptParamsTable::RowsEdited, this, Guarded([this, Table] { sgParamsEdited(Table); }));
  // The quests are offered as tag and name, in the order of the journal; the
  // tag is what goes into the box.
  auto* Tags = new QCompleter(new QStandardItemModel(0, 2, this), W.edQuest);
  Tags->setCaseSensitivity(Qt::CaseInsensitive);
  // The whole list of quests is offered whatever has been typed.
  Tags->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  Tags->setModelSorting(QCompleter::UnsortedModel);
  Tags->setCompletionColumn(0);
  auto* Popup = new QTreeView;
  Popup->setObjectName(QStringLiteral("tvQuestTags"));
  Popup->setRootIsDecorated(false);
  Popup->setHeaderHidden(true);
  Popup->setUniformRowHeights(true);
  Popup->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Popup->header()->setStretchLastSection(true);
  // The completer takes ownership of the popup, which is why it was created without a parent.
  Tags->setPopup(Popup);
  W.edQuest->setCompleter(Tags);
  // Typed text must not become an item: the list holds only entries of the journal.
  W.cbQuestEntry->setInsertPolicy(QComboBox::NoInsert);
  connect(W.cbQuestEntry, &QComboBox::activated, this, Guarded([this] { cbQuestEntryCommit(); }));
  connect(W.cbQuestEntry->lineEdit(), &QLineEdit::editingFinished, this,
          Guarded([this] { cbQuestEntryCommit(); }));
}

// Only stores the pointer; the widgets keep what they show until ShowNode or Clear is called. Null
// is allowed and reads as no current node.
void TParamsPanel::SetDocument(TDlgDocument* Document)
{
  FDocument = Document;
}

int TParamsPanel::PanelLanguage() const
{
  const TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  // A link is shown in the language of its target; a link without one gives NoLanguage.
  const TDlgNode* S = N && N->IsLink ? N->Target : N;
  return S ? TextLanguage(S) : NoLanguage;
}

QString TParamsPanel::PanelText(const std::string& Bytes) const
{
  return CaptionText(Bytes, PanelLanguage());
}

// Fills the tables and the quest widgets from the current node. Suggestions and hints are left to
// UpdateParamHints, which needs the script names.
void TParamsPanel::ShowNode()
{
  ShowScriptParams();
  ShowJournal();
}

std::vector<TScriptParam> TParamsPanel::ShownParams(const TDlgNode& Node, bool Pointer)
{
  // Pointer chooses the condition's parameters (true) or the actions' (false), here and in the
  // other methods that take it.
  return Pointer ? ConditionParamsOf(Node) : ActionParamsOf(Node);
}

void TParamsPanel::ShowScriptParams()
{
  const TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  // While FUpdating is set, sgParamsEdited and cbQuestEntryCommit return at once, so filling a
  // widget is not taken for an edit. The old value is put back rather than false, so that a
  // refresh inside another one does not lift the outer guard early.
  const bool WasUpdating = FUpdating;
  FUpdating = true;
  for (TScriptParamsTable* Table : {W.sgActiveParams, W.sgScriptParams}) {
    TParamRows Rows;
    if (N)
      for (const TScriptParam& P : ShownParams(*N, Table == W.sgActiveParams))
        Rows.append({PanelText(P.Key), PanelText(P.Value)});
    Table->SetRows(Rows);
    // A link shows its own condition's parameters and its line's actions,
    // and changes neither.
    Table->SetEditable(N && !N->IsLink);
  }
  FUpdating = WasUpdating;
}

// Remembers the script name for its table, so that the other overload can work the hints out again
// after an edit of the rows alone.
void TParamsPanel::UpdateParamHints(bool Pointer, const QString& ScriptName)
{
  (Pointer ? FActiveScript : FActionScript) = ScriptName;
  UpdateParamHints(Pointer ? W.sgActiveParams : W.sgScriptParams);
}

void TParamsPanel::UpdateParamHints(TScriptParamsTable* Table)
{
  const TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  const bool Pointer = Table == W.sgActiveParams;
  QStringList Suggestions;
  QString Hint;
  if (N) {
    const QString& Script = Pointer ? FActiveScript : FActionScript;
    // Without a node or a script source both lists stay empty, and the calls at the end then
    // remove what an earlier script left in the table.
    if (const TScriptSource Source = FDocument->ScriptSource(CaptionBytes(Script, NoLanguage)); Source.Found) {
      const std::vector<std::string> Keys = ScriptParamKeysRead(Source.Text());
      for (const std::string& Key : Keys)
        Suggestions << CaptionText(Key, NoLanguage);
      QStringList Missing;
      // Compared with the parameters stored in the node, not with the table's rows, so after an
      // edit this must run once the command has been pushed.
      for (const std::string& Key : MissingScriptParamKeys(Keys, ShownParams(*N, Pointer)))
        Missing << CaptionText(Key, NoLanguage);
      if (!Missing.isEmpty())
        Hint = PanelTexts::ScriptAlsoReads(Missing.join(QStringLiteral(", ")));
    }
  }
  Table->SetSuggestions(Suggestions);
  Table->SetHint(Hint);
}

void TParamsPanel::sgParamsEdited(TScriptParamsTable* Table)
{
  if (FUpdating)
    return;
  TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  if (!N || N->IsLink)
    return;
  const bool Pointer = Table == W.sgActiveParams;
  const int Language = PanelLanguage();
  TScriptParams Params;
  // The rows are gathered in a local list, and nothing is pushed until every cell is encoded and
  // the whole list is accepted. A refusal therefore leaves the node as it was, and the table is
  // filled from it again.
  for (const auto& [Key, Value] : Table->Rows()) {
    TScriptParam P;
    std::u16string Unstorable;
    if (!EncodeText(Key.toStdU16String(), Language, P.Key, Unstorable) ||
        !EncodeText(Value.toStdU16String(), Language, P.Value, Unstorable)) {
      // A table cell is stored whole or not at all: say so now.
      ShowError(FWindow, PanelTexts::UnstorableCharacters(
                             Language, DescribeCharacters(QString::fromStdU16String(Unstorable))));
      ShowScriptParams();
      return;
    }
    Params.push_back(std::move(P));
  }
  if (const TScriptParamCheck Check = CheckScriptParams(Params); Check != spcOK) {
    ShowError(FWindow, PanelTexts::ScriptParamRefusal(Check));
    ShowScriptParams();
    UpdateParamHints(Table);
    return;
  }
  // Compared in encoded form; an edit that ends in the same parameters adds no command to the
  // stack.
  if (Params != ShownParams(*N, Pointer)) {
    // Parameters live among the extra fields: a condition's with the pointer, the actions' with
    // the line. The command receives a complete new set built from the old one.
    const TDlgExtraFields& Old = Pointer ? N->PointerExtras : N->LineExtras;
    FDocument->Push(std::make_unique<TDlgSetExtrasCommand>(
        *N, Pointer, ReplaceScriptParams(Old, Pointer ? ConditionParamsLabel : ActionParamsLabel, Params)));
  }
  UpdateParamHints(Table);
}

void TParamsPanel::ShowJournal()
{
  const TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  // The quest belongs to the line, so a link shows its target's. For a link without a target the
  // entry box is left empty.
  const TDlgNode* S = N && N->IsLink ? N->Target : N;
  const TJournal* Journal = FDocument && FDocument->Journal ? &*FDocument->Journal : nullptr;
  const bool WasUpdating = FUpdating;
  FUpdating = true;

  QList<QStringList> Quests;
  if (Journal)
    for (const TJournalCategory& C : Journal->Categories)
      Quests.append({PanelText(C.Tag),
                     QString::fromStdU16String(JournalText(C.Name, JournalLanguage(PanelLanguage())))});
  // Refill only when the journal changed: a reset while a picked tag is
  // being put into the box brings the list up again.
  if (auto* Model = qobject_cast<QStandardItemModel*>(W.edQuest->completer()->model())) {
    // What the list shows now is read back from the model and compared in order, tag and name
    // alike, so a changed language also counts as a change.
    QList<QStringList> Shown;
    for (int Row = 0; Row < Model->rowCount(); ++Row)
      Shown.append({Model->item(Row, 0)->text(), Model->item(Row, 1)->text()});
    if (Shown != Quests) {
      Model->setRowCount(0);
      for (const QStringList& Quest : Quests)
        Model->appendRow({new QStandardItem(Quest[0]), new QStandardItem(Quest[1])});
    }
  }

  W.cbQuestEntry->clear();
  if (S) {
    // Without a journal, or when it lacks the line's quest, the box gets no items and shows the
    // bare number.
    const TJournalCategory* Category = Journal ? Journal->FindCategory(S->Quest) : nullptr;
    int Current = -1;
    if (Category)
      for (const TJournalEntry& E : Category->Entries) {
        // The count before adding is the index the new item will get, and the first of several
        // equal ids wins: with entries 10, 20, 20 and a line naming 20, Current is 1.
        if (Current < 0 && E.Id == S->QuestEntry)
          Current = W.cbQuestEntry->count();
        const QString Text = QString::fromStdU16String(JournalText(E.Text, JournalLanguage(PanelLanguage())));
        W.cbQuestEntry->addItem(QString::number(E.Id) + QStringLiteral(": ") + Text, QVariant::fromValue(E.Id));
      }
    // The entry the line names, with its text when the journal has it.
    W.cbQuestEntry->setCurrentIndex(Current);
    // Index -1 also undoes the selection Qt makes when the first item enters an empty box. The
    // number is then written out, so that an entry unknown to the journal stays visible.
    if (Current < 0)
      W.cbQuestEntry->setEditText(QString::number(S->QuestEntry));
  }
  FUpdating = WasUpdating;
}

void TParamsPanel::cbQuestEntryCommit()
{
  if (FUpdating)
    return;
  TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  if (!N || N->IsLink)
    return;
  const QString Text = W.cbQuestEntry->currentText();
  uint32_t Value = 0;
  // A picked entry is its id; anything typed must be the number itself.
  const int Item = W.cbQuestEntry->findText(Text, Qt::MatchExactly);
  if (Item >= 0)
    Value = W.cbQuestEntry->itemData(Item).toUInt();
  else if (!ParseQuestEntry(Text.toStdString(), Value)) {
    // The stored value is put back before the message appears: if the message takes the focus,
    // editingFinished can bring us here again, and must not find the refused text.
    ShowJournal();
    ShowError(FWindow, PanelTexts::QuestEntryError());
    return;
  }
  // Picking an item and leaving the box can both commit; a value the node already holds pushes
  // nothing.
  if (Value != N->QuestEntry)
    FDocument->Push(std::make_unique<TDlgSetFieldCommand>(*N, dfQuestEntry, Value));
  // Shows a typed number as its full item: 20 becomes "20: " and the entry's text when the journal
  // has it.
  ShowJournal();
}

// ShowScriptParams decides the tables' state anew from the current node, so a later ShowNode
// overrides this for the tables but not for the entry box.
void TParamsPanel::SetEditable(bool Editable)
{
  W.cbQuestEntry->setEnabled(Editable);
  // A read-only table still shows its rows.
  for (TScriptParamsTable* Table : {W.sgActiveParams, W.sgScriptParams})
    Table->SetEditable(Editable);
}

// Empties the entry box and both tables under the same guard as a refresh. The remembered script
// names and the completer's list of quests stay.
void TParamsPanel::Clear()
{
  const bool WasUpdating = FUpdating;
  FUpdating = true;
  ClearCombo(W.cbQuestEntry);
  for (TScriptParamsTable* Table : {W.sgActiveParams, W.sgScriptParams}) {
    Table->SetRows({});
    Table->SetSuggestions({});
    Table->SetHint({});
  }
  FUpdating = WasUpdating;
}
