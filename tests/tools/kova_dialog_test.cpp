#include "Class_DlgCompare.h"
#include "Class_DlgLoader.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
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

} // namespace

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
  EXPECT_EQ(std::count(File.Out.begin(), File.Out.end(), '\n'), 14);
}

TEST(KovaTree, DeepConversationsPrintTheirLevelPastTheIndentation)
{
  // A chain of 60 lines, written by the library.
  TDlgTree Tree;
  TDlgTreeNode* Node = Tree.AddChild(nullptr, "Root", nullptr);
  for (int i = 0; i < 60; ++i) {
    auto D = std::make_unique<TDlgNode>();
    D->IsReply = i % 2 == 1;
    D->Text.SetString(0, "line " + std::to_string(i + 1));
    Node = Tree.AddChild(Node, "", std::move(D));
  }
  const std::string Path = MakeTempFolder("kova-tree-deep") + "/deep.dlg";
  ASSERT_EQ(BuildDialogGff(Tree, TDlgFileValues())->SaveToFile(Path), rcOK);
  const TRun Run = Kova({"tree", Path});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("\n" + std::string(78, ' ') + "entry \"line 39\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "reply \"line 40\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "[41] entry \"line 41\"\n"), std::string::npos);
  EXPECT_NE(Run.Out.find("\n" + std::string(80, ' ') + "[60] reply \"line 60\"\n"), std::string::npos);
}

TEST(KovaTree, WhatIsNoConversationIsAnError)
{
  NEED_FIXTURES();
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
  ASSERT_EQ(Kova({"resave", Folder + "/once.dlg", Blocked}).Status, 0);
  const TRun Failed = Kova({"resave", FixturePath("dlg/1to4.dlg"), Blocked + "/out.dlg"});
  EXPECT_EQ(Failed.Status, 2);
  EXPECT_EQ(Failed.Err, "kova: " + Blocked + "/out.dlg: rcFileError\n");
  EXPECT_EQ(ReadText(Blocked), ReadText(Folder + "/once.dlg"));
}
