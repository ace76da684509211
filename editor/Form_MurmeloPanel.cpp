// The editing panel of the main window: how the trees draw their lines, what
// the panel shows of the selected line, and how its edits reach the document.
//
// Every text of a line is shown and stored in the code page of the language
// of the line's first text entry; the script previews are Windows-1252, as
// the game's script compiler reads them. Every edit goes through ApplyEdit.
#include "Form_Murmelo.h"

#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgRec.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgTreeModel.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"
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
  auto Change = [this](QObject* Control) { return Guarded([this, Control] { ctrlChange(Control); }); };
  connect(edSpeaker, &QLineEdit::textChanged, this, Change(edSpeaker));
  connect(meText, &QPlainTextEdit::textChanged, this, Change(meText));
  connect(cbActive, &QComboBox::currentTextChanged, this, Change(cbActive));
  connect(cbScript, &QComboBox::currentTextChanged, this, Change(cbScript));
  connect(cbAnim, &QComboBox::currentIndexChanged, this, Change(cbAnim));
  connect(edSound, &QLineEdit::textChanged, this, Change(edSound));
  connect(edQuest, &QLineEdit::textChanged, this, Change(edQuest));
  connect(meComments, &QPlainTextEdit::textChanged, this, Change(meComments));
  connect(cbNormal, &QComboBox::currentTextChanged, this, Change(cbNormal));
  connect(cbAbort, &QComboBox::currentTextChanged, this, Change(cbAbort));
  connect(ckNoZoom, &QCheckBox::clicked, this, Change(ckNoZoom));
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
    TDlgNode* Target = N->Target;
    if (!Target || !Target->TreeNode || !NodeOf(Target->TreeNode)) {
      // A link without its line stands for nothing: it goes, and its parent
      // takes the selection.
      QTreeView* View = Sender ? Sender : FCurTree;
      if (auto* Model = View ? qobject_cast<TDlgTreeModel*>(View->model()) : nullptr)
        View->setCurrentIndex(Model->IndexOf(Node->Parent()));
      if (Node->Tree())
        Node->Tree()->DeleteNode(Node);
      return;
    }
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
  QTreeView* View = Sender ? Sender : FCurTree;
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

void TfmMurmelo::ctrlChange(QObject* Sender)
{
  if (FUpdating)
    return;
  const int T = Tag(Sender);
  TDlgNode* N = NodeOf(FCurNode);
  TDlgRec* D = DocumentAt(-1);
  if (!D || (T < 12 && !N) || T > 15)
    return;

  auto Field = [&](TDlgField Which, TDlgFieldValue Value) {
    return std::make_unique<TDlgSetFieldCommand>(*N, Which, std::move(Value));
  };
  auto FileValue = [&](TDlgFileField Which, TDlgFieldValue Value) {
    return std::make_unique<TDlgSetFileValueCommand>(D->Values, Which, std::move(Value));
  };
  std::unique_ptr<TDlgCommand> Edit;
  QComboBox* Previewed = nullptr;
  std::string Bytes;
  // What a code page cannot store is never stored changed: the edit waits
  // until the text can be stored.
  auto Encode = [&](const QString& Text, int LanguageId) {
    return PanelEncode(Sender, Text, LanguageId, Bytes);
  };
  switch (T) {
  case 1:
    if (!Encode(edSpeaker->text(), FPanelLanguage))
      return;
    Edit = Field(dfSpeaker, Bytes);
    break;
  case 2: {
    // The box edits the entry it showed, which stays the first: emptying it
    // and typing on gives the same language back its place.
    const QString Typed = meText->toPlainText();
    if (!Encode(WithLineBreak(Typed, FTextLineBreak), FTextKey / 2))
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
  case 3:
    if (!Encode(cbActive->currentText(), FPanelLanguage))
      return;
    Edit = Field(dfActive, Bytes);
    Previewed = cbActive;
    break;
  case 5:
    if (!Encode(cbScript->currentText(), FPanelLanguage))
      return;
    Edit = Field(dfScript, Bytes);
    Previewed = cbScript;
    break;
  case 7:
    Edit = Field(dfAnimation, static_cast<uint32_t>(IndexToAnim(cbAnim->currentIndex())));
    break;
  case 8:
    if (!Encode(edSound->text(), FPanelLanguage))
      return;
    Edit = Field(dfSound, Bytes);
    break;
  case 9:
    if (!Encode(edQuest->text(), FPanelLanguage))
      return;
    Edit = Field(dfQuest, Bytes);
    break;
  case 11:
    if (!Encode(WithLineBreak(meComments->toPlainText(), FCommentLineBreak), FPanelLanguage))
      return;
    Edit = Field(dfComment, Bytes);
    break;
  case 12:
    Edit = FileValue(dffPreventZoomIn, uint32_t(ckNoZoom->isChecked() ? 1 : 0));
    break;
  case 13:
    if (!Encode(cbNormal->currentText(), NoLanguage))
      return;
    Edit = FileValue(dffEndConversation, Bytes);
    Previewed = cbNormal;
    break;
  case 14:
    if (!Encode(cbAbort->currentText(), NoLanguage))
      return;
    Edit = FileValue(dffEndConverAbort, Bytes);
    Previewed = cbAbort;
    break;
  default:
    // The previews and the quest entry send no changes.
    return;
  }
  ApplyEdit(D, std::move(Edit));
  if (Previewed)
    cbActiveChange(Previewed);
  // Another quest offers other entries.
  if (T == 9)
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
  QPlainTextEdit* M = nullptr;
  switch (Tag(Sender)) {
  case 3:
    M = meActive;
    break;
  case 5:
    M = meScript;
    break;
  case 13:
  case 14:
    M = meFile;
    break;
  default:
    return;
  }

  {
    const TUpdatingScope Updating(FUpdating);
    M->clear();
    bool Listed = false;
    if (const TErfStruct* Source = ListedScriptSource(*D, Sender->currentText(), Listed))
      M->setPlainText(ScriptLines(Source->Data.Bytes()));
    else if (Listed)
      M->setPlainText(QString::fromLatin1(FailedLoadingText));
  }
  // The keys the script reads follow the script.
  if (M == meActive)
    UpdateParamHints(sgActiveParams);
  else if (M == meScript)
    UpdateParamHints(sgScriptParams);
}

const TErfStruct* TfmMurmelo::ListedScriptSource(const TDlgRec& D, const QString& Name, bool& Listed)
{
  Listed = false;
  const std::shared_ptr<TKovaFile>& File = D.SourceFile;
  if (!File || !File->IsContainer() || !File->Erf || !D.Scripts)
    return nullptr;
  const std::string Lower = AsciiLowerText(CaptionBytes(Name, NoLanguage));
  const std::vector<std::string>& Scripts = *D.Scripts;
  Listed = std::any_of(Scripts.begin(), Scripts.end(),
                       [&](const std::string& Script) { return AsciiLowerText(Script) == Lower; });
  return Listed ? File->Erf->FindResource(Lower + ".nss") : nullptr;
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
  tvDlgChange(FCurTree, FCurNode);
}
