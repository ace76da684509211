// kova's conversation commands: tree, resave and graph.
#pragma once

#include "Class_Stream.h"
#include "Class_TalkTables.h"
#include "Header_KovaTypes.h"

#include <string>
#include <string_view>
#include <vector>

// The exit code of a command that failed on its input.
constexpr int ExitFailure = 2;

// Prints "kova: Subject: Reason" to stderr; returns ExitFailure.
int Fail(const std::string& Subject, const std::string& Reason);

// Prints "kova: Subject: " and the code's name, and for a file that could not
// be written why ("rcFileError: Permission denied"); returns ExitFailure.
int FailSave(const std::string& Subject, TResultCode Code, const TSaveError& Error);

// A text in double quotes; quotes, backslashes and control characters escaped.
std::string Quoted(std::string_view Utf8);

// kova tree FILE[:NAME.dlg]: the conversation as the editor shows it, one
// node a line, indented by depth. With Tables, a line without a text of its
// own shows its reference's text, followed by " strref=N".
int DialogTree(const std::string& Argument, const TTalkTables* Tables = nullptr);
// kova tree's arguments: FILE[:NAME.dlg], and --tlk FILE, --custom-tlk FILE
// for the game's and the module's talk tables, in any order.
int DialogTreeCommand(const std::vector<std::string>& Args);
// kova tlk FILE [STRREF...]: the entries of a talk table, every one when no
// reference is named. A reference with the custom bit names the entry of
// its low 24 bits.
int TalkTableCommand(const std::vector<std::string>& Args);
// kova resave IN[:NAME.dlg] OUT: loads as the editor opens, writes a
// standalone conversation as the editor saves. OUT as CONTAINER:NAME puts it
// into that container, which must exist, as the editor's save into a
// container does.
int DialogResave(const std::string& Argument, const std::string& Out);
// kova graph FILE[:NAME.dlg] OUT.svg|OUT.dot: the flowchart of the
// conversation as SVG, laid out as the editor lays it out, or as a DOT graph
// for Graphviz to lay out. With Tables, a line without a text of its own
// shows its reference's text, as in the editor.
int DialogGraph(const std::string& Argument, const std::string& Out, const TTalkTables* Tables = nullptr);
// kova graph's arguments: FILE[:NAME.dlg] OUT, and --tlk FILE, --custom-tlk
// FILE as for kova tree, in any order.
int DialogGraphCommand(const std::vector<std::string>& Args);
