// kova's talk table commands: tlk, and tree with the tables a conversation's
// references lead to.
#include "KovaDialogs.h"

#include "Class_CodePage.h"
#include "Class_TalkTables.h"
#include "Class_TlkFile.h"
#include "Header_KovaTypes.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// main answers this status with the usage text, so the functions here return it without printing a
// reason. Failures that have been told use ExitFailure.
constexpr int ExitUsage = 1;

// A reference as typed: decimal, or hexadecimal after "0x"; false for
// anything else.
bool ParseStrRef(const std::string& Text, uint32_t& Entry)
{
  // A bare "0x" is too short to count as hexadecimal. It is read as decimal, stops at the x and is
  // refused below.
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const char* First = Text.data() + (Hex ? 2 : 0);
  const char* Last = Text.data() + Text.size();
  uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(First, Last, Value, Hex ? 16 : 10);
  // The whole text must be digits: "12a" stops before Last, and "-1" fails because an unsigned
  // value takes no sign. 4294967296 fits the 64-bit Value and is refused by the range test, while
  // a number too long even for that sets Error.
  if (Error != std::errc() || End != Last || First == Last || Value > 0xFFFFFFFFu)
    return false;
  // The casts keep the 32 bits as they are, so 0xFFFFFFFF arrives as -1.
  Entry = StrRefEntry(static_cast<int32_t>(static_cast<uint32_t>(Value)));
  return true;
}

// "INDEX "TEXT"", then what else the entry holds.
std::string EntryLine(const TTlkFile& Table, uint32_t Index, const TTlkEntry& Entry, const std::string& Text)
{
  // The text is in the code page of the table's language. The sound's name below is a resource
  // name and is decoded without a language.
  std::string Line = std::to_string(Index) + " " + Quoted(DecodeToUtf8(Text, Table.LanguageId()));
  if (Entry.HasSound())
    Line.append(" sound=").append(Quoted(DecodeToUtf8(Entry.SoundResRef, NoLanguage)));
  if (Entry.HasSoundLength()) {
    char Length[32];
    // %g keeps six significant digits and drops trailing zeros, so a float of 0.1 prints as 0.1
    // and not with the digits it gains as a double.
    std::snprintf(Length, sizeof Length, "%g", static_cast<double>(Entry.SoundLength));
    Line.append(" length=").append(Length);
  }
  return Line + "\n";
}

// On failure the reason is already printed and Failed holds the status to return. On success
// Failed is left untouched.
std::shared_ptr<const TTlkFile> OpenTable(const std::string& FileName, int& Failed)
{
  TResultCode Result = rcOK;
  std::shared_ptr<const TTlkFile> Table = OpenSharedTalkTable(FileName, &Result);
  if (!Table)
    Failed = Fail(FileName, ResultCodeName(Result));
  return Table;
}

} // namespace

int TalkTableCommand(const std::vector<std::string>& Args)
{
  if (Args.empty())
    return ExitUsage;
  int Failed = 0;
  const std::shared_ptr<const TTlkFile> Table = OpenTable(Args[0], Failed);
  if (!Table)
    return Failed;
  std::vector<uint32_t> Asked;
  // Every reference is parsed before anything is printed, so one bad argument ends the command
  // without partial output.
  for (size_t i = 1; i < Args.size(); ++i) {
    uint32_t Entry = 0;
    if (!ParseStrRef(Args[i], Entry))
      return Fail(Args[i], "not a talk table reference");
    Asked.push_back(Entry);
  }
  const bool All = Asked.empty();
  std::string Out =
      "language=" + std::to_string(Table->LanguageId()) + " entries=" + std::to_string(Table->Count()) + "\n";
  int Status = 0;
  const uint32_t Count = All ? Table->Count() : static_cast<uint32_t>(Asked.size());
  for (uint32_t i = 0; i < Count; ++i) {
    // i is the entry itself when the whole table is listed, else a position in Asked. Asked
    // entries keep the order and the repeats of the command line.
    const uint32_t Index = All ? i : Asked[i];
    TTlkEntry Entry;
    std::string Text;
    TResultCode Result = Table->GetEntry(Index, Entry);
    if (Result == rcOK)
      Result = Table->GetText(Index, Text);
    // A bad entry is told and the loop goes on. Status is not reset by later entries that succeed,
    // so one failure decides the exit status.
    if (Result != rcOK) {
      std::fwrite(Out.data(), 1, Out.size(), stdout);
      Out.clear();
      Status = Fail(Args[0] + ": entry " + std::to_string(Index), ResultCodeName(Result));
      continue;
    }
    Out += EntryLine(*Table, Index, Entry, Text);
    // Past 1 MiB the text is written out, so a long table is not held in memory as one string.
    if (Out.size() > (1u << 20)) {
      std::fwrite(Out.data(), 1, Out.size(), stdout);
      Out.clear();
    }
  }
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return Status;
}

namespace {

// The talk tables named by --tlk FILE and --custom-tlk FILE, in any order,
// and the other arguments in their order. Fails with the exit status to
// give: ExitUsage for a flag without its file, another for a table that
// cannot be opened (told).
int TakeTables(const std::vector<std::string>& Args, TTalkTables& Tables, bool& WithTables,
               std::vector<std::string>& Rest)
{
  for (size_t i = 0; i < Args.size(); ++i) {
    const bool Game = Args[i] == "--tlk";
    if (Game || Args[i] == "--custom-tlk") {
      if (i + 1 >= Args.size())
        return ExitUsage;
      int Failed = 0;
      // The increment steps over the file's name, which keeps it out of Rest. If a flag is
      // repeated, the later table replaces the earlier one.
      std::shared_ptr<const TTlkFile> Table = OpenTable(Args[++i], Failed);
      if (!Table)
        return Failed;
      (Game ? Tables.Game : Tables.Custom) = std::move(Table);
      WithTables = true;
    } else {
      // An unknown flag lands here too, and the callers' count of Rest then turns it into a usage
      // error.
      Rest.push_back(Args[i]);
    }
  }
  return 0;
}

} // namespace

int DialogTreeCommand(const std::vector<std::string>& Args)
{
  TTalkTables Tables;
  bool WithTables = false;
  std::vector<std::string> Rest;
  if (const int Failed = TakeTables(Args, Tables, WithTables, Rest))
    return Failed;
  if (Rest.size() != 1)
    return ExitUsage;
  // Without either flag a null pointer is passed, not an empty set of tables. Tables lives in this
  // function, so the pointer is good only for the call.
  return DialogTree(Rest[0], WithTables ? &Tables : nullptr);
}

int DialogGraphCommand(const std::vector<std::string>& Args)
{
  TTalkTables Tables;
  bool WithTables = false;
  std::vector<std::string> Rest;
  if (const int Failed = TakeTables(Args, Tables, WithTables, Rest))
    return Failed;
  // Rest keeps the typed order, so "--tlk T A.dlg B.svg" still gives A.dlg as the input and B.svg
  // as the output.
  if (Rest.size() != 2)
    return ExitUsage;
  return DialogGraph(Rest[0], Rest[1], WithTables ? &Tables : nullptr);
}
