/*
 * Drives TKovaFile through its life: it detects a file's kind from the content, holds a GFF or a
 * container, picks resources from the container, saves and closes. After a pick, Gff points at the
 * tree that the resource in Erf holds, so whatever destroys that resource must also clear the
 * pointer. With BytesOnly, set before Open, checked bytes in GffBytes take the place of a newly
 * parsed tree. Trees are compared by writing both with the same writer, and files that must not be
 * harmed are read back from disk. Damaged, huge and write-protected files are made in temporary
 * folders.
 */
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The container holds 22 resources. Its dialogs listed here also lie under dlg/ as files of their
// own, so a picked tree can be compared with one read directly.
const std::string SampleMod = "mod/sample.mod";
const std::vector<std::string> SampleDialogs = {"wheelbarrow", "shroom1",       "ta_dibbler",
                                                "legionmerch", "pgs_messenger", "1to4"};

// Writes with a plain stream and not through Save, so that test input does not depend on the code
// under test.
void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes)
{
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& Path)
{
  std::vector<uint8_t> Bytes;
  // A fatal assertion would need a function that returns void, so a failed read is noted and the
  // caller goes on.
  EXPECT_TRUE(ReadWholeFile(Path, Bytes)) << Path;
  return Bytes;
}

// Two trees are the same when this writer turns them into the same bytes:
// labels, types, values, order and struct ids all go into them.
std::vector<uint8_t> TreeBytes(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// Reads with TGffFile directly, past the opener. The tree is written again because a fixture's own
// bytes may be laid out differently from what this writer makes.
std::vector<uint8_t> FixtureTree(const std::string& Relative)
{
  TMemoryStream In(ReadFixture(Relative));
  TGffFile Gff;
  EXPECT_EQ(Gff.LoadFromStream(&In, rmFull), rcOK) << Relative;
  return TreeBytes(Gff);
}

// Records the destruction of whatever it watches, the way every holder of
// a reference does: it detaches itself from within the notification.
struct TDestroyWatch : TObject
{
  int Destroyed = 0;
  void Watch(TGffFile* Gff) { Gff->OnDestroy.Attach<&TDestroyWatch::GffDestroying>(this); }
  void GffDestroying(TObject* Sender)
  {
    ++Destroyed;
    // The cast holds because Watch attaches to a TGffFile only.
    static_cast<TGffFile*>(Sender)->OnDestroy.Detach<&TDestroyWatch::GffDestroying>(this);
  }
};

// One progress message. The two numbers that the event also carries are not kept, as no test looks
// at them.
struct TProgressCall
{
  TObject* Sender;
  int Stage;
  std::string Text;
};

// The callback holds Calls by reference, so the vector must outlive each Open that reports to it.
TProgressEvent Recorder(std::vector<TProgressCall>& Calls)
{
  return [&Calls](TObject* Sender, int Stage, int, int, const std::string& Text) {
    Calls.push_back({Sender, Stage, Text});
  };
}

// A GFF header whose struct array (one entry at 56) lies past the end of the
// 56-byte file.
std::vector<uint8_t> TruncatedDlg()
{
  std::vector<uint8_t> B;
  PutText(B, "DLG V3.2");
  for (int i = 0; i < 6; ++i) {
    AppendLE32(B, 56);
    // Of the six sections only the structs have a count. That one entry needs bytes 56 to 68, and
    // the file ends at 56.
    AppendLE32(B, i == 0 ? 1 : 0);
  }
  return B;
}

// A container header that promises a million keys in a 160-byte file.
std::vector<uint8_t> OverlongMod()
{
  std::vector<uint8_t> B;
  PutText(B, "MOD V1.0");
  AppendLE32(B, 0);       // LanguageCount
  AppendLE32(B, 0);       // LocalizedStringSize
  AppendLE32(B, 1000000); // EntryCount
  // The key and resource offsets all point to 160, the end of the header and of the file, so not
  // one of the promised keys is there.
  AppendLE32(B, 160);
  AppendLE32(B, 160);
  AppendLE32(B, 160);
  B.resize(160, 0);
  return B;
}

} // namespace

// --- opening ------------------------------------------------------------------

TEST(KovaOpen, StandaloneDialog)
{
  NEED_FIXTURES();
  // The constructor opens at once; its result can only be read from LastResult.
  TKovaFile File(FixturePath("dlg/ta_dibbler.dlg"));
  EXPECT_EQ(File.LastResult, rcOK);
  EXPECT_TRUE(File.IsOpen);
  EXPECT_EQ(File.Kind, ftDLG);
  EXPECT_TRUE(File.IsGff());
  EXPECT_FALSE(File.IsContainer());
  EXPECT_FALSE(File.IsTextFile());
  EXPECT_EQ(File.FileName, FixturePath("dlg/ta_dibbler.dlg"));
  EXPECT_EQ(File.ReadMode, rmFull);
  ASSERT_NE(File.Gff, nullptr);
  EXPECT_EQ(File.Erf, nullptr);
  EXPECT_EQ(File.Gff->FileType, "DLG ");
  EXPECT_EQ(TreeBytes(*File.Gff), FixtureTree("dlg/ta_dibbler.dlg"));

  // Field queries go to the current GFF.
  TGffField* Starts = File.GetField("StartingList");
  ASSERT_NE(Starts, nullptr);
  EXPECT_EQ(Starts->FieldType, gffList);
  // A missing label gives the tree's NullField, not nullptr. nullptr means that there is no
  // current GFF at all.
  EXPECT_EQ(File.GetField("NoSuchLabel"), File.Gff->NullField);
}

// A conversation of its own read by its bytes: checked like the tree, but
// no tree is built.
TEST(KovaOpen, StandaloneDialogBytesOnly)
{
  NEED_FIXTURES();
  TKovaFile File;
  // Has to be set before Open, which is why the file name is not given to the constructor here.
  File.BytesOnly = true;
  ASSERT_EQ(File.Open(FixturePath("dlg/ta_dibbler.dlg")), rcOK);
  EXPECT_TRUE(File.IsOpen);
  EXPECT_TRUE(File.IsGff());
  EXPECT_EQ(File.Kind, ftDLG);
  EXPECT_EQ(File.Gff, nullptr);
  // The whole file is kept, header included.
  EXPECT_EQ(File.GffBytes.Size, fs::file_size(FixturePath("dlg/ta_dibbler.dlg")));
  File.Close();
  EXPECT_EQ(File.GffBytes.Size, 0u);
  // A container opens as ever, its resources parsed when picked.
  ASSERT_EQ(File.Open(FixturePath(SampleMod)), rcOK);
  EXPECT_EQ(File.GffBytes.Size, 0u);
  EXPECT_TRUE(File.IsContainer());
}

TEST(KovaOpen, ContainerHasNoCurrentGffUntilAPick)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath(SampleMod));
  EXPECT_EQ(File.LastResult, rcOK);
  EXPECT_EQ(File.Kind, ftMOD);
  EXPECT_TRUE(File.IsContainer());
  EXPECT_FALSE(File.IsGff());
  ASSERT_NE(File.Erf, nullptr);
  EXPECT_EQ(File.Erf->Count(), 22);
  EXPECT_EQ(File.Gff, nullptr);
  // With no tree to ask, the query gives nullptr instead of a NullField.
  EXPECT_EQ(File.GetField("EndConversation"), nullptr);
  // Nothing is parsed by the open.
  for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
    EXPECT_EQ(Res->Gff, nullptr) << Res->ResRef;
}

TEST(KovaOpen, Failures)
{
  const std::string Folder = MakeTempFolder("kova-open");
  // Each case names the file, its content, and the result and kind expected. Four bytes of type
  // without a version are too few to tell a kind, and a signature of a type that the opener does
  // not handle counts as unknown too.
  struct TCase
  {
    const char* Name;
    std::vector<uint8_t> Content;
    TResultCode Result;
    TKovaFileType Kind;
  } Cases[] = {
      {"empty", {}, rcUnknownKind, ftUnknown},
      {"short", Bytes({'D', 'L', 'G', ' '}), rcUnknownKind, ftUnknown},
      {"area",
       [] {
         std::vector<uint8_t> B;
         PutText(B, "ARE V3.2");
         B.resize(200, 0x41);
         return B;
       }(),
       rcUnknownKind, ftUnknown},
      // The reader's own code comes through, and the detected kind stays.
      {"damaged.dlg", TruncatedDlg(), rcTruncated, ftDLG},
      {"no struct.dlg",
       [] {
         std::vector<uint8_t> B;
         PutText(B, "DLG V3.2");
         // Offsets of 56 and counts of 0: the sections fit into the file, but there is no top
         // struct.
         for (int i = 0; i < 6; ++i) {
           AppendLE32(B, 56);
           AppendLE32(B, 0);
         }
         return B;
       }(),
       rcBadFieldCount, ftDLG},
      {"damaged.mod", OverlongMod(), rcNotContainer, ftMOD},
  };
  // Both ways of reading must refuse with the same code, so each file is opened once as a tree and
  // once by its bytes.
  for (const auto& C : Cases)
    for (const bool BytesOnly : {false, true}) {
    SCOPED_TRACE(C.Name);
    SCOPED_TRACE(BytesOnly ? "bytes only" : "tree");
    const std::string Path = Folder + "/" + C.Name;
    WriteFile(Path, C.Content);
    TKovaFile File;
    File.BytesOnly = BytesOnly;
    EXPECT_EQ(File.Open(Path), C.Result);
    // Bytes that failed their check must not stay behind for a caller to use.
    EXPECT_EQ(File.GffBytes.Size, 0u);
    EXPECT_EQ(File.LastResult, C.Result);
    EXPECT_EQ(File.Kind, C.Kind);
    EXPECT_FALSE(File.IsOpen);
    EXPECT_FALSE(File.IsGff());
    EXPECT_FALSE(File.IsContainer());
    EXPECT_EQ(File.Gff, nullptr);
    EXPECT_EQ(File.Erf, nullptr);
    // After a failed open there is nothing to write, and the check behind the loop makes sure that
    // no file was made.
    EXPECT_EQ(File.Save(Folder + "/out"), rcNoFile);
  }
  EXPECT_FALSE(fs::exists(Folder + "/out"));

  // A folder exists but cannot be read as a file.
  TKovaFile File;
  EXPECT_EQ(File.Open(Folder), rcFileError);
  EXPECT_EQ(File.Kind, ftUnknown);
  EXPECT_FALSE(File.IsOpen);
}

TEST(KovaOpen, MissingFileStillReportsProgress)
{
  std::vector<TProgressCall> Calls;
  TKovaFile File;
  // The result alone tells that the file is missing: the messages for start and end come as for a
  // good file, so a progress display is always closed again here.
  EXPECT_EQ(File.Open(MakeTempFolder("kova-missing") + "/none.dlg", rmFull, Recorder(Calls)), rcNoFile);
  EXPECT_EQ(File.LastResult, rcNoFile);
  EXPECT_FALSE(File.IsOpen);
  EXPECT_EQ(File.Kind, ftUnknown);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Stage, 0);
  EXPECT_EQ(Calls[0].Text, "(Opening)");
  EXPECT_EQ(Calls[0].Sender, &File);
  EXPECT_EQ(Calls[1].Stage, 2);
  EXPECT_EQ(Calls[1].Text, "(Done!)");

  // An empty name counts as a missing file.
  EXPECT_EQ(File.Open(""), rcNoFile);
}

TEST(KovaOpen, ContainerProgressIsHandedThrough)
{
  NEED_FIXTURES();
  std::vector<TProgressCall> Calls;
  TKovaFile File;
  ASSERT_EQ(File.Open(FixturePath(SampleMod), rmFull, Recorder(Calls)), rcOK);
  // Two messages come from the opener, for start and end, one from the container as it begins, and
  // one for each of the 22 resources.
  ASSERT_EQ(Calls.size(), 2u + 1u + 22u);
  EXPECT_EQ(Calls.front().Text, "(Opening)");
  EXPECT_EQ(Calls[1].Text, "(Examining) ");
  // The opener hands its callback on to the container, which reports under its own name. A
  // callback must therefore not take the sender for a TKovaFile.
  EXPECT_EQ(Calls[1].Sender, File.Erf.get());
  EXPECT_EQ(Calls[2].Stage, 1);
  EXPECT_EQ(Calls[2].Text, "module.IFO");
  EXPECT_EQ(Calls.back().Stage, 2);
  EXPECT_EQ(Calls.back().Text, "(Done!)");
}

TEST(KovaOpen, ReopeningReplacesWhatWasHeld)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath("dlg/1to4.dlg"));
  ASSERT_NE(File.Gff, nullptr);
  TDestroyWatch Watch;
  // The count shows that the old tree is really destroyed by the next Open, and not just that Gff
  // has changed.
  Watch.Watch(File.Gff);

  ASSERT_EQ(File.Open(FixturePath(SampleMod)), rcOK);
  EXPECT_EQ(Watch.Destroyed, 1);
  EXPECT_EQ(File.Gff, nullptr);
  EXPECT_TRUE(File.IsContainer());

  // A failed open leaves nothing of the container behind.
  EXPECT_EQ(File.Open(FixturePath("no/such/file.mod")), rcNoFile);
  EXPECT_EQ(File.Erf, nullptr);
  EXPECT_FALSE(File.IsOpen);
}

// --- picking ----------------------------------------------------------------------

TEST(KovaPick, TheSixDialogsLoad)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath(SampleMod));
  for (const auto& Name : SampleDialogs) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(File.PickResource(Name + ".dlg"), rcOK);
    EXPECT_EQ(File.LastResult, rcOK);
    EXPECT_EQ(File.ResRef, Name);
    EXPECT_EQ(File.ResExt, "DLG");
    ASSERT_NE(File.Gff, nullptr);
    EXPECT_EQ(File.Gff->FileType, "DLG ");
    EXPECT_EQ(TreeBytes(*File.Gff), FixtureTree("dlg/" + Name + ".dlg"));
    // Gff is the resource's own tree and not a copy, so edits through the opener reach what the
    // container holds.
    EXPECT_EQ(File.Gff, File.Erf->FindResource(Name + ".dlg")->Gff.get());
  }
}

TEST(KovaPick, SameResourceTwiceIsParsedOnce)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath(SampleMod));
  // Names match whatever their case: this pick and "1TO4.dlg" below find the same resource.
  ASSERT_EQ(File.PickResource("1to4.DLG"), rcOK);
  TGffFile* First = File.Gff;
  // A change made through the first pick is still there at the second.
  File.GetField("EndConversation")->SetAsString("changed");
  ASSERT_EQ(File.PickResource("shroom1.dlg"), rcOK);
  ASSERT_EQ(File.PickResource("1TO4.dlg"), rcOK);
  // The same pointer means that the resource was not parsed again, which would have lost the
  // change.
  EXPECT_EQ(File.Gff, First);
  EXPECT_EQ(File.GetField("EndConversation")->GetAsString(), "changed");
}

TEST(KovaPick, FailedPicksLeaveNoCurrentGff)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath(SampleMod));
  ASSERT_EQ(File.PickResource("wheelbarrow.dlg"), rcOK);
  TDestroyWatch Watch;
  Watch.Watch(File.Gff);

  // A name that is not found clears Gff, ResRef and ResExt, so the dialog picked before cannot be
  // mistaken for the new pick.
  EXPECT_EQ(File.PickResource("nosuch.dlg"), rcNotFound);
  EXPECT_EQ(File.LastResult, rcNotFound);
  EXPECT_EQ(File.Gff, nullptr);
  EXPECT_EQ(File.ResRef, "");
  EXPECT_EQ(File.ResExt, "");
  // The dialog picked before belongs to its resource and stays parsed.
  EXPECT_EQ(Watch.Destroyed, 0);

  // The name exists, the type does not.
  EXPECT_EQ(File.PickResource("wheelbarrow.nss"), rcNotFound);
  EXPECT_EQ(File.PickResource(""), rcNotFound);

  // A script is no GFF: the pick names it but holds nothing, and says so again.
  for (int Round = 0; Round < 2; ++Round) {
    EXPECT_EQ(File.PickResource("pgs_mssngr_rem.nss"), rcNotGff);
    EXPECT_EQ(File.LastResult, rcNotGff);
    EXPECT_EQ(File.ResRef, "pgs_mssngr_rem");
    EXPECT_EQ(File.ResExt, "NSS");
    EXPECT_EQ(File.Gff, nullptr);
  }
  EXPECT_TRUE(File.IsContainer());
  // Counting starts anew, so the 1 below belongs to Close alone: closing frees the container and,
  // with it, the tree of the first pick.
  Watch.Destroyed = 0;
  File.Close();
  EXPECT_EQ(Watch.Destroyed, 1);
}

// Picked by their bytes, resources are checked as a parse checks them and
// nothing is parsed; a resource parsed before gives its tree as ever.
TEST(KovaPick, BytesOnlyKeepsTheBytesAndTheResults)
{
  NEED_FIXTURES();
  TKovaFile File;
  File.BytesOnly = true;
  ASSERT_EQ(File.Open(FixturePath(SampleMod)), rcOK);
  for (const auto& Name : SampleDialogs) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(File.PickResource(Name + ".dlg"), rcOK);
    EXPECT_EQ(File.ResRef, Name);
    EXPECT_EQ(File.Gff, nullptr);
    const TErfStruct* Res = File.Erf->FindResource(Name + ".dlg");
    // The resource itself must stay unparsed as well, or reading by bytes would save nothing.
    EXPECT_EQ(Res->Gff, nullptr);
    const std::span<const uint8_t> Bytes = Res->Data.Bytes();
    ASSERT_EQ(File.GffBytes.Size, Bytes.size());
    EXPECT_TRUE(std::equal(Bytes.begin(), Bytes.end(), File.GffBytes.Data()));
  }
  // A failed pick also empties GffBytes, which still held the last dialog.
  EXPECT_EQ(File.PickResource("nosuch.dlg"), rcNotFound);
  EXPECT_EQ(File.GffBytes.Size, 0u);
  EXPECT_EQ(File.PickResource("pgs_mssngr_rem.nss"), rcNotGff);
  EXPECT_EQ(File.GffBytes.Size, 0u);

  // Parses the resource without the opener. The pick then hands out that tree and leaves GffBytes
  // empty: a successful pick fills one of the two, not both.
  ASSERT_EQ(File.Erf->FindResource("1to4.dlg")->LoadGff(), rcOK);
  EXPECT_EQ(File.PickResource("1to4.dlg"), rcOK);
  EXPECT_EQ(File.Gff, File.Erf->FindResource("1to4.dlg")->Gff.get());
  EXPECT_EQ(File.GffBytes.Size, 0u);
}

TEST(KovaPick, ByPosition)
{
  NEED_FIXTURES();
  TKovaFile File(FixturePath(SampleMod));
  // Positions run from 0 to 21. -1 gives the last resource, the same as 21, and 22 is already one
  // too many. A sign is allowed before the digits, as in +7.
  struct TCase
  {
    const char* Name;
    TResultCode Result;
    const char* ResRef;
    const char* ResExt;
  } Cases[] = {
      {"0", rcOK, "module", "IFO"},
      {"1", rcOK, "wheelbarrow", "DLG"},
      {"+7", rcOK, "1to4", "DLG"},
      {"-1", rcNotGff, "ta_merch_dibbler", "NCS"},
      {"-2", rcOK, "module", "IFO"},
      {"21", rcNotGff, "ta_merch_dibbler", "NCS"},
      {"22", rcNotFound, "", ""},
      {"99999999999", rcNotFound, "", ""}, // too large for a position: a name
      {"acidgolem", rcOK, "acidgolem", "UTC"},
      // A bare name is the first resource of that name, of any type.
      {"lot_musheattest", rcNotGff, "lot_musheattest", "NSS"},
      {"lot_musheattest.ncs", rcNotGff, "lot_musheattest", "NCS"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(File.PickResource(C.Name), C.Result);
    EXPECT_EQ(File.ResRef, C.ResRef);
    EXPECT_EQ(File.ResExt, C.ResExt);
    // Good and bad picks alternate in the table, so a tree left over from the case before would
    // show here.
    EXPECT_EQ(File.Gff != nullptr, C.Result == rcOK);
  }
}

TEST(KovaPick, OnlyDecimalDigitsPickByPosition)
{
  // Names a container from elsewhere may hold, which look like numbers in
  // other notations: each picks the resource of that name.
  auto File = TKovaFile::CreateNew(ftERF, {});
  // The order gives the positions: "one" is at 1 and "1e0" is the last, at 4. The name "one" tells
  // a pick by position from a pick of "$1" or "0x1" by name.
  for (const char* Name : {"zero", "one", "$1", "0x1", "1e0"}) {
    // Three bytes that are no GFF. A pick that finds its resource therefore ends in rcNotGff, and
    // one that finds none in rcNotFound.
    TMemoryStream Bytes(std::vector<uint8_t>{1, 2, 3});
    ASSERT_NE(File->Erf->AddStream(&Bytes, Name, "DLG"), nullptr);
  }
  // "$1", "0x1" and "1e0" would all be the number 1 to a generous parser and would pick "one". A
  // space before or behind the digit makes it neither a position nor a known name.
  const struct
  {
    const char* Name;
    const char* Picked; // nullptr: none
  } Cases[] = {
      {"1", "one"},   {"+1", "one"},  {"-1", "1e0"}, {"$1", "$1"},   {"0x1", "0x1"},
      {"0X1", "0x1"}, {"1e0", "1e0"}, {" 1", nullptr}, {"1 ", nullptr}, {"$", nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TResultCode Result = File->PickResource(C.Name);
    if (C.Picked) {
      EXPECT_EQ(Result, rcNotGff);
      EXPECT_EQ(File->ResRef, C.Picked);
    } else {
      EXPECT_EQ(Result, rcNotFound);
      EXPECT_EQ(File->ResRef, "");
    }
  }
}

TEST(KovaPick, NeedsAContainer)
{
  NEED_FIXTURES();
  TKovaFile Dialog(FixturePath("dlg/1to4.dlg"));
  // Without a container the pick is refused before anything changes, so the dialog's own tree
  // stays current. Inside a container a failed pick would have cleared it.
  TGffFile* Own = Dialog.Gff;
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(Dialog.PickResource("0"), rcNotContainer);
  EXPECT_EQ(Dialog.LastResult, rcNotContainer);
  EXPECT_EQ(Dialog.Gff, Own);
  EXPECT_TRUE(Dialog.IsOpen);

  TKovaFile Closed;
  EXPECT_EQ(Closed.PickResource("1to4.dlg"), rcNotContainer);
  EXPECT_EQ(Closed.LastResult, rcNotContainer);
}

TEST(KovaPick, WhoeverDestroysThePickedTreeLeavesNoDanglingGff)
{
  NEED_FIXTURES();
  {
    TKovaFile File(FixturePath(SampleMod));
    ASSERT_EQ(File.PickResource("1to4.dlg"), rcOK);
    // Here the container destroys the tree, not the opener. The opener must learn of it and clear
    // Gff, or the pointer would dangle.
    File.Erf->UnloadResource(File.Erf->FindResource("1to4.dlg"));
    EXPECT_EQ(File.Gff, nullptr);
    ASSERT_EQ(File.PickResource("1to4.dlg"), rcOK);
    // Removing the resource destroys its tree on another path, with the same duty for the opener.
    ASSERT_EQ(File.Erf->RemoveResources("1to4.dlg"), rcOK);
    EXPECT_EQ(File.Gff, nullptr);
    EXPECT_EQ(File.GetField("EndConversation"), nullptr);
  }
  // Destroying the opener frees the container and the picked tree with it.
  TDestroyWatch Watch;
  // File is made after Watch, so Watch is still alive when the tree announces its end.
  auto File = std::make_unique<TKovaFile>(FixturePath(SampleMod));
  ASSERT_EQ(File->PickResource("shroom1.dlg"), rcOK);
  Watch.Watch(File->Gff);
  File.reset();
  EXPECT_EQ(Watch.Destroyed, 1);
}

// --- closing ------------------------------------------------------------------------

TEST(KovaClose, ResetsAndAnnounces)
{
  NEED_FIXTURES();
  // Notes the order of the two events. It detaches from both only on destruction, so it keeps
  // hearing each close until then.
  struct TListener : TObject
  {
    std::vector<std::string> Heard;
    void Closing(TObject*) { Heard.push_back("close"); }
    void Destroying(TObject* Sender)
    {
      Heard.push_back("destroy");
      auto* File = static_cast<TKovaFile*>(Sender);
      File->OnClose.Detach<&TListener::Closing>(this);
      File->OnDestroy.Detach<&TListener::Destroying>(this);
    }
  } Listener;

  auto File = std::make_unique<TKovaFile>(FixturePath(SampleMod));
  File->OnClose.Attach<&TListener::Closing>(&Listener);
  File->OnDestroy.Attach<&TListener::Destroying>(&Listener);
  ASSERT_EQ(File->PickResource("1to4.dlg"), rcOK);
  File->Close();
  EXPECT_EQ(File->Erf, nullptr);
  EXPECT_EQ(File->Gff, nullptr);
  EXPECT_EQ(File->FileName, "");
  EXPECT_EQ(File->Kind, ftUnknown);
  EXPECT_FALSE(File->IsOpen);
  // A closed opener reports rcNoFile, not the rcOK of its last pick.
  EXPECT_EQ(File->LastResult, rcNoFile);
  EXPECT_EQ(File->ResRef, "");
  EXPECT_EQ(File->ResExt, "");

  ASSERT_EQ(File->Open(FixturePath("dlg/1to4.dlg")), rcOK);
  File.reset();
  // Three closes: the call above, the one that Open makes before it reads, even with nothing open,
  // and the one on destruction, which comes before "destroy". The constructor's own Open ran
  // before the listener was attached.
  EXPECT_EQ(Listener.Heard, (std::vector<std::string>{"close", "close", "close", "destroy"}));
}

// --- creating new files ----------------------------------------------------------

TEST(KovaCreateNew, EmptyGff)
{
  auto File = TKovaFile::CreateNew(ftGFF, "");
  EXPECT_TRUE(File->IsOpen);
  EXPECT_TRUE(File->IsGff());
  EXPECT_EQ(File->Kind, ftGFF);
  ASSERT_NE(File->Gff, nullptr);
  EXPECT_TRUE(File->Gff->Loaded);
  EXPECT_EQ(File->Gff->RootStruct->Count(), 0);
  EXPECT_EQ(File->ReadMode, 0);
  EXPECT_EQ(File->LastResult, 0);

  // A tree built in it saves and opens again.
  File->Gff->FileType = "DLG ";
  File->Gff->SetFieldString(gffString, "Greeting", "hello");
  const std::string Path = MakeTempFolder("kova-new-gff") + "/new.dlg";
  ASSERT_EQ(File->Save(Path), rcOK);
  // Saving under a name makes it the name of the open file, to be used by a later Save().
  EXPECT_EQ(File->FileName, Path);
  TKovaFile Again(Path);
  ASSERT_EQ(Again.LastResult, rcOK);
  EXPECT_EQ(Again.Kind, ftDLG);
  EXPECT_EQ(Again.GetField("Greeting")->GetAsString(), "hello");
}

TEST(KovaCreateNew, KindsThatAreNotMadeGiveAClosedOpener)
{
  // A container or dialog kind is no exception: ftMOD and ftDLG give a closed opener too. It keeps
  // the kind it was asked for but holds nothing.
  for (const TKovaFileType Kind : {ftMOD, ftDLG, ftHAK, ftUnknown, ftXML}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    auto File = TKovaFile::CreateNew(Kind, "x");
    EXPECT_FALSE(File->IsOpen);
    EXPECT_EQ(File->Kind, Kind);
    EXPECT_EQ(File->Gff, nullptr);
    EXPECT_EQ(File->Erf, nullptr);
    EXPECT_EQ(File->Stream, nullptr);
    EXPECT_FALSE(File->IsContainer());
    EXPECT_FALSE(File->IsGff());
    EXPECT_EQ(File->Save(), rcNoFile);
  }
  // Neither CreateNew nor the refused Save may have made a file of that name in the working
  // folder.
  EXPECT_FALSE(fs::exists("x"));
}

TEST(KovaCreateNew, ContainerSavesWithASignatureOfItsOwn)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-new-erf");
  const std::string Path = Folder + "/new.erf";
  auto File = TKovaFile::CreateNew(ftERF, Path);
  EXPECT_TRUE(File->IsOpen);
  EXPECT_TRUE(File->IsContainer());
  ASSERT_NE(File->Erf, nullptr);
  EXPECT_TRUE(File->Erf->Loaded);
  EXPECT_EQ(File->Erf->FileName, Path);
  EXPECT_EQ(File->Gff, nullptr);
  // rcNotFound and not rcNotContainer: the container is there, it just has nothing at position 0.
  EXPECT_EQ(File->PickResource("0"), rcNotFound);

  // Empty, it is the bare header.
  ASSERT_EQ(File->Save(), rcOK);
  std::vector<uint8_t> Saved = ReadFile(Path);
  // 160 bytes are the header alone, with no keys or resources behind it.
  ASSERT_EQ(Saved.size(), 160u);
  EXPECT_EQ(std::string(Saved.begin(), Saved.begin() + 8), "ERF V1.0");
  TKovaFile Empty(Path);
  EXPECT_EQ(Empty.LastResult, rcOK);
  EXPECT_EQ(Empty.Kind, ftERF);
  EXPECT_EQ(Empty.Erf->Count(), 0);

  TKovaFile Dialog(FixturePath("dlg/1to4.dlg"));
  // Takes a tree that another opener has read. The comparison at the end shows that it survives
  // the way through the container unchanged.
  ASSERT_NE(File->Erf->AddGff(Dialog.Gff, "intro", "DLG"), nullptr);
  ASSERT_EQ(File->Save(), rcOK);
  Saved = ReadFile(Path);
  EXPECT_EQ(std::string(Saved.begin(), Saved.begin() + 8), "ERF V1.0");
  TKovaFile Again(Path);
  ASSERT_EQ(Again.LastResult, rcOK);
  EXPECT_EQ(Again.Kind, ftERF);
  ASSERT_EQ(Again.PickResource("intro.dlg"), rcOK);
  EXPECT_EQ(TreeBytes(*Again.Gff), FixtureTree("dlg/1to4.dlg"));
}

TEST(KovaCreateNew, TextFile)
{
  const std::string Folder = MakeTempFolder("kova-new-text");
  // None of the folders below the temporary one exist yet; CreateNew has to make them.
  const std::string Path = Folder + "/made/on/the/way/notes.txt";
  auto File = TKovaFile::CreateNew(ftText, Path);
  EXPECT_TRUE(File->IsOpen);
  EXPECT_TRUE(File->IsTextFile());
  EXPECT_NE(File->Stream, nullptr);
  // The file is there as soon as it is created, before the first Save.
  EXPECT_TRUE(fs::exists(Path));
  EXPECT_EQ(File->Save(), rcOK);
  File.reset(); // frees the stream

  // An existing file is emptied.
  WriteFile(Path, Bytes({'o', 'l', 'd'}));
  File = TKovaFile::CreateNew(ftText, Path);
  EXPECT_TRUE(File->IsOpen);
  File->Close();
  EXPECT_EQ(fs::file_size(Path), 0u);

  // A folder cannot be made below a file.
  File = TKovaFile::CreateNew(ftText, Path + "/below/notes.txt");
  EXPECT_FALSE(File->IsOpen);
  EXPECT_EQ(File->Stream, nullptr);
  EXPECT_FALSE(File->IsTextFile());
}

// --- saving --------------------------------------------------------------------

TEST(KovaSave, EveryFixtureDialogRoundTrips)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-save-dlg");
  for (const auto& Name : FixtureFiles("dlg")) {
    SCOPED_TRACE(Name);
    TKovaFile File(FixturePath("dlg/" + Name));
    ASSERT_EQ(File.LastResult, rcOK);
    const std::string Out = Folder + "/" + Name;
    ASSERT_EQ(File.Save(Out), rcOK);
    // The opener now stands for the copy, so a second Save() would not touch the fixture.
    EXPECT_EQ(File.FileName, Out);
    TKovaFile Again(Out);
    ASSERT_EQ(Again.LastResult, rcOK);
    EXPECT_EQ(Again.Kind, ftDLG);
    EXPECT_EQ(TreeBytes(*Again.Gff), FixtureTree("dlg/" + Name));
  }
}

TEST(KovaSave, ContainerRoundTrips)
{
  NEED_FIXTURES();
  const std::string Out = MakeTempFolder("kova-save-mod") + "/copy.mod";
  TKovaFile File(FixturePath(SampleMod));
  // Picking parses this resource before the save. It is not changed, so its data must come out as
  // in the original, like that of the resources never parsed.
  ASSERT_EQ(File.PickResource("ta_dibbler.dlg"), rcOK);
  ASSERT_EQ(File.Save(Out), rcOK);

  // Opened afresh from the fixture, since File has a parsed tree and now carries the name of the
  // copy.
  TKovaFile Original(FixturePath(SampleMod));
  TKovaFile Copy(Out);
  ASSERT_EQ(Copy.LastResult, rcOK);
  EXPECT_EQ(Copy.Kind, ftMOD);
  EXPECT_EQ(Copy.Erf->FileType, "MOD ");
  EXPECT_EQ(Copy.Erf->Version, "V1.0");
  ASSERT_EQ(Copy.Erf->Count(), Original.Erf->Count());
  // Walks both containers in step. The counts were found equal above, so neither list ends early
  // and leaves resources unchecked.
  for (TErfStruct *A = Original.Erf->First(), *B = Copy.Erf->First(); A && B; A = A->Next(), B = B->Next()) {
    SCOPED_TRACE(A->ResRef + "." + A->ResExt);
    EXPECT_EQ(B->ResRef, A->ResRef);
    EXPECT_EQ(B->ResTypeId, A->ResTypeId);
    EXPECT_EQ(Held(B->Data), Held(A->Data));
  }
}

TEST(KovaSave, ContainerOverItsOwnFile)
{
  NEED_FIXTURES();
  const std::string Path = MakeTempFolder("kova-save-over") + "/sample.mod";
  // Works on a copy, because the test writes over the file it has opened.
  WriteFile(Path, ReadFixture(SampleMod));
  {
    TKovaFile File(Path);
    ASSERT_EQ(File.PickResource("1to4.dlg"), rcOK);
    File.GetField("EndConversation")->SetAsString("bye_script");
    // The target is the very file the container was opened from, so the untouched resources must
    // be written in full before the old content is lost.
    ASSERT_EQ(File.Save(), rcOK);
    EXPECT_EQ(File.FileName, Path);
    // The opener holds what it held before.
    ASSERT_NE(File.Gff, nullptr);
    EXPECT_EQ(File.GetField("EndConversation")->GetAsString(), "bye_script");
  }
  TKovaFile Original(FixturePath(SampleMod));
  TKovaFile Saved(Path);
  ASSERT_EQ(Saved.LastResult, rcOK);
  ASSERT_EQ(Saved.Erf->Count(), 22);
  for (TErfStruct *A = Original.Erf->First(), *B = Saved.Erf->First(); A && B; A = A->Next(), B = B->Next()) {
    SCOPED_TRACE(A->ResRef + "." + A->ResExt);
    EXPECT_EQ(B->ResRef, A->ResRef);
    // Only the edited dialog may differ; a change in one resource must not spill into its
    // neighbours.
    if (A->ResRef != "1to4") {
      EXPECT_EQ(Held(B->Data), Held(A->Data));
    }
  }
  ASSERT_EQ(Saved.PickResource("1to4.dlg"), rcOK);
  EXPECT_EQ(Saved.GetField("EndConversation")->GetAsString(), "bye_script");
}

TEST(KovaSave, FailureLeavesTheTargetAndReportsTheWriter)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-save-fail");
  // A plain file used as if it were a folder: no path below it can be written, whatever rights the
  // user has.
  const std::string Blocker = Folder + "/file";
  WriteFile(Blocker, Bytes({1, 2, 3}));
  TKovaFile Mod(FixturePath(SampleMod));
  EXPECT_EQ(Mod.Save(Blocker + "/inside.mod"), rcFileError);
  TKovaFile Dialog(FixturePath("dlg/1to4.dlg"));
  EXPECT_EQ(Dialog.Save(Blocker + "/inside.dlg"), rcFileError);
  EXPECT_EQ(ReadFile(Blocker), Bytes({1, 2, 3}));

  TKovaFile Closed;
  // A closed opener refuses and does not take over the name it was given.
  EXPECT_EQ(Closed.Save(Folder + "/closed.dlg"), rcNoFile);
  EXPECT_EQ(Closed.FileName, "");
  EXPECT_FALSE(fs::exists(Folder + "/closed.dlg"));
}

TEST(KovaSave, FilesWithoutWriteAccessAreKeptWhole)
{
  NEED_FIXTURES();
  // Every way of writing a file refuses one that may not be written, even in
  // a folder where anyone may create files.
  const std::string Folder = MakeTempFolder("kova-rights");
  // With a folder open to everyone, making a new file and renaming it over the old one would work.
  // The refusal has to come from the rights of the target itself.
  fs::permissions(Folder, fs::perms::all);
  const std::string Mod = Folder + "/m.mod", Dlg = Folder + "/d.dlg", Exported = Folder + "/1to4.DLG";
  WriteFile(Mod, ReadFixture(SampleMod));
  WriteFile(Dlg, ReadFixture("dlg/1to4.dlg"));
  WriteFile(Exported, Bytes({7}));
  for (const auto& Name : {Mod, Dlg, Exported})
    fs::permissions(Name, fs::perms(0444));

  // Run without privileges, since root may write files of mode 0444. Each way of writing sets its
  // own bit, so the result tells which went wrong: 5 would mean the container and the export.
  const int Failures = AsUnprivileged([&] {
    int Wrong = 0;
    TKovaFile Container(Mod), Dialog(Dlg);
    Wrong |= Container.Save() != rcFileError ? 1 : 0;
    Wrong |= Dialog.Save() != rcFileError ? 2 : 0;
    // The export is given no folder and writes to the working one, where 1to4.DLG already lies
    // write-protected.
    if (::chdir(Folder.c_str()) != 0 || !Container.Erf ||
        Container.Erf->ProcessResources("1to4.dlg", eaExport) != rcFileError)
      Wrong |= 4;
    return Wrong;
  });
  EXPECT_EQ(Failures, 0);
  EXPECT_EQ(ReadFile(Mod), ReadFixture(SampleMod));
  EXPECT_EQ(ReadFile(Dlg), ReadFixture("dlg/1to4.dlg"));
  EXPECT_EQ(ReadFile(Exported), Bytes({7}));
  size_t Files = 0;
  for (const auto& E : fs::directory_iterator(Folder)) {
    ++Files;
    EXPECT_EQ(E.status().permissions() & fs::perms::all, fs::perms(0444)) << E.path();
  }
  // Exactly the three files from the start: a refused save must not leave a temporary file behind.
  EXPECT_EQ(Files, 3u);
}

TEST(KovaSave, ATruncatedContainerIsNotSavedOverItsFile)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-cut");
  auto Cut = ReadFixture(SampleMod);
  Cut.resize(Cut.size() - 100); // the last resource is cut short
  const std::string Path = Folder + "/cut.mod";
  WriteFile(Path, Cut);

  TKovaFile File(Path);
  // A container with a resource cut short still opens as good. LeftOut is what tells that 1 of the
  // 22 is missing.
  ASSERT_EQ(File.LastResult, rcOK);
  EXPECT_EQ(File.Erf->Count(), 21);
  EXPECT_EQ(File.Erf->LeftOut(), 1);
  EXPECT_EQ(File.Erf->FileName, Path);
  // Writing the 21 remaining resources over the file would destroy what is left of the last one,
  // so Save refuses, with or without the name given.
  EXPECT_EQ(File.Save(), rcTruncated);
  EXPECT_EQ(File.Save(Path), rcTruncated);
  EXPECT_EQ(ReadFile(Path), Cut);
  // What is left may still be rescued into another file.
  EXPECT_EQ(File.Save(Folder + "/rescued.mod"), rcOK);
  TKovaFile Rescued(Folder + "/rescued.mod");
  EXPECT_EQ(Rescued.Erf->Count(), 21);
  // The rescued file is complete in itself, so it is no longer marked as missing something.
  EXPECT_EQ(Rescued.Erf->LeftOut(), 0);
}

TEST(KovaOpen, HugeFilesAreRefusedBeforeTheyAreRead)
{
  // Sparse files: as long as they say, without taking the disk or memory.
  const std::string Folder = MakeTempFolder("kova-huge");
  // Writes the head and then stretches the file to Size; the added part reads as zeros and takes
  // hardly any disk where sparse files are supported.
  auto Sparse = [&](const std::string& Name, std::vector<uint8_t> Head, uint64_t Size) {
    const std::string Path = Folder + "/" + Name;
    WriteFile(Path, Head);
    fs::resize_file(Path, Size);
    return Path;
  };
  std::vector<uint8_t> ModHeader;
  PutText(ModHeader, "MOD V1.0");
  ModHeader.resize(160, 0);
  // The kind is taken from the first bytes before the size matters: 100 GiB of zeros are merely
  // unknown, while a container one byte over 4 GiB and a dialog of 5 GiB keep their kind and fail
  // with rcFileError.
  struct TCase
  {
    std::string Path;
    TResultCode Result;
    TKovaFileType Kind;
  } Cases[] = {
      {Sparse("zeros.bin", {}, uint64_t(100) << 30), rcUnknownKind, ftUnknown},
      {Sparse("big.mod", ModHeader, (uint64_t(4) << 30) + 1), rcFileError, ftMOD},
      {Sparse("big.dlg", TruncatedDlg(), uint64_t(5) << 30), rcFileError, ftDLG},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    TKovaFile File;
    EXPECT_EQ(File.Open(C.Path), C.Result);
    EXPECT_EQ(File.Kind, C.Kind);
    EXPECT_FALSE(File.IsOpen);
  }
}

// A file that opens a JSON object is the JSON form whatever its name; its
// kind is its "__data_type", and Save writes it back in that form.
TEST(KovaOpen, JsonFormByItsContent)
{
  const std::string Folder = MakeTempFolder("kovajsonopen");
  const std::string Text = "{\n  \"__data_type\": \"DLG \",\n  \"Delay\": {\n    \"type\": \"dword\",\n"
                           "    \"value\": 7\n  }\n}\n";
  // The ending says nothing about JSON, so only the content can lead to the right reader.
  const std::string Named = Folder + "/any_name.bin";
  ASSERT_TRUE(SaveFileSafely(Named, reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
  TKovaFile File;
  ASSERT_EQ(File.Open(Named), rcOK);
  EXPECT_TRUE(File.IsGff());
  EXPECT_TRUE(File.IsJson);
  EXPECT_EQ(File.Kind, ftDLG);
  ASSERT_NE(File.GetField("Delay"), nullptr);
  EXPECT_EQ(File.GetField("Delay")->GetAsDWord(), 7u);
  File.GetField("Delay")->SetAsInteger(8);
  ASSERT_EQ(File.Save(Folder + "/saved.dlg.json"), rcOK);
  std::vector<uint8_t> Saved;
  ASSERT_TRUE(ReadWholeFile(Folder + "/saved.dlg.json", Saved));
  std::string Expected = Text;
  // The first "7" in the text is the value. The rest must come back byte for byte, with the same
  // indentation, order and final line break.
  Expected.replace(Expected.find("7"), 1, "8");
  EXPECT_EQ(std::string(Saved.begin(), Saved.end()), Expected);

  // Bad JSON: rcBadJson, the reason kept, nothing open.
  const std::string Bad = Folder + "/bad.dlg.json";
  const std::string BadText = "{\"__data_type\": \"DLG \", \"A\": {\"type\": \"nothing\", \"value\": 1}}";
  ASSERT_TRUE(SaveFileSafely(Bad, reinterpret_cast<const uint8_t*>(BadText.data()), BadText.size()));
  // The same opener still held the good file, so this also checks that a failed open drops it.
  EXPECT_EQ(File.Open(Bad), rcBadJson);
  EXPECT_FALSE(File.IsOpen);
  EXPECT_EQ(File.Gff, nullptr);
  // Columns count from 1: column 39 is the opening quote of "nothing", the value at fault, and not
  // the start of field A.
  EXPECT_EQ(File.JsonError.Message(), "line 1, column 39, field A: unknown type \"nothing\"");
  // Anything else that is no GFF is still unknown.
  const std::string Other = Folder + "/other.txt";
  ASSERT_TRUE(SaveFileSafely(Other, reinterpret_cast<const uint8_t*>("hello"), 5));
  EXPECT_EQ(File.Open(Other), rcUnknownKind);
}
