// kova grep, run as built: the lines it prints and grep's exit statuses, on a
// container, a source folder and a standalone conversation made here.
#include "Class_CodePage.h"
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "ProgramRun.h"
#include "TestSupport.h"
#include "conversation/DlgTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

TRun Kova(std::initializer_list<std::string> Args)
{
  return RunProgram(KOVA_PROGRAM, Args);
}

// Entry 0 carries the text and comment and leads to the one reply, "Goodbye.". In the results the
// entry is therefore found at 1 and the reply at 1.1.
std::vector<uint8_t> DialogBytes(const std::string& Text, const std::string& Comment = {})
{
  auto Gff = MakeDlg({{0}}, {{Text, {{0}}, Comment}}, {{"Goodbye."}});
  return GffBytes(*Gff);
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes)
{
  TMemoryStream Stream(Bytes);
  Stream.SaveToFile(Path);
}

struct TFiles
{
  std::string Folder;
  std::string Module;
  std::string Source;
  std::string Alone;
};

// Builds the sources on the first call and keeps them for the rest of the process. The tests share
// them, so they may only read them.
const TFiles& Files()
{
  static const TFiles F = [] {
    TFiles Out;
    Out.Folder = MakeTempFolder("kovagrep");
    Out.Module = Out.Folder + "/module.mod";
    TErfFile Erf;
    Erf.FileType = "MOD ";
    const auto Add = [&](const std::string& Name, const std::vector<uint8_t>& Data) {
      TMemoryStream Stream(Data);
      Erf.AddStream(&Stream, Name, "dlg");
    };
    Add("inn", DialogBytes("Where is the cellar key?", "the Key line"));
    // The line break lets a test show that a match on the second line is printed with \n in its
    // place, which keeps each result on one line.
    Add("smith", DialogBytes("Nothing to see.\nTwo lines."));
    EXPECT_EQ(Erf.SaveToFile(Out.Module), rcOK);
    Out.Source = Out.Folder + "/src";
    std::filesystem::create_directories(Out.Source + "/dlg");
    WriteFile(Out.Source + "/guard.dlg", DialogBytes("Halt! Keys, please."));
    std::string Spanish;
    std::u16string Unstorable;
    EncodeText(u"¿Dónde está la llave?", 4, Spanish, Unstorable);
    auto Gff = MakeDlg({{0}}, {{"Hello."}}, {});
    WriteFile(Out.Source + "/dlg/priest.dlg", [&] {
      auto Loaded = ReadBack(*Gff);
      // The string is stored in code page bytes, not UTF-8, and the search labels the one set
      // under 8 as text[Spanish].
      Loaded->RootStruct->FindField("EntryList")->GetChild(0)->FindField("Text")->LocString().SetString(8, Spanish);
      return GffBytes(*Loaded);
    }());
    Out.Alone = Out.Folder + "/alone.dlg";
    WriteFile(Out.Alone, DialogBytes("A key under the mat."));
    return Out;
  }();
  return F;
}

// Results follow the order of the sources on the command line, and within a line the text comes
// before the comment. A match in a container is named by module and dialog, one in a folder by the
// file's path and the dialog.
TEST(KovaGrep, PrintsEveryMatchingFieldOfEveryKindOfSource)
{
  const TFiles& F = Files();
  const TRun R = Kova({"grep", "-i", "key", F.Module, F.Source, F.Alone});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Out, F.Module + ":inn: 1: text[English]: Where is the cellar key?\n" + F.Module +
                       ":inn: 1: comment: the Key line\n" + F.Source +
                       "/guard.dlg:guard: 1: text[English]: Halt! Keys, please.\n" + F.Alone +
                       ":alone: 1: text[English]: A key under the mat.\n");
}

// Each case searches the module and the folder. Without -i, "Key" misses "cellar key"; with -w,
// "key" misses "Keys". A ^ matches only where a field begins, so "^cellar" finds nothing although
// the word occurs.
TEST(KovaGrep, OptionsAndCodePages)
{
  const TFiles& F = Files();
  struct
  {
    std::vector<std::string> Options;
    std::string Pattern;
    std::string Expected;
  } const Cases[] = {
      {{}, "Key", F.Module + ":inn: 1: comment: the Key line\n" + F.Source +
                      "/guard.dlg:guard: 1: text[English]: Halt! Keys, please.\n"},
      {{"-i", "-w"}, "key", F.Module + ":inn: 1: text[English]: Where is the cellar key?\n" + F.Module +
                                ":inn: 1: comment: the Key line\n"},
      {{"-iw"}, "keys", F.Source + "/guard.dlg:guard: 1: text[English]: Halt! Keys, please.\n"},
      {{"-E"}, "^cellar", ""},
      {{"-E"}, "^Good", F.Module + ":inn: 1.1: text[English]: Goodbye.\n" + F.Module +
                            ":smith: 1.1: text[English]: Goodbye.\n" + F.Source +
                            "/guard.dlg:guard: 1.1: text[English]: Goodbye.\n"},
      {{"-E"}, "T[a-z]+ lines", F.Module + ":smith: 1: text[English]: Nothing to see.\\nTwo lines.\n"},
      {{"-i"}, "DÓNDE", F.Source + "/dlg/priest.dlg:priest: 1: text[Spanish]: ¿Dónde está la llave?\n"},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {"grep"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    Args.push_back(C.Pattern);
    Args.push_back(F.Module);
    Args.push_back(F.Source);
    std::string Command;
    for (const std::string& A : Args)
      Command += " " + ShellQuoted(A);
    // Kova takes a list whose length is fixed in the source, but the number of options varies by
    // case. The command is therefore built as text, each word quoted, and handed to sh.
    const TRun R = RunProgram("sh", {"-c", ShellQuoted(KOVA_PROGRAM) + Command});
    EXPECT_EQ(R.Out, C.Expected) << C.Pattern;
    // An empty expectation means no match, for which the status is 1.
    EXPECT_EQ(R.Status, C.Expected.empty() ? 1 : 0) << C.Pattern;
  }
}

// Status 1 is kept for a search that ran and found nothing. A missing file, a broken expression,
// no file named, an unknown option and an empty pattern all give 2.
TEST(KovaGrep, ExitStatusesAsGrepGives)
{
  const TFiles& F = Files();
  EXPECT_EQ(Kova({"grep", "nowhere", F.Module, F.Alone}).Status, 1);
  // A file that cannot be searched is an error even when another matched.
  const TRun Missing = Kova({"grep", "key", F.Alone, F.Folder + "/missing.dlg"});
  EXPECT_EQ(Missing.Status, 2);
  // The match in the readable file is still printed, although the other file makes the run fail.
  EXPECT_NE(Missing.Out.find("alone"), std::string::npos);
  EXPECT_NE(Missing.Err.find("missing.dlg"), std::string::npos);
  const TRun Bad = Kova({"grep", "-E", "(key", F.Alone});
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_NE(Bad.Err.find("not a regular expression"), std::string::npos);
  EXPECT_EQ(Kova({"grep", "key"}).Status, 2);
  EXPECT_EQ(Kova({"grep", "-x", "key", F.Alone}).Status, 2);
  EXPECT_EQ(Kova({"grep", "", F.Alone}).Status, 2);
}

} // namespace
