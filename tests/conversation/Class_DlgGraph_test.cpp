#include "Class_DlgGraph.h"

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_TlkWriter.h"
#include "DeepChain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks that Text is well-formed XML as far as a writer can get it wrong:
// one root element, every tag closed in order, attribute values quoted,
// every '&' the start of a known entity, no '<' or '>' in text or values,
// no control characters. An empty result means well-formed.
std::string XmlProblem(std::string_view Text)
{
  std::vector<std::string> Open;
  size_t I = 0;
  int Roots = 0;
  const auto CheckChars = [](std::string_view Part) -> std::string {
    for (size_t K = 0; K < Part.size(); ++K) {
      const auto C = static_cast<unsigned char>(Part[K]);
      if (C < 0x20 && C != '\n' && C != '\t' && C != '\r')
        return "a control character";
      if (Part[K] == '<' || Part[K] == '>')
        return "a bare < or >";
      if (Part[K] == '&') {
        bool Known = false;
        for (const std::string_view Entity : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"})
          Known = Known || Part.substr(K, Entity.size()) == Entity;
        if (!Known)
          return "a bare &: " + std::string(Part.substr(K, 10));
      }
    }
    return {};
  };
  while (I < Text.size()) {
    const size_t Lt = Text.find('<', I);
    const std::string_view Between = Text.substr(I, Lt == std::string_view::npos ? std::string_view::npos : Lt - I);
    if (std::string P = CheckChars(Between); !P.empty())
      return P + " in text";
    if (Lt == std::string_view::npos)
      break;
    if (Text.substr(Lt, 5) == "<?xml") {
      I = Text.find("?>", Lt) + 2;
      continue;
    }
    // A tag: its name, then attributes Name="value", up to > or />.
    size_t K = Lt + 1;
    const bool Closing = Text[K] == '/';
    if (Closing)
      ++K;
    const size_t NameEnd = Text.find_first_of(" />", K);
    const std::string Name(Text.substr(K, NameEnd - K));
    if (Name.empty())
      return "a tag without a name";
    K = NameEnd;
    while (K < Text.size() && Text[K] == ' ') {
      ++K;
      const size_t Eq = Text.find('=', K);
      if (Eq == std::string_view::npos || Text[Eq + 1] != '"')
        return "an unquoted attribute in <" + Name + ">";
      const size_t Close = Text.find('"', Eq + 2);
      if (std::string P = CheckChars(Text.substr(Eq + 2, Close - Eq - 2)); !P.empty())
        return P + " in an attribute of <" + Name + ">";
      K = Close + 1;
    }
    const bool Empty = Text.substr(K, 2) == "/>";
    if (!Empty && Text[K] != '>')
      return "a tag that does not end: <" + Name;
    I = K + (Empty ? 2 : 1);
    if (Closing) {
      if (Open.empty() || Open.back() != Name)
        return "</" + Name + "> closes nothing open";
      Open.pop_back();
    } else if (!Empty) {
      if (Open.empty())
        ++Roots;
      Open.push_back(Name);
    } else if (Open.empty()) {
      ++Roots;
    }
  }
  if (!Open.empty())
    return "<" + Open.back() + "> is never closed";
  if (Roots != 1)
    return "not one root element";
  return {};
}

size_t Count(std::string_view Text, std::string_view What)
{
  size_t N = 0;
  for (size_t At = Text.find(What); At != std::string_view::npos; At = Text.find(What, At + 1))
    ++N;
  return N;
}

// Root, an entry with a hostile text and speaker, a reply under it with
// every mark, a link back to the entry, and a second reply that ends.
struct TSample
{
  TDlgTree Tree;
  TDlgTreeNode* Entry;
  TDlgTreeNode* Reply;
  TDlgTreeNode* Link;
  TDlgTreeNode* End;

  TSample()
  {
    TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
    auto E = std::make_unique<TDlgNode>();
    E->Text.SetString(0, "Tom & <Jerry> say \"hi\" \\ 'yo'\n\x01next");
    E->Speaker = "<npc>&\"";
    Entry = Tree.AddChild(Root, std::move(E));
    auto R = std::make_unique<TDlgNode>();
    R->IsReply = true;
    R->Text.SetString(0, "Sure.");
    R->Active = "cond";
    R->Script = "act";
    R->Quest = "q";
    R->Sound = "snd";
    Reply = Tree.AddChild(Entry, std::move(R));
    auto L = std::make_unique<TDlgNode>();
    L->IsLink = true;
    L->Text.Assign(Entry->Data()->Text);
    L->SetTarget(Entry->Data());
    Link = Tree.AddChild(Reply, std::move(L));
    auto F = std::make_unique<TDlgNode>();
    F->IsReply = true;
    F->Text.SetString(0, "Bye.");
    End = Tree.AddChild(Entry, std::move(F));
  }
};

TEST(DlgGraph, EscapesForXml)
{
  EXPECT_EQ(XmlEscaped("a<b>&\"c'\x01\x7F"), "a&lt;b&gt;&amp;&quot;c&apos;  ");
  EXPECT_EQ(XmlEscaped("\xC3\xA9"), "\xC3\xA9");
}

TEST(DlgGraph, QuotesForDot)
{
  struct TCase
  {
    const char* Text;
    const char* Quoted;
  } Cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      // A backslash stays a backslash, never the start of \n or \l.
      {"a\\nb", "\"a\\\\nb\""},
      {"line\nbreak", "\"line break\""},
      {"", "\"\""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DotQuoted(C.Text), C.Quoted) << C.Text;
}

TEST(DlgGraph, BoxTextIsTheStartOfTheLineOnOneLine)
{
  TSample S;
  EXPECT_EQ(BoxTextOf(*S.Tree.FirstTopLevel()), "Root");
  EXPECT_EQ(BoxTextOf(*S.Entry, 12), "Tom & <Jerry\xE2\x80\xA6");
  EXPECT_EQ(BoxTextOf(*S.Entry, 100), "Tom & <Jerry> say \"hi\" \\ 'yo' next");
  // A link shows its line's text and speaker.
  EXPECT_EQ(BoxTextOf(*S.Link, 100), BoxTextOf(*S.Entry, 100));
  EXPECT_EQ(BoxSpeakerOf(*S.Link), "<npc>&\"");
  // Characters, not bytes, are counted: "é" is two bytes.
  S.Reply->Data()->Text.SetString(0, "\xE9t\xE9 \xE9t\xE9");
  EXPECT_EQ(BoxTextOf(*S.Reply, 3), "\xC3\xA9t\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(MarkLetters(LineMarksOf(*S.Reply)), "C A Q S");
  EXPECT_EQ(MarkLetters(LineMarksOf(*S.End)), "");
}

TEST(DlgGraph, SvgIsWellFormedWithHostileTexts)
{
  TSample S;
  const std::string Svg = DialogToSvg(S.Tree);
  EXPECT_EQ(XmlProblem(Svg), "");
  EXPECT_NE(Svg.find("Tom &amp; &lt;Jerry&gt; say &quot;hi&quot; \\ &apos;yo&apos;"), std::string::npos);
  EXPECT_NE(Svg.find("&lt;npc&gt;&amp;&quot;"), std::string::npos);
  // A box per line in its kind's colour; one dashed arrow; one end mark
  // (the reply "Bye."; the link continues, "Sure." has the link below it).
  EXPECT_EQ(Count(Svg, "<g class=\"entry\">"), 1u);
  EXPECT_EQ(Count(Svg, "<g class=\"reply\">"), 2u);
  EXPECT_EQ(Count(Svg, "<g class=\"link\">"), 1u);
  EXPECT_EQ(Count(Svg, "<g class=\"root\">"), 1u);
  EXPECT_NE(Svg.find("stroke=\"#ff0000\""), std::string::npos);
  EXPECT_NE(Svg.find("stroke=\"#0000ff\""), std::string::npos);
  EXPECT_EQ(Count(Svg, "marker-end=\"url(#arrow)\""), 1u);
  EXPECT_EQ(Count(Svg.substr(Svg.find("<g class=\"links\"")), "<path "), 1u);
  EXPECT_EQ(Count(Svg, "class=\"end\""), 1u);
  EXPECT_NE(Svg.find(">C A Q S</text>"), std::string::npos);
}

TEST(DlgGraph, SvgOfACollapsedBranchDrawsOneBoxAndArrowsToIt)
{
  TSample S;
  // The entry collapsed: the link inside it is hidden, so no arrow.
  const std::string Collapsed =
      DialogToSvg(S.Tree, [&](const TDlgTreeNode& Node) { return &Node == S.Entry; });
  EXPECT_EQ(XmlProblem(Collapsed), "");
  EXPECT_EQ(Count(Collapsed, "<g class=\"reply\">"), 0u);
  EXPECT_EQ(Count(Collapsed.substr(Collapsed.find("<g class=\"links\"")), "<path "), 0u);
  // The reply collapsed: the link is hidden too; collapsing the entry's
  // second reply leaves everything.
  const std::string Open = DialogToSvg(S.Tree, [&](const TDlgTreeNode& Node) { return &Node == S.End; });
  EXPECT_EQ(Open, DialogToSvg(S.Tree));
}

TEST(DlgGraph, SvgOfAnEmptyTreeIsStillADocument)
{
  TDlgTree Tree;
  EXPECT_EQ(XmlProblem(DialogToSvg(Tree)), "");
}

TEST(DlgGraph, DotHasANodePerLineAndDashedLinks)
{
  TSample S;
  const std::string Dot = DialogToDot(S.Tree, "a \"name\"");
  EXPECT_EQ(Dot.rfind("digraph \"a \\\"name\\\"\" {\n", 0), 0u);
  EXPECT_EQ(Dot.substr(Dot.size() - 2), "}\n");
  EXPECT_NE(Dot.find("n1 [label=\"Tom & <Jerry> say \\\"hi\\\" \\\\ 'yo'\xE2\x80\xA6\\n<npc>&\\\"\", color=\"#ff0000\""),
            std::string::npos);
  EXPECT_NE(Dot.find("label=\"Sure.\\n[C A Q S]\""), std::string::npos);
  EXPECT_EQ(Count(Dot, " -> "), 5u);
  EXPECT_NE(Dot.find("n0 -> n1;"), std::string::npos);
  EXPECT_NE(Dot.find("n3 -> n1 [style=dashed"), std::string::npos);
  EXPECT_EQ(Count(Dot, "constraint=false"), 1u);
  EXPECT_EQ(Count(Dot, "peripheries=2"), 1u);
  // Every quote inside a label is escaped: the quotes outside pair up.
  for (size_t Line = 0; Line < Dot.size();) {
    const size_t End = Dot.find('\n', Line);
    const std::string_view L(Dot.data() + Line, End - Line);
    size_t Quotes = 0;
    for (size_t K = 0; K < L.size(); ++K)
      if (L[K] == '\\')
        ++K;
      else if (L[K] == '"')
        ++Quotes;
    EXPECT_EQ(Quotes % 2, 0u) << L;
    Line = End + 1;
  }
}

TEST(DlgGraph, ADeepChainWritesWithoutRecursion)
{
  TDlgTree Tree;
  BuildDeepChain(Tree, 20000);
  const std::string Svg = DialogToSvg(Tree);
  EXPECT_EQ(Count(Svg, "<g class=\"entry\">") + Count(Svg, "<g class=\"reply\">"), 20000u);
  EXPECT_EQ(Count(DialogToDot(Tree, "deep"), " -> "), 20000u);
}

} // namespace

// A line with only a talk-table reference shows the table's text in every
// picture, as the tree shows it; without the tables it stays empty.
TEST(DlgGraph, AReferencedLineShowsItsTalkTablesText)
{
  TSample S;
  auto Referred = std::make_unique<TDlgNode>();
  Referred->IsReply = true;
  Referred->Text.StrRef = 0x01000001;
  const TDlgTreeNode* Node = S.Tree.AddChild(S.Entry, std::move(Referred));
  auto Custom = std::make_shared<TTlkFile>();
  ASSERT_EQ(Custom->LoadFromBytes(BuildTlk(0, std::vector<TTlkString>{{"", "", 0}, {"Fish & chips.", "", 0}})), rcOK);
  TTalkTables Tables;
  Tables.Custom = Custom;

  EXPECT_EQ(BoxTextOf(*Node, BoxTextChars, &Tables), "Fish & chips.");
  EXPECT_EQ(BoxTextOf(*Node), "");
  const std::string Svg = DialogToSvg(S.Tree, {}, &Tables);
  EXPECT_EQ(XmlProblem(Svg), "");
  EXPECT_NE(Svg.find(">Fish &amp; chips.</text>"), std::string::npos);
  EXPECT_EQ(DialogToSvg(S.Tree).find("Fish"), std::string::npos);
  EXPECT_NE(DialogToDot(S.Tree, "t", &Tables).find("label=\"Fish & chips.\""), std::string::npos);
}
