// A conversation as a picture: the flowchart's boxes, their texts and
// colours, and two ways to write it out. SVG is drawn from our own layout
// (Class_DlgLayout.h), box for box what the editor's flowchart shows; DOT
// hands the graph to Graphviz, which lays it out itself.
//
// Texts are written as UTF-8, decoded from the code page of each line's
// language. A box shows the start of its line's text on one line, so line
// breaks and other control characters become spaces; everything else that
// XML or DOT gives a meaning (<, &, quotes, backslashes) is escaped.
#pragma once

#include "Class_DlgLayout.h"
#include "Class_TalkTables.h"

#include <cstdint>
#include <string>
#include <string_view>

class TDlgTree;
class TDlgTreeNode;

// The kind of a box, which decides its colour.
enum TDlgBoxKind : uint8_t { bkRoot, bkEntry, bkReply, bkLink };
TDlgBoxKind BoxKindOf(const TDlgTreeNode& Node);

// The ink of each kind as the tree draws its captions, 0xRRGGBB: entries
// red, replies blue, links grey; "Root" black.
uint32_t BoxKindColour(TDlgBoxKind Kind);

// How many characters of a line's text a box shows.
inline constexpr size_t BoxTextChars = 30;
// The size of a line's box and of "Root"'s in the written pictures.
inline constexpr TDlgBoxSize LineBoxSize{200, 44};
inline constexpr TDlgBoxSize RootBoxSize{64, 26};

// The first Chars characters of Node's text as UTF-8 on one line, with "…"
// when there is more; "Root" for the root. A link shows its line's text; a
// line with only a talk-table reference shows the table's text when Tables
// has it, as the tree does.
std::string BoxTextOf(const TDlgTreeNode& Node, size_t Chars = BoxTextChars, const TTalkTables* Tables = nullptr);
// The speaker of an entry (its line's, for a link) as UTF-8; empty for none.
std::string BoxSpeakerOf(const TDlgTreeNode& Node);
// The letters of a line's marks, in the order C(ondition), A(ction),
// Q(uest), S(ound); empty for none.
std::string MarkLetters(const TDlgLineMarks& Marks);

// Text made safe inside an XML element or a double-quoted attribute.
std::string XmlEscaped(std::string_view Utf8);
// Text made a DOT string in double quotes, its backslashes literal.
std::string DotQuoted(std::string_view Utf8);

// The flowchart of Tree as an SVG document, laid out as the editor lays it
// out; nothing below a node IsCollapsed says is collapsed.
std::string DialogToSvg(const TDlgTree& Tree, const TDlgLayout::TIsCollapsed& IsCollapsed = {},
                        const TTalkTables* Tables = nullptr);
// The conversation as a DOT digraph named Name: a node per line, an edge per
// parent and child, a dashed edge from each link to its line that does not
// rank the graph.
std::string DialogToDot(const TDlgTree& Tree, std::string_view Name, const TTalkTables* Tables = nullptr);
