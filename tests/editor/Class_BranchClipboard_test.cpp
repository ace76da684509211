// The clipboard forms of a branch: JSON that comes back as it went, plain
// text indented by depth, and JSON from elsewhere that is refused unless it
// is a well-formed branch.
#include "Class_BranchClipboard.h"

#include "Class_DlgTree.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

void ExpectSameContent(const TDlgNode& A, const TDlgNode& B)
{
  EXPECT_EQ(A.IsReply, B.IsReply);
  EXPECT_EQ(A.IsLink, B.IsLink);
  EXPECT_EQ(A.Active, B.Active);
  EXPECT_EQ(A.Comment, B.Comment);
  if (A.IsLink)
    return;
  EXPECT_EQ(A.Speaker, B.Speaker);
  EXPECT_EQ(A.Script, B.Script);
  EXPECT_EQ(A.Animation, B.Animation);
  EXPECT_EQ(A.AnimLoop, B.AnimLoop);
  EXPECT_EQ(A.Delay, B.Delay);
  EXPECT_EQ(A.Sound, B.Sound);
  EXPECT_EQ(A.Quest, B.Quest);
  EXPECT_EQ(A.QuestEntry, B.QuestEntry);
  EXPECT_EQ(A.HasPointerComment, B.HasPointerComment);
  EXPECT_EQ(A.CommentOfLine(), B.CommentOfLine());
  EXPECT_EQ(A.Text.StrRef, B.Text.StrRef);
  ASSERT_EQ(A.Text.Count(), B.Text.Count());
  for (int Index = 0; Index < A.Text.Count(); ++Index) {
    EXPECT_EQ(A.Text.GetLanguage(Index), B.Text.GetLanguage(Index));
    EXPECT_EQ(A.Text.GetByIndex(Index), B.Text.GetByIndex(Index)) << "the bytes of every language";
  }
}

TEST(BranchClipboard, JsonBringsBackEveryLineLinkAndByte)
{
  TSample S;
  std::unique_ptr<TDlgBranch> Branch = TDlgBranch::Capture(S.Top, true);
  ASSERT_TRUE(Branch);
  const QByteArray Json = BranchToJson(*Branch);
  // The JSON form of GFF: one list of structs of typed fields.
  const QJsonObject Top = QJsonDocument::fromJson(Json).object();
  EXPECT_EQ(Top.value(QStringLiteral("type")).toString(), QStringLiteral("list"));
  const QJsonArray List = Top.value(QStringLiteral("value")).toArray();
  ASSERT_EQ(List.size(), 6);
  const QJsonObject First = List[0].toObject();
  EXPECT_EQ(First.value(QStringLiteral("__struct_id")).toInt(), 0);
  EXPECT_EQ(First.value(QStringLiteral("Speaker")).toObject().value(QStringLiteral("type")).toString(),
            QStringLiteral("cexostring"));
  EXPECT_EQ(First.value(QStringLiteral("Text")).toObject().value(QStringLiteral("value")).toObject().value(
                QStringLiteral("10")),
            QJsonValue(QStringLiteral("g\u00ea\u0153")));
  EXPECT_EQ(List[5].toObject().value(QStringLiteral("__struct_id")).toInt(), 1) << "the outside line";

  std::unique_ptr<TDlgBranch> Back = BranchFromJson(Json);
  ASSERT_TRUE(Back);
  ASSERT_EQ(Back->Lines().size(), Branch->Lines().size());
  ASSERT_EQ(Back->Outside().size(), 1u);
  for (size_t At = 0; At < Branch->Lines().size(); ++At) {
    SCOPED_TRACE(At);
    const TDlgBranchLine& A = Branch->Lines()[At];
    const TDlgBranchLine& B = Back->Lines()[At];
    EXPECT_EQ(A.Parent, B.Parent);
    EXPECT_EQ(A.Target, B.Target);
    EXPECT_EQ(A.Outside, B.Outside);
    ExpectSameContent(*A.Node, *B.Node);
  }
  ExpectSameContent(*Branch->Outside()[0], *Back->Outside()[0]);
  EXPECT_EQ(BranchToJson(*Back), Json);
}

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

// Anybody can put text on a clipboard: whatever is not a well-formed branch
// in this form gives nothing, and no crash.
TEST(BranchClipboard, JsonFromElsewhereThatIsNoBranchIsRefused)
{
  TSample S;
  const QByteArray Good = BranchToJson(*TDlgBranch::Capture(S.Top, true));
  auto Edited = [&](const std::function<void(QJsonArray&)>& Edit) {
    QJsonObject Top = QJsonDocument::fromJson(Good).object();
    QJsonArray List = Top.value(QStringLiteral("value")).toArray();
    Edit(List);
    Top.insert(QStringLiteral("value"), List);
    return QJsonDocument(Top).toJson();
  };
  auto SetField = [](QJsonArray& List, int At, const char* Label, const char* Type, const QJsonValue& Value) {
    QJsonObject S = List[At].toObject();
    S.insert(QString::fromLatin1(Label),
             QJsonObject{{QStringLiteral("type"), QString::fromLatin1(Type)}, {QStringLiteral("value"), Value}});
    List[At] = S;
  };
  struct TCase
  {
    const char* Name;
    QByteArray Json;
  };
  const TCase Cases[] = {
      {"no JSON", "not json {"},
      {"no object", "[1, 2]"},
      {"no list", R"({"type":"struct","value":[]})"},
      {"an empty list", R"({"type":"list","value":[]})"},
      {"a list of numbers", R"({"type":"list","value":[1]})"},
      {"a field of the wrong type", Edited([&](QJsonArray& L) { SetField(L, 0, "Speaker", "dword", 3); })},
      {"a number for a text", Edited([&](QJsonArray& L) { SetField(L, 0, "Speaker", "cexostring", 3); })},
      {"a character no byte gives",
       Edited([&](QJsonArray& L) { SetField(L, 0, "Script", "resref", QStringLiteral("\u4e2d")); })},
      {"a dword out of range", Edited([&](QJsonArray& L) { SetField(L, 0, "Delay", "dword", -1); })},
      {"a parent after the line", Edited([&](QJsonArray& L) { SetField(L, 1, "Parent", "int", 3); })},
      {"a second top", Edited([&](QJsonArray& L) { SetField(L, 2, "Parent", "int", -1); })},
      {"a child of its own kind", Edited([&](QJsonArray& L) { SetField(L, 1, "IsReply", "byte", 0); })},
      {"a link's target out of range", Edited([&](QJsonArray& L) { SetField(L, 3, "Index", "int", 99); })},
      {"a link to a link", Edited([&](QJsonArray& L) { SetField(L, 3, "Index", "int", 4); })},
      {"a link to a line of the other kind", Edited([&](QJsonArray& L) { SetField(L, 3, "Index", "int", 0); })},
      {"a link without a target", Edited([&](QJsonArray& L) {
         QJsonObject S = L[3].toObject();
         S.remove(QStringLiteral("Index"));
         L[3] = S;
       })},
      {"a line without its kind", Edited([&](QJsonArray& L) {
         QJsonObject S = L[0].toObject();
         S.remove(QStringLiteral("IsReply"));
         L[0] = S;
       })},
      {"an outside line among the branch's", Edited([&](QJsonArray& L) {
         QJsonObject S = L[1].toObject();
         S.insert(QStringLiteral("__struct_id"), 1);
         L[1] = S;
       })},
      {"an outside line that is a link", Edited([&](QJsonArray& L) { SetField(L, 5, "IsChild", "byte", 1); })},
      {"a language key that is no number", Edited([&](QJsonArray& L) {
         SetField(L, 0, "Text", "cexolocstring", QJsonObject{{QStringLiteral("en"), QStringLiteral("x")}});
       })},
  };
  ASSERT_TRUE(BranchFromJson(Good));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(BranchFromJson(Case.Json), nullptr);
  }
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

  TBranchClipboard Other;
  EXPECT_TRUE(Other.HasForeign());
  std::shared_ptr<const TDlgBranch> Read = Other.Foreign();
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->Lines().size(), Branch->Lines().size());

  QApplication::clipboard()->setText(QStringLiteral("plain words"));
  EXPECT_FALSE(Other.HasForeign());
}

} // namespace
