// Running a built program as its users do: through the shell, its standard
// output and error captured and its exit status read.
#pragma once

#include <initializer_list>
#include <string>

struct TRun
{
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Text quoted for the shell, whatever it holds.
std::string ShellQuoted(const std::string& Text);
// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& Path);
// Runs Program with Args; Prefix (an environment or a limit such as
// "ulimit -v 1000; ") goes first. A failure to start fails the current test.
TRun RunProgram(const std::string& Program, std::initializer_list<std::string> Args,
                const std::string& Prefix = std::string());
