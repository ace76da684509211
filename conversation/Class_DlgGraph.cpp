/*
 * Turns a conversation tree into text for a picture, as SVG or as DOT, and supplies the captions,
 * colours and mark letters that both share. DialogToSvg asks TDlgLayout for positioned boxes and
 * paints them in layers, so that boxes cover the lines drawn before them. DialogToDot walks the
 * tree itself, numbers the nodes and leaves positions to the reader of the graph, so it knows
 * nothing of collapsed nodes. In both, text is first decoded to UTF-8, then cut to one line, and
 * escaped last, so that a cut cannot split an escape sequence.
 */
#include "Class_DlgGraph.h"

#include "Class_CodePage.h"
#include "Class_DlgNode.h"
#include "Class_DlgTree.h"

#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace {

// Blank space on each side of the drawing: added once to every coordinate and twice to the total
// width and height.
constexpr double Margin = 20;

// The line whose content a box shows: a link's target, else the node's own.
const TDlgNode* ShownLine(const TDlgNode* D)
{
  // A link without a target falls back to itself, so the result is not null as long as D is not.
  return D->IsLink && D->Target ? D->Target : D;
}

int LanguageOf(const TDlgNode* Line)
{
  // The first string decides for the whole line. Halving drops the low bit of the stored id, so 4
  // and 5 both give language 2.
  return Line->Text.Count() > 0 ? Line->Text.GetLanguage(0) / 2 : NoLanguage;
}

// One line of UTF-8 with control characters as spaces, runs of spaces as
// one, at most Chars characters, "…" after a cut.
std::string OneLine(std::string_view Utf8, size_t Chars)
{
  std::string Out;
  size_t Count = 0;
  // A blank is only remembered here and written before the next visible character. Blanks at the
  // start are dropped because Out is still empty, those at the end because nothing follows them.
  bool Space = false;
  for (size_t I = 0; I < Utf8.size(); ++I) {
    const auto C = static_cast<unsigned char>(Utf8[I]);
    const bool Blank = C <= 0x20 || C == 0x7F;
    if (Blank) {
      Space = !Out.empty();
      continue;
    }
    // Only the first byte of a UTF-8 character counts and can trigger the cut; continuation bytes
    // follow it unchecked, so no character is split.
    const bool Lead = (C & 0xC0) != 0x80;
    if (Lead) {
      // The waiting space counts too, so the ellipsis never follows a space. With Chars 3, "ab cd"
      // gives "ab…"; with 4 it gives "ab c…". The ellipsis comes on top of Chars.
      if (Count + (Space ? 1 : 0) >= Chars) {
        Out += "\xE2\x80\xA6";
        return Out;
      }
      if (Space) {
        Out += ' ';
        ++Count;
        Space = false;
      }
      ++Count;
    }
    Out += static_cast<char>(C);
  }
  return Out;
}

std::string Number(double Value)
{
  char Buffer[32];
  // Unlike printf, to_chars ignores the locale, so the decimal separator is a point, as SVG needs.
  // 12.5 stays "12.5" and 20 is shortened from "20.0" to "20".
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, 1);
  std::string Text(Buffer, Result.ptr);
  if (Text.size() > 2 && Text.compare(Text.size() - 2, 2, ".0") == 0)
    Text.resize(Text.size() - 2);
  return Text;
}

std::string Hex(uint32_t Rgb)
{
  // Room for "#", six digits and the closing zero; the mask below keeps the number to six digits.
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "#%06x", static_cast<unsigned>(Rgb & 0xFFFFFF));
  return Buffer;
}

// Kind colour mixed with white: the pale fill of a box.
uint32_t Pale(uint32_t Rgb)
{
  uint32_t Out = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8) {
    const uint32_t C = (Rgb >> Shift) & 0xFF;
    // Each channel moves nine tenths of its way to 255, multiplying before dividing so the
    // fraction is not lost. 0 becomes 229, 128 becomes 242 and 255 stays, so 0xFF0000 gives
    // 0xFFE5E5. No channel can pass 255 and spill into the next.
    Out |= (C + (255 - C) * 9 / 10) << Shift;
  }
  return Out;
}

const char* KindName(TDlgBoxKind Kind)
{
  switch (Kind) {
  case bkRoot:
    return "root";
  case bkEntry:
    return "entry";
  case bkReply:
    return "reply";
  case bkLink:
    return "link";
  }
  return "";
}

TDlgBoxSize SvgSizeOf(const TDlgTreeNode& Node)
{
  return Node.Data() ? LineBoxSize : RootBoxSize;
}

} // namespace

TDlgBoxKind BoxKindOf(const TDlgTreeNode& Node)
{
  const TDlgNode* D = Node.Data();
  if (!D)
    return bkRoot;
  // IsLink is tested first, so a link is drawn as a link whatever its IsReply says.
  return D->IsLink ? bkLink : D->IsReply ? bkReply : bkEntry;
}

uint32_t BoxKindColour(TDlgBoxKind Kind)
{
  switch (Kind) {
  case bkRoot:
    return 0x000000;
  case bkEntry:
    return 0xFF0000;
  case bkReply:
    return 0x0000FF;
  case bkLink:
    return 0x808080;
  }
  return 0;
}

std::string BoxTextOf(const TDlgTreeNode& Node, size_t Chars, const TTalkTables* Tables)
{
  const TDlgNode* D = Node.Data();
  // The root's caption is returned as it is, neither decoded nor cut to Chars.
  if (!D)
    return TreeCaptionOf(Node);
  // Talk-table text is decoded by the language ShownTextOf reports with it, not by that of the
  // line's own strings.
  if (const TShownText Shown = ShownTextOf(D, Tables); Shown.FromTalkTable)
    return OneLine(DecodeToUtf8(Shown.Bytes, Shown.LanguageId), Chars);
  return OneLine(DecodeToUtf8(TreeCaptionOf(Node), LanguageOf(ShownLine(D))), Chars);
}

std::string BoxSpeakerOf(const TDlgTreeNode& Node)
{
  const TDlgNode* D = Node.Data();
  if (!D)
    return {};
  const TDlgNode* Line = ShownLine(D);
  // A speaker carries no language, so that of the line's first string is used to decode it.
  return OneLine(DecodeToUtf8(Line->Speaker, LanguageOf(Line)), BoxTextChars);
}

std::string MarkLetters(const TDlgLineMarks& Marks)
{
  std::string Out;
  const auto Add = [&Out](bool On, char Letter) {
    if (!On)
      return;
    if (!Out.empty())
      Out += ' ';
    Out += Letter;
  };
  // A line with a condition and a sound gives "C S". EndsConversation gets no letter, as both
  // writers draw it as a shape.
  Add(Marks.HasCondition, 'C');
  Add(Marks.HasAction, 'A');
  Add(Marks.HasQuest, 'Q');
  Add(Marks.HasSound, 'S');
  return Out;
}

std::string XmlEscaped(std::string_view Utf8)
{
  std::string Out;
  Out.reserve(Utf8.size());
  for (const char Ch : Utf8) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below; the cast keeps UTF-8 text whole.
    const auto C = static_cast<unsigned char>(Ch);
    switch (Ch) {
    case '<':
      Out += "&lt;";
      break;
    case '>':
      Out += "&gt;";
      break;
    case '&':
      Out += "&amp;";
      break;
    case '"':
      Out += "&quot;";
      break;
    case '\'':
      Out += "&apos;";
      break;
    default:
      // XML has no way to write most control characters at all.
      Out += C < 0x20 || C == 0x7F ? ' ' : Ch;
    }
  }
  return Out;
}

namespace {

// Kept apart from DotQuoted because DialogToDot puts several escaped pieces and a line break of
// its own inside one pair of quotes.
std::string DotEscaped(std::string_view Utf8)
{
  std::string Out;
  for (const char Ch : Utf8) {
    const auto C = static_cast<unsigned char>(Ch);
    if (Ch == '"' || Ch == '\\') {
      Out += '\\';
      Out += Ch;
    } else {
      Out += C < 0x20 || C == 0x7F ? ' ' : Ch;
    }
  }
  return Out;
}

} // namespace

std::string DotQuoted(std::string_view Utf8)
{
  return "\"" + DotEscaped(Utf8) + "\"";
}

std::string DialogToSvg(const TDlgTree& Tree, const TDlgLayout::TIsCollapsed& IsCollapsed, const TTalkTables* Tables)
{
  const TDlgLayout Layout = TDlgLayout::Build(Tree, SvgSizeOf, IsCollapsed);
  const auto& Boxes = Layout.Boxes();
  // Serves vertical coordinates as well as horizontal ones. Widths and heights go through Number
  // alone, since a margin would enlarge them.
  const auto X = [](double V) { return Number(V + Margin); };
  std::string Out;
  Out.reserve(Boxes.size() * 400 + 1024);
  const std::string W = Number(Layout.Width() + 2 * Margin), H = Number(Layout.Height() + 2 * Margin);
  Out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\" viewBox=\"0 0 " + W +
         " " + H + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  // refX and refY name the tip of the triangle, so the tip, not its base, lands on the end of the
  // curve.
  Out += "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"8\" "
         "markerHeight=\"8\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"" +
         Hex(BoxKindColour(bkLink)) + "\"/></marker></defs>\n";
  Out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // Parent to children: down from the parent, across above the children,
  // down into each.
  Out += "<g class=\"edges\" fill=\"none\" stroke=\"#606060\">\n";
  for (const TDlgLayoutBox& Box : Boxes) {
    if (Box.ChildCount == 0)
      continue;
    // The children of a box stand next to each other in Boxes, so first index and count describe
    // them all. A box without children is skipped above, before FirstChild is used as an index.
    const TDlgLayoutBox& First = Boxes[static_cast<size_t>(Box.FirstChild)];
    const TDlgLayoutBox& Last = Boxes[static_cast<size_t>(Box.FirstChild + Box.ChildCount - 1)];
    // Height of the crossbar, halfway between parent and children: a bottom at 44 and a child's
    // top at 74 give 59, written as 79 with the margin.
    const double Mid = (Box.Bottom() + First.Y) / 2;
    Out += "<path d=\"M" + X(Box.X) + "," + X(Box.Bottom()) + " V" + X(Mid);
    // With a single child First and Last are the same box, and the bar would have no length.
    if (Box.ChildCount > 1)
      Out += " M" + X(First.X) + "," + X(Mid) + " H" + X(Last.X);
    for (int C = Box.FirstChild; C < Box.FirstChild + Box.ChildCount; ++C) {
      const TDlgLayoutBox& Child = Boxes[static_cast<size_t>(C)];
      Out += " M" + X(Child.X) + "," + X(Mid) + " V" + X(Child.Y);
    }
    Out += "\"/>\n";
  }
  Out += "</g>\n";

  Out += "<g class=\"links\" fill=\"none\" stroke=\"" + Hex(BoxKindColour(bkLink)) +
         "\" stroke-dasharray=\"6,4\" marker-end=\"url(#arrow)\">\n";
  for (const TDlgLayoutBox& Box : Boxes) {
    const TDlgNode* D = Box.Node->Data();
    if (!D || !D->IsLink)
      continue;
    // A negative index means there is no box to point at; the link then keeps its box but gets no
    // arrow.
    const int To = LinkArrowTarget(Layout, D->Target);
    if (To < 0)
      continue;
    // The box's index is recovered from its address, so the loop must go by reference; a copy
    // would lie outside Boxes.
    const TDlgArrowCurve C = LinkArrowCurve(Layout, static_cast<int>(&Box - Boxes.data()), To);
    Out += "<path d=\"M" + X(C.From.X) + "," + X(C.From.Y) + " C" + X(C.C1.X) + "," + X(C.C1.Y) + " " + X(C.C2.X) +
           "," + X(C.C2.Y) + " " + X(C.To.X) + "," + X(C.To.Y) + "\"/>\n";
  }
  Out += "</g>\n";

  Out += "<g class=\"boxes\">\n";
  for (const TDlgLayoutBox& Box : Boxes) {
    const TDlgBoxKind Kind = BoxKindOf(*Box.Node);
    const std::string Ink = Hex(BoxKindColour(Kind));
    // Pale would turn the root's black into the grey 0xE5E5E5, so the root is given white instead.
    const std::string Fill = Hex(Kind == bkRoot ? 0xFFFFFF : Pale(BoxKindColour(Kind)));
    // A box's X is its horizontal centre but its Y is its top edge, which is why the left side
    // comes from Left().
    const std::string L = X(Box.Left()), T = X(Box.Y);
    const std::string Bw = Number(Box.Width), Bh = Number(Box.Height);
    Out += "<g class=\"" + std::string(KindName(Kind)) + "\">";
    if (Box.Collapsed)
      // A second frame behind the box: more lies below it.
      Out += "<rect x=\"" + X(Box.Left() + 4) + "\" y=\"" + X(Box.Y + 4) + "\" width=\"" + Bw + "\" height=\"" +
             Bh + "\" rx=\"4\" fill=\"" + Fill + "\" stroke=\"" + Ink + "\"/>";
    Out += "<rect x=\"" + L + "\" y=\"" + T + "\" width=\"" + Bw + "\" height=\"" + Bh + "\" rx=\"4\" fill=\"" +
           Fill + "\" stroke=\"" + Ink + "\"" + (Kind == bkLink ? " stroke-dasharray=\"4,3\"" : "") + "/>";
    // The root has only a centred caption. This branch closes the group itself, so the code below
    // deals with lines only.
    if (Kind == bkRoot) {
      Out += "<text x=\"" + X(Box.X) + "\" y=\"" + X(Box.Y + 17) + "\" text-anchor=\"middle\">" +
             XmlEscaped(BoxTextOf(*Box.Node, BoxTextChars, Tables)) + "</text></g>\n";
      continue;
    }
    Out += "<text x=\"" + X(Box.Left() + 6) + "\" y=\"" + X(Box.Y + 17) + "\" fill=\"" + Ink + "\">" +
           XmlEscaped(BoxTextOf(*Box.Node, BoxTextChars, Tables)) + "</text>";
    // Speaker and marks share the second row, 35 below the top of a box 44 high: the speaker
    // starts at the left, the marks end at the right.
    const std::string Speaker = BoxSpeakerOf(*Box.Node);
    if (!Speaker.empty())
      Out += "<text x=\"" + X(Box.Left() + 6) + "\" y=\"" + X(Box.Y + 35) +
             "\" font-size=\"10\" fill=\"#404040\">" + XmlEscaped(Speaker) + "</text>";
    const TDlgLineMarks Marks = LineMarksOf(*Box.Node);
    const std::string Letters = MarkLetters(Marks);
    if (!Letters.empty())
      Out += "<text x=\"" + X(Box.Right() - 6) + "\" y=\"" + X(Box.Y + 35) +
             "\" font-size=\"10\" font-weight=\"bold\" text-anchor=\"end\" fill=\"#006000\">" + Letters +
             "</text>";
    if (Marks.EndsConversation)
      // The end of the talk: a bar under the box.
      Out += "<rect class=\"end\" x=\"" + X(Box.X - 20) + "\" y=\"" + X(Box.Bottom() + 3) +
             "\" width=\"40\" height=\"5\" fill=\"#000000\"/>";
    Out += "</g>\n";
  }
  Out += "</g>\n</svg>\n";
  return Out;
}

std::string DialogToDot(const TDlgTree& Tree, std::string_view Name, const TTalkTables* Tables)
{
  std::string Out = "digraph " + DotQuoted(Name) + " {\n";
  Out += "  node [shape=box, style=\"rounded,filled\", fontname=\"sans-serif\", fontsize=10];\n";
  std::unordered_map<const TDlgTreeNode*, int64_t> Ids;
  Ids.reserve(static_cast<size_t>(Tree.NodeCount()));
  // Edges are collected apart while the nodes are written, which lets one walk produce both and
  // puts all nodes ahead of all edges.
  std::string Edges;
  int64_t Next = 0;
  for (const TDlgTreeNode* Node = Tree.FirstTopLevel(); Node; Node = Node->GetNext()) {
    const int64_t Id = Next++;
    Ids.emplace(Node, Id);
    // Hides the parameter of the same name, which has already been written into the heading.
    const std::string Name = "n" + std::to_string(Id);
    const TDlgBoxKind Kind = BoxKindOf(*Node);
    const uint32_t Ink = BoxKindColour(Kind);
    std::string Label = DotEscaped(BoxTextOf(*Node, BoxTextChars, Tables));
    const std::string Speaker = BoxSpeakerOf(*Node);
    const TDlgLineMarks Marks = LineMarksOf(*Node);
    const std::string Letters = MarkLetters(Marks);
    // The "\\n" is DOT's own line break and must be added after escaping, or its backslash would
    // be doubled and shown. Speaker "Bob" with a condition and an action gives a second row of
    // "Bob  [C A]".
    if (!Speaker.empty() || !Letters.empty())
      Label += "\\n" + DotEscaped(Speaker) + (Speaker.empty() || Letters.empty() ? "" : "  ") +
               (Letters.empty() ? "" : "[" + Letters + "]");
    Out += "  " + Name + " [label=\"" + Label + "\", color=\"" + Hex(Ink) + "\", fontcolor=\"" + Hex(Ink) +
           "\", fillcolor=\"" + Hex(Kind == bkRoot ? 0xFFFFFF : Pale(Ink)) + "\"";
    // A node's style replaces the default set at the top instead of adding to it, so
    // "rounded,filled" is repeated.
    if (Kind == bkLink)
      Out += ", style=\"rounded,filled,dashed\"";
    if (Marks.EndsConversation)
      Out += ", peripheries=2";
    Out += "];\n";
    // Relies on the walk reaching a parent before its children: at() throws for a node not yet
    // numbered. The first node is n0, so its first child gives "n0 -> n1".
    if (const TDlgTreeNode* Parent = Node->Parent())
      Edges += "  n" + std::to_string(Ids.at(Parent)) + " -> " + Name + ";\n";
  }
  // Links last, once every line has its name.
  for (const TDlgTreeNode* Node = Tree.FirstTopLevel(); Node; Node = Node->GetNext()) {
    const TDlgNode* D = Node->Data();
    if (!D || !D->IsLink || !D->Target || !D->Target->TreeNode)
      continue;
    // Unlike the link itself, which the first walk has numbered, the target's tree node is looked
    // up with find(), and a link whose target was not numbered gets no edge.
    const auto To = Ids.find(D->Target->TreeNode);
    if (To == Ids.end())
      continue;
    Edges += "  n" + std::to_string(Ids.at(Node)) + " -> n" + std::to_string(To->second) + " [style=dashed, color=\"" +
             Hex(BoxKindColour(bkLink)) + "\", constraint=false];\n";
  }
  return Out + Edges + "}\n";
}
