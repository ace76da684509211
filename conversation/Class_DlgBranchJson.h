// A branch of a conversation as a GFF field tree and in the JSON form of GFF
// that module sources use: what goes to the system clipboard, for another
// Murmelo to paste.
//
// The tree is one list of lines, "LineList", in the branch's order, the lines
// outside the branch that its links point at after them (struct id 0 for a
// line of the branch, 1 for an outside one). Each element holds:
//   "IsReply"  BYTE, the line's kind;
//   "Parent"   INT, its parent's position in the list, -1 for the top (lines
//              of the branch only);
//   "Pointer"  the struct of the pointer that leads to the line, as a
//              conversation file has it: "Active", "IsChild", "LinkComment"
//              and the fields nobody reads ("ConditionParams" and other
//              tools'), and for a link "Index", its target's position in
//              the list;
//   "Line"     the line's own struct, as a conversation file has it but for
//              its pointer list: "Text", "Script", "Comment" and the rest,
//              with the fields nobody reads ("ActionParams", other tools');
//              none for a link, whose line is its target.
// The JSON's texts are bytes taken one by one as Windows-1252 characters
// (the five bytes that page leaves free as the control characters of the
// same value), so each language's bytes come back as they went, whatever its
// code page.
//
// Reading trusts nothing: a clipboard is anybody's. Text that is not this
// form, a position out of range or a branch that is not well formed gives
// nullptr; values of the line and its pointer are read as a conversation
// file's are.
#pragma once

#include "Class_DlgBranch.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"

#include <memory>
#include <string>
#include <string_view>

// The file type of the tree, "__data_type" in the JSON form.
inline constexpr std::string_view BranchFileType = "DLGB";
inline constexpr std::string_view BranchListLabel = "LineList";

// Gff's tree replaced by the branch's.
void BuildBranchGff(const TDlgBranch& Branch, TGffFile& Gff);
// The branch Gff holds; nullptr when it holds none. The script parameter
// lists of its structs move where the Toolset puts them.
std::unique_ptr<TDlgBranch> ReadBranchGff(TGffFile& Gff);

// The JSON form of the branch. rcBadJson (Error saying why) for a tree no
// JSON text can hold, such as kept fields nested deeper than the form goes;
// Out is then left as it was.
TResultCode WriteBranchJson(const TDlgBranch& Branch, std::string& Out, TGffJsonError* Error = nullptr);
// The branch Text holds in the JSON form; nullptr when it holds none.
std::unique_ptr<TDlgBranch> ReadBranchJson(std::string_view Text);
