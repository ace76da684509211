// Find In Files over a whole module: 484 conversations, about 42 MB, built
// once per run in a temporary folder. Each conversation is a few hundred
// lines of ordinary prose with speakers, scripts, comments and script
// parameters, in the shape the Toolset saves. Measured: the whole search as
// the editor's worker and `kova grep` run it (open the file, then every
// conversation parsed, loaded, searched and freed), for a plain word in any
// case, whole words, and a regular expression; "bytes_per_second" counts the
// module's bytes.
#include "Class_DlgFindInFiles.h"
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DialogCount = 484;
// Counts one list, and each conversation fills two, entries and replies: 88 lines apiece, 42,592
// over the 484 conversations.
constexpr int LinesPerDialog = 44;

// The patterns searched for below are made of these words, so dropping "cellar", "key", "gold",
// "sword" or "door" changes the hit counts.
const char* const Words[] = {"the",  "cellar", "tavern", "lord",   "gold",   "sword", "north", "road",
                             "you",  "have",   "found",  "ancient", "ruins", "beyond", "river", "ask",
                             "me",   "again",  "when",   "darkness", "falls", "our",  "village", "needs",
                             "help", "with",   "wolves", "merchant", "price", "quest", "key",   "door"};

// Joins words with single spaces and ends with a full stop. The raw generator output is reduced by
// modulo because the standard fixes the mt19937 sequence but not that of its distributions, so the
// text is the same with every standard library.
std::string Sentence(std::mt19937& Random, int WordCount)
{
  std::string Out;
  for (int i = 0; i < WordCount; ++i) {
    if (i)
      Out += ' ';
    Out += Words[Random() % (sizeof Words / sizeof *Words)];
  }
  return Out + ".";
}

// Builds the field tree of one conversation and returns its saved bytes. Number only shifts which
// lines carry action parameters; the texts differ because Random runs on from one conversation to
// the next.
std::vector<uint8_t> MakeDialog(std::mt19937& Random, int Number)
{
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  TGffField* Root = Gff.RootStruct;
  Root->AddField("DelayEntry", gffDWORD)->SetAsInt64(0);
  Root->AddField("DelayReply", gffDWORD)->SetAsInt64(0);
  Root->AddField("NumWords", gffDWORD)->SetAsInt64(0);
  Root->AddField("EndConversation", gffResRef)->SetAsString("nw_walk_wp");
  Root->AddField("EndConverAbort", gffResRef)->SetAsString("nw_walk_wp");
  Root->AddField("PreventZoomIn", gffBYTE)->SetAsInteger(0);
  // The list is added even when it stays empty; a Seed divisible by 3 puts one parameter in it.
  // Seed 51 gives "it_reward1", while Seed 1 gives an empty list.
  const auto AddParams = [](TGffField* S, const char* Label, int Seed) {
    TGffField* List = S->AddField(Label, gffList);
    if (Seed % 3 == 0) {
      TGffField* P = List->AddField({}, gffStruct);
      P->AddField("Key", gffString)->SetAsString("item");
      P->AddField("Value", gffString)->SetAsString("it_reward" + std::to_string(Seed % 50));
    }
  };
  // Entries and replies share this code, and Replies picks the direction of the pointers. The
  // order of the draws from Random matters: reordering the calls changes all the text after them.
  const auto AddLines = [&](const char* ListLabel, const char* PointersLabel, bool Replies) {
    TGffField* List = Root->AddField(ListLabel, gffList);
    for (int i = 0; i < LinesPerDialog; ++i) {
      TGffField* S = List->AddField({}, gffStruct);
      if (!Replies)
        S->AddField("Speaker", gffString)->SetAsString(i % 4 ? "" : "npc_innkeeper");
      S->AddField("Animation", gffDWORD)->SetAsInt64(0);
      S->AddField("AnimLoop", gffBYTE)->SetAsInteger(1);
      // Between 40 and 69 words.
      S->AddField("Text", gffLocString)->LocString().SetString(0, Sentence(Random, 40 + int(Random() % 30)));
      S->AddField("Script", gffResRef)->SetAsString(i % 5 ? "" : "nw_d1_give" + std::to_string(i % 7));
      AddParams(S, "ActionParams", i + Number);
      // The value does not fit a signed 32-bit integer, hence the 64-bit setter.
      S->AddField("Delay", gffDWORD)->SetAsInt64(0xFFFFFFFF);
      S->AddField("Comment", gffString)->SetAsString(i % 6 ? "" : Sentence(Random, 8));
      S->AddField("Sound", gffResRef)->SetAsString("");
      S->AddField("Quest", gffString)->SetAsString(i % 10 ? "" : "q_cellar");
      S->AddField("QuestEntry", gffDWORD)->SetAsInt64(0);
      TGffField* Pointers = S->AddField(PointersLabel, gffList);
      // A chain of entries and replies, with a link back now and then.
      if (i + (Replies ? 1 : 0) < LinesPerDialog) {
        TGffField* P = Pointers->AddField({}, gffStruct);
        // Index counts in the opposite list: entry 5 leads to reply 5, and reply 5 to entry 6.
        // Reply 43 gets no such pointer, as there is no entry 44, so the chain ends there.
        P->AddField("Index", gffDWORD)->SetAsInt64(Replies ? i + 1 : i);
        P->AddField("Active", gffResRef)->SetAsString(i % 3 ? "" : "nw_d2_check");
        AddParams(P, "ConditionParams", i);
        P->AddField("IsChild", gffBYTE)->SetAsInteger(0);
      }
      // True for replies 9, 18, 27 and 36, which link back to entries 4, 9, 13 and 18. The target
      // is an earlier entry, already reached through the chain, so the pointer is marked as a link
      // with IsChild 1.
      if (Replies && i > 2 && i % 9 == 0) {
        TGffField* P = Pointers->AddField({}, gffStruct);
        P->AddField("Index", gffDWORD)->SetAsInt64(i / 2);
        P->AddField("Active", gffResRef)->SetAsString("");
        AddParams(P, "ConditionParams", 1);
        P->AddField("IsChild", gffBYTE)->SetAsInteger(1);
        P->AddField("LinkComment", gffString)->SetAsString("back to the cellar");
      }
    }
  };
  AddLines("EntryList", "RepliesList", false);
  AddLines("ReplyList", "EntriesList", true);
  // One start, at entry 0, is enough: the chain reaches every other line from there.
  TGffField* Starting = Root->AddField("StartingList", gffList);
  TGffField* P = Starting->AddField({}, gffStruct);
  P->AddField("Index", gffDWORD)->SetAsInt64(0);
  P->AddField("Active", gffResRef)->SetAsString("");
  AddParams(P, "ConditionParams", 1);
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Release();
}

struct TModule
{
  std::string Path;
  int64_t Size = 0;
};

// The static local is built on the first call and shared by all the benchmarks, including the
// repeated calls the library makes to settle its iteration count.
const TModule& Module()
{
  static const TModule M = [] {
    TModule Out;
    const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "murmelo_bench_find";
    std::filesystem::create_directories(Dir);
    Out.Path = (Dir / "module.mod").string();
    TErfFile Erf;
    Erf.FileType = "MOD ";
    // A fixed seed gives the same module, and so the same hits, on every run.
    std::mt19937 Random(22);
    for (int i = 0; i < DialogCount; ++i) {
      TMemoryStream Stream(MakeDialog(Random, i));
      Erf.AddStream(&Stream, "dlg_" + std::to_string(i), "dlg");
    }
    if (Erf.SaveToFile(Out.Path) != rcOK)
      std::fprintf(stderr, "cannot write %s\n", Out.Path.c_str());
    std::error_code Ec;
    Out.Size = static_cast<int64_t>(std::filesystem::file_size(Out.Path, Ec));
    return Out;
  }();
  return M;
}

void Search(benchmark::State& State, TDlgSearchOptions Options)
{
  // Fetched before the timed loop, so building the module is not measured.
  const TModule& M = Module();
  // Each pass searches the same file, so the figures of the last pass stand for all of them.
  int64_t Hits = 0;
  int64_t Conversations = 0;
  for (auto _ : State) {
    const TDlgFindSummary Summary = FindInFiles({M.Path}, Options, {});
    Hits = Summary.Hits;
    Conversations = Summary.Conversations;
    if (Summary.Errors)
      State.SkipWithError("a conversation did not load");
  }
  State.counters["conversations"] = static_cast<double>(Conversations);
  State.counters["hits"] = static_cast<double>(Hits);
  State.counters["module_MB"] = static_cast<double>(M.Size) / 1e6;
  // Each iteration counts the whole module file once.
  State.SetBytesProcessed(State.iterations() * M.Size);
}

void BM_FindWordAnyCase(benchmark::State& State)
{
  TDlgSearchOptions Options;
  // The generated text is all lower case here, so this matches only when case is ignored. It also
  // needs the two words next to each other, which keeps hits rare.
  Options.Pattern = u"Cellar Key";
  Search(State, Options);
}
BENCHMARK(BM_FindWordAnyCase)->Unit(benchmark::kMillisecond);

void BM_FindWholeWordsMatchCase(benchmark::State& State)
{
  TDlgSearchOptions Options;
  Options.Pattern = u"key";
  Options.MatchCase = true;
  Options.WholeWords = true;
  Search(State, Options);
}
BENCHMARK(BM_FindWholeWordsMatchCase)->Unit(benchmark::kMillisecond);

void BM_FindRegularExpression(benchmark::State& State)
{
  TDlgSearchOptions Options;
  // Sentences put one space between words, so this finds "gold sword" and "gold door".
  Options.Pattern = u"gold\\s+(sword|door)";
  Options.RegularExpression = true;
  Search(State, Options);
}
BENCHMARK(BM_FindRegularExpression)->Unit(benchmark::kMillisecond);

} // namespace
