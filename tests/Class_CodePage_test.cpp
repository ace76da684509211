#include "Class_CodePage.h"
#include "Class_GffField.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TSample
{
  int LanguageId;
  int CodePage;
  std::u16string Text;
  std::string Bytes; // as Windows stores Text in that code page
};

// One sentence per language, with the bytes of Microsoft's tables. The Korean
// line holds a syllable only the Windows extension of KS X 1001 has (0x8C63),
// the Chinese lines the euro sign each Windows page added, the Japanese line a
// full-width tilde and a circled digit whose bytes differ from plain Shift-JIS.
const std::vector<TSample>& Samples()
{
  static const std::vector<TSample> List{
      {0, 1252, u"Café €5 “naïve”",
       "Caf\xE9 \x80"
       "5 \x93na\xEFve\x94"},
      {1, 1252, u"Ça coûte très cher œuvre",
       "\xC7"
       "a co\xFBte tr\xE8s cher \x9Cuvre"},
      {2, 1252, u"Grüße aus München",
       "Gr\xFC\xDF"
       "e aus M\xFCnchen"},
      {3, 1252, u"Perché così", "Perch\xE9 cos\xEC"},
      {4, 1252, u"¿Dónde está el niño?",
       "\xBF"
       "D\xF3nde est\xE1 el ni\xF1o?"},
      {5, 1250, u"Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
      {128, 949, u"안녕하세요 똠", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4 \x8C\x63"},
      {129, 950, u"你好，世界 €", "\xA7\x41\xA6\x6E\xA1\x41\xA5\x40\xAC\xC9 \xA3\xE1"},
      {130, 936, u"你好，世界 €", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7 \x80"},
      {131, 932, u"こんにちは、世界～①ｱ",
       "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\x81\x60\x87\x40\xB1"},
  };
  return List;
}

std::string Encoded(std::u16string_view Text, int LanguageId)
{
  std::string Bytes;
  std::u16string Unstorable;
  EXPECT_TRUE(EncodeText(Text, LanguageId, Bytes, Unstorable)) << "language " << LanguageId;
  EXPECT_EQ(Unstorable, u"");
  return Bytes;
}

} // namespace

// Fails on a machine without ICU's tables: each language's converter must open
// and give Microsoft's bytes both ways.
TEST(CodePage, EveryLanguageEncodesAndDecodesItsSample)
{
  for (const TSample& S : Samples()) {
    SCOPED_TRACE("language " + std::to_string(S.LanguageId));
    EXPECT_EQ(CodePageOfLanguage(S.LanguageId), S.CodePage);
    EXPECT_EQ(Encoded(S.Text, S.LanguageId), S.Bytes);
    EXPECT_EQ(DecodeText(S.Bytes, S.LanguageId), S.Text);
    EXPECT_TRUE(DecodesCleanly(S.Bytes, S.LanguageId));
  }
  EXPECT_EQ(DecodeToUtf8(Samples()[6].Bytes, 128), "안녕하세요 똠");
  EXPECT_EQ(DecodeToUtf8("\xBF"
                         "D\xF3nde",
                         4),
            "¿Dónde");
}

// Windows' page 949 stores every modern Hangul syllable, not only the 2350 of
// KS X 1001, so Korean never meets an unstorable syllable.
TEST(CodePage, KoreanStoresEveryModernSyllable)
{
  std::u16string All;
  for (char16_t Ch = 0xAC00; Ch <= 0xD7A3; ++Ch)
    All += Ch;
  const std::string Bytes = Encoded(All, 128);
  EXPECT_EQ(Bytes.size(), 2 * All.size());
  EXPECT_EQ(DecodeText(Bytes, 128), All);
}

TEST(CodePage, OtherLanguagesAndTextsWithoutOneUseWindows1252)
{
  for (int Id : {NoLanguage, 6, 127, 132, 255, -2, 1000000})
    EXPECT_EQ(CodePageOfLanguage(Id), 1252) << Id;
  EXPECT_EQ(DecodeText("\x80\xE9", NoLanguage), u"€é");
  EXPECT_EQ(DecodeText("\x80\xE9", 6), u"€é");
}

TEST(CodePage, EveryByteOfTheSingleBytePagesRoundTrips)
{
  for (int Id : {0, 5}) {
    std::string All;
    for (int B = 0; B < 256; ++B) {
      const std::string One(1, static_cast<char>(B));
      const std::u16string Text = DecodeText(One, Id);
      ASSERT_EQ(Text.size(), 1u) << Id << " byte " << B;
      EXPECT_NE(Text[0], u'\uFFFD') << Id << " byte " << B;
      EXPECT_EQ(Encoded(Text, Id), One) << Id << " byte " << B;
      EXPECT_TRUE(DecodesCleanly(One, Id)) << Id << " byte " << B;
      All += One;
    }
    EXPECT_EQ(Encoded(DecodeText(All, Id), Id), All);
  }
  // Bytes Microsoft leaves without a character stand for the C1 control of their value.
  EXPECT_EQ(DecodeText("\x81\x8D\x8F\x90\x9D", 0), u"\u0081\u008d\u008f\u0090\u009d");
  EXPECT_EQ(DecodeText("\x81\x83\x88\x90\x98", 5), u"\u0081\u0083\u0088\u0090\u0098");
}

TEST(CodePage, UndecodableDoubleByteSequencesShowAReplacementMark)
{
  struct Case
  {
    int LanguageId;
    std::string Bytes;
    std::u16string Shown;
  };
  const std::vector<Case> Cases{
      {128, "ab\xC7", u"ab\uFFFD"},       // lead byte cut off at the end
      {131, "\x93\xFA\x82", u"日\uFFFD"}, // the same in Japanese
      {130, "\x81 a", u"\uFFFD a"},       // a lead byte before a space
      {129,
       "\xA4\x7F"
       "x",
       u"\uFFFD\u007fx"}, // a trail byte out of range ends the sequence before it
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("language " + std::to_string(C.LanguageId));
    EXPECT_EQ(DecodeText(C.Bytes, C.LanguageId), C.Shown);
    EXPECT_FALSE(DecodesCleanly(C.Bytes, C.LanguageId));
  }
  // An empty text is clean everywhere.
  EXPECT_TRUE(DecodesCleanly("", 131));
  EXPECT_EQ(DecodeText("", 128), u"");
}

TEST(CodePage, BytesThatDecodeButReencodeOtherwiseAreNotClean)
{
  // 0xED40 is NEC's copy of the IBM kanji at 0xFA5C; encoding prefers the latter.
  EXPECT_EQ(DecodeText("\xED\x40", 131), DecodeText("\xFA\x5C", 131));
  EXPECT_NE(DecodeText("\xED\x40", 131), u"\uFFFD");
  EXPECT_FALSE(DecodesCleanly("\xED\x40", 131));
  EXPECT_TRUE(DecodesCleanly("\xFA\x5C", 131));
}

TEST(CodePage, UnstorableCharactersAreReportedOnceInOrderAndNothingIsWritten)
{
  struct Case
  {
    int LanguageId;
    std::u16string Text;
    std::u16string Unstorable;
  };
  const std::vector<Case> Cases{
      {0, u"Zażółć żł", u"żłć"}, // ó is storable, ż ł ć are not
      {NoLanguage, u"한국어 한", u"한국어"},
      {5, u"€ à ł", u"à"},                       // € and ł are, à is not
      {128, u"¥ \U0001F600 あ", u"¥\U0001F600"}, // yen, then a character past 16 bits
      {131, u"¥ 가", u"¥가"},                    // no best fit of ¥ to a backslash
      {130,
       u"a\xD800"
       "b",
       u"\xD800"}, // a lone surrogate is no character at all
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("language " + std::to_string(C.LanguageId));
    std::string Bytes = "untouched";
    std::u16string Unstorable = u"stale";
    EXPECT_FALSE(EncodeText(C.Text, C.LanguageId, Bytes, Unstorable));
    EXPECT_EQ(Unstorable, C.Unstorable);
    EXPECT_EQ(Bytes, "untouched");
  }
  std::string Bytes;
  std::u16string Unstorable = u"stale";
  EXPECT_TRUE(EncodeText(u"€ł", 5, Bytes, Unstorable));
  EXPECT_EQ(Bytes, "\x80\xB3");
  EXPECT_EQ(Unstorable, u"");
  EXPECT_TRUE(EncodeText(u"€", 0, Bytes, Unstorable));
  EXPECT_EQ(Bytes, "\x80");
}

TEST(CodePage, LongTextsCrossTheConvertersSlices)
{
  // Double-byte characters over a slice border must not be split.
  std::string Bytes = "a";
  std::u16string Text = u"a";
  for (int i = 0; i < 70000; ++i) {
    Bytes += "\xB0\xA1"; // 가 in 949
    Text += u'가';
  }
  EXPECT_EQ(DecodeText(Bytes, 128), Text);
  EXPECT_EQ(Encoded(Text, 128), Bytes);
  EXPECT_TRUE(DecodesCleanly(Bytes, 128));
}

// Every text of the real conversations, the accented Spanish ones among them,
// decodes without a mark and encodes back to its exact bytes.
TEST(CodePage, FixtureTextsRoundTrip)
{
  NEED_FIXTURES();
  int Accented = 0;
  bool SeenQuestion = false;
  for (const std::string& Name : FixtureFiles("dlg")) {
    SCOPED_TRACE(Name);
    TGffFile Gff;
    TMemoryStream Stream(ReadFixture("dlg/" + Name));
    ASSERT_EQ(Gff.LoadFromStream(&Stream), rcOK);
    for (const TGffField* F = Gff.RootStruct; F; F = F->GetNext()) {
      if (F->FieldType != gffLocString)
        continue;
      for (const TGffLocEntry& E : F->LocString().Entries()) {
        const int Id = E.Lang / 2;
        const std::u16string Shown = DecodeText(E.Text, Id);
        EXPECT_TRUE(DecodesCleanly(E.Text, Id)) << E.Text;
        EXPECT_EQ(Encoded(Shown, Id), E.Text);
        for (char B : E.Text)
          if (static_cast<unsigned char>(B) >= 0x80) {
            ++Accented;
            break;
          }
        SeenQuestion |= Name == "v_cocinero.dlg" && Shown == u"¿Dónde dejé esa maldita receta?";
      }
    }
  }
  EXPECT_GT(Accented, 5);
  EXPECT_TRUE(SeenQuestion);
}
