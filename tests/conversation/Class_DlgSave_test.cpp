/*
 * Saves one-line conversations as single files and into containers, then checks the open
 * container, the file on disk, or both. The helpers build the input, list a container's resources
 * in order and read a conversation back through a newly opened file. A successful save into a
 * container leaves exactly one dialog of the name, placed last; a refused or failed one leaves the
 * open container's resources as they were.
 */
#include "Class_DlgSave.h"

#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "DlgTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A conversation of one line with Text.
std::unique_ptr<TDlgDoc> OneLine(const std::string& Text)
{
  auto Gff = MakeDlg({{0}}, {{Text}}, {});
  auto Doc = LoadDoc(Gff.get());
  // An ASSERT returns without a value, which a function with a result can't do, so a failed load
  // is only recorded here.
  EXPECT_EQ(Doc->Result, dlrOK);
  return Doc;
}

std::vector<uint8_t> DialogBytes(const std::string& Text)
{
  auto Doc = OneLine(Text);
  TMemoryStream Bytes;
  WriteDialogToStream(Doc->Tree, Doc->Values, &Bytes);
  return Bytes.Bytes();
}

struct TResource
{
  std::string Name;
  std::string Ext;
  std::vector<uint8_t> Bytes;
};

// Writes a container of these resources, in this order, to Path.
void WriteContainer(const std::string& Path, const std::vector<TResource>& Resources)
{
  TErfFile Erf;
  Erf.FileType = "MOD ";
  for (const auto& R : Resources) {
    TMemoryStream Bytes(R.Bytes);
    Erf.AddStream(&Bytes, R.Name, R.Ext);
  }
  ASSERT_EQ(Erf.SaveToFile(Path), rcOK);
}

// "name.EXT" of every resource, in container order.
std::vector<std::string> Names(const TErfFile& Erf)
{
  std::vector<std::string> Out;
  for (const TErfStruct* Res = Erf.First(); Res; Res = Res->Next())
    Out.push_back(Res->ResRef + "." + Res->ResExt);
  return Out;
}

std::vector<uint8_t> FileBytes(const std::string& Path)
{
  std::vector<uint8_t> Out;
  EXPECT_TRUE(ReadWholeFile(Path, Out)) << Path;
  return Out;
}

// The text of the first line of the conversation Name.dlg in the container at Path.
std::string FirstLineOf(const std::string& Path, const std::string& Name)
{
  // Opening the path anew reads what is on disk, whatever a container the test still holds open
  // has in memory.
  TKovaFile File(Path);
  if (File.PickResource(Name + ".dlg") != rcOK)
    return "(no such dialog)";
  TDlgTree Tree;
  TDlgFileValues Values;
  if (LoadDialogTree(File.Gff, Tree, Values) != dlrOK)
    return "(not a dialog)";
  // The first top-level node is the root without a line of its own; the node after it is the first
  // starting line.
  return TreeCaptionOf(*Tree.FirstTopLevel()->GetNext());
}

} // namespace

TEST(DlgSave, AsAFileWritesWhatTheWriterWrites)
{
  const std::string Folder = MakeTempFolder("dlgsave-file");
  auto Doc = OneLine("Hello.");
  TSaveError Error;
  ASSERT_EQ(SaveDialogAsFile(Doc->Tree, Doc->Values, Folder + "/hello.dlg", &Error), rcOK);
  EXPECT_EQ(FileBytes(Folder + "/hello.dlg"), DialogBytes("Hello."));

  EXPECT_EQ(SaveDialogAsFile(Doc->Tree, Doc->Values, Folder + "/missing/hello.dlg", &Error), rcFileError);
  EXPECT_EQ(Error.Failure, sfNoFolder);
  // The path names the folder itself, which exists, so the reason differs from the missing folder
  // above although the result is the same.
  EXPECT_EQ(SaveDialogAsFile(Doc->Tree, Doc->Values, Folder, &Error), rcFileError);
  EXPECT_EQ(Error.Failure, sfIsFolder);
}

TEST(DlgSave, IntoAContainerReplacesEveryDialogOfThatName)
{
  // Two conversations of the name "talk" (the second in capitals, as another
  // tool may have written it), and a script of that name that must stay.
  const std::string Path = MakeTempFolder("dlgsave-twice") + "/m.mod";
  WriteContainer(Path, {{"module", "IFO", {1}},
                        {"talk", "DLG", DialogBytes("First old.")},
                        {"other", "DLG", DialogBytes("Other.")},
                        {"TALK", "DLG", DialogBytes("Second old.")},
                        {"talk", "NSS", {2}}});
  {
    TKovaFile File(Path);
    auto Doc = OneLine("New.");
    ASSERT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, "talk"), rcOK);
    // Both talk.DLG and TALK.DLG are gone, although they differ in case and have another dialog
    // between them. The new one stands at the end, and talk.NSS stays because the extension counts
    // too.
    EXPECT_EQ(Names(*File.Erf),
              (std::vector<std::string>{"module.IFO", "other.DLG", "talk.NSS", "talk.DLG"}));
  }
  // File is destroyed by now, its block having ended, so this opens the saved container from disk.
  TKovaFile Again(Path);
  EXPECT_EQ(Names(*Again.Erf), (std::vector<std::string>{"module.IFO", "other.DLG", "talk.NSS", "talk.DLG"}));
  EXPECT_EQ(FirstLineOf(Path, "talk"), "New.");
  EXPECT_EQ(FirstLineOf(Path, "other"), "Other.");

  // Saved a second time, still exactly one.
  auto Doc = OneLine("Newer.");
  ASSERT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, Again, "talk"), rcOK);
  EXPECT_EQ(Names(*Again.Erf), (std::vector<std::string>{"module.IFO", "other.DLG", "talk.NSS", "talk.DLG"}));
  EXPECT_EQ(FirstLineOf(Path, "talk"), "Newer.");
}

TEST(DlgSave, NamesThatNoResourceCarriesAreRefused)
{
  const std::string Folder = MakeTempFolder("dlgsave-names");
  const std::string Path = Folder + "/m.mod";
  WriteContainer(Path, {{"talk", "DLG", DialogBytes("Old.")}});
  const std::vector<uint8_t> Before = FileBytes(Path);
  // The length 8 keeps the zero byte and what follows; without it the string would stop at "nul",
  // a name made of allowed letters only. Capitals are refused in a new name, and 17 characters are
  // one more than the longest name accepted below.
  const std::string Refused[] = {
      "a/b",      "../../evil", "has space", "", std::string("nul\0byte", 8), "ctl\x01", "tab\t",
      "x*?",      "dot.name",   "talk.dlg",  "Upper", "abcdefghijklmnopq" /* 17 */,
      "\xc5\xbc\xc3\xb3\xc5\x82w" /* "zolw" with its accents, in UTF-8 */, "caf\xe9" /* Latin-1 */,
      "-1",       "a-b",
  };
  TKovaFile File(Path);
  auto Doc = OneLine("New.");
  for (const std::string& Name : Refused) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, Name), rcBadResName);
    EXPECT_EQ(Names(*File.Erf), std::vector<std::string>{"talk.DLG"});
  }
  // Refusal has to come before anything is touched: neither the open container nor the file may
  // show a trace of it.
  EXPECT_FALSE(File.Erf->Modified);
  EXPECT_EQ(FileBytes(Path), Before);

  for (const std::string Name : {"abcdefghijklmnop", "a_1", "9"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, Name), rcOK);
    // A name of 16 characters, saved twice, is still one resource.
    EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, Name), rcOK);
    EXPECT_EQ(FirstLineOf(Path, Name), "New.");
  }
  TKovaFile Again(Path);
  EXPECT_EQ(Names(*Again.Erf),
            (std::vector<std::string>{"talk.DLG", "abcdefghijklmnop.DLG", "a_1.DLG", "9.DLG"}));
}

TEST(DlgSave, ATruncatedContainerIsRefusedAndKept)
{
  const std::string Path = MakeTempFolder("dlgsave-cut") + "/cut.mod";
  WriteContainer(Path, {{"talk", "DLG", DialogBytes("Old.")}, {"tail", "NSS", std::vector<uint8_t>(64, 'x')}});
  std::vector<uint8_t> Cut = FileBytes(Path);
  // Ten bytes off the end damage only the 64-byte tail.NSS, so opening leaves out that one
  // resource and still lists talk.DLG.
  Cut.resize(Cut.size() - 10);
  ASSERT_TRUE(SaveFileSafely(Path, Cut.data(), Cut.size()));

  TKovaFile File(Path);
  ASSERT_TRUE(File.IsContainer());
  ASSERT_EQ(File.Erf->LeftOut(), 1);
  auto Doc = OneLine("New.");
  // The open container no longer lists tail.NSS, so writing it back would lose what remains of it.
  // The save is refused even though talk.DLG itself is whole.
  EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, "talk"), rcTruncated);
  EXPECT_EQ(Names(*File.Erf), std::vector<std::string>{"talk.DLG"});
  EXPECT_EQ(FileBytes(Path), Cut);
}

TEST(DlgSave, AFailedWriteSaysWhyAndPutsTheContainerBack)
{
  // The container's folder goes away while it is open (a stick pulled out).
  const std::string Folder = MakeTempFolder("dlgsave-gone") + "/stick";
  fs::create_directory(Folder);
  const std::string Path = Folder + "/m.mod";
  WriteContainer(Path, {{"talk", "DLG", DialogBytes("A.")},
                        {"x", "NSS", {1}},
                        {"talk", "DLG", DialogBytes("B.")},
                        {"talk", "DLG", DialogBytes("C.")},
                        {"y", "NSS", {2}}});
  TKovaFile File(Path);
  // Pointers are kept rather than names, since three of the five resources are called talk.DLG and
  // a swap among them would not show in the names.
  const std::vector<TErfStruct*> Before = [&] {
    std::vector<TErfStruct*> Out;
    for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
      Out.push_back(Res);
    return Out;
  }();
  fs::remove_all(Folder);

  auto Doc = OneLine("New.");
  TSaveError Error;
  EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, "talk", {}, &Error), rcFileError);
  EXPECT_EQ(Error.Failure, sfNoFolder);
  std::vector<TErfStruct*> After;
  for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
    After.push_back(Res);
  EXPECT_EQ(After, Before) << "the very resources, in their old order";
  EXPECT_EQ(File.Erf->Count(), 5);
  EXPECT_FALSE(File.Erf->Modified);

  // Once the folder is back, the same save goes through.
  fs::create_directory(Folder);
  // The failed save must have put back all three old dialogs, as this one still has to find and
  // replace them: five resources become three.
  EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, File, "talk", {}, &Error), rcOK);
  EXPECT_EQ(Names(*File.Erf), (std::vector<std::string>{"x.NSS", "y.NSS", "talk.DLG"}));
}

TEST(DlgSave, OnlyAContainerTakesADialog)
{
  auto Doc = OneLine("New.");
  auto Standalone = TKovaFile::CreateNew(ftGFF, {});
  EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, *Standalone, "talk"), rcNotContainer);
  // A file object that was never opened gets the same answer as a lone GFF file.
  TKovaFile Closed;
  EXPECT_EQ(SaveDialogIntoContainer(Doc->Tree, Doc->Values, Closed, "talk"), rcNotContainer);
}
