// kova's conversation commands: tree, resave and graph.
#pragma once

#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <string>

// The exit code of a command that failed on its input.
constexpr int ExitFailure = 2;

// Prints "kova: Subject: Reason" to stderr; returns ExitFailure.
int Fail(const std::string& Subject, const std::string& Reason);

// Prints "kova: Subject: " and the code's name, and for a file that could not
// be written why ("rcFileError: Permission denied"); returns ExitFailure.
int FailSave(const std::string& Subject, TResultCode Code, const TSaveError& Error);

// kova tree FILE[:NAME.dlg]: the conversation as the editor shows it, one
// node a line, indented by depth.
int DialogTree(const std::string& Argument);
// kova resave IN[:NAME.dlg] OUT: loads as the editor opens, writes a
// standalone conversation as the editor saves. OUT as CONTAINER:NAME puts it
// into that container, which must exist, as the editor's save into a
// container does.
int DialogResave(const std::string& Argument, const std::string& Out);
// kova graph FILE[:NAME.dlg] OUT.svg|OUT.dot: the flowchart of the
// conversation as SVG, laid out as the editor lays it out, or as a DOT graph
// for Graphviz to lay out.
int DialogGraph(const std::string& Argument, const std::string& Out);
