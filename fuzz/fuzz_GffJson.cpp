// Fuzz target of the JSON form's reader and writer. Whatever reads is
// written, read back and written again: a tree the reader accepts must be
// one the writer can write (the reader refuses every character the writer
// could not store), the text written must read back, and writing that tree
// must give the same text again.
#include "Class_GffJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Broken(const char* What, const TGffJsonError& Error)
{
  std::fprintf(stderr, "fuzz_GffJson: %s: %s\n", What, Error.Message().c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TGffFile Gff;
  TGffJsonError Error;
  if (LoadGffJson(Text, Gff, &Error) != rcOK) {
    if (Error.Code == rcOK || Error.What.empty())
      Broken("a refusal without a reason", Error);
    return 0;
  }
  std::string First;
  if (SaveGffJson(Gff, First, &Error) != rcOK)
    Broken("a tree read cannot be written", Error);
  TGffFile Again;
  if (LoadGffJson(First, Again, &Error) != rcOK)
    Broken("a written text does not read back", Error);
  std::string Second;
  if (SaveGffJson(Again, Second, &Error) != rcOK || Second != First)
    Broken("writing the tree read back changed the text", Error);
  return 0;
}
