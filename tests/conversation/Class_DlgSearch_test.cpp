/*
 * Exercises search and replace within one conversation, and search across files. A fixture
 * conversation is written to bytes and loaded again; a pattern with its options becomes a matcher,
 * which the search functions run over the tree. Matches are compared as short strings of path,
 * field and span. The replace tests turn a match or a whole tree into a command, run Redo and Undo
 * on it and compare saved bytes. The last tests write a module and loose files to a temporary
 * folder and check the hits, errors and totals that come back.
 */
#include "Class_CodePage.h"
#include "Class_DlgFindInFiles.h"
#include "Class_DlgReplace.h"
#include "Class_DlgSearch.h"
#include "Class_DlgWriter.h"
#include "Class_ErfFile.h"
#include "Class_GffJson.h"
#include "Class_ScriptParams.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Gives the bytes Text has in the code page of LanguageId. The fixture stores the string under
// twice that id: language 4 goes into string 8, language 5 into string 10. A failed encoding is
// recorded, but the test runs on.
std::string Encoded(std::u16string_view Text, int LanguageId)
{
  std::string Bytes;
  std::u16string Unstorable;
  EXPECT_TRUE(EncodeText(Text, LanguageId, Bytes, Unstorable));
  return Bytes;
}

// Comparing two of these results also covers fields that a test doesn't name, which is how the
// undo tests show that a document is back as it was.
TBytes Save(TDlgDoc& Doc)
{
  TMemoryStream Out;
  WriteDialogToStream(Doc.Tree, Doc.Values, &Out);
  return Out.Bytes();
}

// A conversation with a word in every kind of field, loaded from its bytes:
//   1      entry "Where is the cellar key?", with every other field set
//   1.1    reply "The keystone hides the key."
//   1.1.1  entry in English, Spanish (Windows-1252) and Polish (Windows-1250)
//   1.2    reply "Bye"
//   1.2.1  link to 1.1.1, with a comment of its own
std::unique_ptr<TDlgDoc> MakeSearchDoc()
{
  // Entries and replies name each other by index: entry 0 leads to replies 0 and 1, and both
  // replies lead to entry 1. Reply 1 does so by a link, so entry 1 has its own node under reply 0
  // and a linking node under reply 1.
  auto Gff = MakeDlg({{0}}, {{"Where is the cellar key?", {{0}, {1}}}, {"Take the key, friend."}},
                     {{"The keystone hides the key.", {{1}}}, {"Bye", {{1, true, {}, "see key line"}}}});
  auto First = LoadDoc(Gff.get());
  TDlgTreeNode* E0 = DlgNodeAtPath(First->Tree, {0});
  TDlgNode& N = *E0->Data();
  N.Speaker = "keymaster";
  N.Active = "has_no_key";
  N.PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"want", "key"}});
  N.Script = "give_key";
  N.LineExtras = ReplaceScriptParams(nullptr, ActionParamsLabel, {{"key_item", "cellar_key"}});
  N.Comment = "Gives the Key";
  N.Sound = "vo_key";
  N.Quest = "key_quest";
  TDlgNode& E1 = *DlgNodeAtPath(First->Tree, {0, 0, 0})->Data();
  E1.Text.SetString(8, Encoded(u"¿Dónde está la llave?", 4));
  E1.Text.SetString(10, Encoded(u"Klucz jest w piwnicy, źle.", 5));
  // The fields set above exist in the first tree alone. Saving and loading sends them through the
  // writer and the reader, so the searches run on what a file would give. Again is gone once the
  // function returns, so the document must stand without it.
  TMemoryStream Bytes(Save(*First));
  TGffFile Again;
  EXPECT_EQ(Again.LoadFromStream(&Bytes, rmFull), rcOK);
  auto Doc = LoadDoc(&Again);
  EXPECT_EQ(Doc->Result, dlrOK);
  return Doc;
}

// Names is indexed by the field's enumerator, so its order must follow the enumeration's. The
// language is shown for texts alone, the row where Row isn't negative: text[8], condition
// value[0].
std::string FieldText(const TDlgFieldRef& Ref)
{
  static const char* const Names[] = {"text",   "speaker",    "condition", "condition key",
                                      "condition value", "action", "action key", "action value",
                                      "comment", "sound",     "quest"};
  std::string Out = Names[Ref.Field];
  if (Ref.Field == dsfText)
    Out += "[" + std::to_string(Ref.Language) + "]";
  if (Ref.Row >= 0)
    Out += "[" + std::to_string(Ref.Row) + "]";
  return Out;
}

// In "1.1.1 text[8] 1+5" the span is Dónde in the Spanish text. The opening mark takes position 0
// and ó counts as one, so spans count characters of the decoded text, not UTF-8 bytes.
std::string MatchText(const TDlgMatch& M)
{
  return DlgPathText(DlgNodePath(M.Node)) + " " + FieldText(M.Ref) + " " + std::to_string(M.Span.Start) + "+" +
         std::to_string(M.Span.Length);
}

std::vector<std::string> FindAllIn(const TDlgTree& Tree, const TDlgSearchOptions& Options)
{
  TDlgMatcher Matcher(Options);
  std::vector<std::string> Out;
  FindInTree(Matcher, Tree, [&](const TDlgMatch& M) {
    Out.push_back(MatchText(M));
    return true;
  });
  return Out;
}

TDlgSearchOptions Opts(std::u16string Pattern, uint32_t Where = dswAll, bool MatchCase = false,
                       bool WholeWords = false, bool Regular = false)
{
  TDlgSearchOptions O;
  O.Pattern = std::move(Pattern);
  O.Where = Where;
  O.MatchCase = MatchCase;
  O.WholeWords = WholeWords;
  O.RegularExpression = Regular;
  return O;
}

struct TMatchCase
{
  const char* Name;
  TDlgSearchOptions Options;
  std::vector<std::string> Expected;
};

TEST(DlgSearch, FindsEveryFieldKindWithEachOption)
{
  const auto Doc = MakeSearchDoc();
  // The spans can be checked by counting from 0. In "The keystone hides the key." key starts at 4,
  // inside keystone, and at 23. Whole words drops 4+3, and the expression ke(ystone|y) makes it
  // 4+8. In has_no_key the match starts at 7, but the underscore before it belongs to the word, so
  // whole words finds nothing there.
  const TMatchCase Cases[] = {
      {"texts, a link's text is its target's",
       Opts(u"key", dswTexts),
       {"1 text[0] 20+3", "1.1 text[0] 4+3", "1.1 text[0] 23+3", "1.1.1 text[0] 9+3"}},
      {"speaker", Opts(u"key", dswSpeaker), {"1 speaker 0+3"}},
      {"both scripts", Opts(u"key", dswScripts), {"1 condition 7+3", "1 action 5+3"}},
      {"parameters: keys and values of both lists",
       Opts(u"key", dswParams),
       {"1 condition value[0] 0+3", "1 action key[0] 0+3", "1 action value[0] 7+3"}},
      {"comments, a link's own among them", Opts(u"key", dswComments), {"1 comment 10+3", "1.2.1 comment 4+3"}},
      {"match case", Opts(u"key", dswComments, true), {"1.2.1 comment 4+3"}},
      {"sound", Opts(u"key", dswSound), {"1 sound 3+3"}},
      {"quest", Opts(u"key", dswQuest), {"1 quest 0+3"}},
      {"whole words", Opts(u"key", dswTexts, false, true),
       {"1 text[0] 20+3", "1.1 text[0] 23+3", "1.1.1 text[0] 9+3"}},
      {"whole words: an underscore joins words", Opts(u"key", dswScripts, false, true), {}},
      {"regular expression", Opts(u"ke(ystone|y)", dswTexts, false, false, true),
       {"1 text[0] 20+3", "1.1 text[0] 4+8", "1.1 text[0] 23+3", "1.1.1 text[0] 9+3"}},
      {"a plain pattern is no expression", Opts(u"ke(ystone|y)", dswTexts), {}},
      {"a plain pattern with an expression's characters", Opts(u"key?", dswTexts), {"1 text[0] 20+4"}},
      {"Spanish decoded from Windows-1252", Opts(u"DÓNDE", dswTexts), {"1.1.1 text[8] 1+5"}},
      {"Polish decoded from Windows-1250", Opts(u"ŹLE", dswTexts), {"1.1.1 text[10] 22+3"}},
      {"Polish with case", Opts(u"ŹLE", dswTexts, true), {}},
      {"an empty match finds nothing", Opts(u"x*", dswTexts, false, false, true), {}},
  };
  for (const TMatchCase& C : Cases)
    EXPECT_EQ(FindAllIn(Doc->Tree, C.Options), C.Expected) << C.Name;
}

TEST(DlgSearch, BadPatternsFindNothing)
{
  // The open bracket is an error when the pattern is an expression; as plain text it is an
  // ordinary character. A matcher with a bad expression can still be handed to the search, which
  // then reports no match.
  const TDlgMatcher Bad(Opts(u"(key", dswAll, false, false, true));
  EXPECT_EQ(Bad.Result(), dprBadExpression);
  EXPECT_FALSE(Bad.ErrorName().empty());
  EXPECT_EQ(TDlgMatcher(Opts(u"")).Result(), dprEmpty);
  EXPECT_EQ(TDlgMatcher(Opts(u"(key")).Result(), dprOK);
  const auto Doc = MakeSearchDoc();
  EXPECT_TRUE(FindAllIn(Doc->Tree, Opts(u"(key", dswAll, false, false, true)).empty());
}

TEST(DlgSearch, ALinkedLineIsFoundOnce)
{
  // The link 1.2.1 stands for the same line. The match is reported at the node that owns the text,
  // so a replace doesn't meet it twice.
  const auto Doc = MakeSearchDoc();
  EXPECT_EQ(FindAllIn(Doc->Tree, Opts(u"friend")), std::vector<std::string>{"1.1.1 text[0] 14+6"});
}

TEST(DlgSearch, NextAndPreviousLineWrap)
{
  const auto Doc = MakeSearchDoc();
  const TDlgTree& T = Doc->Tree;
  TDlgMatcher M(Opts(u"key", dswTexts));
  TDlgTreeNode* L1 = DlgNodeAtPath(T, {0});
  TDlgTreeNode* L11 = DlgNodeAtPath(T, {0, 0});
  TDlgTreeNode* L111 = DlgNodeAtPath(T, {0, 0, 0});
  TDlgTreeNode* Link = DlgNodeAtPath(T, {0, 1, 0});
  // The search starts beside From, not on it: forwards from 1 it gives 1.1. With no From it enters
  // the tree at one end, which isn't a wrap. Nothing that matches follows 1.1.1 or the link, so
  // from there it goes round to 1 and says so.
  struct
  {
    TDlgTreeNode* From;
    bool Backward;
    TDlgTreeNode* Expected;
    bool Wrapped;
  } const Cases[] = {
      {nullptr, false, L1, false},   {DialogRoot(T), false, L1, false}, {L1, false, L11, false},
      {L111, false, L1, true},       {Link, false, L1, true},           {nullptr, true, L111, false},
      {L1, true, L111, true},        {L11, true, L1, false},            {L111, true, L11, false},
  };
  for (const auto& C : Cases) {
    const TDlgFindResult R = FindNextLine(M, T, C.From, C.Backward);
    ASSERT_TRUE(R.Match) << (C.From ? DlgPathText(DlgNodePath(C.From)) : "none");
    EXPECT_EQ(R.Match->Node, C.Expected) << DlgPathText(DlgNodePath(C.From));
    EXPECT_EQ(R.Wrapped, C.Wrapped) << DlgPathText(DlgNodePath(C.From));
  }
  // Backwards a line's last match comes first.
  EXPECT_EQ(MatchText(*FindNextLine(M, T, L111, true).Match), "1.1 text[0] 23+3");

  // With a single matching line, the search from that line goes right round and gives the line
  // again, marked as wrapped. Without a match the result is empty after the round.
  TDlgMatcher Only(Opts(u"friend"));
  const TDlgFindResult Once = FindNextLine(Only, T, L111, false);
  ASSERT_TRUE(Once.Match);
  EXPECT_EQ(Once.Match->Node, L111);
  EXPECT_TRUE(Once.Wrapped);
  TDlgMatcher None(Opts(u"nowhere"));
  EXPECT_FALSE(FindNextLine(None, T, L1, false).Match);
}

TEST(DlgSearch, NextMatchStepsThroughALineFirst)
{
  const auto Doc = MakeSearchDoc();
  TDlgMatcher M(Opts(u"key", dswTexts));
  TDlgFindResult R = FindNextLine(M, Doc->Tree, DlgNodeAtPath(Doc->Tree, {0}), false);
  ASSERT_TRUE(R.Match);
  EXPECT_EQ(MatchText(*R.Match), "1.1 text[0] 4+3");
  std::vector<std::string> Seen;
  for (int i = 0; i < 4; ++i) {
    R = FindNextMatch(M, Doc->Tree, *R.Match, false);
    ASSERT_TRUE(R.Match);
    Seen.push_back(MatchText(*R.Match) + (R.Wrapped ? " wrapped" : ""));
  }
  EXPECT_EQ(Seen, (std::vector<std::string>{"1.1 text[0] 23+3", "1.1.1 text[0] 9+3", "1 text[0] 20+3 wrapped",
                                            "1.1 text[0] 4+3"}));
  R = FindNextMatch(M, Doc->Tree, *R.Match, true);
  EXPECT_EQ(MatchText(*R.Match), "1 text[0] 20+3");
  R = FindNextMatch(M, Doc->Tree, *R.Match, true);
  EXPECT_EQ(MatchText(*R.Match), "1.1.1 text[0] 9+3");
  EXPECT_TRUE(R.Wrapped);
}

TEST(DlgReplace, ReplaceOneMatchAndUndo)
{
  const auto Doc = MakeSearchDoc();
  const TBytes Before = Save(*Doc);
  TDlgMatcher M(Opts(u"key", dswTexts, false, true));
  TDlgTreeNode* L11 = DlgNodeAtPath(Doc->Tree, {0, 0});
  const TDlgFindResult Found = FindNextLine(M, Doc->Tree, DlgNodeAtPath(Doc->Tree, {0}), false);
  ASSERT_TRUE(Found.Match);
  TDlgReplaceOutcome Outcome;
  auto Command = MakeReplaceCommand(M, *Found.Match, u"lock", Outcome);
  ASSERT_TRUE(Command);
  // Redo applies the change the first time as well as after an undo. Whole words left keystone
  // alone, so the match was 23+3; lock is one longer than key, so the span to go on from is 23+4.
  Command->Redo();
  EXPECT_EQ(L11->Data()->Text.GetString(0), "The keystone hides the lock.");
  EXPECT_EQ(TreeCaptionOf(*L11), "The keystone hides the lock.");
  EXPECT_EQ(Outcome.Replaced.Span, (TTextSpan{23, 4}));
  EXPECT_EQ(Command->Selection(), L11);
  // The next match steps over the replacement.
  const TDlgFindResult Next = FindNextMatch(M, Doc->Tree, Outcome.Replaced, false);
  EXPECT_EQ(MatchText(*Next.Match), "1.1.1 text[0] 9+3");
  Command->Undo();
  EXPECT_EQ(Save(*Doc), Before);
  EXPECT_EQ(TreeCaptionOf(*L11), "The keystone hides the key.");

  // A match that is no longer where it was replaces nothing.
  TDlgMatch Stale = *Found.Match;
  // The three characters from 5 are "eys", which the pattern doesn't match. The span is checked
  // again when the command is made, because the text may have been edited since the match was
  // found.
  Stale.Span.Start = 5;
  EXPECT_FALSE(MakeReplaceCommand(M, Stale, u"lock", Outcome));
  EXPECT_EQ(Outcome.Result, drrNothing);
}

TEST(DlgReplace, ReplaceAllIsOneStepAndUndoGivesTheBytesBack)
{
  const auto Doc = MakeSearchDoc();
  const TBytes Before = Save(*Doc);
  TDlgMatcher M(Opts(u"key"));
  TDlgReplaceOutcome Outcome;
  auto Command = MakeReplaceAllCommand(M, Doc->Tree, u"door", Outcome);
  ASSERT_TRUE(Command);
  EXPECT_EQ(Outcome.Result, drrOK);
  // Texts 4, speaker 1, both scripts 2, parameters 3, comments 2, sound 1, quest 1.
  EXPECT_EQ(Outcome.Matches, 14);
  // Counted by line: 1 has ten matches, 1.1 two, 1.1.1 one, and the link 1.2.1 one in its own
  // comment, so 10 + 2 + 1 + 1 = 14 in four lines.
  EXPECT_EQ(Outcome.Lines, 4);
  Command->Redo();
  const TBytes After = Save(*Doc);
  EXPECT_NE(After, Before);
  const TDlgNode& N = *DlgNodeAtPath(Doc->Tree, {0})->Data();
  EXPECT_EQ(N.Text.GetString(0), "Where is the cellar door?");
  EXPECT_EQ(N.Speaker, "doormaster");
  EXPECT_EQ(ConditionParamsOf(N), (TScriptParams{{"want", "door"}}));
  EXPECT_EQ(ActionParamsOf(N), (TScriptParams{{"door_item", "cellar_door"}}));
  EXPECT_EQ(DlgNodeAtPath(Doc->Tree, {0, 1, 0})->Data()->Comment, "see door line");
  EXPECT_TRUE(FindAllIn(Doc->Tree, Opts(u"key")).empty());
  Command->Undo();
  EXPECT_EQ(Save(*Doc), Before);
  Command->Redo();
  EXPECT_EQ(Save(*Doc), After);

  TDlgMatcher None(Opts(u"nowhere"));
  EXPECT_FALSE(MakeReplaceAllCommand(None, Doc->Tree, u"x", Outcome));
  EXPECT_EQ(Outcome.Result, drrNothing);
}

TEST(DlgReplace, GroupsAndImages)
{
  const auto Doc = MakeSearchDoc();
  // The groups are numbered from the left: cellar is $1 and key is $2, so "cellar key" becomes
  // "key to the cellar".
  TDlgMatcher Groups(Opts(u"(cellar) (key)", dswTexts, false, false, true));
  TDlgReplaceOutcome Outcome;
  auto Command = MakeReplaceAllCommand(Groups, Doc->Tree, u"$2 to the $1", Outcome);
  ASSERT_TRUE(Command);
  Command->Redo();
  TDlgTreeNode* L1 = DlgNodeAtPath(Doc->Tree, {0});
  EXPECT_EQ(L1->Data()->Text.GetString(0), "Where is the key to the cellar?");
  // In a plain pattern's replacement a dollar is a dollar.
  TDlgMatcher Plain(Opts(u"cellar", dswTexts));
  auto Dollar = MakeReplaceAllCommand(Plain, Doc->Tree, u"$1", Outcome);
  ASSERT_TRUE(Dollar);
  Dollar->Redo();
  EXPECT_EQ(L1->Data()->Text.GetString(0), "Where is the key to the $1?");

  // An entry whose condition goes shows the image of one without.
  ASSERT_EQ(TreeImageOf(*L1), imgEntryActive);
  // The pattern is the whole condition and the replacement is empty, so Active ends up empty. The
  // image depends on it and must follow both Redo and Undo.
  TDlgMatcher Condition(Opts(u"has_no_key", dswScripts));
  auto Cleared = MakeReplaceAllCommand(Condition, Doc->Tree, u"", Outcome);
  ASSERT_TRUE(Cleared);
  Cleared->Redo();
  EXPECT_EQ(L1->Data()->Active, "");
  EXPECT_EQ(TreeImageOf(*L1), imgEntry);
  Cleared->Undo();
  EXPECT_EQ(TreeImageOf(*L1), imgEntryActive);
}

TEST(DlgReplace, AnUnstorableReplacementChangesNothing)
{
  const auto Doc = MakeSearchDoc();
  const TBytes Before = Save(*Doc);
  TDlgTreeNode* L111 = DlgNodeAtPath(Doc->Tree, {0, 0, 0});
  struct
  {
    const char* Name;
    std::u16string Pattern;
    std::u16string With;
    // The string whose page refuses the text, or -1 for a field that has no language, such as the
    // speaker.
    int32_t Language;
    // The characters the page lacks, once each: "где где" gives "где", without the repeats and
    // without the space, which the page has.
    std::u16string Unstorable;
  } const Cases[] = {
      {"Cyrillic in a Spanish text", u"dónde", u"где где", 8, u"где"},
      // The Spanish text could take it; the Polish one cannot, so neither changes.
      {"ñ in a Polish text", u"(dónde|źle)", u"ñ", 10, u"ñ"},
      {"a speaker outside the page", u"keymaster", u"ключ", -1, u"ключ"},
  };
  // One refused character refuses the whole replacement: no command is made, and the saved bytes
  // show that no other match was changed either.
  for (const auto& C : Cases) {
    TDlgMatcher M(Opts(C.Pattern, dswAll, false, false, true));
    TDlgReplaceOutcome Outcome;
    EXPECT_FALSE(MakeReplaceAllCommand(M, Doc->Tree, C.With, Outcome)) << C.Name;
    EXPECT_EQ(Outcome.Result, drrUnstorable) << C.Name;
    EXPECT_EQ(Outcome.Language, C.Language) << C.Name;
    EXPECT_EQ(Outcome.Unstorable, C.Unstorable) << C.Name;
    EXPECT_EQ(Save(*Doc), Before) << C.Name;
  }
  // The same rule holds for a single match. Windows-1250 has no ñ but does have ż, so the first
  // try is refused and the second goes in. The result is compared with bytes encoded for language
  // 5, not with UTF-8.
  TDlgMatcher Polish(Opts(u"źle"));
  const TDlgFindResult Found = FindNextLine(Polish, Doc->Tree, nullptr, false);
  ASSERT_TRUE(Found.Match);
  EXPECT_EQ(Found.Match->Node, L111);
  TDlgReplaceOutcome Outcome;
  EXPECT_FALSE(MakeReplaceCommand(Polish, *Found.Match, u"ñ", Outcome));
  EXPECT_EQ(Outcome.Result, drrUnstorable);
  EXPECT_EQ(Save(*Doc), Before);
  // What the page can store goes in, in its own bytes.
  auto Command = MakeReplaceCommand(Polish, *Found.Match, u"żle", Outcome);
  ASSERT_TRUE(Command);
  Command->Redo();
  EXPECT_EQ(L111->Data()->Text.GetString(10), Encoded(u"Klucz jest w piwnicy, żle.", 5));
}

// ---------------------------------------------------------------------------
// Find In Files

TBytes DialogBytes(const std::string& Text)
{
  auto Gff = MakeDlg({{0}}, {{Text}}, {});
  return GffBytes(*Gff);
}

void WriteFile(const std::string& Path, const TBytes& Bytes)
{
  TMemoryStream Stream(Bytes);
  Stream.SaveToFile(Path);
}

// The JSON form of a conversation holding Text, as a source folder keeps it.
TBytes DialogJsonBytes(const std::string& Text)
{
  auto Gff = MakeDlg({{0}}, {{Text}}, {});
  std::string Json;
  EXPECT_EQ(SaveGffJson(*Gff, Json), rcOK);
  return TBytes(Json.begin(), Json.end());
}

// Holds three conversations that load, one that ends after its first four bytes, and a script. The
// script contains the word key too, so a search that read more than conversations would show it.
std::string MakeModule(const std::string& Folder)
{
  TErfFile Erf;
  Erf.FileType = "MOD ";
  const auto Add = [&](const std::string& Name, const std::string& Ext, const TBytes& Data) {
    TMemoryStream Stream(Data);
    Erf.AddStream(&Stream, Name, Ext);
  };
  Add("first", "dlg", DialogBytes("The cellar key."));
  Add("script", "nss", TBytes{'k', 'e', 'y'});
  Add("broken", "dlg", TBytes{'D', 'L', 'G', ' '});
  Add("second", "dlg", DialogBytes("No key here. Another key."));
  Add("third", "dlg", DialogBytes("Nothing."));
  const std::string Path = Folder + "/module.mod";
  EXPECT_EQ(Erf.SaveToFile(Path), rcOK);
  return Path;
}

TEST(DlgFindInFiles, StreamsHitsAndErrorsOfEveryKindOfSource)
{
  const std::string Folder = MakeTempFolder("findinfiles");
  const std::string Module = MakeModule(Folder);
  std::filesystem::create_directory(Folder + "/src");
  std::filesystem::create_directory(Folder + "/src/dlg");
  // The extensions come in both cases and one folder lies inside another, so the search must
  // ignore case and go down. module.jrl.json and notes.txt contain the word as well, yet must give
  // neither a hit nor an error.
  WriteFile(Folder + "/src/b.dlg", DialogBytes("key b"));
  WriteFile(Folder + "/src/a.DLG", DialogBytes("key a"));
  WriteFile(Folder + "/src/dlg/c.dlg", DialogBytes("key c"));
  WriteFile(Folder + "/src/dlg/d.dlg.json", DialogJsonBytes("key d"));
  WriteFile(Folder + "/src/aa.DLG.JSON", DialogJsonBytes("key aa"));
  WriteFile(Folder + "/src/module.jrl.json", DialogJsonBytes("key, but no conversation's"));
  WriteFile(Folder + "/src/notes.txt", TBytes{'k', 'e', 'y'});
  WriteFile(Folder + "/alone.dlg", DialogBytes("Alone with a key."));

  std::vector<std::string> Hits;
  std::vector<std::string> Errors;
  TDlgFindEvents Events;
  // A hit stands for a line, not for a match: "No key here. Another key." gives one hit with two
  // spans. ResName is empty for a conversation that is a file of its own, so nothing follows the
  // colon.
  Events.OnHit = [&](const TDlgFileHit& Hit) {
    Hits.push_back(std::filesystem::path(Hit.FileName).filename().string() + ":" + Hit.ResName + " " +
                   DlgPathText(Hit.Path) + " " + std::to_string(Hit.Spans.size()) + " " + Hit.Caption);
  };
  Events.OnError = [&](const TDlgFileError& E) {
    Errors.push_back(std::filesystem::path(E.FileName).filename().string() + ":" + E.ResName);
  };
  const TDlgFindSummary Summary =
      FindInFiles({Module, Folder + "/src", Folder + "/alone.dlg", Folder + "/missing.dlg"}, Opts(u"key"), Events);
  EXPECT_EQ(Hits, (std::vector<std::string>{"module.mod:first 1 1 The cellar key.",
                                            "module.mod:second 1 2 No key here. Another key.", "a.DLG: 1 1 key a",
                                            "aa.DLG.JSON: 1 1 key aa", "b.dlg: 1 1 key b", "c.dlg: 1 1 key c",
                                            "d.dlg.json: 1 1 key d", "alone.dlg: 1 1 Alone with a key."}));
  EXPECT_EQ(Errors, (std::vector<std::string>{"module.mod:broken", "missing.dlg:"}));
  // Three conversations load from the module, five from the folder and one alone: 3 + 5 + 1 = 9.
  // The broken one and the missing file count as errors instead. Of the nine, "third" has no key,
  // which leaves eight hits.
  EXPECT_EQ(Summary.Conversations, 9);
  EXPECT_EQ(Summary.Hits, 8);
  EXPECT_EQ(Summary.Errors, 2);
  EXPECT_FALSE(Summary.Cancelled);
}

TEST(DlgFindInFiles, CancelIsReadBetweenConversations)
{
  const std::string Folder = MakeTempFolder("findcancel");
  const std::string Module = MakeModule(Folder);
  std::atomic<bool> Cancel = false;
  int Hits = 0;
  TDlgFindEvents Events;
  // Cancelled by the first hit: the conversation under way ends, no other begins.
  Events.OnHit = [&](const TDlgFileHit&) {
    ++Hits;
    Cancel = true;
  };
  // The module is given twice, so much is left to read when the flag is set. Its first
  // conversation has one hit, which sets it; "second", with a hit of its own, isn't begun, so both
  // counts stay at 1.
  const TDlgFindSummary Summary = FindInFiles({Module, Module}, Opts(u"key"), Events, &Cancel);
  EXPECT_TRUE(Summary.Cancelled);
  EXPECT_EQ(Hits, 1);
  EXPECT_EQ(Summary.Conversations, 1);
}

} // namespace
