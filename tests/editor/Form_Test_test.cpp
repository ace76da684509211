#include "Form_Test.h"

#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_GameText.h"
#include "EditorFixture.h"
#include "conversation/DlgTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <fstream>

namespace {

// A keeper who greets a stranger; a met player gets a line of their own.
//
//   E "Not yet" [c_met]
//     R "Hello again"
//   E "Greetings, <FirstName>. <StartCheck>[Lore]</Start>"
//     R "Who are you?"
//       E "I am the keeper." [c_keeper]
//         R "Bye"
//       E "Nobody."
//     R "Persuade" [c_persuade]
//       -> link to "Greetings, ..."
std::unique_ptr<TGffFile> KeeperDlg()
{
  return MakeDlg({{0, false, "c_met"}, {1}},
                 {{"Not yet", {{0}}},
                  {"Greetings, <FirstName>. <StartCheck>[Lore]</Start>", {{1}, {2, false, "c_persuade"}}},
                  {"I am the keeper.", {{3}}},
                  {"Nobody."}},
                 {{"Hello again"}, {"Who are you?", {{2, false, "c_keeper"}, {3}}}, {"Persuade", {{1, true}}}, {"Bye"}});
}

class TestWindow : public TEditorFixture
{
protected:
  void SetUp() override
  {
    TEditorFixture::SetUp();
    ASSERT_TRUE(Folder.isValid());
    const QString FileName = Folder.filePath(QStringLiteral("keeper.dlg"));
    const std::vector<uint8_t> Bytes = GffBytes(*KeeperDlg());
    std::ofstream Out(FileName.toStdString(), std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    Out.close();
    Rec = OpenDocument(OpenKovaFile(FileName.toStdString()));
    ASSERT_TRUE(Rec);
  }

  // The line or link whose text (its target's, for a link) begins with
  // Text; with Link, the link.
  TDlgTreeNode* Node(const std::string& Text, bool Link = false) const
  {
    for (TDlgTreeNode* N = Rec->Tree->FirstTopLevel(); N; N = N->GetNext())
      if (N->Data() && N->Data()->IsLink == Link && TreeCaptionOf(*N).starts_with(Text))
        return N;
    ADD_FAILURE() << Text;
    return nullptr;
  }

  TfmTest* Open(bool FromHere = false)
  {
    // The tree's popup menu: Test, and Test From Here beside it.
    (FromHere ? Form->mnTestHere : Form->mnTest)->trigger();
    auto* Test = Form->findChild<TfmTest*>();
    EXPECT_TRUE(Test && Test->isVisible());
    // The keys reach the window the user works in.
    if (Test) {
      Test->activateWindow();
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Test; }));
    }
    return Test;
  }

  // What the window shows of the conversation.
  static QString Talk(TfmTest& Test) { return Test.brTalk->toPlainText(); }

  static void Check(TfmTest& Test, const QString& Script, bool Passes)
  {
    const QList<QListWidgetItem*> Items = Test.lvConditions->findItems(Script, Qt::MatchExactly);
    ASSERT_EQ(Items.size(), 1) << Script.toStdString();
    Items.front()->setCheckState(Passes ? Qt::Checked : Qt::Unchecked);
  }

  static QStringList Events(TfmTest& Test)
  {
    QStringList Texts;
    for (int Row = 0; Row < Test.lvEvents->count(); ++Row)
      Texts.push_back(Test.lvEvents->item(Row)->text());
    return Texts;
  }

  TDlgTreeNode* Selected() const { return Probe::CurNode(*Form); }

  // The changes the tree tells reach the window once they are over.
  static void Settle() { QCoreApplication::processEvents(); }

  QTemporaryDir Folder;
  TDlgRec* Rec = nullptr;
};

TEST_F(TestWindow, PlaysToTheEndChoosingRepliesAndTogglingConditions)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  // Every condition passes at first: the met line starts.
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: Not yet")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("1. Hello again")));
  EXPECT_EQ(Selected(), Node("Not yet"));
  EXPECT_EQ(Test->lvConditions->count(), 3);

  // Switched off, the next starting line speaks, its tokens filled in.
  Check(*Test, QStringLiteral("c_met"), false);
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: Greetings, Tarin. [Lore]")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("1. Who are you?")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("2. Persuade")));
  EXPECT_EQ(Selected(), Node("Greetings"));
  EXPECT_FALSE(Test->btBack->isEnabled());

  // The number's key chooses.
  QTest::keyClick(Test->brTalk, Qt::Key_1);
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("PC: Who are you?")));
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("1. Bye")));
  EXPECT_EQ(Selected(), Node("I am the keeper."));
  EXPECT_TRUE(Test->btBack->isEnabled());

  // A condition toggled on the way changes the answer at once.
  Test->lvConditions->setFocus();
  Check(*Test, QStringLiteral("c_keeper"), false);
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: Nobody.")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("[End of conversation]")));
  EXPECT_EQ(Selected(), Node("Nobody."));
  Check(*Test, QStringLiteral("c_keeper"), true);
  // The keys work wherever the focus is in the window.
  QTest::keyClick(Test->lvConditions, Qt::Key_1, Qt::KeypadModifier);
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("PC: Bye")));
  Test->btBack->click();

  // A click on a reply chooses it; the end runs the end script.
  Q_EMIT Test->brTalk->anchorClicked(QUrl(QStringLiteral("reply:1")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("PC: Bye")));
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("[End of conversation]")));
  EXPECT_EQ(Events(*Test), QStringList{QStringLiteral("End script: end_ok")});
  EXPECT_EQ(Selected(), Node("Bye"));

  // Back and Restart step through.
  Test->btBack->click();
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("1. Bye")));
  Test->btRestart->click();
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("2. Persuade")));
  EXPECT_EQ(Selected(), Node("Greetings"));
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(TestWindow, FollowsALinkToItsTarget)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  Check(*Test, QStringLiteral("c_met"), false);
  QTest::keyClick(Test->brTalk, Qt::Key_2);
  const QString Shown = Talk(*Test);
  EXPECT_EQ(Shown.count(QStringLiteral("NPC: Greetings")), 2) << Shown.toStdString();
  EXPECT_TRUE(Shown.endsWith(QStringLiteral("2. Persuade")));
  // The tree shows where the conversation goes on: the link's target.
  EXPECT_EQ(Selected(), Node("Greetings"));
  // A reply whose condition fails is not offered.
  Check(*Test, QStringLiteral("c_persuade"), false);
  EXPECT_FALSE(Talk(*Test).contains(QStringLiteral("Persuade")));
}

TEST_F(TestWindow, TestFromHereStartsAtALineOrALink)
{
  Probe::Select(*Form, Node("Who are you?"));
  TfmTest* Test = Open(true);
  ASSERT_TRUE(Test);
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("PC: Who are you?\nNPC: I am the keeper.")))
      << Talk(*Test).toStdString();
  Probe::Select(*Form, Node("Greetings", true));
  Form->actTestHere->trigger();
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("NPC: Greetings"))) << Talk(*Test).toStdString();
  EXPECT_EQ(Selected(), Node("Greetings"));
  // Restart goes back to where the test began, Test to the start.
  QTest::keyClick(Test->brTalk, Qt::Key_1);
  Test->btRestart->click();
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("NPC: Greetings")));
  Form->actTest->trigger();
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("NPC: Not yet")));
}

TEST_F(TestWindow, ColoursHighlightsAndTakesTokenValues)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  Check(*Test, QStringLiteral("c_met"), false);
  EXPECT_TRUE(Test->brTalk->toHtml().contains(CheckTextColour.name(), Qt::CaseInsensitive));
  QTableWidgetItem* Value = nullptr;
  for (int Row = 0; Row < Test->sgTokens->rowCount(); ++Row)
    if (Test->sgTokens->item(Row, 0)->text() == QStringLiteral("<FirstName>"))
      Value = Test->sgTokens->item(Row, 1);
  ASSERT_TRUE(Value);
  // Typed in place: the digits are the value's, not a reply's number.
  Test->sgTokens->setCurrentItem(Value);
  Test->sgTokens->editItem(Value);
  auto* Editor = Test->sgTokens->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(Editor);
  Editor->setFocus();
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("Mira2"));
  QTest::keyClick(Editor, Qt::Key_Return);
  // The view commits a value once the key's event is over.
  Settle();
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("Greetings, Mira2."))) << Talk(*Test).toStdString();
  EXPECT_FALSE(Talk(*Test).contains(QRegularExpression(QStringLiteral("^PC: "), QRegularExpression::MultilineOption)));
}

TEST_F(TestWindow, GoesWhileATokenValueIsTyped)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  QTableWidgetItem* Value = Test->sgTokens->item(0, 1);
  Test->sgTokens->editItem(Value);
  auto* Editor = Test->sgTokens->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(Editor);
  Editor->setText(QStringLiteral("typed"));
  // The window goes with the main window, its editor still open.
  Form.reset();
}

TEST_F(TestWindow, FollowsEditsWithoutMovingTheSelection)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  Check(*Test, QStringLiteral("c_met"), false);
  TDlgTreeNode* Greetings = Node("Greetings");
  // An edit is no move of the test's: the tree's selection is the edit's.
  QSignalSpy Moves(Test, &TfmTest::LineReached);
  Probe::Execute(*Form, *Rec, std::make_unique<TDlgSetFieldCommand>(*Greetings->Data(), dfScript, std::string("a_greet")));
  Probe::Execute(*Form, *Rec, std::make_unique<TDlgSetFieldCommand>(*Greetings->Data(), dfQuest, std::string("q_keep")));
  Settle();
  EXPECT_EQ(Events(*Test),
            (QStringList{QStringLiteral("Line 1: Actions Taken: a_greet"), QStringLiteral("Line 1: Quest: q_keep, entry 0")}));
  TGffLocString Text;
  Text.SetString(0, "Well met.");
  Probe::Execute(*Form, *Rec, std::make_unique<TDlgSetTextCommand>(*Greetings->Data(), Text));
  Settle();
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("NPC: Well met.")));
  EXPECT_EQ(Moves.count(), 0);
  Form->actUndo->trigger();
  Settle();
  EXPECT_TRUE(Talk(*Test).startsWith(QStringLiteral("NPC: Greetings")));
}

TEST_F(TestWindow, DeletingTheLineItStandsOnCutsThePlayBack)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  Check(*Test, QStringLiteral("c_met"), false);
  QTest::keyClick(Test->brTalk, Qt::Key_1);
  ASSERT_EQ(Selected(), Node("I am the keeper."));
  // The line it stands on goes: the reply that led there finds the next.
  Form->actDelete->trigger();
  Settle();
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: Nobody.")));
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("[End of conversation]")));
  // The reply chosen goes: the play is back at its line.
  Probe::Select(*Form, Node("Who are you?"));
  Form->actDelete->trigger();
  Settle();
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("1. Persuade"))) << Talk(*Test).toStdString();
  // Undone, the lines are back, and the play with them where it stood.
  Form->actUndo->trigger();
  Form->actUndo->trigger();
  Settle();
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: I am the keeper.")));
  EXPECT_TRUE(Talk(*Test).endsWith(QStringLiteral("1. Bye"))) << Talk(*Test).toStdString();
  // The start line of a Test From Here goes: it plays from the start.
  Probe::Select(*Form, Node("I am the keeper."));
  Form->actTestHere->trigger();
  Form->actDelete->trigger();
  Settle();
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("deleted")));
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("NPC: Greetings")));
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(TestWindow, LetsGoOfAConversationThatCloses)
{
  TfmTest* Test = Open();
  ASSERT_TRUE(Test);
  QTest::keyClick(Test->brTalk, Qt::Key_1);
  Probe::CloseUnasked(*Form, 0);
  Settle();
  EXPECT_EQ(Test->Document(), nullptr);
  EXPECT_TRUE(Talk(*Test).contains(QStringLiteral("No conversation is tested.")));
  EXPECT_FALSE(Test->btRestart->isEnabled());
  // With no conversation open there is nothing to test.
  EXPECT_FALSE(Form->mnTest->isEnabled());
  EXPECT_FALSE(Form->mnTestHere->isEnabled());
  // Nothing left to choose from.
  QTest::keyClick(Test->brTalk, Qt::Key_1);
  Test->btBack->click();
}

TEST(GameText, ReplacesTokensAndColoursHighlights)
{
  struct
  {
    const char* Text;
    const char* Plain;
  } const Cases[] = {
      {"Hail, <FirstName>!", "Hail, Tarin!"},
      {"<Sir/Madam>, <sir/madam>", "Sir, sir"},
      {"<CUSTOM100> stays", "<CUSTOM100> stays"},
      {"a < b > c", "a < b > c"},
      {"<StartAction>[Give]</Start> it", "[Give] it"},
      {"stray </Start> end", "stray  end"},
      {"<startcheck>open", "open"},
  };
  for (const auto& Case : Cases) {
    TTokenSamples Samples;
    EXPECT_EQ(GameTextPlain(QString::fromLatin1(Case.Text), Samples), QString::fromLatin1(Case.Plain)) << Case.Text;
  }
  // A closing tag other than </Start> is text, no token to give a value.
  TTokenSamples Fresh;
  const int Known = Fresh.Count();
  EXPECT_EQ(GameTextPlain(QStringLiteral("</StartHighlight> is text"), Fresh), QStringLiteral("</StartHighlight> is text"));
  EXPECT_EQ(Fresh.Count(), Known);

  TTokenSamples Samples;
  const QString Html = GameTextHtml(QStringLiteral("<StartAction>a<StartHighlight>b</Start></Start><b>"), Samples);
  EXPECT_EQ(Html, QStringLiteral("<span style=\"color:%1\">a<span style=\"color:%2\">b</span></span>&lt;b&gt;")
                      .arg(ActionTextColour.name(), HighlightTextColour.name()));
  // Tokens met are listed for the user to give them values.
  Samples.ValueOf(QStringLiteral("<CUSTOM7>"));
  Samples.SetValue(QStringLiteral("<CUSTOM7>"), QStringLiteral("seven"));
  EXPECT_EQ(Samples.ValueOf(QStringLiteral("<CUSTOM7>")), QStringLiteral("seven"));
  EXPECT_EQ(Samples.Token(Samples.Count() - 2), QStringLiteral("<b>"));
  EXPECT_EQ(Samples.Token(Samples.Count() - 1), QStringLiteral("<CUSTOM7>"));
}

} // namespace
