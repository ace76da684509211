// Every text of a line is shown and stored in the code page of the language
// of the line's first text entry; the script previews are Windows-1252, as
// the game's script compiler reads them. Every edit goes through ApplyEdit.
#include "Class_DlgPanel.h"

#include "Form_Options.h"

#include "Class_CodePage.h"
#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_ModuleContext.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"
#include "Header_LineBreaks.h"
#include "Header_PanelTexts.h"
#include "Header_TreeTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <span>

namespace {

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
  QWidget* (*Widget)(const TPanelWidgets&);
  TEditKind Kind;
  TDlgField Field;         // for the line's fields
  TDlgFileField FileField; // for the document's values
  QPlainTextEdit* (*Preview)(const TPanelWidgets&);
};

#define MURMELO_WIDGET(Member) [](const TPanelWidgets& F) -> QWidget* { return F.Member; }
#define MURMELO_PREVIEW(Member) [](const TPanelWidgets& F) -> QPlainTextEdit* { return F.Member; }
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
    {ctlQuestEntry, [](const TPanelWidgets&) -> QWidget* { return nullptr; }, ekNone, dfQuestEntry, dffPreventZoomIn, nullptr},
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
const TPanelBinding* BindingOf(const TPanelWidgets& Form, const QObject* Widget)
{
  for (const TPanelBinding& Row : PanelBindings)
    if (Row.Widget(Form) == Widget)
      return &Row;
  return nullptr;
}

// An empty edit text and no selected item.
void ClearCombo(QComboBox* Box)
{
  Box->setCurrentIndex(-1);
  if (Box->isEditable())
    Box->setEditText(QString());
}

// The dialog node a tree node carries; nullptr for none and for "Root".
TDlgNode* NodeOf(const TDlgTreeNode* TreeNode)
{
  return TreeNode ? TreeNode->Data() : nullptr;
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
TDlgPanel::TDlgPanel(QWidget* Window, const TPanelWidgets& Widgets) : QObject(Window), FWindow(Window), W(Widgets)
{
  Connect();
}

int TDlgPanel::AnimToIndex(uint32_t Value)
{
  for (const TAnimation& Row : TAnimations)
    if (static_cast<uint32_t>(Row.Value) == Value)
      return Row.ItemIndex;
  return -1;
}

int TDlgPanel::IndexToAnim(int Index)
{
  for (const TAnimation& Row : TAnimations)
    if (Row.ItemIndex == Index)
      return Row.Value;
  return 0;
}

QString TDlgPanel::PanelText(const std::string& Bytes) const
{
  return CaptionText(Bytes, FPanelLanguage);
}

bool TDlgPanel::PanelEncode(QObject* Control, const QString& Text, int LanguageId, std::string& Bytes)
{
  std::u16string Unstorable;
  if (EncodeText(Text.toStdU16String(), LanguageId, Bytes, Unstorable)) {
    if (FUnstorableControl == Control) {
      FUnstorableControl = nullptr;
      FUnstorable.clear();
      Q_EMIT StatusMessage(QString());
    }
    return true;
  }
  FUnstorableControl = Control;
  FUnstorable = QString::fromStdU16String(Unstorable);
  FUnstorableLanguage = LanguageId;
  Q_EMIT StatusMessage(PanelTexts::CannotBeStored(LanguageId, DescribeCharacters(FUnstorable)));
  return false;
}

void TDlgPanel::ReportUnstorable()
{
  if (!FUnstorableControl)
    return;
  const QString Characters = DescribeCharacters(FUnstorable);
  FUnstorableControl = nullptr;
  FUnstorable.clear();
  Q_EMIT StatusMessage(QString());
  ShowError(FWindow, PanelTexts::UnstorableCharacters(FUnstorableLanguage, Characters));
}

void TDlgPanel::Connect()
{
  auto Change = [this](TPanelControl Control) { return Guarded([this, Control] { ctrlChange(Control); }); };
  connect(W.edSpeaker, &QLineEdit::textChanged, this, Change(ctlSpeaker));
  connect(W.meText, &QPlainTextEdit::textChanged, this, Change(ctlText));
  connect(W.meText, &QPlainTextEdit::textChanged, this, Guarded([this] { FollowReferenceLook(); }));
  connect(W.cbActive, &QComboBox::currentTextChanged, this, Change(ctlActive));
  connect(W.cbScript, &QComboBox::currentTextChanged, this, Change(ctlScript));
  connect(W.cbAnim, &QComboBox::currentIndexChanged, this, Change(ctlAnimation));
  connect(W.edSound, &QLineEdit::textChanged, this, Change(ctlSound));
  connect(W.edQuest, &QLineEdit::textChanged, this, Change(ctlQuest));
  connect(W.meComments, &QPlainTextEdit::textChanged, this, Change(ctlComments));
  connect(W.cbNormal, &QComboBox::currentTextChanged, this, Change(ctlEndNormal));
  connect(W.cbAbort, &QComboBox::currentTextChanged, this, Change(ctlEndAbort));
  connect(W.ckNoZoom, &QCheckBox::clicked, this, Change(ctlNoZoom));
  for (QComboBox* Box : {W.cbNormal, W.cbAbort})
    Box->installEventFilter(new TFocusInFilter(Box, [this, Box] { cbActiveChange(Box); }));
  connect(W.btLangs, &QPushButton::clicked, this, Guarded(this, &TDlgPanel::btLangsClick));
}

void TDlgPanel::SetDocument(TDlgDocument* Document)
{
  FDocument = Document;
}

void TDlgPanel::ShowDocument()
{
  TDlgDocument* Document = FDocument;
  if (!Document)
    return;
  FUpdating = true;
  QStringList Scripts;
  if (Document->Scripts)
    for (const std::string& Script : *Document->Scripts)
      Scripts << CaptionText(Script);
  for (QComboBox* Box : {W.cbActive, W.cbScript, W.cbNormal, W.cbAbort}) {
    Box->clear();
    Box->addItems(Scripts);
    Box->setCurrentIndex(-1);
  }
  FUpdating = false;
  ShowFileValues();
  // The panel shows this document's node: an edit typed next is this
  // document's step and changes nothing of another.
  cbActiveChange(W.cbActive);
  cbActiveChange(W.cbScript);
}

void TDlgPanel::ShowFileValues()
{
  if (!FDocument)
    return;
  FUpdating = true;
  W.ckNoZoom->setChecked(FDocument->Values.PreventZoomIn);
  W.cbNormal->setEditText(CaptionText(FDocument->Values.EndConversation));
  W.cbAbort->setEditText(CaptionText(FDocument->Values.EndConverAbort));
  FUpdating = false;
  cbActiveChange(W.cbNormal);
}

void TDlgPanel::ShowNode()
{
  const TUpdatingScope Updating(FUpdating);
  TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  if (!N)
    return;

  TDlgNode* S = N;
  if (N->IsLink) {
    const TDlgNode* Target = N->Target;
    // No command and no load makes a link without its line: one here is a
    // fault of ours, reported, and nothing is changed outside the undo stack.
    KOVA_ASSERT(Target && Target->TreeNode && NodeOf(Target->TreeNode), "A link without its line was selected.");
    S = NodeOf(Target->TreeNode);
  }

  FPanelLanguage = TextLanguage(S);
  FTextKey = S->Text.Count() > 0 ? S->Text.GetLanguage(0) : FDocument->NewTextKey();
  W.edSpeaker->setText(N->IsReply ? QString() : PanelText(S->Speaker));

  const QString Text = CaptionText(S->Text.GetDefault(), FTextKey / 2);
  FTextLineBreak = LineBreakOf(Text);
  W.meText->setPlainText(Text);
  ShowReference(S);
  W.cbActive->setEditText(PanelText(S->Active));
  W.cbScript->setEditText(PanelText(S->Script));
  W.cbAnim->setCurrentIndex(AnimToIndex(S->Animation));
  W.edSound->setText(PanelText(S->Sound));
  W.edQuest->setText(PanelText(S->Quest));
  const QString Comment = PanelText(N->Comment);
  FCommentLineBreak = LineBreakOf(Comment);
  W.meComments->setPlainText(Comment);

  cbActiveChange(W.cbActive);
  cbActiveChange(W.cbScript);
}

void TDlgPanel::ShowReference(const TDlgNode* Line)
{
  bool Referenced = false;
  QString Text;
  if (Line && Line->Text.Count() == 0 && FDocument)
    Text = TreeTexts::ShownLineText(Line, FDocument->TalkTables.get(), &Referenced);
  FReferenceShown = Referenced;
  W.meText->setPlaceholderText(Referenced ? Text : QString());
  W.meText->setToolTip(Referenced ? TreeTexts::ReferenceHint(Line->Text.StrRef) : QString());
  FollowReferenceLook();
}

void TDlgPanel::FollowReferenceLook()
{
  const bool Italic = FReferenceShown && W.meText->document()->isEmpty();
  if (Italic == W.meText->font().italic())
    return;
  // A font of italics alone, or of nothing: the rest still comes from the
  // panel's font.
  QFont Look;
  if (Italic)
    Look.setItalic(true);
  W.meText->setFont(Look);
}

void TDlgPanel::ShowNodeKind()
{
  const TDlgNode* N = FDocument ? NodeOf(FDocument->CurNode()) : nullptr;
  if (!N)
    return;
  if (N->IsLink)
    W.meComments->setEnabled(true);
  else if (N->IsReply)
    W.edSpeaker->setEnabled(false);
}

void TDlgPanel::EnableNodeControls(bool Enabled)
{
  for (QWidget* Control : std::initializer_list<QWidget*>{W.edSpeaker, W.meText, W.bbtToken, W.btLangs, W.cbActive,
                                                           W.cbScript, W.cbAnim, W.edSound, W.edQuest, W.meComments})
    Control->setEnabled(Enabled);
}

void TDlgPanel::EnableDocumentControls(bool Enabled)
{
  for (QWidget* Control : std::initializer_list<QWidget*>{W.ckNoZoom, W.cbNormal, W.cbAbort})
    Control->setEnabled(Enabled);
}

void TDlgPanel::ClearPanel(bool WithDocument)
{
  FUpdating = true;
  W.edSpeaker->clear();
  W.meText->clear();
  ShowReference(nullptr);
  ClearCombo(W.cbActive);
  W.meActive->clear();
  ClearCombo(W.cbScript);
  W.meScript->clear();
  W.cbAnim->setCurrentIndex(-1);
  W.edSound->clear();
  W.edQuest->clear();
  W.meComments->clear();
  if (WithDocument) {
    W.ckNoZoom->setChecked(false);
    ClearCombo(W.cbNormal);
    ClearCombo(W.cbAbort);
    W.meFile->clear();
  }
  FUpdating = false;
}

void TDlgPanel::ctrlChange(TPanelControl Control)
{
  if (FUpdating)
    return;
  const TPanelBinding& Row = BindingOf(Control);
  QWidget* Sender = Row.Widget(W);
  TDlgRec* D = FDocument;
  TDlgNode* N = D ? NodeOf(D->CurNode()) : nullptr;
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
                                                 static_cast<uint32_t>(IndexToAnim(W.cbAnim->currentIndex())));
    break;
  case ekEndScript:
    if (!Encode(ControlText(Sender), NoLanguage))
      return;
    Edit = std::make_unique<TDlgSetFileValueCommand>(D->Values, Row.FileField, Bytes);
    break;
  case ekNoZoom:
    Edit = std::make_unique<TDlgSetFileValueCommand>(D->Values, Row.FileField,
                                                     uint32_t(W.ckNoZoom->isChecked() ? 1 : 0));
    break;
  }
  ApplyEdit(std::move(Edit));
  if (Row.Preview)
    cbActiveChange(static_cast<QComboBox*>(Sender));
  // Another quest offers other entries.
  if (Control == ctlQuest)
    Q_EMIT QuestChanged();
}

void TDlgPanel::ApplyEdit(std::unique_ptr<TDlgCommand> Command)
{
  if (!FDocument)
    return;
  // A step of the document's undo stack; typing on in the same box for the
  // same line merges into it.
  FDocument->Push(std::move(Command));
}

void TDlgPanel::cbActiveChange(QComboBox* Sender)
{
  TDlgRec* D = FDocument;
  if (!D || !Sender)
    return;
  const TPanelBinding* Row = BindingOf(W, Sender);
  if (!Row || !Row->Preview)
    return;
  QPlainTextEdit* M = Row->Preview(W);

  {
    const TUpdatingScope Updating(FUpdating);
    M->clear();
    const TScriptSource Source = D->ScriptSource(CaptionBytes(Sender->currentText(), NoLanguage));
    if (Source.Found)
      M->setPlainText(ScriptLines(Source.Bytes));
    else if (Source.Listed)
      M->setPlainText(PanelTexts::FailedLoadingScript());
  }
  // The keys the script reads follow the script.
  if (M == W.meActive || M == W.meScript)
    Q_EMIT ScriptShown(M == W.meActive, Sender->currentText());
}

void TDlgPanel::btLangsClick()
{
  TDlgRec* D = FDocument;
  TDlgNode* N = D ? NodeOf(D->CurNode()) : nullptr;
  if (!N || !N->TreeNode)
    return;
  // The editor works on a copy, so that its OK reaches the line as one edit
  // like any other; any change confirmed there marks the document, also one
  // that leaves the first text as it was.
  TGffLocString Edited;
  Edited.Assign(N->Text);
  {
    TfmLocString Editor(FWindow, &Edited, D->TalkTables.get());
    if (Dialogs().RunModal(Editor) == QDialog::Accepted) {
      auto Edit = std::make_unique<TDlgSetTextCommand>(*N, Edited);
      if (!Edit->IsNoOp())
        ApplyEdit(std::move(Edit));
    }
  }
  // The panel shows the text as it is now; its first language, and so the
  // code page of every box, may have changed with it.
  Q_EMIT TextsReplaced();
}
