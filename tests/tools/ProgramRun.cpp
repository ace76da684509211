/*
 * Joins quoted words into one shell command, reads the program's output through a pipe until it
 * ends, then collects its exit status and its error text. Every run in a process writes to the
 * same error file, so runs must not overlap.
 */
#include "ProgramRun.h"

#include "Class_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <vector>

std::string ShellQuoted(const std::string& Text)
{
  std::string Out = "'";
  // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char C : Text)
    Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

std::string ReadText(const std::string& Path)
{
  std::vector<uint8_t> Bytes;
  ReadWholeFile(Path, Bytes);
  return std::string(Bytes.begin(), Bytes.end());
}

TRun RunProgram(const std::string& Program, std::initializer_list<std::string> Args,
                const std::string& Prefix)
{
  // popen reads standard output only; standard error goes through a file.
  static const std::string ErrFile = MakeTempFolder("program-stderr") + "/stderr";
  std::string Command = Prefix + ShellQuoted(Program);
  for (const auto& Arg : Args)
    Command += " " + ShellQuoted(Arg);
  Command += " 2>" + ShellQuoted(ErrFile);
  TRun Run;
  std::FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) {
    ADD_FAILURE() << "cannot run " << Command;
    return Run;
  }
  char Buffer[4096];
  size_t N;
  while ((N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    Run.Out.append(Buffer, N);
  const int Raw = pclose(Pipe);
  // A program ended by a signal has no exit status and gives -1.
  Run.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Run.Err = ReadText(ErrFile);
  return Run;
}
