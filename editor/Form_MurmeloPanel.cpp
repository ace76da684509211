// The editing panel of the main window: how the trees draw their lines, what
// the panel shows of the selected line, and how its edits reach the document.
//
// Every text of a line is shown and stored in the code page of the language
// of the line's first text entry; the script previews are Windows-1252, as
// the game's script compiler reads them. Every edit goes through ApplyEdit.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgTreeModel.h"
#include "Class_ModuleContext.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"
#include "Header_LineBreaks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <span>

namespace {

constexpr const char* FailedLoadingText = "(Failed loading resource!)";

// Sets a flag for its lifetime and clears it when it goes, however the scope
// is left: the change handlers never stay deaf after a step that failed.
class TUpdatingScope
{
public:
  explicit TUpdatingScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TUpdatingScope() { FFlag = false; }
  TUpdatingScope(const TUpdatingScope&) = delete;
  TUpdatingScope& operator=(const TUpdatingScope&) = delete;

private:
  bool& FFlag;
};

// A script source as its lines: every break, CR LF, LF or a lone CR, ends one.
QString ScriptLines(std::span<const uint8_t> Bytes)
{
  const std::string_view View(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  QString Text = CaptionText(View, NoLanguage);
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Text;
}

// Runs Handler when Watched takes the focus.
class TFocusInFilter : public QObject
{
public:
  TFocusInFilter(QObject* Parent, std::function<void()> Handler)
      : QObject(Parent), FHandler(std::move(Handler))
  {
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    return RunGuarded(false, [&] {
      if (Event->type() == QEvent::FocusIn)
        FHandler();
      return QObject::eventFilter(Watched, Event);
    });
  }

private:
  std::function<void()> FHandler;
};

// How a control's change reaches the document.
enum TEditKind : uint8_t {
  ekNone,      // shows, edits nothing (the previews; the quest entry commits on its own)
  ekLineText,  // a text field of the line, in the line's code page
  ekComment,   // the line's comment, keeping its line breaks
  ekText,      // the line's text, in the language the box shows
  ekAnimation, // the line's animation, by its list position
  ekEndScript, // an end script of the document, Windows-1252
  ekNoZoom     // the document's PreventZoomIn
};

// One row of the panel's table: a control, its widget, what its change
// edits, and the script preview that follows it.
struct TPanelBinding
{
  TPanelControl Control;
  QWidget* (*Widget)(const TfmMurmelo&);
  TEditKind Kind;
  TDlgField Field;         // for the line's fields
  TDlgFileField FileField; // for the document's values
  QPlainTextEdit* (*Preview)(const TfmMurmelo&);
};

#define MURMELO_WIDGET(Member) [](const TfmMurmelo& F) -> QWidget* { return F.Member; }
#define MURMELO_PREVIEW(Member) [](const TfmMurmelo& F) -> QPlainTextEdit* { return F.Member; }
const TPanelBinding PanelBindings[] = {
    {ctlSpeaker, MURMELO_WIDGET(edSpeaker), ekLineText, dfSpeaker, dffPreventZoomIn, nullptr},
    {ctlText, MURMELO_WIDGET(meText), ekText, dfSpeaker, dffPreventZoomIn, nullptr},
    {ctlActive, MURMELO_WIDGET(cbActive), ekLineText, dfActive, dffPreventZoomIn, MURMELO_PREVIEW(meActive)},
    {ctlActivePreview, MURMELO_WIDGET(meActive), ekNone, dfSpeaker, dffPreventZoomIn, nullptr},
    {ctlScript, MURMELO_WIDGET(cbScript), ekLineText, dfScript, dffPreventZoomIn, MURMELO_PREVIEW(meScript)},
    {ctlScriptPreview, MURMELO_WIDGET(meScript), ekNone, dfSpeaker, dffPreventZoomIn, nullptr},
    {ctlAnimation, MURMELO_WIDGET(cbAnim), ekAnimation, dfAnimation, dffPreventZoomIn, nullptr},
    {ctlSound, MURMELO_WIDGET(edSound), ekLineText, dfSound, dffPreventZoomIn, nullptr},
    {ctlQuest, MURMELO_WIDGET(edQuest), ekLineText, dfQuest, dffPreventZoomIn, nullptr},
    {ctlQuestEntry, MURMELO_WIDGET(cbQuestEntry), ekNone, dfQuestEntry, dffPreventZoomIn, nullptr},
    {ctlComments, MURMELO_WIDGET(meComments), ekComment, dfComment, dffPreventZoomIn, nullptr},
    {ctlNoZoom, MURMELO_WIDGET(ckNoZoom), ekNoZoom, dfSpeaker, dffPreventZoomIn, nullptr},
    {ctlEndNormal, MURMELO_WIDGET(cbNormal), ekEndScript, dfSpeaker, dffEndConversation, MURMELO_PREVIEW(meFile)},
    {ctlEndAbort, MURMELO_WIDGET(cbAbort), ekEndScript, dfSpeaker, dffEndConverAbort, MURMELO_PREVIEW(meFile)},
    {ctlFilePreview, MURMELO_WIDGET(meFile), ekNone, dfSpeaker, dffPreventZoomIn, nullptr},
};
#undef MURMELO_WIDGET
#undef MURMELO_PREVIEW

const TPanelBinding& BindingOf(TPanelControl Control)
{
  return PanelBindings[Control];
}

// The row of a widget; nullptr for a widget outside the table.
const TPanelBinding* BindingOf(const TfmMurmelo& Form, const QObject* Widget)
{
  for (const TPanelBinding& Row : PanelBindings)
    if (Row.Widget(Form) == Widget)
      return &Row;
  return nullptr;
}

// What a text control shows.
QString ControlText(const QWidget* Control)
{
  if (const auto* Line = qobject_cast<const QLineEdit*>(Control))
    return Line->text();
  if (const auto* Box = qobject_cast<const QComboBox*>(Control))
    return Box->currentText();
  if (const auto* Memo = qobject_cast<const QPlainTextEdit*>(Control))
    return Memo->toPlainText();
  return {};
}

} // namespace

int TfmMurmelo::AnimToIndex(uint32_t Value)
{
  for (const TAnimation& Row : TAnimations)
    if (static_cast<uint32_t>(Row.Value) == Value)
      return Row.ItemIndex;
  return -1;
}

int TfmMurmelo::IndexToAnim(int Index)
{
  for (const TAnimation& Row : TAnimations)
    if (Row.ItemIndex == Index)
      return Row.Value;
  return 0;
}

QString TfmMurmelo::PanelText(const std::string& Bytes) const
{
  return CaptionText(Bytes, FPanelLanguage);
}

bool TfmMurmelo::PanelEncode(QObject* Control, const QString& Text, int LanguageId, std::string& Bytes)
{
  std::u16string Unstorable;
  if (EncodeText(Text.toStdU16String(), LanguageId, Bytes, Unstorable)) {
    if (FUnstorableControl == Control) {
      FUnstorableControl = nullptr;
      FUnstorable.clear();
      StatusText->clear();
    }
    return true;
  }
  FUnstorableControl = Control;
  FUnstorable = QString::fromStdU16String(Unstorable);
  FUnstorableLanguage = LanguageId;
  const QString Language = LangIdToName(LanguageId);
  StatusText->setText(QStringLiteral("Cannot be stored in %1: %2")
                          .arg(Language.isEmpty() ? QStringLiteral("Windows-1252") : Language,
                               DescribeCharacters(FUnstorable)));
  return false;
}

void TfmMurmelo::ReportUnstorable()
{
  if (!FUnstorableControl)
    return;
  const QString Language = LangIdToName(FUnstorableLanguage);
  const QString Characters = DescribeCharacters(FUnstorable);
  FUnstorableControl = nullptr;
  FUnstorable.clear();
  StatusText->clear();
  ShowError(this, QStringLiteral("These characters cannot be stored in %1 texts: %2.\n\nThe line keeps its "
                                 "last text that could be stored.")
                      .arg(Language.isEmpty() ? QStringLiteral("Windows-1252") : Language, Characters));
}

void TfmMurmelo::ConnectPanel()
{
  auto Change = [this](TPanelControl Control) { return Guarded([this, Control] { ctrlChange(Control); }); };
  connect(edSpeaker, &QLineEdit::textChanged, this, Change(ctlSpeaker));
  connect(meText, &QPlainTextEdit::textChanged, this, Change(ctlText));
  connect(cbActive, &QComboBox::currentTextChanged, this, Change(ctlActive));
  connect(cbScript, &QComboBox::currentTextChanged, this, Change(ctlScript));
  connect(cbAnim, &QComboBox::currentIndexChanged, this, Change(ctlAnimation));
  connect(edSound, &QLineEdit::textChanged, this, Change(ctlSound));
  connect(edQuest, &QLineEdit::textChanged, this, Change(ctlQuest));
  connect(meComments, &QPlainTextEdit::textChanged, this, Change(ctlComments));
  connect(cbNormal, &QComboBox::currentTextChanged, this, Change(ctlEndNormal));
  connect(cbAbort, &QComboBox::currentTextChanged, this, Change(ctlEndAbort));
  connect(ckNoZoom, &QCheckBox::clicked, this, Change(ctlNoZoom));
  for (QComboBox* Box : {cbNormal, cbAbort})
    Box->installEventFilter(new TFocusInFilter(Box, [this, Box] { cbActiveChange(Box); }));
  connect(btLangs, &QPushButton::clicked, this, Guarded(this, &TfmMurmelo::btLangsClick));
  ConnectParams();
}

void TfmMurmelo::ConnectTreeEvents(QTreeView* Tree)
{
  auto* Model = qobject_cast<TDlgTreeModel*>(Tree->model());
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this, Tree, Model](const QModelIndex& Current) {
            // The panel shows the current document: a view behind it, made
            // ready by a load, speaks for nothing.
            if (Tree != CurrentView())
              return;
            tvDlgChange(Tree, Model ? Model->NodeAt(Current) : nullptr);
          }));
  connect(Tree, &QTreeView::doubleClicked, this, Guarded([this, Tree] { tvDlgDblClick(Tree); }));
}

void TfmMurmelo::tvDlgChange(QTreeView* Sender, TDlgTreeNode* Node)
{
  // The box the user typed into still shows what was not stored: say so
  // before the panel shows another line.
  if (Node != FCurNode)
    ReportUnstorable();
  const TUpdatingScope Updating(FUpdating);
  FCurNode = Node;
  TDlgNode* N = NodeOf(Node);
  if (!N) {
    ClearPanel(false);
    EnableNodeControls(false);
    return;
  }

  TDlgNode* S = N;
  if (N->IsLink) {
    const TDlgNode* Target = N->Target;
    // No command and no load makes a link without its line: one here is a
    // fault of ours, reported, and nothing is changed outside the undo stack.
    KOVA_ASSERT(Target && Target->TreeNode && NodeOf(Target->TreeNode), "A link without its line was selected.");
    S = NodeOf(Target->TreeNode);
  }

  FPanelLanguage = TextLanguage(S);
  FTextKey = S->Text.Count() > 0 ? S->Text.GetLanguage(0) : 0;
  edSpeaker->setText(N->IsReply ? QString() : PanelText(S->Speaker));

  const QString Text = CaptionText(S->Text.GetDefault(), FTextKey / 2);
  FTextLineBreak = LineBreakOf(Text);
  meText->setPlainText(Text);
  cbActive->setEditText(PanelText(S->Active));
  cbScript->setEditText(PanelText(S->Script));
  cbAnim->setCurrentIndex(AnimToIndex(S->Animation));
  edSound->setText(PanelText(S->Sound));
  edQuest->setText(PanelText(S->Quest));
  cbQuestEntry->setEditText(QString::number(S->QuestEntry));
  const QString Comment = PanelText(N->Comment);
  FCommentLineBreak = LineBreakOf(Comment);
  meComments->setPlainText(Comment);

  ShowScriptParams();
  ShowJournal();

  cbActiveChange(cbActive);
  cbActiveChange(cbScript);

  if (N->IsLink) {
    EnableNodeControls(false);
    meComments->setEnabled(true);
  } else {
    EnableNodeControls(true);
    if (N->IsReply)
      edSpeaker->setEnabled(false);
  }
}

void TfmMurmelo::tvDlgDblClick(QTreeView* Sender)
{
  const TDlgNode* N = NodeOf(FCurNode);
  if (!N || !N->IsLink || !N->Target || !N->Target->TreeNode)
    return;
  QTreeView* View = Sender ? Sender : CurrentView();
  auto* Model = View ? qobject_cast<TDlgTreeModel*>(View->model()) : nullptr;
  if (!Model)
    return;
  QModelIndex Target = Model->IndexOf(N->Target->TreeNode);
  if (!Target.isValid())
    return;
  // A target too deep to show is stood for by the deepest line above it.
  if (auto* Deep = qobject_cast<TDlgTreeView*>(View))
    Target = Deep->Reveal(Target);
  View->scrollTo(Target);
  View->setCurrentIndex(Target);
}

void TfmMurmelo::tvDlgDeletion(TDlgTreeNode* Node)
{
  // The tree frees the dialog node itself; the window only forgets the node.
  // The marks of Copy and Cut watch the tree and forget theirs by themselves.
  if (FCurNode == Node)
    FCurNode = nullptr;
}

void TfmMurmelo::ctrlChange(TPanelControl Control)
{
  if (FUpdating)
    return;
  const TPanelBinding& Row = BindingOf(Control);
  QWidget* Sender = Row.Widget(*this);
  TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  const bool OfDocument = Row.Kind == ekEndScript || Row.Kind == ekNoZoom;
  if (Row.Kind == ekNone || !D || (!OfDocument && !N))
    return;

  std::unique_ptr<TDlgCommand> Edit;
  std::string Bytes;
  // What a code page cannot store is never stored changed: the edit waits
  // until the text can be stored.
  auto Encode = [&](const QString& Text, int LanguageId) {
    return PanelEncode(Sender, Text, LanguageId, Bytes);
  };
  switch (Row.Kind) {
  case ekNone:
    return;
  case ekLineText:
    if (!Encode(ControlText(Sender), FPanelLanguage))
      return;
    Edit = std::make_unique<TDlgSetFieldCommand>(*N, Row.Field, Bytes);
    break;
  case ekComment:
    if (!Encode(WithLineBreak(ControlText(Sender), FCommentLineBreak), FPanelLanguage))
      return;
    Edit = std::make_unique<TDlgSetFieldCommand>(*N, Row.Field, Bytes);
    break;
  case ekText: {
    // The box edits the entry it showed, which stays the first: emptying it
    // and typing on gives the same language back its place.
    if (!Encode(WithLineBreak(ControlText(Sender), FTextLineBreak), FTextKey / 2))
      return;
    TGffLocString Text;
    Text.StrRef = N->Text.StrRef;
    Text.SetString(FTextKey, Bytes);
    for (const TGffLocEntry& Entry : N->Text.Entries())
      if (Entry.Lang != FTextKey)
        Text.SetString(Entry.Lang, Entry.Text);
    Edit = std::make_unique<TDlgSetTextCommand>(*N, Text);
    break;
  }
  case ekAnimation:
    Edit = std::make_unique<TDlgSetFieldCommand>(*N, Row.Field,
                                                 static_cast<uint32_t>(IndexToAnim(cbAnim->currentIndex())));
    break;
  case ekEndScript:
    if (!Encode(ControlText(Sender), NoLanguage))
      return;
    Edit = std::make_unique<TDlgSetFileValueCommand>(D->Values, Row.FileField, Bytes);
    break;
  case ekNoZoom:
    Edit = std::make_unique<TDlgSetFileValueCommand>(D->Values, Row.FileField,
                                                     uint32_t(ckNoZoom->isChecked() ? 1 : 0));
    break;
  }
  ApplyEdit(D, std::move(Edit));
  if (Row.Preview)
    cbActiveChange(static_cast<QComboBox*>(Sender));
  // Another quest offers other entries.
  if (Control == ctlQuest)
    ShowJournal();
}

void TfmMurmelo::ApplyEdit(TDlgRec* Rec, std::unique_ptr<TDlgCommand> Command)
{
  if (!Rec)
    return;
  // A step of the document's undo stack; typing on in the same box for the
  // same line merges into it.
  PushCommand(*Rec, std::move(Command));
}

void TfmMurmelo::cbActiveChange(QComboBox* Sender)
{
  TDlgRec* D = DocumentAt(-1);
  if (!D || !Sender)
    return;
  const TPanelBinding* Row = BindingOf(*this, Sender);
  if (!Row || !Row->Preview)
    return;
  QPlainTextEdit* M = Row->Preview(*this);

  {
    const TUpdatingScope Updating(FUpdating);
    M->clear();
    const TScriptSource Source = ScriptSourceOf(*D, Sender->currentText());
    if (Source.Found)
      M->setPlainText(ScriptLines(Source.Bytes));
    else if (Source.Listed)
      M->setPlainText(QString::fromLatin1(FailedLoadingText));
  }
  // The keys the script reads follow the script.
  if (M == meActive)
    UpdateParamHints(sgActiveParams);
  else if (M == meScript)
    UpdateParamHints(sgScriptParams);
}

TScriptSource TfmMurmelo::ScriptSourceOf(const TDlgRec& D, const QString& Name)
{
  return ListedScriptSource(D.SourceFile.get(), D.Scripts, CaptionBytes(Name, NoLanguage));
}

void TfmMurmelo::btLangsClick()
{
  TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  if (!N || !N->TreeNode || !D)
    return;
  // The editor works on a copy, so that its OK reaches the line as one edit
  // like any other; any change confirmed there marks the document, also one
  // that leaves the first text as it was.
  TGffLocString Edited;
  Edited.Assign(N->Text);
  {
    TfmLocString Editor(this, &Edited);
    if (Dialogs().RunModal(Editor) == QDialog::Accepted) {
      auto Edit = std::make_unique<TDlgSetTextCommand>(*N, Edited);
      if (!Edit->IsNoOp())
        ApplyEdit(D, std::move(Edit));
    }
  }
  // The panel shows the text as it is now; its first language, and so the
  // code page of every box, may have changed with it.
  tvDlgChange(CurrentView(), FCurNode);
}
