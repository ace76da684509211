/*
 * Drives text search and replacement in one conversation from a row of controls. Each command
 * builds a fresh TDlgMatcher from the controls through MakeMatcher and hands it to the search
 * functions. What they find goes through Show, which keeps the match in FShown and emits Found;
 * Replace changes text only while that match is on the current line, and Replace All works without
 * it. Changes to the pattern or options, and steps of the document's undo stack, clear FShown by
 * way of Forget. The commands do nothing until SetDocument has given a document.
 */
#include "Class_FindBar.h"

#include "Class_Dialogs.h"
#include "Class_DlgDocument.h"
#include "Class_DlgReplace.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>

namespace {

// Ties an entry of the "Look in" menu to the bit it adds to the search options when ticked.
struct TWhereRow
{
  uint32_t Bit;
  const char* Caption;
};

// The captions are only marked for translation here, because a static table is filled before a
// translator can be installed; the constructor passes them to tr.
const TWhereRow WhereRows[] = {
    {dswTexts, QT_TRANSLATE_NOOP("TFindBar", "Texts")},
    {dswSpeaker, QT_TRANSLATE_NOOP("TFindBar", "Speaker")},
    {dswScripts, QT_TRANSLATE_NOOP("TFindBar", "Condition and action scripts")},
    {dswParams, QT_TRANSLATE_NOOP("TFindBar", "Script parameters")},
    {dswComments, QT_TRANSLATE_NOOP("TFindBar", "Comments")},
    {dswSound, QT_TRANSLATE_NOOP("TFindBar", "Sound")},
    {dswQuest, QT_TRANSLATE_NOOP("TFindBar", "Quest")},
};

} // namespace

// The text of a refused replacement: what the panel says of the same
// characters typed into a box, and that nothing changed.
QString UnstorableReplacementText(int32_t LanguageKey, const std::u16string& Characters)
{
  // Two neighbouring keys share a language: 4 and 5 both give 2. A negative key has none, and an
  // empty name ends as Windows-1252 below.
  const QString Language = LanguageKey < 0 ? QString() : LangIdToName(LanguageKey / 2);
  // Both values go into one arg call, so a percent sign among the characters is not taken for a
  // place marker.
  return TFindBar::tr("These characters cannot be stored in %1 texts: %2.\n\nNothing was replaced.")
      .arg(Language.isEmpty() ? QStringLiteral("Windows-1252") : Language,
           DescribeCharacters(QString::fromStdU16String(Characters)));
}

TFindBar::TFindBar(QWidget* Parent) : QWidget(Parent)
{
  setObjectName(QStringLiteral("FindBar"));
  auto Named = [](QWidget* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
  };
  edFind = new QLineEdit(this);
  Named(edFind, "edFind");
  edFind->setClearButtonEnabled(true);
  edReplace = new QLineEdit(this);
  Named(edReplace, "edReplace");
  ckMatchCase = new QCheckBox(tr("Match case"), this);
  Named(ckMatchCase, "ckMatchCase");
  ckWholeWords = new QCheckBox(tr("Whole words"), this);
  Named(ckWholeWords, "ckWholeWords");
  ckRegular = new QCheckBox(tr("Regular expression"), this);
  Named(ckRegular, "ckRegular");
  btWhere = new QToolButton(this);
  Named(btWhere, "btWhere");
  btWhere->setText(tr("Look in"));
  btWhere->setPopupMode(QToolButton::InstantPopup);
  auto* WhereMenu = new QMenu(btWhere);
  // FWhere must keep the order of WhereRows, since Options and SetOptions pair the two by index.
  // Every place starts ticked.
  for (const TWhereRow& Row : WhereRows) {
    QAction* Item = WhereMenu->addAction(tr(Row.Caption));
    Item->setCheckable(true);
    Item->setChecked(true);
    FWhere.push_back(Item);
  }
  // setMenu does not take ownership; the menu is freed because it was made as a child of btWhere.
  btWhere->setMenu(WhereMenu);
  btPrevious = new QPushButton(tr("Previous"), this);
  Named(btPrevious, "btPrevious");
  btNext = new QPushButton(tr("Next"), this);
  Named(btNext, "btNext");
  btReplace = new QPushButton(tr("Replace"), this);
  Named(btReplace, "btReplace");
  btReplaceAll = new QPushButton(tr("Replace All"), this);
  Named(btReplaceAll, "btReplaceAll");
  btCloseBar = new QToolButton(this);
  Named(btCloseBar, "btCloseBar");
  btCloseBar->setText(QStringLiteral("\u00d7"));
  btCloseBar->setAutoRaise(true);
  btCloseBar->setToolTip(tr("Close (Esc)"));
  lbInfo = new QLabel(this);
  Named(lbInfo, "lbInfo");
  // In a dialog an auto-default button also answers Enter, which here belongs to the two text
  // boxes.
  for (QPushButton* Button : {btPrevious, btNext, btReplace, btReplaceAll})
    Button->setAutoDefault(false);

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(4, 2, 4, 2);
  Layout->setVerticalSpacing(2);
  auto* FindLabel = new QLabel(tr("Find:"), this);
  FindLabel->setBuddy(edFind);
  Layout->addWidget(FindLabel, 0, 0);
  Layout->addWidget(edFind, 0, 1);
  auto* FindButtons = new QHBoxLayout;
  FindButtons->addWidget(btPrevious);
  FindButtons->addWidget(btNext);
  FindButtons->addWidget(btWhere);
  FindButtons->addWidget(btCloseBar);
  Layout->addLayout(FindButtons, 0, 2);
  auto* OptionsRow = new QHBoxLayout;
  OptionsRow->addWidget(ckMatchCase);
  OptionsRow->addWidget(ckWholeWords);
  OptionsRow->addWidget(ckRegular);
  OptionsRow->addWidget(lbInfo, 1);
  Layout->addLayout(OptionsRow, 1, 1, 1, 2);
  FReplaceRow = new QWidget(this);
  auto* ReplaceLayout = new QHBoxLayout(FReplaceRow);
  ReplaceLayout->setContentsMargins(0, 0, 0, 0);
  auto* ReplaceLabel = new QLabel(tr("Replace with:"), FReplaceRow);
  ReplaceLabel->setBuddy(edReplace);
  // As children of the row, the replacement controls are shown and hidden with it.
  edReplace->setParent(FReplaceRow);
  btReplace->setParent(FReplaceRow);
  btReplaceAll->setParent(FReplaceRow);
  ReplaceLayout->addWidget(ReplaceLabel);
  ReplaceLayout->addWidget(edReplace, 1);
  ReplaceLayout->addWidget(btReplace);
  ReplaceLayout->addWidget(btReplaceAll);
  Layout->addWidget(FReplaceRow, 2, 0, 1, 3);
  Layout->setColumnStretch(1, 1);

  // returnPressed carries no modifiers, so the keyboard is asked: Shift+Enter searches backward.
  connect(edFind, &QLineEdit::returnPressed, this, Guarded([this] {
            FindNext(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
          }));
  // Edits of edReplace do not clear the match shown, as Replace reads the box only when it runs.
  connect(edReplace, &QLineEdit::returnPressed, this, Guarded([this] { Replace(); }));
  connect(btNext, &QPushButton::clicked, this, Guarded([this] { FindNext(false); }));
  connect(btPrevious, &QPushButton::clicked, this, Guarded([this] { FindNext(true); }));
  connect(btReplace, &QPushButton::clicked, this, Guarded([this] { Replace(); }));
  connect(btReplaceAll, &QPushButton::clicked, this, Guarded([this] { ReplaceAll(); }));
  connect(btCloseBar, &QToolButton::clicked, this, Guarded([this] { hide(); }));
  // Another pattern or other options: the match shown is no longer one to
  // replace.
  connect(edFind, &QLineEdit::textChanged, this, Guarded([this] { Forget(); }));
  for (QCheckBox* Box : {ckMatchCase, ckWholeWords, ckRegular})
    connect(Box, &QCheckBox::toggled, this, Guarded([this] { Forget(); }));
  for (QAction* Item : FWhere)
    connect(Item, &QAction::toggled, this, Guarded([this] { Forget(); }));
  // Hidden explicitly, the bar does not appear along with its parent but waits for Open.
  hide();
}

void TFindBar::Open(bool WithReplace)
{
  // On a bar already open this switches the row and selects the pattern again, ready to be typed
  // over.
  FReplaceRow->setVisible(WithReplace);
  show();
  edFind->setFocus();
  edFind->selectAll();
}

bool TFindBar::IsReplacing() const
{
  // A row left switched on inside a closed bar does not count, since isVisible needs visible
  // parents too.
  return isVisible() && FReplaceRow->isVisible();
}

void TFindBar::SetDocument(TDlgDocument* Document)
{
  // Giving the same document again keeps the match shown.
  if (Document == FDocument)
    return;
  // Undo steps of the old document must not clear a match shown in the new one.
  if (FDocument)
    disconnect(FDocument->UndoStack.get(), nullptr, this, nullptr);
  FDocument = Document;
  // The match shown points at a line of the old document's tree.
  Forget();
  if (FDocument) {
    // Any change of the document, an undo as well, may move or remove the
    // match shown.
    connect(FDocument->UndoStack.get(), &QUndoStack::indexChanged, this, Guarded([this] { Forget(); }));
    connect(FDocument, &QObject::destroyed, this, [this] { FDocument = nullptr; });
  }
}

void TFindBar::SetCurrentLine(std::function<TDlgTreeNode*()> CurrentLine)
{
  FCurrentLine = std::move(CurrentLine);
}

// Where is the union of the ticked bits: Texts and Quest alone give dswTexts | dswQuest. With
// nothing ticked it is 0, which MakeMatcher refuses.
TDlgSearchOptions TFindBar::Options() const
{
  TDlgSearchOptions Options;
  Options.Pattern = edFind->text().toStdU16String();
  Options.MatchCase = ckMatchCase->isChecked();
  Options.WholeWords = ckWholeWords->isChecked();
  Options.RegularExpression = ckRegular->isChecked();
  Options.Where = 0;
  for (size_t Index = 0; Index < FWhere.size(); ++Index)
    if (FWhere[Index]->isChecked())
      Options.Where |= WhereRows[Index].Bit;
  return Options;
}

// Each control that really changes signals it and so clears the match shown; options equal to the
// present ones leave it alone.
void TFindBar::SetOptions(const TDlgSearchOptions& Options)
{
  edFind->setText(QString::fromStdU16String(Options.Pattern));
  ckMatchCase->setChecked(Options.MatchCase);
  ckWholeWords->setChecked(Options.WholeWords);
  ckRegular->setChecked(Options.RegularExpression);
  for (size_t Index = 0; Index < FWhere.size(); ++Index)
    FWhere[Index]->setChecked((Options.Where & WhereRows[Index].Bit) != 0);
}

void TFindBar::keyPressEvent(QKeyEvent* Event)
{
  RunGuarded([&] {
    if (Event->key() == Qt::Key_Escape) {
      hide();
      Event->accept();
      return;
    }
    // Other keys get the default handling, which passes them on to the parent.
    QWidget::keyPressEvent(Event);
  });
}

// An empty text clears both the label and the status bar's message.
void TFindBar::Tell(const QString& Text)
{
  lbInfo->setText(Text);
  Q_EMIT Status(Text);
}

// With no match shown, the next Replace searches first instead of changing text.
void TFindBar::Forget()
{
  FShown.reset();
}

std::unique_ptr<TDlgMatcher> TFindBar::MakeMatcher()
{
  auto Matcher = std::make_unique<TDlgMatcher>(Options());
  switch (Matcher->Result()) {
  case dprOK:
    // Asked only once the pattern is usable, so an empty pattern is told before an empty choice of
    // places.
    if (Matcher->Options().Where == 0) {
      Tell(tr("Nothing is chosen to look in."));
      return nullptr;
    }
    return Matcher;
  case dprEmpty:
    Tell(tr("Type the text to find."));
    return nullptr;
  case dprBadExpression:
    // The offset counts from 0 and is told from 1: an error at offset 0 reads "at 1". A negative
    // offset means no position, and none is told.
    Tell(Matcher->ErrorOffset() >= 0
             ? tr("Not a regular expression (%1 at %2).")
                   .arg(QString::fromStdString(Matcher->ErrorName()))
                   .arg(Matcher->ErrorOffset() + 1)
             : tr("Not a regular expression (%1).").arg(QString::fromStdString(Matcher->ErrorName())));
    return nullptr;
  }
  return nullptr;
}

void TFindBar::Show(const TDlgFindResult& Result, bool Backward)
{
  // A failed search also drops the earlier match, so Replace cannot act on it.
  if (!Result.Match) {
    FShown.reset();
    Tell(tr("\"%1\" was not found.").arg(edFind->text()));
    return;
  }
  FShown = Result.Match;
  if (Result.Wrapped)
    Tell(Backward ? tr("Passed the first line; went on from the last.")
                  : tr("Passed the last line; went on from the first."));
  else
    Tell(QString());
  // The window shows the line, which moves the current line there; what
  // is shown stays the match to replace.
  const TDlgMatch Match = *Result.Match;
  Q_EMIT Found(Match.Node, Match.Ref, Match.Span);
  // Set again because slots of Found run during the emit and may have led to Forget.
  FShown = Match;
}

void TFindBar::FindNext(bool Backward)
{
  if (!FDocument)
    return;
  // Without a pattern the bar opens for typing; passing IsReplacing keeps an open replacement row.
  // With a pattern the search runs even while the bar is hidden.
  if (edFind->text().isEmpty()) {
    Open(IsReplacing());
    return;
  }
  auto Matcher = MakeMatcher();
  if (!Matcher)
    return;
  // The search starts from the current line, not from the match shown, so it follows the user's
  // own moves in the tree.
  TDlgTreeNode* From = FCurrentLine ? FCurrentLine() : nullptr;
  Show(FindNextLine(*Matcher, *FDocument->Tree, From, Backward), Backward);
}

void TFindBar::Replace()
{
  if (!FDocument)
    return;
  auto Matcher = MakeMatcher();
  if (!Matcher)
    return;
  TDlgTreeNode* Current = FCurrentLine ? FCurrentLine() : nullptr;
  // The first Replace therefore only shows a match and the second replaces it; moving to another
  // line in between starts over.
  if (!FShown || FShown->Node != Current) {
    Show(FindNextLine(*Matcher, *FDocument->Tree, Current, false), false);
    return;
  }
  TDlgReplaceOutcome Outcome;
  auto Command = MakeReplaceCommand(*Matcher, *FShown, edReplace->text().toStdU16String(), Outcome);
  // Tested before the missing command, so that a refusal is not taken for a lost match. FShown
  // stays, and Replace can be tried again with other replacement text.
  if (Outcome.Result == drrUnstorable) {
    ShowError(window(), UnstorableReplacementText(Outcome.Language, Outcome.Unstorable));
    return;
  }
  if (!Command) {
    // The match shown is gone: the next one is shown instead.
    Show(FindNextLine(*Matcher, *FDocument->Tree, Current, false), false);
    return;
  }
  FDocument->Push(std::move(Command));
  // The undo step has cleared FShown through indexChanged, so the search goes on from the replaced
  // place held in Outcome.
  Show(FindNextMatch(*Matcher, *FDocument->Tree, Outcome.Replaced, false), false);
}

void TFindBar::ReplaceAll()
{
  if (!FDocument)
    return;
  auto Matcher = MakeMatcher();
  if (!Matcher)
    return;
  TDlgReplaceOutcome Outcome;
  // Takes the whole tree, whatever the current line, and yields a single command, so one undo
  // takes everything back.
  auto Command = MakeReplaceAllCommand(*Matcher, *FDocument->Tree, edReplace->text().toStdU16String(), Outcome);
  if (Outcome.Result == drrUnstorable) {
    ShowError(window(), UnstorableReplacementText(Outcome.Language, Outcome.Unstorable));
    return;
  }
  // With a refusal ruled out above, no command means nothing matched.
  if (!Command) {
    Tell(tr("\"%1\" was not found.").arg(edFind->text()));
    return;
  }
  FDocument->Push(std::move(Command));
  // Each count picks its own singular or plural: 3 matches on 1 line read "Replaced 3 matches in 1
  // line."
  const QString Matches = Outcome.Matches == 1 ? tr("1 match") : tr("%1 matches").arg(Outcome.Matches);
  const QString Lines = Outcome.Lines == 1 ? tr("1 line") : tr("%1 lines").arg(Outcome.Lines);
  Tell(tr("Replaced %1 in %2.").arg(Matches, Lines));
}
