// kova's conversation commands: tree and resave.
#pragma once

#include <string>

// The exit code of a command that failed on its input.
constexpr int ExitFailure = 2;

// Prints "kova: Subject: Reason" to stderr; returns ExitFailure.
int Fail(const std::string& Subject, const std::string& Reason);

// kova tree FILE[:NAME.dlg]: the conversation as the editor shows it, one
// node a line, indented by depth.
int DialogTree(const std::string& Argument);
// kova resave IN[:NAME.dlg] OUT: loads as the editor opens, writes a
// standalone conversation as the editor saves.
int DialogResave(const std::string& Argument, const std::string& Out);
