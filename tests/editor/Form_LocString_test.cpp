/*
 * Drives the window that edits a text stored per language and gender, and checks what it shows,
 * what it writes back and when. An entry's key is twice the language id, plus one for the female
 * form: French (1) female is 3, Korean (128) male is 256. The fixture builds a text from such
 * entries, opens the window on it and plays the user with keys, clicks and language choices. The
 * entries are then compared in order and byte for byte, since a text must come through untouched
 * unless OK stores an edit of it.
 */
#include "Form_LocString.h"

#include "Class_KovaFile.h"
#include "Fixtures.h"
#include "TestDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<int32_t, std::string>>;

// Reads by index rather than by key, so a comparison also catches entries that changed places,
// appeared or went missing.
TEntries EntriesOf(const TGffLocString& Text)
{
  TEntries Result;
  for (int i = 0; i < Text.Count(); ++i)
    Result.emplace_back(Text.GetLanguage(i), Text.GetByIndex(i));
  return Result;
}

// The order of Entries matters: the first one decides which language the window opens on.
TGffLocString Make(const TEntries& Entries, int32_t StrRef = -1)
{
  TGffLocString Text;
  Text.StrRef = StrRef;
  for (const auto& [Key, Value] : Entries)
    Text.SetString(Key, Value);
  return Text;
}

// Types Text at the end of the text box, one key a character, as a user
// would (QTest's own typing knows only Latin-1).
void TypeAtEnd(QPlainTextEdit* Box, const QString& Text)
{
  Box->setFocus();
  Box->moveCursor(QTextCursor::End);
  // Whole code points, so a character outside the basic plane is still one key press and not two
  // surrogate halves.
  for (char32_t Code : Text.toUcs4()) {
    if (Code == U'\n') {
      QTest::keyClick(Box, Qt::Key_Return);
      continue;
    }
    // The box inserts the event's text, so the key code can stay unknown. sendEvent delivers at
    // once, and the window sees every state in between: "Hello " comes before "Hello Ł".
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&Code, 1));
    QApplication::sendEvent(Box, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&Code, 1));
    QApplication::sendEvent(Box, &Release);
  }
}

class LocStringEditor : public ::testing::Test
{
protected:
  // Can be called again in one test: target and window are both replaced. The ASSERT leaves only
  // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void Open(const TEntries& Entries, int32_t StrRef = -1)
  {
    Target = Make(Entries, StrRef);
    Form = std::make_unique<TfmLocString>(nullptr, &Target);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }
  // The box is not editable, so a name missing from its list would leave the selection as it was,
  // without an error.
  void SelectLanguage(const char* Name) { Form->cbLang->setCurrentText(QString::fromLatin1(Name)); }
  QString Shown() const { return Form->meText->toPlainText(); }
  // Both halves are needed: a dialog still open has the result 0 too, which equals Rejected.
  bool Closed(int Result) const { return !Form->isVisible() && Form->result() == Result; }

  TScriptedDialogs Script;
  // The window holds a pointer to Target. Members are destroyed in reverse order, so Target must
  // be declared before Form to outlive it.
  TGffLocString Target;
  std::unique_ptr<TfmLocString> Form;
};

TEST(LanguageTable, LooksUpNamesExactlyAndIdsInTableOrder)
{
  EXPECT_EQ(LangNameToId(QStringLiteral("Korean")), 128);
  EXPECT_EQ(LangNameToId(QStringLiteral("Japanese")), 131);
  EXPECT_EQ(LangNameToId(QStringLiteral("Polish")), 5);
  EXPECT_EQ(LangNameToId(QStringLiteral("korean")), 0); // letter case counts
  // 0 is also the id of English, so the result alone does not tell an unknown name from that
  // language.
  EXPECT_EQ(LangNameToId(QString()), 0);
  EXPECT_EQ(LangIdToName(130), QStringLiteral("Chinese Simplified"));
  EXPECT_EQ(LangIdToName(0), QStringLiteral("English"));
  EXPECT_EQ(LangIdToName(6), QString());
  EXPECT_EQ(LangIdToName(-1), QString());
}

TEST_F(LocStringEditor, ShowsTheWindowAndTheSortedLanguages)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "Hello"}}));
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Edit String"));
  EXPECT_EQ(Form->size(), QSize(360, 300));
  EXPECT_EQ(Form->minimumSize(), QSize(360, 300));
  QStringList Names;
  for (int i = 0; i < Form->cbLang->count(); ++i)
    Names << Form->cbLang->itemText(i);
  // Sorted by name, not by id: Chinese Simplified is 130 and still stands before English, which is
  // 0.
  EXPECT_EQ(Names, (QStringList{"Chinese Simplified", "Chinese Traditional", "English", "French", "German",
                                "Italian", "Japanese", "Korean", "Polish", "Spanish"}));
  EXPECT_FALSE(Form->cbLang->isEditable());
  EXPECT_EQ(Form->cbLang->currentText(), QStringLiteral("English"));
  EXPECT_TRUE(Form->rbMale->isChecked());
  EXPECT_EQ(Shown(), QStringLiteral("Hello"));
  EXPECT_TRUE(Form->lbUnstorable->isHidden());
}

TEST_F(LocStringEditor, OpensOnTheFirstEntrysLanguageButAlwaysMale)
{
  ASSERT_NO_FATAL_FAILURE(Open({{3, "Bonjour madame"}, {0, "Hello"}}));
  EXPECT_EQ(Form->cbLang->currentText(), QStringLiteral("French"));
  EXPECT_TRUE(Form->rbMale->isChecked());
  // Key 3 is French female. The window takes the language from it but not the gender, and there is
  // no French male text (key 2) to show.
  EXPECT_EQ(Shown(), QString());
  QTest::mouseClick(Form->rbFemale, Qt::LeftButton);
  EXPECT_EQ(Shown(), QStringLiteral("Bonjour madame"));
  SelectLanguage("English");
  // Changing the language keeps the gender, so this looks for key 1, which has no entry.
  EXPECT_TRUE(Form->rbFemale->isChecked());
  EXPECT_EQ(Shown(), QString());
  QTest::mouseClick(Form->rbMale, Qt::LeftButton);
  EXPECT_EQ(Shown(), QStringLiteral("Hello"));
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(LocStringEditor, ALanguageOutsideTheTableShowsAndEditsEnglish)
{
  // Key 20 halves to language 10, which is not in the table. No language is selected, and the box
  // works on key 0 instead.
  ASSERT_NO_FATAL_FAILURE(Open({{20, "Tekst"}, {0, "Text"}}));
  EXPECT_EQ(Form->cbLang->currentIndex(), -1);
  EXPECT_EQ(Shown(), QStringLiteral("Text"));
  TypeAtEnd(Form->meText, QStringLiteral("!"));
  Form->btOK->click();
  // The edit went to key 0; the entry with the unknown language keeps its text and its place.
  EXPECT_EQ(EntriesOf(Target), (TEntries{{20, "Tekst"}, {0, "Text!"}}));
}

TEST_F(LocStringEditor, ANewEntryGoesAfterTheOthersOnOK)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "Hello"}, {4, "Hallo"}}, 1234));
  SelectLanguage("German");
  QTest::mouseClick(Form->rbFemale, Qt::LeftButton);
  TypeAtEnd(Form->meText, QStringLiteral("Guten Tag"));
  EXPECT_EQ(EntriesOf(Target), (TEntries{{0, "Hello"}, {4, "Hallo"}})) << "edits wait for OK";
  Form->btOK->click();
  EXPECT_TRUE(Closed(QDialog::Accepted));
  // German female is 2 * 2 + 1 = 5. The other entries keep their order, and the string reference
  // is left alone.
  EXPECT_EQ(EntriesOf(Target), (TEntries{{0, "Hello"}, {4, "Hallo"}, {5, "Guten Tag"}}));
  EXPECT_EQ(Target.StrRef, 1234);
}

TEST_F(LocStringEditor, EmptyingATextRemovesItsEntry)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "Hello"}, {4, "Hola"}}));
  Form->meText->selectAll();
  QTest::keyClick(Form->meText, Qt::Key_Delete);
  Form->btOK->click();
  EXPECT_EQ(EntriesOf(Target), (TEntries{{4, "Hola"}}));
  // With key 0 gone, the default text comes from the entry that is left.
  EXPECT_EQ(Target.GetDefault(), "Hola");
}

TEST_F(LocStringEditor, KoreanAndJapaneseKeysInTheirOwnCodePages)
{
  ASSERT_NO_FATAL_FAILURE(Open({}));
  EXPECT_EQ(Form->cbLang->currentText(), QStringLiteral("English"));
  SelectLanguage("Korean");
  TypeAtEnd(Form->meText, QStringLiteral("안녕"));
  SelectLanguage("Japanese");
  QTest::mouseClick(Form->rbFemale, Qt::LeftButton);
  TypeAtEnd(Form->meText, QStringLiteral("こんにちは"));
  Form->btOK->click();
  // 안녕 in code page 949, こんにちは in code page 932.
  EXPECT_EQ(EntriesOf(Target),
            (TEntries{{256, "\xbe\xc8\xb3\xe7"}, {263, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd"}}));
}

TEST_F(LocStringEditor, CancelEscapeAndTheFrameLeaveTheTextAsItWas)
{
  const TEntries Before{{0, "Hello"}, {1, "Hello, lady"}};
  // Each round opens a new window, changes a text, empties another and adds a third, then leaves
  // by Cancel, by Escape typed in the box, or by closing the window.
  for (int How = 0; How < 3; ++How) {
    SCOPED_TRACE(How);
    ASSERT_NO_FATAL_FAILURE(Open(Before));
    TypeAtEnd(Form->meText, QStringLiteral(" there"));
    QTest::mouseClick(Form->rbFemale, Qt::LeftButton);
    Form->meText->clear();
    SelectLanguage("Polish");
    TypeAtEnd(Form->meText, QStringLiteral("Cześć"));
    if (How == 0)
      Form->btCancel->click();
    else if (How == 1)
      QTest::keyClick(Form->meText, Qt::Key_Escape);
    else
      Form->close();
    EXPECT_TRUE(Closed(QDialog::Rejected));
    EXPECT_EQ(EntriesOf(Target), Before);
  }
}

// Real accented texts of a Toolset file: Spanish (key 8) first, then English
// (key 0) holding Spanish with Windows-1252 accents.
TEST_F(LocStringEditor, ATextShownAndNotEditedKeepsItsBytes)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath("dlg/v_cocinero.dlg"));
  ASSERT_TRUE(File.IsGff());
  TGffField* Text = File.GetField("EntryList/[0]/Text");
  ASSERT_NE(Text, nullptr);
  ASSERT_TRUE(Text->IsValid());
  const TEntries Before = EntriesOf(Text->LocString());
  ASSERT_EQ(Before.size(), 2u);

  Target.Assign(Text->LocString());
  Form = std::make_unique<TfmLocString>(nullptr, &Target);
  Form->show();
  EXPECT_EQ(Form->cbLang->currentText(), QStringLiteral("Spanish"));
  EXPECT_EQ(Shown(), QStringLiteral("Donde deje esa receta?"));
  SelectLanguage("English");
  EXPECT_EQ(Shown(), QStringLiteral("¿Dónde dejé esa maldita receta?"));
  // Going to the female form and back must neither add an empty entry nor count as an edit.
  QTest::mouseClick(Form->rbFemale, Qt::LeftButton);
  QTest::mouseClick(Form->rbMale, Qt::LeftButton);
  Form->btOK->click();
  EXPECT_EQ(EntriesOf(Target), Before);

  // An edit stores the accents in Windows-1252 again.
  Form = std::make_unique<TfmLocString>(nullptr, &Target);
  Form->show();
  SelectLanguage("English");
  TypeAtEnd(Form->meText, QStringLiteral(" ¡Ñam!"));
  Form->btOK->click();
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xd1 escape.
  EXPECT_EQ(Target.GetString(0), Before[1].second + " \xa1\xd1"
                                                    "am!");
}

TEST_F(LocStringEditor, BytesThatDoNotDecodeSurviveWhenNotEdited)
{
  // A lone lead byte is no Korean character; Polish keeps its own page.
  const TEntries Before{{256, std::string("\xbe\xc8\xb3", 3)}, {10, "Za\xbf\xf3\xb3\xe6"}};
  ASSERT_NO_FATAL_FAILURE(Open(Before));
  EXPECT_EQ(Form->cbLang->currentText(), QStringLiteral("Korean"));
  // The first two bytes make 안; the lone third one shows as U+FFFD. Encoding the shown text again
  // could not give that byte back, so an unedited text has to keep its stored bytes.
  EXPECT_TRUE(Shown().startsWith(QStringLiteral("안")));
  EXPECT_TRUE(Shown().contains(QChar(0xfffd)));
  SelectLanguage("Polish");
  EXPECT_EQ(Shown(), QStringLiteral("Zażółć"));
  Form->btOK->click();
  EXPECT_EQ(EntriesOf(Target), Before);
  EXPECT_TRUE(Script.Messages.empty()) << "showing a text is no edit of it";
}

TEST_F(LocStringEditor, AnEditThatCannotBeStoredIsRefusedAndNamed)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "Hello"}, {10, "Dzie\xf1 dobry"}}));
  TypeAtEnd(Form->meText, QStringLiteral(" Łódź"));
  // isHidden asks for the label's own state, whatever its parents show.
  EXPECT_FALSE(Form->lbUnstorable->isHidden());
  EXPECT_TRUE(Form->lbUnstorable->text().contains(QStringLiteral("\"Ł\" (U+0141)")));
  EXPECT_TRUE(Form->lbUnstorable->text().contains(QStringLiteral("\"ź\" (U+017A)")));
  EXPECT_FALSE(Form->lbUnstorable->text().contains(QStringLiteral("\"ó\""))) << "ó is in Windows-1252";

  Form->btOK->click();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  EXPECT_EQ(Script.Messages[0].Text,
            QStringLiteral("These characters cannot be stored in English texts: \"Ł\" "
                           "(U+0141), \"ź\" (U+017A).\n\nRemove them or write them "
                           "otherwise, then press OK again."));
  EXPECT_TRUE(Form->isVisible());
  // A refused OK writes nothing, not even the part that could be stored.
  EXPECT_EQ(Target.GetString(0), "Hello");

  // Polish stores what English cannot; the English text keeps its last form
  // that could be stored, and the user is told so.
  SelectLanguage("Polish");
  // Leaving the language with such a text on show brings a second message, but the switch still
  // happens.
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_TRUE(
      Script.Messages[1].Text.endsWith(QStringLiteral("The text keeps its last form that could be stored.")));
  EXPECT_TRUE(Form->lbUnstorable->isHidden());
  EXPECT_EQ(Shown(), QStringLiteral("Dzień dobry"));
  TypeAtEnd(Form->meText, QStringLiteral(" Łódź"));
  EXPECT_TRUE(Form->lbUnstorable->isHidden());
  Form->btOK->click();
  EXPECT_TRUE(Closed(QDialog::Accepted));
  // Keys arrived one by one, so the last English form that could be stored was "Hello " with its
  // space. In the Polish code page Ł, ó and ź are the bytes a3, f3 and 9f.
  EXPECT_EQ(EntriesOf(Target), (TEntries{{0, "Hello "},
                                         {10, "Dzie\xf1 dobry \xa3\xf3"
                                              "d\x9f"}}));
}

TEST_F(LocStringEditor, LineBreaksOfAStoredTextAreKept)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "One\r\nTwo"}, {4, "Eins\nZwei"}}));
  TypeAtEnd(Form->meText, QStringLiteral("\nThree"));
  SelectLanguage("German");
  TypeAtEnd(Form->meText, QStringLiteral("\nDrei"));
  Form->btOK->click();
  // The box knows a single kind of line break, so the kind is taken from each stored text: \r\n
  // for the English one, \n for the German one.
  EXPECT_EQ(EntriesOf(Target), (TEntries{{0, "One\r\nTwo\r\nThree"}, {4, "Eins\nZwei\nDrei"}}));
}

TEST_F(LocStringEditor, ButtonsKeepToTheBottomRightWhenResized)
{
  ASSERT_NO_FATAL_FAILURE(Open({{0, "Hello"}}));
  // Measures from the button's bottom right corner to the window's, which stays the same only if
  // the button moves with that corner.
  auto Distance = [this](QWidget* Button) {
    const QPoint Corner = Button->mapTo(Form.get(), QPoint(Button->width(), Button->height()));
    return QSize(Form->width() - Corner.x(), Form->height() - Corner.y());
  };
  const QSize OK = Distance(Form->btOK), Cancel = Distance(Form->btCancel);
  Form->resize(640, 480);
  // Lets pending events run, so the layout has settled before the buttons are measured.
  QTest::qWait(0);
  EXPECT_EQ(Form->size(), QSize(640, 480));
  EXPECT_EQ(Distance(Form->btOK), OK);
  EXPECT_EQ(Distance(Form->btCancel), Cancel);
  Form->resize(100, 100);
  // The request is below the minimum size and is raised to it.
  EXPECT_EQ(Form->size(), QSize(360, 300));
}

TEST(LocStringEditorWithoutText, EditsAnEmptyCopyAndWritesNothing)
{
  // Without a target the window must still open, take an edit and accept OK, with nowhere to write
  // the result.
  TfmLocString Form(nullptr, nullptr);
  EXPECT_EQ(Form.cbLang->currentText(), QStringLiteral("English"));
  Form.meText->setPlainText(QStringLiteral("Hello"));
  Form.btOK->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

} // namespace
