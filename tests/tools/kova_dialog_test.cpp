/*
 * Runs the built kova program on conversations, containers and talk tables, and compares its
 * output, error text and exit status with exact expectations. Most inputs are made in temporary
 * folders through the library, and some come from fixtures, whose tests first call NEED_FIXTURES.
 * Saved files are checked against what the library itself writes for the same dialog. Throughout,
 * status 0 means success, 1 a command line with missing or surplus arguments, and 2 an input or
 * output that was refused.
 */
#include "Class_DlgCompare.h"
#include "Class_DlgSave.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Class_TlkWriter.h"
#include "Header_KovaErrors.h"
#include "ProgramRun.h"
#include "TestSupport.h"
#include "conversation/DlgTestSupport.h"
#include "ReferenceDlgWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

TRun Kova(std::initializer_list<std::string> Args)
{
  return RunProgram(KOVA_PROGRAM, Args);
}

const std::string SampleMod = FixturePath("mod/sample.mod");

std::vector<uint8_t> Bytes(TGffFile& Gff)
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out);
  return Out.Bytes();
}

// A conversation of one line with Text, as a file at Path.
void WriteDialog(const std::string& Path, const std::string& Text)
{
  // The first list names the starting entries by index, the second holds the entries and the third
  // the replies, so this is entry 0 alone with nothing below it.
  auto Gff = MakeDlg({{0}}, {{Text}}, {});
  // An ASSERT returns from the function it stands in without a value, so the helper has to be
  // void. It ends the helper only; the calling test goes on with the failure recorded.
  ASSERT_EQ(Gff->SaveToFile(Path), rcOK);
}

// What the library saves of the dialog file at Path.
std::vector<uint8_t> SavedBytes(const std::string& Path)
{
  TKovaFile File(Path);
  TDlgTree Tree;
  TDlgFileValues Values;
  // EXPECT is used here because the function returns a value, which an ASSERT would not allow.
  EXPECT_EQ(LoadDialogTree(File.Gff, Tree, Values), dlrOK);
  TMemoryStream Out;
  WriteDialogToStream(Tree, Values, &Out);
  return Out.Bytes();
}

// A container holding these resources ("name.ext" and its bytes), in order.
void WriteContainer(const std::string& Path,
                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Resources)
{
  TErfFile Erf;
  Erf.FileType = "MOD ";
  for (const auto& [Name, Data] : Resources) {
    TMemoryStream Stream(Data);
    // The first dot parts name and extension, whose case is passed on as written: "talk.DLG" gives
    // "talk" and "DLG". Every name in the list needs a dot.
    const size_t Dot = Name.find('.');
    Erf.AddStream(&Stream, Name.substr(0, Dot), Name.substr(Dot + 1));
  }
  ASSERT_EQ(Erf.SaveToFile(Path), rcOK);
}

std::vector<std::string> ResourceNames(const std::string& Path)
{
  TKovaFile File(Path);
  std::vector<std::string> Out;
  // A file that is no container has no resource list to walk and gives an empty result.
  if (File.IsContainer())
    for (const TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
      Out.push_back(Res->ResRef + "." + Res->ResExt);
  return Out;
}

} // namespace

// Compares the start of a fixture's tree in full, up to its second top reply. A line that leads
// back to an entry already shown is printed as a link with that entry's text and condition, and
// nothing is repeated below it, so a conversation that loops still ends.
TEST(KovaTree, PrintsTheConversationAsTheEditorShowsIt)
{
  NEED_FIXTURES();
  const TRun Run = Kova({"tree", FixturePath("dlg/carpa_chat.dlg")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.Out.substr(0, Run.Out.find("    reply \"Desarmar la carpa\"")),
            "Root\n"
            "  entry \"Qu\xc3\xa9 deseas hacer?\" condition=carpa_checkcaduc\n"
            "    reply \"Entrar a la carpa\"\n"
            "      entry \"Est\xc3\xa1s seguro?\"\n"
            "        reply \"S\xc3\xad\" action=carpa_entrar\n"
            "        reply \"No.\"\n"
            "          link \"Qu\xc3\xa9 deseas hacer?\" condition=carpa_checkcaduc\n");

  // A dialog picked from a container, by full or bare name, prints the same.
  const TRun File = Kova({"tree", FixturePath("dlg/pgs_messenger.dlg")});
  EXPECT_EQ(Kova({"tree", SampleMod + ":pgs_messenger.dlg"}).Out, File.Out);
  EXPECT_EQ(Kova({"tree", SampleMod + ":pgs_messenger"}).Out, File.Out);
  // The count shows that the outputs compared above hold a whole tree; two empty outputs would be
  // equal as well.
  EXPECT_EQ(std::count(File.Out.begin(), File.Out.end(), '\n'), 14);
}

TEST(KovaTree, DeepConversationsPrintTheirLevelPastTheIndentation)
{
  // A chain of 60 lines, written by the library.
  TDlgTree Tree;
  // Without a parent or data this makes the root; each later node becomes the child of the one
  // before it.
  TDlgTreeNode* Node = Tree.AddChild(nullptr, nullptr);
  for (int i = 0; i < 60; ++i) {
    auto D = std::make_unique<TDlgNode>();
    // Entries and replies must alternate down the chain, so odd-numbered lines are entries and
    // even-numbered ones replies.
    D->IsReply = i % 2 == 1;
    D->Text.SetString(0, "line " + std::to_string(i + 1));
    Node = Tree.AddChild(Node, std::move(D));
  }
  const std::string Path = MakeTempFolder("kova-tree-deep") + "/deep.dlg";
  ASSERT_EQ(BuildDialogGff(Tree, TDlgFileValues())->SaveToFile(Path), rcOK);
  const TRun Run = Kova({"tree", Path});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The leading line break pins the exact indentation. Without it, a line with more spaces would
  // match too.
  EXPECT_NE(Run.Out.find("\n" + std::string(78, ' ') + "entry \"line 39\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "reply \"line 40\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "[41] entry \"line 41\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "[60] reply \"line 60\"\n"), std::string::npos);
}

TEST(KovaTree, WhatIsNoConversationIsAnError)
{
  NEED_FIXTURES();
  // The folder is new and nothing creates this file, so opening it must fail. The resave below
  // also names it as the destination, and its source is refused first.
  const std::string Missing = MakeTempFolder("kova-tree") + "/none.dlg";
  const std::string Text = std::string(MURMELO_SOURCE_DIR) + "/CMakeLists.txt";
  struct TCase
  {
    std::string Argument;
    std::string Error;
  } Cases[] = {
      {SampleMod + ":module.ifo", SampleMod + ":module.ifo: Invalid or corrupt DLG"},
      {Text, Text + ": Invalid or corrupt DLG"},
      {Missing, Missing + ": Failed to open (rcNoFile)"},
      {SampleMod, SampleMod + ": a container: name one of its dialogs as FILE:NAME.dlg"},
      {SampleMod + ":nosuch.dlg", SampleMod + ":nosuch.dlg: rcNotFound"},
  };
  // Each refusal leaves standard output empty and puts a single line on standard error, which
  // begins with the argument as it was typed, including the part after the colon.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Argument);
    const TRun Run = Kova({"tree", C.Argument});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "kova: " + C.Error + "\n");
  }
  EXPECT_EQ(Kova({"resave", Text, Missing}).Err, "kova: " + Text + ": Invalid or corrupt DLG\n");
  EXPECT_EQ(Kova({"tree"}).Status, 1);
}

// Prints one dialog without tables, with both and with one, to show which text wins and when the
// reference is printed. A reference appears only beside a text that came from a table.
TEST(KovaTree, ShowsTheTextsOfReferencesWhenGivenTheTables)
{
  const std::string Folder = MakeTempFolder("kova-tree-tlk");
  // Entry 0 refers into the game's table, entry 1 into the module's, the
  // reply has a text of its own beside its reference.
  auto Gff = MakeDlg({{0}, {1}}, {{"", {{0}}}, {""}}, {{"Its own."}});
  TGffField* Entries = Gff->RootStruct->FindField("EntryList");
  Entries->FirstChild()->FindField("Text")->LocString().StrRef = 2;
  // The value is 0x01000000, which marks the module's table, plus entry 1. The output shows it in
  // decimal as 16777217.
  Entries->FirstChild()->NextSibling()->FindField("Text")->LocString().StrRef = 0x01000001;
  // Entry 0 of the game's table is "Zero.", yet the reply keeps its own text and prints no strref,
  // because the reference counts only where no text is stored.
  Gff->RootStruct->FindField("ReplyList")->FirstChild()->FindField("Text")->LocString().StrRef = 0;
  const std::string Dialog = Folder + "/talk.dlg";
  ASSERT_EQ(Gff->SaveToFile(Dialog), rcOK);
  ASSERT_TRUE(SaveTlkFile(Folder + "/dialog.tlk", 0,
                          std::vector<TTlkString>{{"Zero.", "", 0}, {"", "", 0}, {"Game \"two\".", "", 0}}));
  // The table stores one byte for each accented letter, while the output has two in UTF-8: EA
  // becomes C3 AA. The literal is split before "e." because e is a hexadecimal digit and would be
  // read as part of the escape.
  ASSERT_TRUE(SaveTlkFile(Folder + "/custom.tlk", 1, std::vector<TTlkString>{{"", "", 0}, {"F\xEAl\xE9" "e.", "", 0}}));

  const TRun Plain = Kova({"tree", Dialog});
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_EQ(Plain.Out, "Root\n  entry \"\"\n    reply \"Its own.\"\n  entry \"\"\n") << "no tables, no texts";

  const TRun Run = Kova({"tree", Dialog, "--tlk", Folder + "/dialog.tlk", "--custom-tlk", Folder + "/custom.tlk"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "Root\n"
                     "  entry \"Game \\\"two\\\".\" strref=2\n"
                     "    reply \"Its own.\"\n"
                     "  entry \"F\xC3\xAAl\xC3\xA9" "e.\" strref=16777217\n");
  // One table alone: the other's references show nothing; order is free.
  const TRun Game = Kova({"tree", "--tlk", Folder + "/dialog.tlk", Dialog});
  ASSERT_EQ(Game.Status, 0) << Game.Err;
  EXPECT_NE(Game.Out.find("strref=2\n"), std::string::npos);
  // The second entry refers into the table that was not given, so it is printed empty and without
  // a strref.
  EXPECT_NE(Game.Out.find("  entry \"\"\n"), std::string::npos);

  EXPECT_EQ(Kova({"tree", Dialog, "--tlk"}).Status, 1);
  // The dialog stands in for a table here: it can be read, but its content is not a talk table,
  // which gives another error than a missing file.
  const TRun Damaged = Kova({"tree", Dialog, "--custom-tlk", Dialog});
  EXPECT_EQ(Damaged.Status, 2);
  EXPECT_EQ(Damaged.Err, "kova: " + Dialog + ": rcNotTlk\n");
}

// Covers the whole listing, chosen entries and the refusals. Sound and length are printed only for
// the entry that has them, and a line break inside a text is written as \n, so each entry stays on
// one line.
TEST(KovaTlk, PrintsEntries)
{
  const std::string Folder = MakeTempFolder("kova-tlk");
  const std::string Table = Folder + "/t.tlk";
  ASSERT_TRUE(SaveTlkFile(Table, 1,
                          std::vector<TTlkString>{{"Hello\nthere.", "", 0}, {"", "", 0}, {"Ale.", "vs_ale", 2.5f},
                                                  {"Ch\xE8re.", "", 0}}));
  const TRun All = Kova({"tlk", Table});
  ASSERT_EQ(All.Status, 0) << All.Err;
  EXPECT_EQ(All.Out, "language=1 entries=4\n"
                     "0 \"Hello\\nthere.\"\n"
                     "1 \"\"\n"
                     "2 \"Ale.\" sound=\"vs_ale\" length=2.5\n"
                     "3 \"Ch\xC3\xA8re.\"\n");

  // Named ones, in the order asked; a custom reference names its entry.
  const TRun Some = Kova({"tlk", Table, "3", "0x2", "16777216"});
  ASSERT_EQ(Some.Status, 0) << Some.Err;
  EXPECT_EQ(Some.Out, "language=1 entries=4\n3 \"Ch\xC3\xA8re.\"\n2 \"Ale.\" sound=\"vs_ale\" length=2.5\n"
                      "0 \"Hello\\nthere.\"\n");

  // Entries are printed as they are found: the table has four, so entry 1 still comes out before
  // entry 7 ends the run with status 2.
  const TRun Beyond = Kova({"tlk", Table, "1", "7"});
  EXPECT_EQ(Beyond.Status, 2);
  EXPECT_EQ(Beyond.Out, "language=1 entries=4\n1 \"\"\n");
  EXPECT_EQ(Beyond.Err, "kova: " + Table + ": entry 7: rcNotFound\n");
  EXPECT_EQ(Kova({"tlk", Table, "seven"}).Err, "kova: seven: not a talk table reference\n");

  // A damaged table is refused by its code.
  std::vector<uint8_t> Bytes;
  ASSERT_TRUE(ReadWholeFile(Table, Bytes));
  // The header keeps its number of strings at offset 12. A claim of 1000 cannot fit in a file
  // written with four, so the table must be refused before any entry is read.
  StoreLE32(Bytes.data() + 12, 1000);
  ASSERT_TRUE(SaveFileSafely(Folder + "/bad.tlk", Bytes.data(), Bytes.size()));
  const TRun Bad = Kova({"tlk", Folder + "/bad.tlk"});
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_EQ(Bad.Err, "kova: " + Folder + "/bad.tlk: rcBadStringCount\n");
  EXPECT_EQ(Kova({"tlk", Folder + "/none.tlk"}).Err, "kova: " + Folder + "/none.tlk: rcNoFile\n");
  EXPECT_EQ(Kova({"tlk"}).Status, 1);
}

// The text holds the characters that the two forms treat differently. SVG needs &, <, > and quotes
// written as entities, while DOT needs only a backslash before the quotes.
TEST(KovaGraph, WritesTheFlowchartAsSvgOrDot)
{
  const std::string Folder = MakeTempFolder("kova-graph");
  const std::string Dlg = Folder + "/talk.dlg";
  WriteDialog(Dlg, "Fish & <chips> \"now\"");
  ASSERT_EQ(Kova({"graph", Dlg, Folder + "/talk.svg"}).Status, 0);
  const std::string Svg = ReadText(Folder + "/talk.svg");
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // file begins.
  EXPECT_EQ(Svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(Svg.find(">Fish &amp; &lt;chips&gt; &quot;now&quot;</text>"), std::string::npos);
  EXPECT_NE(Svg.find("</svg>"), std::string::npos);

  // The extension decides the form, in any case.
  const TRun Dot = Kova({"graph", Dlg, Folder + "/talk.DOT"});
  ASSERT_EQ(Dot.Status, 0) << Dot.Err;
  const std::string Graph = ReadText(Folder + "/talk.DOT");
  EXPECT_EQ(Graph.rfind("digraph \"talk.dlg\" {", 0), 0u);
  EXPECT_NE(Graph.find("label=\"Fish & <chips> \\\"now\\\"\""), std::string::npos);
  EXPECT_NE(Graph.find("n0 -> n1;"), std::string::npos);

  const TRun Png = Kova({"graph", Dlg, Folder + "/talk.png"});
  EXPECT_EQ(Png.Status, 2);
  // The name is refused before anything is created, as the check for the absent file confirms.
  EXPECT_EQ(Png.Err, "kova: " + Folder + "/talk.png: the picture's name must end in .svg or .dot\n");
  EXPECT_FALSE(std::filesystem::exists(Folder + "/talk.png"));
  const TRun Missing = Kova({"graph", Folder + "/none.dlg", Folder + "/none.svg"});
  EXPECT_EQ(Missing.Status, 2);
  EXPECT_EQ(Missing.Err, "kova: " + Folder + "/none.dlg: Failed to open (rcNoFile)\n");
  EXPECT_FALSE(std::filesystem::exists(Folder + "/none.svg"));
  EXPECT_EQ(Kova({"graph", Dlg}).Status, 1);
}

// With the tables, a referenced line's box shows its text, as the editor's
// chart does; a table that cannot be read is told and nothing is written.
TEST(KovaGraph, ShowsTheTextsOfReferencesWhenGivenTheTables)
{
  const std::string Folder = MakeTempFolder("kova-graph-tlk");
  auto Gff = MakeDlg({{0}}, {{""}}, {});
  Gff->RootStruct->FindField("EntryList")->FirstChild()->FindField("Text")->LocString().StrRef = 0x01000001;
  const std::string Dialog = Folder + "/talk.dlg";
  ASSERT_EQ(Gff->SaveToFile(Dialog), rcOK);
  ASSERT_TRUE(SaveTlkFile(Folder + "/custom.tlk", 1, std::vector<TTlkString>{{"", "", 0}, {"From the table.", "", 0}}));

  ASSERT_EQ(Kova({"graph", Dialog, Folder + "/plain.svg"}).Status, 0);
  // First shows that the text is absent without a table, so finding it below proves that it came
  // from the table.
  EXPECT_EQ(ReadText(Folder + "/plain.svg").find("From the table."), std::string::npos);
  for (const char* Out : {"/talk.svg", "/talk.dot"}) {
    SCOPED_TRACE(Out);
    // The option stands before the paths here and after them in the run with the damaged table;
    // both orders must work.
    const TRun Run = Kova({"graph", "--custom-tlk", Folder + "/custom.tlk", Dialog, Folder + Out});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_NE(ReadText(Folder + Out).find("From the table."), std::string::npos);
  }
  const TRun Damaged = Kova({"graph", Dialog, Folder + "/bad.svg", "--tlk", Dialog});
  EXPECT_EQ(Damaged.Status, 2);
  EXPECT_EQ(Damaged.Err, "kova: " + Dialog + ": rcNotTlk\n");
  EXPECT_FALSE(std::filesystem::exists(Folder + "/bad.svg"));
  EXPECT_EQ(Kova({"graph", Dialog, Folder + "/x.svg", "--tlk"}).Status, 1);
  EXPECT_EQ(Kova({"graph", Dialog, Folder + "/x.svg", "extra"}).Status, 1);
}

// The picture of a dialog taken out of a container must equal that of the same dialog as a file,
// so nothing in it may depend on where the dialog came from.
TEST(KovaGraph, PicksTheDialogOutOfAContainer)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-graph-mod");
  ASSERT_EQ(Kova({"graph", SampleMod + ":pgs_messenger", Folder + "/a.svg"}).Status, 0);
  ASSERT_EQ(Kova({"graph", FixturePath("dlg/pgs_messenger.dlg"), Folder + "/b.svg"}).Status, 0);
  EXPECT_EQ(ReadText(Folder + "/a.svg"), ReadText(Folder + "/b.svg"));
}

// Checks a resave in three steps: the result equals the library's own save of the same dialog, a
// second resave leaves it unchanged, and a failed one leaves an existing file alone.
TEST(KovaResave, WritesWhatTheEditorSaves)
{
  NEED_FIXTURES();
  const std::string Folder = MakeTempFolder("kova-resave");
  const TRun Run = Kova({"resave", SampleMod + ":ta_dibbler.dlg", Folder + "/once.dlg"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "");

  // The library's own save of the same dialog, byte for byte.
  TKovaFile Module(SampleMod);
  ASSERT_EQ(Module.PickResource("ta_dibbler.dlg"), rcOK);
  TDlgTree Tree;
  TDlgFileValues Values;
  ASSERT_EQ(LoadDialogTree(Module.Gff, Tree, Values), dlrOK);
  std::vector<uint8_t> Written;
  ASSERT_TRUE(ReadWholeFile(Folder + "/once.dlg", Written));
  EXPECT_TRUE(Bytes(*BuildDialogGff(Tree, Values)) == Written);

  // Saving the saved file again changes nothing.
  ASSERT_EQ(Kova({"resave", Folder + "/once.dlg", Folder + "/twice.dlg"}).Status, 0);
  EXPECT_EQ(ReadText(Folder + "/twice.dlg"), ReadText(Folder + "/once.dlg"));

  // A destination that cannot be written keeps what was there.
  const std::string Blocked = Folder + "/file";
  // Blocked becomes an ordinary file, so the path below it used next has no folder to be written
  // in, and the save fails for any user.
  ASSERT_EQ(Kova({"resave", Folder + "/once.dlg", Blocked}).Status, 0);
  const TRun Failed = Kova({"resave", FixturePath("dlg/1to4.dlg"), Blocked + "/out.dlg"});
  EXPECT_EQ(Failed.Status, 2);
  EXPECT_EQ(Failed.Err, "kova: " + Blocked + "/out.dlg: rcFileError: folder does not exist\n");
  EXPECT_EQ(ReadText(Blocked), ReadText(Folder + "/once.dlg"));
}

// Replaces a dialog inside a container. Names are compared without regard to case, so talk.DLG and
// TALK.DLG both go, while talk.NSS stays because its type differs.
TEST(KovaResave, IntoAContainerAsTheEditorSavesIntoOne)
{
  const std::string Folder = MakeTempFolder("kova-resave-mod");
  const std::string In = Folder + "/in.dlg", Mod = Folder + "/m.mod";
  WriteDialog(In, "New line.");
  WriteDialog(Folder + "/old.dlg", "Old line.");
  std::vector<uint8_t> Old;
  ASSERT_TRUE(ReadWholeFile(Folder + "/old.dlg", Old));
  WriteContainer(Mod, {{"talk.DLG", Old}, {"module.IFO", {1}}, {"TALK.DLG", Old}, {"talk.NSS", {2}}});

  // The second round saves into the container the first one left, so it also shows that a replaced
  // dialog can be replaced again with the same order of resources.
  for (const std::string Out : {Mod + ":talk", Mod + ":talk.dlg"}) {
    SCOPED_TRACE(Out);
    const TRun Run = Kova({"resave", In, Out});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    // Every dialog of that name went; the new one is the last resource.
    EXPECT_EQ(ResourceNames(Mod), (std::vector<std::string>{"module.IFO", "talk.NSS", "talk.DLG"}));
    TKovaFile Saved(Mod);
    ASSERT_NE(Saved.Erf->Last(), nullptr);
    EXPECT_EQ(Held(Saved.Erf->Last()->Data), SavedBytes(In));
  }
}

// Tries unusable resource names, a missing container, a file that is no container and a damaged
// one. None of these may change a byte of the containers on disk, which is compared at the end.
TEST(KovaResave, IntoAContainerRefusesWhatTheEditorRefuses)
{
  const std::string Folder = MakeTempFolder("kova-resave-refused");
  const std::string In = Folder + "/in.dlg", Mod = Folder + "/m.mod", Cut = Folder + "/cut.mod";
  WriteDialog(In, "New line.");
  WriteContainer(Mod, {{"talk.DLG", {1}}});
  WriteContainer(Cut, {{"talk.DLG", {1}}, {"tail.NSS", std::vector<uint8_t>(40, 'x')}});
  std::vector<uint8_t> CutBytes;
  ASSERT_TRUE(ReadWholeFile(Cut, CutBytes));
  // Taking eight bytes off the end cuts into the 40 bytes of tail.NSS and leaves talk.DLG whole,
  // so the expected message counts one lost resource.
  CutBytes.resize(CutBytes.size() - 8);
  ASSERT_TRUE(SaveFileSafely(Cut, CutBytes.data(), CutBytes.size()));
  std::vector<uint8_t> Before;
  ASSERT_TRUE(ReadWholeFile(Mod, Before));

  // A bad name is reported with the whole argument, while trouble with the container names only
  // its file. The name of 17 letters is one over the limit of 16, and "Upper" fails for its
  // capital letter.
  const std::string BadName = "rcBadResName: " + ResultCodeMessage(rcBadResName);
  struct TCase
  {
    std::string Out;
    std::string Error;
  } Cases[] = {
      {Mod + ":has space", Mod + ":has space: " + BadName},
      {Mod + ":a/b", Mod + ":a/b: " + BadName},
      {Mod + ":../../evil", Mod + ":../../evil: " + BadName},
      {Mod + ":", Mod + ":: " + BadName},
      {Mod + ":Upper", Mod + ":Upper: " + BadName},
      {Mod + ":x*?", Mod + ":x*?: " + BadName},
      {Mod + ":abcdefghijklmnopq", Mod + ":abcdefghijklmnopq: " + BadName},
      {Folder + "/nosuch.mod:talk", Folder + "/nosuch.mod: rcNoFile"},
      {In + ":talk", In + ": rcNotContainer"},
      {Cut + ":talk", Cut + ": rcTruncated: 1 resource of this container lies past the end of its file and "
                            "could not be read. Saving over the file would lose it; save under another name."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Out);
    const TRun Run = Kova({"resave", In, C.Out});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "kova: " + C.Error + "\n");
  }
  std::vector<uint8_t> After;
  ASSERT_TRUE(ReadWholeFile(Mod, After));
  EXPECT_EQ(After, Before);
  ASSERT_TRUE(ReadWholeFile(Cut, After));
  EXPECT_EQ(After, CutBytes);
}

// The reason after rcFileError must tell the causes apart: a folder in the way, a missing folder,
// a link that loops and missing rights.
TEST(KovaResave, AFailedSaveSaysWhy)
{
  const std::string Folder = MakeTempFolder("kova-resave-why");
  // Opened to everyone, so that a refusal further down comes from the mode of the file itself and
  // not from the folder, even when kova runs as another user.
  std::filesystem::permissions(Folder, std::filesystem::perms::all);
  const std::string In = Folder + "/in.dlg";
  WriteDialog(In, "Line.");
  std::filesystem::create_directory(Folder + "/sub");
  // The target is relative to the link's own folder, so the link points at itself and can never be
  // resolved.
  std::filesystem::create_symlink("loop.dlg", Folder + "/loop.dlg");
  struct TCase
  {
    std::string Out;
    std::string Why;
  } Cases[] = {
      {Folder + "/sub", "is a folder"},
      {Folder + "/none/out.dlg", "folder does not exist"},
      {Folder + "/loop.dlg", "symbolic links lead round in a loop"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Out);
    const TRun Run = Kova({"resave", In, C.Out});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "kova: " + C.Out + ": rcFileError: " + C.Why + "\n");
  }
  // The failed save must leave the link as it was and not put a file in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(Folder + "/loop.dlg"));

  // A file that may not be written, and a container that may not, in a
  // folder where anyone may create files.
  const std::string Kept = Folder + "/kept.dlg", Mod = Folder + "/kept.mod";
  WriteDialog(Kept, "Kept.");
  WriteContainer(Mod, {{"talk.DLG", {1}}});
  std::filesystem::permissions(Kept, std::filesystem::perms(0444));
  std::filesystem::permissions(Mod, std::filesystem::perms(0444));
  // Root writes anything: kova then runs as nobody.
  std::string AsNobody;
  if (::geteuid() == 0) {
    // Without the tool the remaining checks cannot hold for root, so the test is skipped here,
    // after the cases above have run.
    if (std::system("setpriv --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "running as root without setpriv to drop the rights";
    // Goes unquoted before the program's name in the shell command, so it needs the space at its
    // end. It stays empty for an ordinary user.
    AsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::string Denied = ": rcFileError: Permission denied\n";
  EXPECT_EQ(RunProgram(KOVA_PROGRAM, {"resave", In, Kept}, AsNobody).Err, "kova: " + Kept + Denied);
  EXPECT_EQ(RunProgram(KOVA_PROGRAM, {"roundtrip", In, Kept}, AsNobody).Err, "kova: " + Kept + Denied);
  EXPECT_EQ(RunProgram(KOVA_PROGRAM, {"resave", In, Mod + ":talk"}, AsNobody).Err,
            "kova: " + Mod + ":talk" + Denied);
}
