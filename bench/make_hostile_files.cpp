// Writes the hostile files that the figures of the loader's and the
// roundtrip's bounds are measured on, into the folder named:
//   doubled.dlg   thirteen levels of two pointers down to one line of a 64 KB text
//   starting.dlg  2,000 starting pointers to one line of a 1 MiB text
//   void.dlg      the same with a 1 MiB void field the schema does not read
//   links.dlg     999,999 links to one reply
//   back.dlg      200,000 ordinary pointers back up the way (loaded as links)
//   shared.mod    300 entries that share one hostile 200 KB resource
//   bench.dlg     the 20,000-node conversation of the conversation benchmarks
// Used by hand: kova resave / kova roundtrip under /usr/bin/time -v.
#include "BenchConversation.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TPointer
{
  int Index;
  bool Link = false;
};

struct TLine
{
  std::string Text;
  std::vector<TPointer> Pointers = {};
  size_t VoidBytes = 0;
};

void AddPointers(TGffField* List, const std::vector<TPointer>& Pointers, bool Starting)
{
  for (const TPointer& P : Pointers) {
    TGffField* S = List->AddField({}, gffStruct);
    S->AddField("Index", gffDWORD)->SetAsInt64(P.Index);
    S->AddField("Active", gffResRef)->SetAsString("");
    if (!Starting)
      S->AddField("IsChild", gffBYTE)->SetAsInteger(P.Link ? 1 : 0);
  }
}

bool SaveDlg(const std::string& Path, const std::vector<TPointer>& Starting, const std::vector<TLine>& Entries,
             const std::vector<TLine>& Replies)
{
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.Version = "V3.2";
  TGffField* Root = Gff.RootStruct;
  Root->AddField("DelayEntry", gffDWORD)->SetAsInt64(0);
  Root->AddField("DelayReply", gffDWORD)->SetAsInt64(0);
  Root->AddField("NumWords", gffDWORD)->SetAsInt64(0);
  const auto AddLines = [&](const char* Label, const char* PointersLabel, const std::vector<TLine>& Lines) {
    TGffField* List = Root->AddField(Label, gffList);
    for (const TLine& L : Lines) {
      TGffField* S = List->AddField({}, gffStruct);
      S->AddField("Text", gffLocString)->LocString().SetString(0, L.Text);
      if (L.VoidBytes > 0)
        S->AddField("Unknown", gffVoid)->Data.Void.assign(L.VoidBytes, 0xAB);
      AddPointers(S->AddField(PointersLabel, gffList), L.Pointers, false);
    }
  };
  AddLines("EntryList", "RepliesList", Entries);
  AddLines("ReplyList", "EntriesList", Replies);
  AddPointers(Root->AddField("StartingList", gffList), Starting, true);
  return Gff.SaveToFile(Path) == rcOK;
}

std::vector<TPointer> Many(int Count, int Index, bool Link = false)
{
  return std::vector<TPointer>(static_cast<size_t>(Count), TPointer{Index, Link});
}

// A GFF of 200 KB whose one list names one struct of twelve fields 50,000
// times: 650,000 nodes, more than sharing may add.
std::vector<uint8_t> HostileGff()
{
  constexpr uint32_t Elements = 50000, Fields = 12;
  std::vector<uint8_t> Structs, FieldArray, Labels, Indices, Lists;
  const auto Struct = [&](uint32_t Id, uint32_t Word, uint32_t Count) {
    AppendLE32(Structs, Id);
    AppendLE32(Structs, Word);
    AppendLE32(Structs, Count);
  };
  const auto Field = [&](uint32_t Type, uint32_t Label, uint32_t Word) {
    AppendLE32(FieldArray, Type);
    AppendLE32(FieldArray, Label);
    AppendLE32(FieldArray, Word);
  };
  for (const char* L : {"List", "A"}) {
    std::string Padded = L;
    Padded.resize(16, '\0');
    Labels.insert(Labels.end(), Padded.begin(), Padded.end());
  }
  Struct(0, 0, 1);
  Field(gffList, 0, 0);
  AppendLE32(Lists, Elements);
  for (uint32_t i = 0; i < Elements; ++i)
    AppendLE32(Lists, 1);
  Struct(5, 0, Fields);
  for (uint32_t k = 1; k <= Fields; ++k) {
    Field(gffINT, 1, k);
    AppendLE32(Indices, k);
  }
  const std::vector<uint8_t> Data;
  const std::vector<uint8_t>* Parts[6] = {&Structs, &FieldArray, &Labels, &Data, &Indices, &Lists};
  const uint32_t Units[6] = {12, 12, 16, 1, 1, 1};
  std::vector<uint8_t> Out;
  for (char C : std::string("GFF V3.2"))
    Out.push_back(static_cast<uint8_t>(C));
  uint32_t At = 56;
  for (int i = 0; i < 6; ++i) {
    AppendLE32(Out, At);
    AppendLE32(Out, static_cast<uint32_t>(Parts[i]->size() / Units[i]));
    At += static_cast<uint32_t>(Parts[i]->size());
  }
  for (const auto* Part : Parts)
    Out.insert(Out.end(), Part->begin(), Part->end());
  return Out;
}

// A module of Entries resources that all name the same bytes.
bool SaveSharedModule(const std::string& Path, const std::vector<uint8_t>& Resource, uint32_t Entries)
{
  std::vector<uint8_t> B;
  for (char C : std::string("MOD V1.0"))
    B.push_back(static_cast<uint8_t>(C));
  const uint32_t ListAt = 160 + 24 * Entries, DataAt = ListAt + 8 * Entries;
  for (uint32_t V : {0u, 0u, Entries, 160u, 160u, ListAt, 0u, 0u, 0xFFFFFFFFu})
    AppendLE32(B, V);
  B.resize(160, 0);
  for (uint32_t i = 0; i < Entries; ++i) {
    std::string Name = "r" + std::to_string(i);
    Name.resize(16, '\0');
    B.insert(B.end(), Name.begin(), Name.end());
    AppendLE32(B, i);
    AppendLE16(B, 2037); // gff
    AppendLE16(B, 0);
  }
  for (uint32_t i = 0; i < Entries; ++i) {
    AppendLE32(B, DataAt);
    AppendLE32(B, static_cast<uint32_t>(Resource.size()));
  }
  B.insert(B.end(), Resource.begin(), Resource.end());
  TMemoryStream(B).SaveToFile(Path);
  return true;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fputs("usage: make_hostile_files FOLDER\n", stderr);
    return 2;
  }
  const std::string Folder = argv[1];
  bool Ok = true;
  {
    // Each line points twice at the next: 2^13 copies of the last one,
    // which holds the text.
    constexpr int Levels = 13;
    std::vector<TLine> Entries, Replies;
    for (int k = 0; k < Levels; k += 2) {
      Entries.push_back({"e", Many(2, k / 2)});
      Replies.push_back({"r", Many(k + 1 < Levels ? 2 : 1, k / 2 + 1)});
    }
    Entries.push_back({std::string(64 << 10, 'x')});
    Ok &= SaveDlg(Folder + "/doubled.dlg", {{0}}, Entries, Replies);
  }
  Ok &= SaveDlg(Folder + "/starting.dlg", Many(2000, 0), {{std::string(1 << 20, 'x')}}, {});
  Ok &= SaveDlg(Folder + "/void.dlg", Many(2000, 0), {{"big", {}, size_t{1} << 20}}, {});
  {
    std::vector<TPointer> ToReply{{0}};
    const std::vector<TPointer> Links = Many(999999 - 2, 0, true);
    ToReply.insert(ToReply.end(), Links.begin(), Links.end());
    Ok &= SaveDlg(Folder + "/links.dlg", {{0}}, {{"e", ToReply}}, {{"r"}});
  }
  Ok &= SaveDlg(Folder + "/back.dlg", {{0}}, {{"e", {{0}}}}, {{"r", Many(200000, 0)}});
  Ok &= SaveSharedModule(Folder + "/shared.mod", HostileGff(), 300);
  TMemoryStream(BenchConversation::Bytes()).SaveToFile(Folder + "/bench.dlg");
  if (!Ok)
    std::fputs("make_hostile_files: a file could not be written\n", stderr);
  return Ok ? 0 : 1;
}
