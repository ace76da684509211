// The clipboard forms of a branch: plain text indented by depth, and the
// JSON form that another Murmelo reads back with everything the lines keep.
#include "Class_BranchClipboard.h"

#include "Class_DlgBranchJson.h"
#include "Class_DlgExtras.h"
#include "Class_DlgTree.h"
#include "Class_ScriptParams.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Root
//   Top (entry, condition "c_top", texts in two languages, every byte value)
//     Reply (reply, a pointer comment of its own and its line's)
//       Inner (entry)
//         link to Reply  (inside)
//         link to Outside (outside)
//   Other (entry)
//     Outside (reply)
struct TSample
{
  TDlgTree Tree;
  TDlgTreeNode *Top, *Reply, *Inner, *InsideLink, *OutsideLink, *Outside;

  static std::string AllBytes()
  {
    std::string Bytes;
    for (int Byte = 1; Byte < 256; ++Byte)
      Bytes += static_cast<char>(Byte);
    return Bytes;
  }

  TSample()
  {
    TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
    auto Line = [this](TDlgTreeNode* Parent, bool Reply) {
      auto N = std::make_unique<TDlgNode>();
      N->IsReply = Reply;
      return Tree.AddChild(Parent, std::move(N));
    };
    auto LinkTo = [this](TDlgTreeNode* Parent, TDlgTreeNode* Target) {
      auto N = std::make_unique<TDlgNode>();
      N->IsReply = Target->Data()->IsReply;
      N->IsLink = true;
      N->SetTarget(Target->Data());
      N->Comment = "link note";
      N->Active = "c_link";
      return Tree.AddChild(Parent, std::move(N));
    };
    Top = Line(Root, false);
    TDlgNode& T = *Top->Data();
    T.Active = "c_top";
    T.Speaker = "banker";
    T.Text.SetString(0, "caf\xe9 " + AllBytes());
    T.Text.SetString(10, "g\xea\x9c");
    T.Text.StrRef = 1234;
    T.Script = "a_top";
    T.Animation = 38;
    T.AnimLoop = 0;
    T.Delay = 7;
    T.Comment = "line note";
    T.Sound = "snd";
    T.Quest = "q_tag";
    T.QuestEntry = 20;
    TGffField ToolFields;
    ToolFields.AddField("ToolNote", gffString)->PutString("kept");
    const TDlgExtraFields Tool = ExtraFieldsOf(ToolFields);
    T.LineExtras = ReplaceScriptParams(Tool, ActionParamsLabel, {{"gold", "50"}});
    T.PointerExtras = ReplaceScriptParams(nullptr, ConditionParamsLabel, {{"want", "key"}});
    Reply = Line(Top, true);
    Reply->Data()->Text.SetString(0, "Reply\r\nsecond row");
    Reply->Data()->HasPointerComment = true;
    Reply->Data()->Comment = "pointer note";
    Reply->Data()->LineComment = "its line's note";
    Inner = Line(Reply, false);
    Inner->Data()->Text.SetString(0, "Inner");
    TDlgTreeNode* Other = Line(Root, false);
    Outside = Line(Other, true);
    Outside->Data()->Text.SetString(0, "Outside");
    InsideLink = LinkTo(Inner, Reply);
    OutsideLink = LinkTo(Inner, Outside);
  }
};

TEST(BranchClipboard, PlainTextIndentsTheTextsByDepth)
{
  TSample S;
  S.Top->Data()->Text.Clear();
  S.Top->Data()->Text.SetString(0, "Hello");
  std::unique_ptr<TDlgBranch> Branch = TDlgBranch::Capture(S.Top, true);
  ASSERT_TRUE(Branch);
  EXPECT_EQ(BranchToPlainText(*Branch), QStringLiteral("Hello\n"
                                                       "  Reply\n"
                                                       "  second row\n"
                                                       "    Inner\n"
                                                       "      -> Reply\n"
                                                       "         second row\n"
                                                       "      -> Outside\n"));
  // A Central European text shows in its own code page.
  S.Inner->Data()->Text.Clear();
  S.Inner->Data()->Text.SetString(10, "\xb9");
  Branch = TDlgBranch::Capture(S.Inner, false);
  EXPECT_EQ(BranchToPlainText(*Branch), QStringLiteral("\u0105\n"));
}

// What this window put on the clipboard is no foreign branch; the same
// branch put there by another Murmelo is, and is read back.
TEST(BranchClipboard, TellsItsOwnBranchFromAnotherMurmelos)
{
  TSample S;
  std::unique_ptr<TDlgBranch> Branch = TDlgBranch::Capture(S.Top, true);
  TBranchClipboard Clipboard;
  QSignalSpy Changed(&Clipboard, &TBranchClipboard::Changed);
  Clipboard.Put(*Branch);
  EXPECT_GE(Changed.count(), 1);
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(Data);
  EXPECT_TRUE(Data->hasFormat(QString::fromLatin1(BranchMimeType)));
  EXPECT_EQ(Data->text(), BranchToPlainText(*Branch));
  EXPECT_FALSE(Clipboard.HasForeign());
  EXPECT_EQ(Clipboard.Foreign(), nullptr);

  EXPECT_TRUE(ReadBranchJson(Data->data(QString::fromLatin1(BranchMimeType)).toStdString()))
      << "the JSON form of the conversation library";

  TBranchClipboard Other;
  EXPECT_TRUE(Other.HasForeign());
  std::shared_ptr<const TDlgBranch> Read = Other.Foreign();
  ASSERT_TRUE(Read);
  ASSERT_EQ(Read->Lines().size(), Branch->Lines().size());
  // What the schema does not read, and the bytes of every code page, come
  // with the lines.
  const TDlgNode& Top = *Read->Lines()[0].Node;
  EXPECT_EQ(Top.Text.GetString(0), S.Top->Data()->Text.GetString(0));
  EXPECT_EQ(Top.Text.GetString(10), "g\xea\x9c");
  EXPECT_EQ(ReadScriptParams(Top.LineExtras, ActionParamsLabel), (TScriptParams{{"gold", "50"}}));
  EXPECT_EQ(ReadScriptParams(Top.PointerExtras, ConditionParamsLabel), (TScriptParams{{"want", "key"}}));
  EXPECT_TRUE(SameExtraFields(Top.LineExtras, S.Top->Data()->LineExtras, true, false)) << "the tool's own field";

  QApplication::clipboard()->setText(QStringLiteral("plain words"));
  EXPECT_FALSE(Other.HasForeign());
}

} // namespace
