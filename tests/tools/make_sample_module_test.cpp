// The sample module is what a new user sees first, so it is checked the way
// the editor and the game will read it: the program is run, and the module
// it writes is opened by content and walked line by line and pointer by
// pointer.
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Class_TlkFile.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The module, written once for all tests.
const std::string& SampleModule()
{
  // A static initialised by a lambda runs the program at the first call and never again in this
  // process, whichever test comes first. If the program fails, the path is still returned and the
  // tests that open it fail in turn.
  static const std::string Path = [] {
    const std::string Out = MakeTempFolder("sample-module") + "/tavern.mod";
    const TRun Run = RunProgram(SAMPLE_MODULE_PROGRAM, {Out});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    return Out;
  }();
  return Path;
}

// The order counts: one test compares the whole list with the container's, another compares its
// size with the number of rows ls prints.
const std::vector<std::string> ExpectedResources = {
    "module.ifo",       "module.jrl",          "innkeeper.dlg",    "bard.dlg",         "cook.dlg",
    "tv_has_gold.nss",  "tv_has_item.nss",     "tv_is_bard.nss",   "tv_local_is.nss",  "tv_quest_at.nss",
    "tv_bard_play.nss", "tv_quest_reward.nss", "tv_set_local.nss", "tv_take_gold.nss", "tv_take_item.nss",
};

std::string Str(const TGffField* Struct, const char* Label)
{
  const TGffField* F = Struct->FindField(Label);
  // A missing field gives a marker and not an empty string. Empty means "no script" to the checks
  // below, so a script label that is absant must not look the same: it leads to a search for
  // "<missing>.nss", which fails.
  return F ? F->GetAsString() : std::string("<missing>");
}

std::string ScriptSource(const TErfFile& Erf, const std::string& Name)
{
  const TErfStruct* Res = Erf.FindResource(Name + ".nss");
  // An absent script and an empty one both give an empty string; the callers treat either as a
  // failure.
  if (!Res)
    return {};
  const auto& Bytes = Res->Data.Bytes();
  return std::string(Bytes.begin(), Bytes.end());
}

// What the walk over all conversations found, for the checks that look at
// the module as a whole.
struct TFindings
{
  // The counts add up over all conversations and are judged only at the end, so a single
  // conversation may lack, say, sounds.
  int Links = 0;
  int FilledParams = 0;
  int Speakers = 0;
  int Animations = 0;
  int Sounds = 0;
  int Comments = 0;
  int AccentedTexts = 0;
  // Lines whose text is in the module's talk table.
  int Referenced = 0;
  // Pairs of quest tag and entry ID. Being a set, it holds an entry once however many lines name
  // it.
  std::set<std::pair<std::string, uint32_t>> QuestEntries;
};

// The module's own talk table, written beside it.
const TTlkFile& CustomTable()
{
  static TTlkFile Table;
  // Opened at the first use and then kept. If opening fails the table stays closed, so the next
  // call tries again and reports again.
  if (!Table.IsOpen()) {
    const auto Path = std::filesystem::path(SampleModule()).parent_path() / "tlk" / "cracked_tankard.tlk";
    EXPECT_EQ(Table.Open(Path.string()), rcOK);
  }
  return Table;
}

// A script named by a line or pointer exists in the module and reads every
// parameter given to it.
void CheckScript(const TErfFile& Erf, const std::string& Script, const TGffField* Params)
{
  // The list has to be there even when no script is named, and must then be empty. An ASSERT here
  // ends this check only; the caller goes on with the next line or pointer.
  ASSERT_NE(Params, nullptr) << "no parameter list beside " << Script;
  ASSERT_TRUE(Params->IsList());
  if (Script.empty()) {
    EXPECT_EQ(Params->Count(), 0);
    return;
  }
  const std::string Source = ScriptSource(Erf, Script);
  ASSERT_FALSE(Source.empty()) << Script << ".nss is missing";
  for (const TGffField* P = Params->FirstChild(); P; P = P->NextSibling()) {
    ASSERT_NE(P->FindField("Key", gffString), nullptr);
    ASSERT_NE(P->FindField("Value", gffString), nullptr);
    const std::string Key = Str(P, "Key");
    // A plain text search: for the key "name" the source must contain GetScriptParam("name")
    // spelled exactly so, without spaces inside the brackets.
    EXPECT_NE(Source.find("GetScriptParam(\"" + Key + "\")"), std::string::npos)
        << Script << " ignores " << Key;
  }
}

void CheckDialog(const TErfFile& Erf, TGffFile& Gff, TFindings& Found)
{
  EXPECT_EQ(Gff.FileType, "DLG ");
  EXPECT_EQ(Gff.Version, "V3.2");
  const TGffField* Root = Gff.RootStruct;
  const TGffField* Entries = Root->FindField("EntryList", gffList);
  const TGffField* Replies = Root->FindField("ReplyList", gffList);
  const TGffField* Starts = Root->FindField("StartingList", gffList);
  ASSERT_TRUE(Entries && Replies && Starts);
  const int Lines = Entries->Count() + Replies->Count();
  EXPECT_GE(Lines, 10);
  EXPECT_LE(Lines, 20);
  for (const char* End : {"EndConversation", "EndConverAbort"}) {
    // These two scripts may be empty, but the label itself must exist, because a missing one comes
    // back as a name that no script has.
    if (const std::string Script = Str(Root, End); !Script.empty()) {
      EXPECT_FALSE(ScriptSource(Erf, Script).empty()) << Script;
    }
  }

  // Walk the ordinary pointers from the start, noting which lines they reach
  // and how deep; links are noted apart and checked afterwards.
  std::set<std::pair<bool, uint32_t>> Reached;
  // Targets are kept for later because a link may point at a line that the walk has not reached
  // yet.
  std::vector<std::pair<bool, uint32_t>> LinkTargets;
  int Depth = 0;
  // One list of pointers still to be followed. ToReplies tells which of the two line lists their
  // indexes count in, and Depth is the depth of the lines they lead to.
  struct TStep
  {
    const TGffField* Pointers;
    bool ToReplies;
    int Depth;
  };
  // Starting pointers lead to entries, at depth 1. An explicit stack replaces recursion, and the
  // last list added is walked first.
  std::vector<TStep> Todo = {{Starts, false, 1}};
  while (!Todo.empty()) {
    const TStep Step = Todo.back();
    Todo.pop_back();
    const TGffField* Targets = Step.ToReplies ? Replies : Entries;
    for (const TGffField* P = Step.Pointers->FirstChild(); P; P = P->NextSibling()) {
      const TGffField* Index = P->FindField("Index", gffDWORD);
      ASSERT_NE(Index, nullptr);
      const uint32_t I = Index->GetAsDWord();
      // GetChild() is called with this index further down, so a bad one ends the check of the
      // conversation here.
      ASSERT_LT(I, static_cast<uint32_t>(Targets->Count())) << P->GetPath();
      CheckScript(Erf, Str(P, "Active"), P->FindField("ConditionParams"));
      if (P->FindField("ConditionParams") && P->FindField("ConditionParams")->Count() > 0)
        ++Found.FilledParams;
      const TGffField* IsChild = P->FindField("IsChild", gffBYTE);
      // Pointers of the starting list carry no IsChild field and the others must have one. This is
      // also why a starting pointer is never taken for a link.
      EXPECT_EQ(IsChild == nullptr, Step.Pointers == Starts) << P->GetPath();
      if (IsChild && IsChild->GetAsInteger() == 1) {
        EXPECT_NE(P->FindField("LinkComment", gffString), nullptr) << P->GetPath();
        LinkTargets.emplace_back(Step.ToReplies, I);
        ++Found.Links;
        // Links are not followed. A line that only links lead to therefore stays out of Reached
        // and fails the checks after the walk.
        continue;
      }
      EXPECT_EQ(P->FindField("LinkComment"), nullptr) << P->GetPath();
      // The flag is part of the key because entries and replies are numbered separately: entry 3
      // and reply 3 are two lines. A line met again is not walked again, which also ends the walk
      // if pointers form a circle.
      if (!Reached.emplace(Step.ToReplies, I).second)
        continue;
      Depth = std::max(Depth, Step.Depth);
      const TGffField* Line = Targets->GetChild(static_cast<int32_t>(I));
      // A reply points on to entries and an entry to replies, so both the label and the direction
      // of the next step flip each time.
      const TGffField* Next = Line->FindField(Step.ToReplies ? "EntriesList" : "RepliesList", gffList);
      ASSERT_NE(Next, nullptr) << Line->GetPath();
      Todo.push_back({Next, !Step.ToReplies, Step.Depth + 1});
    }
  }
  for (const auto& Target : LinkTargets)
    EXPECT_TRUE(Reached.count(Target)) << "a link leads to a line nothing else reaches";
  // Reached holds no duplicates and its indexes were checked against the lists, so equal numbers
  // mean that no line was left out.
  EXPECT_EQ(static_cast<int>(Reached.size()), Lines) << "a line no pointer reaches";
  // Depth 4 is, for example, an entry, a reply, another entry and another reply.
  EXPECT_GE(Depth, 4);

  for (const TGffField* List : {Entries, Replies}) {
    for (const TGffField* Line = List->FirstChild(); Line; Line = Line->NextSibling()) {
      SCOPED_TRACE(Line->GetPath());
      // Entries must have a speaker field, even an empty one, and replies must not have it.
      EXPECT_EQ(Line->FindField("Speaker") != nullptr, List == Entries);
      CheckScript(Erf, Str(Line, "Script"), Line->FindField("ActionParams"));
      if (Line->FindField("ActionParams") && Line->FindField("ActionParams")->Count() > 0)
        ++Found.FilledParams;
      const TGffField* Text = Line->FindField("Text", gffLocString);
      ASSERT_NE(Text, nullptr);
      const int32_t StrRef = Text->LocString().StrRef;
      // A text without strings of its own must be told by reference; one with strings must not
      // have a reference as well.
      if (Text->LocString().Count() == 0) {
        // A line told by the module's table: its reference leads to a text.
        ASSERT_NE(StrRef & 0x01000000, 0) << StrRef;
        // The bit 0x01000000 marks the module's own table and the low 24 bits are the row, so
        // 0x01000005 asks for row 5. A reference of -1 has that bit set too, so this lookup is
        // what has to turn it down.
        EXPECT_FALSE(CustomTable().Text(StrRef & 0x00FFFFFF).empty()) << StrRef;
        ++Found.Referenced;
      } else {
        EXPECT_EQ(StrRef, -1);
        EXPECT_FALSE(Text->LocString().GetString(0).empty());
        // A string's ID is twice the language plus the gender, so 0 is English and 2 is French in
        // the first form.
        const std::string French = Text->LocString().GetString(2);
        EXPECT_FALSE(French.empty());
        // Plain char may be signed, and then 0xE9 would be -23 and never reach 0x80; hence the
        // cast.
        if (std::any_of(French.begin(), French.end(),
                        [](char C) { return static_cast<unsigned char>(C) >= 0x80; }))
          ++Found.AccentedTexts;
      }
      // Replies have no speaker field, and the marker for a missing field is not empty. Without
      // the comparison with Entries every reply would count as having a speaker.
      Found.Speakers += !Str(Line, "Speaker").empty() && List == Entries;
      ASSERT_NE(Line->FindField("Animation", gffDWORD), nullptr);
      Found.Animations += Line->FindField("Animation")->GetAsDWord() != 0;
      Found.Sounds += !Str(Line, "Sound").empty();
      Found.Comments += !Str(Line, "Comment").empty();
      // The entry number is looked up only when a quest is named, since it means nothing without
      // one.
      if (const std::string Quest = Str(Line, "Quest"); !Quest.empty())
        Found.QuestEntries.emplace(Quest, Line->FindField("QuestEntry", gffDWORD)->GetAsDWord());
    }
  }
}

} // namespace

TEST(SampleModule, HoldsItsResourcesInOrder)
{
  TKovaFile File(SampleModule(), rmFull);
  ASSERT_EQ(File.LastResult, rcOK);
  EXPECT_EQ(File.Kind, ftMOD);
  ASSERT_TRUE(File.IsContainer());
  EXPECT_EQ(File.Erf->ListResources("*"), ExpectedResources);
  ASSERT_EQ(File.Erf->Descriptions().size(), 2u);
  EXPECT_EQ(File.Erf->Descriptions()[0].LanguageId, 0);
  EXPECT_EQ(File.Erf->Descriptions()[1].LanguageId, 1);

  ASSERT_EQ(File.PickResource("module.ifo"), rcOK);
  EXPECT_EQ(File.Gff->FileType, "IFO ");
  const TGffField* Name = File.GetField("Mod_Name", nullptr, gffLocString);
  // A field pointer alone is not taken as proof: IsValid() is asked as well before the value is
  // used.
  ASSERT_TRUE(Name && Name->IsValid());
  EXPECT_EQ(Name->LocString().GetString(0), "The Cracked Tankard");
  // The accents are single bytes, not UTF-8. The literal is split after \xE9 because the following
  // e is a hex digit and would be read as part of the same escape.
  EXPECT_EQ(Name->LocString().GetString(2), "La Chope F\xEAl\xE9"
                                            "e");
  const TGffField* Tlk = File.GetField("Mod_CustomTlk", nullptr, gffString);
  ASSERT_TRUE(Tlk && Tlk->IsValid());
  // The name has neither folder nor ending, and it must match the file that CustomTable() opens,
  // cracked_tankard.tlk.
  EXPECT_EQ(Tlk->GetAsString(), "cracked_tankard");
  EXPECT_EQ(CustomTable().LanguageId(), 0);
}

TEST(SampleModule, ConversationsHoldTogetherWithTheirScriptsAndJournal)
{
  TKovaFile File(SampleModule(), rmFull);
  ASSERT_TRUE(File.IsContainer());

  // The journal's quests and entries, as the conversations must name them.
  ASSERT_EQ(File.PickResource("module.jrl"), rcOK);
  EXPECT_EQ(File.Gff->FileType, "JRL ");
  const TGffField* Categories = File.GetField("Categories", nullptr, gffList);
  ASSERT_TRUE(Categories && Categories->IsValid());
  ASSERT_EQ(Categories->Count(), 2);
  // Holds copies of tags and IDs, so it stays usable after a later PickResource() has put another
  // tree into File.Gff.
  std::set<std::pair<std::string, uint32_t>> Journal;
  for (const TGffField* C = Categories->FirstChild(); C; C = C->NextSibling()) {
    SCOPED_TRACE(C->GetPath());
    ASSERT_NE(C->FindField("Name", gffLocString), nullptr);
    EXPECT_FALSE(C->FindField("Name")->LocString().GetString(2).empty());
    ASSERT_NE(C->FindField("Tag", gffString), nullptr);
    ASSERT_NE(C->FindField("Priority", gffDWORD), nullptr);
    ASSERT_NE(C->FindField("XP", gffDWORD), nullptr);
    ASSERT_NE(C->FindField("Comment", gffString), nullptr);
    ASSERT_NE(C->FindField("Picture", gffWORD), nullptr);
    EXPECT_EQ(C->FindField("Picture")->GetAsDWord(), 0xFFFFu);
    const TGffField* Entries = C->FindField("EntryList", gffList);
    ASSERT_NE(Entries, nullptr);
    // An empty quest would leave LastChild() below without an entry to look at.
    ASSERT_GT(Entries->Count(), 0);
    for (const TGffField* E = Entries->FirstChild(); E; E = E->NextSibling()) {
      ASSERT_NE(E->FindField("ID", gffDWORD), nullptr);
      ASSERT_NE(E->FindField("End", gffWORD), nullptr);
      ASSERT_NE(E->FindField("Text", gffLocString), nullptr);
      // An entry ID is only unique within its quest, so the tag goes with it.
      Journal.emplace(Str(C, "Tag"), E->FindField("ID")->GetAsDWord());
    }
    // The last entry of every quest closes it.
    EXPECT_EQ(Entries->LastChild()->FindField("End")->GetAsInteger(), 1);
  }

  TFindings Found;
  for (const std::string& Name : File.Erf->ListResources("*.dlg")) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(File.PickResource(Name), rcOK);
    // An ASSERT that fails inside CheckDialog() leaves that function only, so the remaining
    // conversations are still checked and the totals below may fail as a consequence.
    CheckDialog(*File.Erf, *File.Gff, Found);
  }
  EXPECT_GE(Found.Links, 2);
  EXPECT_GT(Found.FilledParams, 0);
  EXPECT_GT(Found.Speakers, 0);
  EXPECT_GT(Found.Animations, 0);
  EXPECT_GT(Found.Sounds, 0);
  EXPECT_GT(Found.Comments, 0);
  EXPECT_GT(Found.AccentedTexts, 0);
  EXPECT_GE(Found.Referenced, 2);
  // Without this the loop below would pass for a module whose lines name no quest at all.
  EXPECT_FALSE(Found.QuestEntries.empty());
  for (const auto& QuestEntry : Found.QuestEntries)
    EXPECT_TRUE(Journal.count(QuestEntry)) << QuestEntry.first << " " << QuestEntry.second;
}

TEST(SampleModule, KovaReadsIt)
{
  const TRun Ls = RunProgram(KOVA_PROGRAM, {"ls", SampleModule()});
  EXPECT_EQ(Ls.Status, 0) << Ls.Err;
  // std::count gives a signed number and size() an unsigned one; the cast keeps the comparison
  // between signed types.
  EXPECT_EQ(std::count(Ls.Out.begin(), Ls.Out.end(), '\n'), static_cast<long>(ExpectedResources.size()));

  const TRun Dialog = RunProgram(KOVA_PROGRAM, {"dump", SampleModule() + ":innkeeper.dlg"});
  EXPECT_EQ(Dialog.Status, 0) << Dialog.Err;
  // The indentation is part of the text searched for, so the parameter must sit directly in the
  // list. The list has two parameters, and only the first is spelled out.
  EXPECT_NE(Dialog.Out.find("      ActionParams List count=2\n"
                            "        [0] Struct id=0\n"
                            "          Key String \"name\"\n"
                            "          Value String \"tv_met_marta\"\n"),
            std::string::npos);

  const TRun Journal = RunProgram(KOVA_PROGRAM, {"dump", SampleModule() + ":module.jrl"});
  EXPECT_EQ(Journal.Status, 0) << Journal.Err;
  // rfind() from position 0 can only match at the very start, so this asks whether the output
  // begins with the text.
  EXPECT_EQ(Journal.Out.rfind("JRL  V3.2\n(root) Struct id=-1\n  Categories List count=2\n", 0), 0u);
}

// Unpacked into a source folder, each conversation is already what the
// editor writes: a save of it changes only what was edited, so its lines are
// in the order the Toolset numbers them.
TEST(SampleModule, UnpackedItsConversationsComeBackFromASaveByteForByte)
{
  const std::string Folder = MakeTempFolder("sample-unpack");
  const TRun Unpack = RunProgram(KOVA_PROGRAM, {"unpack", SampleModule(), Folder + "/src"});
  ASSERT_EQ(Unpack.Status, 0) << Unpack.Err;
  for (const char* Name : {"innkeeper", "bard", "cook"}) {
    SCOPED_TRACE(Name);
    const std::string Json = Folder + "/src/dlg/" + Name + ".dlg.json";
    const std::string Saved = Folder + "/" + Name + ".dlg.json";
    // The input is the file unpack has just written, so any habit in which unpack and resave
    // differ, such as the order of lines, shows up as a difference in bytes.
    const TRun Resave = RunProgram(KOVA_PROGRAM, {"resave", Json, Saved});
    ASSERT_EQ(Resave.Status, 0) << Resave.Err;
    std::vector<uint8_t> Before, After;
    ASSERT_TRUE(ReadWholeFile(Json, Before));
    ASSERT_TRUE(ReadWholeFile(Saved, After));
    // A plain comparison reports only that the files differ; EXPECT_EQ would print the bytes of
    // both.
    EXPECT_TRUE(Before == After);
  }
}

TEST(SampleModule, AWrongCommandLineOrPlaceIsAnError)
{
  const std::string Folder = MakeTempFolder("sample-bad");
  std::vector<uint8_t> Plain = {'x'};
  ASSERT_TRUE(SaveFileSafely(Folder + "/plain", Plain.data(), Plain.size()));
  // "plain" is a regular file, so no folder of that name can be made and nothing can be written
  // below it.
  const std::string Out = Folder + "/plain/tavern.mod";
  const TRun Bad = RunProgram(SAMPLE_MODULE_PROGRAM, {Out});
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_EQ(Bad.Err, Out + ": rcFileError\n");

  const TRun Usage = RunProgram(SAMPLE_MODULE_PROGRAM, {});
  // A wrong command line ends with 1 and a failed write with 2, so a caller can tell them apart.
  EXPECT_EQ(Usage.Status, 1);
  EXPECT_NE(Usage.Err.find("usage:"), std::string::npos);
}
