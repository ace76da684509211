// Links to one line: every link observes its target's OnDestroy, so a line
// that a million links lead to has a million observers. Attaching and
// detaching the last of them must cost what the first did, and a file of a
// million links to one reply loads like any file of a million nodes.
#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_GffFile.h"
#include "Class_MultiEvent.h"
#include "Class_Stream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct TWatcher : TObject
{
  void Changed(TObject*) {}
};

// N observers attached, then detached first attached first (the order in
// which a tree frees the links of a line), per observer.
void BM_AttachDetach(benchmark::State& State)
{
  const auto N = static_cast<size_t>(State.range(0));
  std::vector<TWatcher> Watchers(N);
  for (auto _ : State) {
    TMultiNotifyEvent Event;
    for (TWatcher& W : Watchers)
      Event.Attach<&TWatcher::Changed>(&W);
    for (TWatcher& W : Watchers)
      Event.Detach<&TWatcher::Changed>(&W);
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * N));
}
BENCHMARK(BM_AttachDetach)->RangeMultiplier(10)->Range(100, 1000000)->Unit(benchmark::kMillisecond);

// The bytes of a conversation whose one entry leads to one reply by an
// ordinary pointer and Links links.
std::vector<uint8_t> LinksToOneReply(int Links)
{
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.Version = "V3.2";
  TGffField* Root = Gff.RootStruct;
  TGffField* Entry = Root->AddField("EntryList", gffList)->AddField({}, gffStruct);
  Entry->AddField("Text", gffLocString)->LocString().SetString(0, "e");
  TGffField* Pointers = Entry->AddField("RepliesList", gffList);
  for (int i = 0; i <= Links; ++i) {
    TGffField* P = Pointers->AddField({}, gffStruct);
    P->AddField("Index", gffDWORD)->SetAsInt64(0);
    P->AddField("Active", gffResRef)->SetAsString("");
    P->AddField("IsChild", gffBYTE)->SetAsInteger(i > 0 ? 1 : 0);
  }
  TGffField* Reply = Root->AddField("ReplyList", gffList)->AddField({}, gffStruct);
  Reply->AddField("Text", gffLocString)->LocString().SetString(0, "r");
  Reply->AddField("EntriesList", gffList);
  Root->AddField("StartingList", gffList)->AddField({}, gffStruct)->AddField("Index", gffDWORD)->SetAsInt64(0);
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// The file read and loaded into a tree, and the tree freed.
void BM_LoadLinksToOneLine(benchmark::State& State)
{
  const std::vector<uint8_t> Bytes = LinksToOneReply(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    TMemoryStream Stream(Bytes);
    TGffFile Gff;
    Gff.LoadFromStream(&Stream, rmFull);
    auto Tree = std::make_unique<TDlgTree>();
    TDlgFileValues Values;
    if (LoadDialogTree(&Gff, *Tree, Values) != dlrOK)
      State.SkipWithError("not loaded");
  }
}
BENCHMARK(BM_LoadLinksToOneLine)->Arg(100000)->Arg(999997)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
