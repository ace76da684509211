/*
 * Plays a conversation in a window: the player holds the state of the play, and the window draws
 * it anew from there as HTML and lists. Clicks on replies, number keys and buttons end in a call
 * on the player followed by Moved, which redraws through ShowPlay and then tells the line reached.
 * Edits of the document go through ScheduleShow instead, which redraws later and tells no line.
 * ShowPlay is where the player is refreshed, so it must run before the play is read after a
 * change. Conditions and tokens are filled with signals blocked, since their change handlers lead
 * back to ShowPlay.
 */
#include "Form_Test.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Header_Guarded.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marks the links ShowPlay writes for the replies; brTalkAnchorClicked ignores a link with another
// scheme.
const QLatin1String ReplyScheme("reply");
// Replies past the ninth are chosen by a click only.
constexpr int MaxNumberKey = 9;

// Adding Content to the layout makes the group its parent, so the group deletes it in the end,
// whoever was its parent before.
QGroupBox* MakeGroup(const QString& Caption, QWidget* Content, QWidget* Parent)
{
  auto* Group = new QGroupBox(Caption, Parent);
  auto* Layout = new QVBoxLayout(Group);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(Content);
  return Group;
}

QString ColourName(const QColor& Colour)
{
  return TDlgTreeModel::ReadableColour(Colour).name();
}

} // namespace

TfmTest::TfmTest(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
  setObjectName(QStringLiteral("fmTest"));
  setWindowTitle(tr("Test"));
  resize(860, 560);

  brTalk = new QTextBrowser(this);
  brTalk->setObjectName(QStringLiteral("brTalk"));
  // With links opened by the browser itself, a click on a reply would make it look for a document
  // named "reply:3" instead of just telling the click.
  brTalk->setOpenLinks(false);
  brTalk->setOpenExternalLinks(false);
  connect(brTalk, &QTextBrowser::anchorClicked, this, Guarded(this, &TfmTest::brTalkAnchorClicked));

  btBack = new QPushButton(tr("Back"), this);
  btBack->setObjectName(QStringLiteral("btBack"));
  btBack->setToolTip(tr("Take the last reply back"));
  connect(btBack, &QPushButton::clicked, this, Guarded([this] { BackExecute(); }));
  btRestart = new QPushButton(tr("Restart"), this);
  btRestart->setObjectName(QStringLiteral("btRestart"));
  btRestart->setToolTip(tr("Play again from where the test began"));
  connect(btRestart, &QPushButton::clicked, this, Guarded([this] { RestartExecute(); }));
  lbState = new QLabel(this);
  lbState->setObjectName(QStringLiteral("lbState"));

  lvConditions = new QListWidget(this);
  lvConditions->setObjectName(QStringLiteral("lvConditions"));
  lvConditions->setToolTip(tr("Checked: the script passes. Those this play asked are in bold."));
  connect(lvConditions, &QListWidget::itemChanged, this, Guarded(this, &TfmTest::lvConditionsItemChanged));

  lvEvents = new QListWidget(this);
  lvEvents->setObjectName(QStringLiteral("lvEvents"));

  sgTokens = new QTableWidget(0, 2, this);
  sgTokens->setObjectName(QStringLiteral("sgTokens"));
  sgTokens->setHorizontalHeaderLabels({tr("Token"), tr("Value")});
  sgTokens->verticalHeader()->hide();
  sgTokens->verticalHeader()->setDefaultSectionSize(sgTokens->fontMetrics().height() + 6);
  sgTokens->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  sgTokens->horizontalHeader()->setStretchLastSection(true);
  sgTokens->setWordWrap(false);
  sgTokens->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
  connect(sgTokens, &QTableWidget::itemChanged, this, Guarded(this, &TfmTest::sgTokensItemChanged));

  auto* Talk = new QWidget(this);
  auto* TalkLayout = new QVBoxLayout(Talk);
  TalkLayout->setContentsMargins(0, 0, 0, 0);
  TalkLayout->addWidget(brTalk, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(btBack);
  Buttons->addWidget(btRestart);
  Buttons->addWidget(lbState, 1);
  TalkLayout->addLayout(Buttons);

  auto* Side = new QSplitter(Qt::Vertical, this);
  Side->addWidget(MakeGroup(tr("Conditions (checked: passes)"), lvConditions, Side));
  Side->addWidget(MakeGroup(tr("Events"), lvEvents, Side));
  Side->addWidget(MakeGroup(tr("Tokens"), sgTokens, Side));

  auto* Split = new QSplitter(Qt::Horizontal, this);
  Split->addWidget(Talk);
  Split->addWidget(Side);
  Split->setStretchFactor(0, 3);
  Split->setStretchFactor(1, 2);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(6, 6, 6, 6);
  Layout->addWidget(Split);

  // The number keys choose wherever the focus is in the window, except in a
  // token's value being typed, which takes its digits first. Qt falls back
  // from a keypad digit to the plain one.
  for (int Number = 1; Number <= MaxNumberKey; ++Number) {
    // Number 3 gives the key 3 and ChooseReply(2): keys count from 1, replies from 0. A number
    // beyond the replies offered is left to the player's Choose to turn down.
    auto* Key = new QShortcut(QKeySequence(Qt::Key(Qt::Key_0 + Number)), this);
    Key->setContext(Qt::WindowShortcut);
    connect(Key, &QShortcut::activated, this, Guarded([this, Number] { ChooseReply(Number - 1); }));
  }

  // The token table is filled here because ShowPlay, with no document yet, returns before it
  // reaches the tokens.
  ShowTokens();
  ShowPlay();
}

TfmTest::~TfmTest()
{
  // A token's value still being typed is committed as its editor goes,
  // after this body: the window must not hear of it then.
  for (QObject* Control : std::initializer_list<QObject*>{brTalk, lvConditions, sgTokens})
    disconnect(Control, nullptr, this, nullptr);
}

void TfmTest::Play(TDlgDocument* Rec, TDlgTreeNode* From)
{
  // A new player is needed for another document, after ShowPlay has dropped the old one, and when
  // the document has got a new tree. Otherwise the player is kept, and with it the conditions
  // switched off.
  if (Rec != FDoc || !FPlayer || FPlayer->Tree() != (Rec ? Rec->Tree.get() : nullptr)) {
    if (FDoc) {
      // The old document must no longer cause redraws here. If it was destroyed, FDoc is null
      // already and its connections went with it.
      disconnect(FDoc, nullptr, this, nullptr);
      disconnect(FDoc->UndoStack.get(), nullptr, this, nullptr);
    }
    FPlayer.reset();
    FDoc = Rec;
    if (Rec) {
      FPlayer = std::make_unique<TDlgPlayer>(Rec->Tree.get());
      // The tree may tell a change while it is still under way, so the callback only asks for a
      // later redraw and reads nothing from the tree.
      FPlayer->OnTreeChanged = [this] { ScheduleShow(); };
      // Edits the tree does not tell (a script, a quest, a sound) are steps
      // of the undo stack all the same.
      connect(Rec->UndoStack.get(), &QUndoStack::indexChanged, this, Guarded([this] { ScheduleShow(); }));
      connect(Rec, &TDlgDocument::StepDone, this, Guarded([this] { ScheduleShow(); }));
      connect(Rec, &TDlgDocument::NameChanged, this, Guarded([this] { ScheduleShow(); }));
      // By the time the delayed redraw runs, FDoc has become null by itself, and ShowPlay empties
      // the window.
      connect(Rec, &QObject::destroyed, this, Guarded([this] { ScheduleShow(); }));
    }
  }
  // A line of another tree is not passed on: the play then begins at the start, as it does for a
  // null From.
  if (FPlayer)
    FPlayer->Start(From && Rec && From->Tree() == Rec->Tree.get() ? From : nullptr);
  Moved();
}

// Does nothing for a document that is not the one played. The redraw is immediate, not scheduled,
// so the window holds nothing of Rec when this returns.
void TfmTest::Forget(TDlgDocument* Rec)
{
  if (!Rec || Rec != FDoc)
    return;
  disconnect(FDoc, nullptr, this, nullptr);
  disconnect(FDoc->UndoStack.get(), nullptr, this, nullptr);
  FPlayer.reset();
  FDoc = nullptr;
  ShowPlay();
}

// A number the player does not accept changes nothing: no redraw, and no line told.
void TfmTest::ChooseReply(int Number)
{
  if (FPlayer && FPlayer->Choose(Number))
    Moved();
}

void TfmTest::BackExecute()
{
  if (FPlayer && FPlayer->Back())
    Moved();
}

void TfmTest::RestartExecute()
{
  if (!FPlayer)
    return;
  FPlayer->Restart();
  Moved();
}

void TfmTest::SetConditionPasses(const QString& Script, bool Passes)
{
  if (!FPlayer)
    return;
  // The switch may change which lines are reached, so it counts as a move: the play is refreshed
  // and its line told again.
  FPlayer->SetPasses(Script.toStdString(), Passes);
  Moved();
}

// The play is shown first because refreshing it may change the current line, and because ShowPlay
// may drop the player; hence the checks come after it.
void TfmTest::Moved()
{
  ShowPlay();
  if (FDoc && FPlayer && FPlayer->CurrentLine())
    Q_EMIT LineReached(FDoc, FPlayer->CurrentLine());
}

void TfmTest::ScheduleShow()
{
  // A closed window is shown anew by the next Play.
  if (FShowPending || !isVisible())
    return;
  // One edit can raise several signals, such as a tree change and an undo step; the flag folds
  // them into one redraw. A direct ShowPlay in between clears the flag, and the timer then finds
  // nothing to do.
  FShowPending = true;
  QTimer::singleShot(0, this, Guarded([this] {
                       if (FShowPending)
                         ShowPlay();
                     }));
}

QString TfmTest::LineText(TDlgTreeNode* Node) const
{
  // The tree's own text, so that the window reads a line as its row does.
  const QModelIndex Index = FDoc->Model->IndexOf(Node);
  return FDoc->Model->data(Index, Qt::DisplayRole).toString();
}

void TfmTest::ShowPlay()
{
  FShowPending = false;
  const bool Playing = FDoc && FPlayer && FPlayer->Tree();
  if (!Playing) {
    // The player goes along with its document, so the next Play builds a new one. The token table
    // is left alone: the sample values belong to the window, not to a document.
    FPlayer.reset();
    setWindowTitle(tr("Test"));
    brTalk->setHtml(QStringLiteral("<p><i>%1</i></p>").arg(tr("No conversation is tested.").toHtmlEscaped()));
    btBack->setEnabled(false);
    btRestart->setEnabled(false);
    lbState->clear();
    // Cleared together with the list. If the names stayed, a next document with the same scripts
    // would compare equal in ShowConditions and its list would stay empty.
    FConditions.clear();
    lvConditions->clear();
    lvEvents->clear();
    return;
  }
  setWindowTitle(tr("Test - %1").arg(FDoc->DisplayName()));
  // Handed over at every redraw, since the document's end script may have been edited since the
  // last one.
  FPlayer->SetEndScript(FDoc->Values.EndConversation);
  FPlayer->Refresh();

  const QString Entry = ColourName(TDlgTreeModel::EntryColour);
  const QString Reply = ColourName(TDlgTreeModel::ReplyColour);
  QString Html;
  if (FPlayer->StartLost())
    Html += QStringLiteral("<p><i>%1</i></p>")
                .arg(tr("The line this test began at was deleted: it plays from the start.").toHtmlEscaped());
  for (const TPlayStep& Step : FPlayer->Steps()) {
    const TDlgNode& Line = *Step.Line->Data();
    const QString Speaker = Step.IsReply       ? tr("PC")
                            : Line.Speaker.empty() ? tr("NPC")
                                                   : QString::fromStdString(Line.Speaker);
    QString Text = GameTextHtml(LineText(Step.Line), FSamples);
    if (Text.isEmpty())
      Text = QStringLiteral("<i>%1</i>").arg(tr("(no text)"));
    // The three texts are filled in by one call, which does not look for place markers in what it
    // has put in: a line that says "%2" is shown as written.
    Html += QStringLiteral("<p><b style=\"color:%1\">%2:</b> %3</p>")
                .arg(Step.IsReply ? Reply : Entry, Speaker.toHtmlEscaped(), Text);
  }
  Html += QStringLiteral("<hr>");
  const std::vector<TDlgTreeNode*>& Offered = FPlayer->Offered();
  for (size_t Row = 0; Row < Offered.size(); ++Row) {
    TDlgTreeNode* Node = Offered[Row];
    QString Text = GameTextHtml(LineText(Node), FSamples);
    // The game's own words for a reply without text.
    if (Text.isEmpty()) {
      // A reply without text reads "[Continue]" if its played line has something below it, else
      // "[End Dialogue]", which also serves when there is no played line.
      const TDlgTreeNode* Line = PlayedLineOf(Node);
      Text = (Line && Line->HasChildren() ? tr("[Continue]") : tr("[End Dialogue]")).toHtmlEscaped();
    }
    // The third reply, Row 2, becomes the link "reply:3" with the label "3.", and a click on it
    // leads to ChooseReply(2). The reply's text goes in last, so that a "%" and digit in it are
    // not taken for a marker.
    Html += QStringLiteral("<p><a href=\"%1:%2\" style=\"color:%3; text-decoration:none\"><b>%2.</b> %4</a></p>")
                .arg(ReplyScheme)
                .arg(Row + 1)
                .arg(Reply, Text);
  }
  QString State;
  switch (FPlayer->End()) {
  case peWaiting:
    State = tr("Choose a reply: click it or press its number.");
    break;
  case peLineEnds:
  case peNothingPasses:
    Html += QStringLiteral("<p><b>%1</b></p>").arg(tr("[End of conversation]").toHtmlEscaped());
    State = FPlayer->End() == peLineEnds ? tr("The last line has nothing below it.")
                                         : tr("No line below the last one passes its condition.");
    break;
  case peNoStart:
    Html += QStringLiteral("<p><b>%1</b></p>").arg(tr("[End of conversation]").toHtmlEscaped());
    State = tr("No starting line passes its condition: the conversation does not begin.");
    break;
  case peBrokenLink:
    Html += QStringLiteral("<p><b>%1</b></p>").arg(tr("[End of conversation]").toHtmlEscaped());
    State = tr("A link leads nowhere: the conversation stops there.");
    break;
  case peNoConversation:
    break;
  }
  brTalk->setHtml(Html);
  // Setting the HTML puts the view back at the top; the newest line and the replies are at the
  // bottom.
  brTalk->verticalScrollBar()->setValue(brTalk->verticalScrollBar()->maximum());
  lbState->setText(State);
  // Back undoes a choice, so it needs at least one; Restart works at any point of a play.
  btBack->setEnabled(FPlayer->ChoiceCount() > 0);
  btRestart->setEnabled(true);
  ShowConditions();
  ShowEvents();
  // Comes after the texts were made with FSamples, so that tokens met in them get their rows in
  // the same redraw.
  ShowTokens();
}

void TfmTest::ShowConditions()
{
  QStringList Names;
  for (const std::string& Script : ConditionScriptsOf(*FPlayer->Tree()))
    Names.push_back(QString::fromStdString(Script));
  // Setting a check mark or a font counts as a change of the item. Unblocked, it would run
  // SetConditionPasses and so ShowPlay again, from within ShowPlay.
  QSignalBlocker Quiet(lvConditions);
  // The items are made anew only when the names differ; otherwise the list keeps its selection and
  // place, and just the marks and fonts are updated.
  if (Names != FConditions) {
    FConditions = Names;
    lvConditions->clear();
    for (const QString& Name : Names) {
      auto* Item = new QListWidgetItem(Name, lvConditions);
      Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
  }
  const std::vector<std::string>& Asked = FPlayer->Asked();
  for (int Row = 0; Row < lvConditions->count(); ++Row) {
    QListWidgetItem* Item = lvConditions->item(Row);
    const std::string Name = Item->text().toStdString();
    Item->setCheckState(FPlayer->Passes(Name) ? Qt::Checked : Qt::Unchecked);
    QFont Font = lvConditions->font();
    // Upper and lower case are not told apart: a script asked as "GC_Test" makes the row "gc_test"
    // bold.
    Font.setBold(std::any_of(Asked.begin(), Asked.end(), [&](const std::string& Script) {
      return QString::fromStdString(Script).compare(Item->text(), Qt::CaseInsensitive) == 0;
    }));
    Item->setFont(Font);
  }
}

void TfmTest::ShowEvents()
{
  lvEvents->clear();
  for (const TPlayEvent& Event : FPlayer->Events()) {
    const QString Name = QString::fromStdString(Event.Name);
    QString Text;
    switch (Event.Kind) {
    case pekAction:
      Text = tr("Actions Taken: %1").arg(Name);
      break;
    case pekQuest:
      Text = tr("Quest: %1, entry %2").arg(Name).arg(Event.QuestEntry);
      break;
    case pekSound:
      Text = tr("Sound: %1").arg(Name);
      break;
    case pekEndScript:
      Text = tr("End script: %1").arg(Name);
      break;
    }
    if (Event.Step >= 0)
      Text = tr("Line %1: %2").arg(Event.Step + 1).arg(Text);
    lvEvents->addItem(Text);
  }
}

void TfmTest::ShowTokens()
{
  QSignalBlocker Quiet(sgTokens);
  // Rows are only added: tokens met stay listed with the values given.
  for (int Row = sgTokens->rowCount(); Row < FSamples.Count(); ++Row) {
    sgTokens->insertRow(Row);
    auto* Token = new QTableWidgetItem(FSamples.Token(Row));
    Token->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    sgTokens->setItem(Row, 0, Token);
    sgTokens->setItem(Row, 1, new QTableWidgetItem(FSamples.Value(Row)));
  }
}

void TfmTest::brTalkAnchorClicked(const QUrl& Link)
{
  if (Link.scheme() != ReplyScheme)
    return;
  bool Ok = false;
  const int Number = Link.path().toInt(&Ok);
  if (Ok)
    ChooseReply(Number - 1);
}

void TfmTest::lvConditionsItemChanged(QListWidgetItem* Item)
{
  SetConditionPasses(Item->text(), Item->checkState() == Qt::Checked);
}

// Only the value column counts. The play is redrawn but not moved, so the tree's selection stays;
// the edited item survives the redraw, since ShowTokens replaces no rows.
void TfmTest::sgTokensItemChanged(QTableWidgetItem* Item)
{
  if (Item->column() != 1)
    return;
  const QTableWidgetItem* Token = sgTokens->item(Item->row(), 0);
  if (!Token)
    return;
  FSamples.SetValue(Token->text(), Item->text());
  ShowPlay();
}
