// The output is one line per matching field, like grep's one line per
// matching line: the whole field, decoded to UTF-8, with line breaks and
// other control characters escaped so that a text of several lines stays on
// one. A standalone conversation's resource is its file's name without
// ".dlg", so every line has the same shape.
#include "KovaGrep.h"

#include "Class_CodePage.h"
#include "Class_DlgFindInFiles.h"
#include "Class_DlgSearch.h"
#include "Header_KovaErrors.h"
#include "KovaDialogs.h"

#include <unicode/unistr.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Here 1 means that nothing matched, while kova's other commands use 1 for a wrong command line.
// So a wrong grep command line gives ExitTrouble instead, and main returns grep's status as it is.
constexpr int ExitMatched = 0;
constexpr int ExitNoMatch = 1;
constexpr int ExitTrouble = 2;

// Key is twice the language's number, plus one for the female form: 2 gives "French", 3 gives
// "French female".
std::string LanguageName(int32_t Key)
{
  const int Id = Key / 2;
  std::string Name;
  switch (Id) {
  case 0: Name = "English"; break;
  case 1: Name = "French"; break;
  case 2: Name = "German"; break;
  case 3: Name = "Italian"; break;
  case 4: Name = "Spanish"; break;
  case 5: Name = "Polish"; break;
  case 128: Name = "Korean"; break;
  case 129: Name = "Chinese Traditional"; break;
  case 130: Name = "Chinese Simplified"; break;
  case 131: Name = "Japanese"; break;
  default: Name = "language " + std::to_string(Id);
  }
  if (Key % 2)
    Name += " female";
  return Name;
}

std::string FieldName(const TDlgFieldRef& Ref)
{
  // Rows count from 0 in Ref and from 1 in the output, so Row 0 of a condition's keys prints as
  // "condition key[1]". Fields without rows leave the suffix unused.
  const std::string Row = "[" + std::to_string(Ref.Row + 1) + "]";
  switch (Ref.Field) {
  case dsfText:
    return "text[" + LanguageName(Ref.Language) + "]";
  case dsfSpeaker:
    return "speaker";
  case dsfCondition:
    return "condition";
  case dsfConditionParamKey:
    return "condition key" + Row;
  case dsfConditionParamValue:
    return "condition value" + Row;
  case dsfAction:
    return "action";
  case dsfActionParamKey:
    return "action key" + Row;
  case dsfActionParamValue:
    return "action value" + Row;
  case dsfComment:
    return "comment";
  case dsfSound:
    return "sound";
  // Leaves the switch for the return below it, which gives the function a result on every path.
  case dsfQuest:
    break;
  }
  return "quest";
}

std::string Utf8(std::u16string_view Text)
{
  std::string Out;
  // The false says that the text need not end in a null. This constructor refers to Text's
  // characters without copying them, so they must stay in place until the conversion on this line
  // is done.
  icu::UnicodeString(false, Text.data(), static_cast<int32_t>(Text.size())).toUTF8String(Out);
  return Out;
}

// Control characters and backslashes escaped; everything else as it is.
std::string Escaped(std::string_view Utf8Text)
{
  std::string Out;
  Out.reserve(Utf8Text.size());
  for (const char Ch : Utf8Text) {
    const auto C = static_cast<unsigned char>(Ch);
    if (Ch == '\\')
      Out += "\\\\";
    else if (Ch == '\n')
      Out += "\\n";
    else if (Ch == '\r')
      Out += "\\r";
    else if (Ch == '\t')
      Out += "\\t";
    else if (C < 0x20 || C == 0x7F) {
      char Buf[8];
      // Three digits every time, so a digit that follows in the text cannot be taken for part of
      // the escape: byte 0x1B becomes \033.
      std::snprintf(Buf, sizeof Buf, "\\%03o", C);
      Out += Buf;
    } else
      Out += Ch;
  }
  return Out;
}

// A name from a file, for the output: decoded as texts without a language
// are, and escaped.
std::string NameText(const std::string& Bytes)
{
  return Escaped(DecodeToUtf8(Bytes, NoLanguage));
}

int GrepUsage()
{
  std::fputs("usage: kova grep [-i] [-w] [-E] PATTERN FILE...\n", stderr);
  return ExitTrouble;
}

} // namespace

int DialogGrep(const std::vector<std::string>& Args)
{
  TDlgSearchOptions Options;
  // Case counts unless -i is given, as with grep.
  Options.MatchCase = true;
  size_t i = 0;
  for (; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    // Ends the flags and is itself stepped over, so a pattern that begins with a dash can follow:
    // "-- -x FILE" searches for "-x".
    if (A == "--") {
      ++i;
      break;
    }
    // The first argument that is not a flag is the pattern, a lone "-" included. Whatever follows
    // it is a file, even if it begins with a dash.
    if (A.size() < 2 || A[0] != '-')
      break;
    // Letters may share one dash: "-iw" sets both options. One unknown letter rejects the whole
    // command line.
    for (size_t k = 1; k < A.size(); ++k) {
      if (A[k] == 'i')
        Options.MatchCase = false;
      else if (A[k] == 'w')
        Options.WholeWords = true;
      else if (A[k] == 'E')
        Options.RegularExpression = true;
      else
        return GrepUsage();
    }
  }
  // i never passes Args.size(), so the subtraction cannot wrap. What is left must hold the pattern
  // and at least one file.
  if (Args.size() - i < 2)
    return GrepUsage();
  Options.Pattern = Utf8ToUtf16(Args[i]);
  const std::vector<std::string> Files(Args.begin() + static_cast<std::ptrdiff_t>(i) + 1, Args.end());
  {
    // Built only to test the pattern, so that a bad one is told once and before the search starts.
    // Fail's status equals ExitTrouble.
    const TDlgMatcher Check(Options);
    if (Check.Result() == dprEmpty)
      return Fail(Args[i], "empty pattern");
    if (Check.Result() == dprBadExpression)
      return Fail(Args[i], "not a regular expression (" + Check.ErrorName() + " at " +
                               std::to_string(Check.ErrorOffset() + 1) + ")");
  }

  std::string Out;
  // Used by both callbacks and once more after the search, so Out must outlive the events that
  // refer to it.
  const auto Flush = [&] {
    std::fwrite(Out.data(), 1, Out.size(), stdout);
    Out.clear();
  };
  TDlgFindEvents Events;
  Events.OnHit = [&](const TDlgFileHit& Hit) {
    // A hit without a resource name comes from a standalone file, whose stem stands in:
    // "a/bob.dlg" gives "bob".
    const std::string Resource =
        Hit.ResName.empty() ? std::filesystem::path(Hit.FileName).stem().string() : Hit.ResName;
    Out.append(Escaped(Hit.FileName)).append(":").append(NameText(Resource)).append(": ");
    Out.append(DlgPathText(Hit.Path)).append(": ").append(FieldName(Hit.Ref)).append(": ");
    Out.append(Escaped(Utf8(Hit.Text))).append("\n");
    // Written out past 64 KiB, so a search with many hits does not gather its whole output in
    // memory.
    if (Out.size() > (1u << 16))
      Flush();
  };
  Events.OnError = [&](const TDlgFileError& Error) {
    // The hits found so far go out before the error line. Without the fflush they could stay in
    // stdio's buffer and show up after it when both streams lead to one terminal.
    Flush();
    std::fflush(stdout);
    const std::string Subject = Error.ResName.empty() ? Error.FileName : Error.FileName + ":" + NameText(Error.ResName);
    // A file that could not be read has a result code. With rcOK the trouble lies in loading the
    // conversation, and Load says what it was.
    if (Error.Code != rcOK)
      Fail(Subject, ResultCodeName(Error.Code));
    else
      Fail(Subject, DlgLoadResultText(Error.Load));
  };
  const TDlgFindSummary Summary = FindInFiles(Files, Options, Events);
  // Writes the rest, which never reached the limit in OnHit.
  Flush();
  if (Summary.Errors > 0)
    return ExitTrouble;
  return Summary.Hits > 0 ? ExitMatched : ExitNoMatch;
}
