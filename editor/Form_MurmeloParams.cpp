// The panel's script parameters and journal entries: the tables under the
// condition and the action script, the keys a script's source reads, and the
// quests and entries of the module's journal.
//
// Keys and values are shown and stored in the code page of the line's texts,
// as every other text of the panel; the keys found in a script source are
// Windows-1252, as the script compiler reads them. Every change goes through
// ApplyEdit as one command.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_ModuleContext.h"
#include "Class_Journal.h"
#include "Class_ScriptParams.h"
#include "Class_ScriptParamsTable.h"
#include "Header_Guarded.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableWidget>

namespace {

// The journal's language for a line shown in LanguageId.
int JournalLanguage(int LanguageId)
{
  return LanguageId == NoLanguage ? 0 : LanguageId;
}

} // namespace

void TfmMurmelo::ConnectParams()
{
  for (TScriptParamsTable* Table : {sgActiveParams, sgScriptParams})
    connect(Table, &TScriptParamsTable::RowsEdited, this, Guarded([this, Table] { sgParamsEdited(Table); }));
  auto* Tags = new QCompleter(new QStringListModel(this), edQuest);
  Tags->setCaseSensitivity(Qt::CaseInsensitive);
  Tags->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  edQuest->setCompleter(Tags);
  cbQuestEntry->setInsertPolicy(QComboBox::NoInsert);
  connect(cbQuestEntry, &QComboBox::activated, this, Guarded([this] { cbQuestEntryCommit(); }));
  connect(cbQuestEntry->lineEdit(), &QLineEdit::editingFinished, this,
          Guarded([this] { cbQuestEntryCommit(); }));
}

std::vector<TScriptParam> TfmMurmelo::ShownParams(const TDlgNode& Node, bool Pointer)
{
  return Pointer ? ConditionParamsOf(Node) : ActionParamsOf(Node);
}

void TfmMurmelo::ShowScriptParams()
{
  const TDlgNode* N = NodeOf(FCurNode);
  for (TScriptParamsTable* Table : {sgActiveParams, sgScriptParams}) {
    TParamRows Rows;
    if (N)
      for (const TScriptParam& P : ShownParams(*N, Table == sgActiveParams))
        Rows.append({PanelText(P.Key), PanelText(P.Value)});
    Table->SetRows(Rows);
    // A link shows its own condition's parameters and its line's actions,
    // and changes neither.
    Table->SetEditable(N && !N->IsLink);
  }
}

void TfmMurmelo::UpdateParamHints(TScriptParamsTable* Table)
{
  const TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  QStringList Suggestions;
  QString Hint;
  if (N && D) {
    const QComboBox* Box = Table == sgActiveParams ? cbActive : cbScript;
    if (const TScriptSource Source = ScriptSourceOf(*D, Box->currentText()); Source.Found) {
      const std::vector<std::string> Keys = ScriptParamKeysRead(Source.Text());
      for (const std::string& Key : Keys)
        Suggestions << CaptionText(Key, NoLanguage);
      QStringList Missing;
      for (const std::string& Key : MissingScriptParamKeys(Keys, ShownParams(*N, Table == sgActiveParams)))
        Missing << CaptionText(Key, NoLanguage);
      if (!Missing.isEmpty())
        Hint = QStringLiteral("The script also reads: ") + Missing.join(QStringLiteral(", "));
    }
  }
  Table->SetSuggestions(Suggestions);
  Table->SetHint(Hint);
}

void TfmMurmelo::sgParamsEdited(TScriptParamsTable* Table)
{
  if (FUpdating)
    return;
  TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  if (!N || N->IsLink || !D)
    return;
  const bool Pointer = Table == sgActiveParams;
  TScriptParams Params;
  for (const auto& [Key, Value] : Table->Rows()) {
    TScriptParam P;
    if (!PanelEncode(Table, Key, FPanelLanguage, P.Key) ||
        !PanelEncode(Table, Value, FPanelLanguage, P.Value)) {
      // A table cell is stored whole or not at all: say so now.
      ReportUnstorable();
      ShowScriptParams();
      return;
    }
    Params.push_back(std::move(P));
  }
  if (const TScriptParamCheck Check = CheckScriptParams(Params); Check != spcOK) {
    ShowError(this, QString::fromLatin1(ScriptParamCheckText(Check)));
    ShowScriptParams();
    UpdateParamHints(Table);
    return;
  }
  if (Params != ShownParams(*N, Pointer)) {
    const TDlgExtraFields& Old = Pointer ? N->PointerExtras : N->LineExtras;
    ApplyEdit(D, std::make_unique<TDlgSetExtrasCommand>(
                     *N, Pointer,
                     ReplaceScriptParams(Old, Pointer ? ConditionParamsLabel : ActionParamsLabel, Params)));
  }
  UpdateParamHints(Table);
}

void TfmMurmelo::ShowJournal()
{
  const TDlgNode* N = NodeOf(FCurNode);
  const TDlgNode* S = N && N->IsLink ? N->Target : N;
  TDlgRec* D = DocumentAt(-1);
  const TJournal* Journal = D && D->Journal ? &*D->Journal : nullptr;
  const bool WasUpdating = FUpdating;
  FUpdating = true;

  QStringList Tags;
  if (Journal)
    for (const TJournalCategory& C : Journal->Categories)
      Tags << PanelText(C.Tag);
  // Reset only when the journal changed: a reset while a picked tag is being
  // put into the box brings the list up again.
  if (auto* Model = qobject_cast<QStringListModel*>(edQuest->completer()->model()); Model && Model->stringList() != Tags)
    Model->setStringList(Tags);

  cbQuestEntry->clear();
  if (S) {
    const TJournalCategory* Category = Journal ? Journal->FindCategory(S->Quest) : nullptr;
    int Current = -1;
    if (Category)
      for (const TJournalEntry& E : Category->Entries) {
        if (Current < 0 && E.Id == S->QuestEntry)
          Current = cbQuestEntry->count();
        const QString Text = QString::fromStdU16String(JournalText(E.Text, JournalLanguage(FPanelLanguage)));
        cbQuestEntry->addItem(QString::number(E.Id) + QStringLiteral(": ") + Text, QVariant::fromValue(E.Id));
      }
    // The entry the line names, with its text when the journal has it.
    cbQuestEntry->setCurrentIndex(Current);
    if (Current < 0)
      cbQuestEntry->setEditText(QString::number(S->QuestEntry));
  }
  FUpdating = WasUpdating;
}

void TfmMurmelo::cbQuestEntryCommit()
{
  if (FUpdating)
    return;
  TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  if (!N || N->IsLink || !D)
    return;
  const QString Text = cbQuestEntry->currentText();
  uint32_t Value = 0;
  // A picked entry is its id; anything typed must be the number itself.
  const int Item = cbQuestEntry->findText(Text, Qt::MatchExactly);
  if (Item >= 0)
    Value = cbQuestEntry->itemData(Item).toUInt();
  else if (!ParseQuestEntry(Text.toStdString(), Value)) {
    ShowJournal();
    ShowError(this, QString::fromLatin1(QuestEntryErrorText));
    return;
  }
  if (Value != N->QuestEntry)
    ApplyEdit(D, std::make_unique<TDlgSetFieldCommand>(*N, dfQuestEntry, Value));
  ShowJournal();
}
