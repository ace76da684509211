/*
 * Turns result codes into sentences for the user and failed assertions into an exception or a
 * report. Both assertion paths build their text with AssertionText: RaiseAssertion throws it,
 * ReportDestructorAssertion passes it to the installed handler or prints it to stderr. The handler
 * is one atomic pointer for the whole process, so it can be exchanged while another thread
 * reports.
 */
#include "Header_KovaErrors.h"

#include <atomic>
#include <cstdio>

std::string ResultCodeMessage(TResultCode Code)
{
  switch (Code) {
  case rcOK:
    return {};
  case rcNoStream:
    return "There is nothing to read from.";
  case rcNoFile:
    return "The file does not exist, or nothing is open.";
  case rcUnknownKind:
    return "The file is neither a GFF file nor a container.";
  case rcFileError:
    return "The file cannot be read or written.";
  case rcNotFound:
    return "There is no resource of that name.";
  case rcNotContainer:
    return "The file is not a container.";
  case rcNotGff:
    return "The file is not a GFF file.";
  case rcTruncated:
    return "The file ends before its data do.";
  // These codes share one sentence; only ResultCodeName tells them apart.
  case rcBadFieldCount:
  case rcBadStructIndex:
  case rcBadFieldIndex:
  case rcBadLabelIndex:
  case rcBadDataOffset:
  case rcBadListOffset:
  case rcBadLocString:
  case rcBadStringCount:
  case rcBadStringEntry:
    return "The file is damaged.";
  case rcBadResName:
    // The limit comes from the constant IsResourceName tests, so text and rule agree.
    return "A dialog's name is 1 to " + std::to_string(ResRefLength) +
           " characters: lowercase letters (a to z), digits and underscores.";
  case rcBadJson:
    return "The file is not the JSON form of a GFF file.";
  case rcUnstorableText:
    return "A text holds a byte that the JSON form cannot store.";
  case rcNotTlk:
    return "The file is not a talk table.";
  }
  return {};
}

std::string AssertionText(const char* Message, const char* SourceFile, int Line)
{
  std::string Unit(SourceFile ? SourceFile : "");
  const auto Slash = Unit.find_last_of("/\\");
  if (Slash != std::string::npos)
    Unit.erase(0, Slash + 1);
  // Cuts at the first dot, not the last: "src/Unit.inl.cpp" gives "Unit".
  const auto Dot = Unit.find('.');
  if (Dot != std::string::npos)
    Unit.erase(Dot);
  return std::string(Message) + " (" + Unit + ", line " + std::to_string(Line) + ")";
}

void RaiseAssertion(const char* Message, const char* SourceFile, int Line)
{
  throw EAssertionFailed(AssertionText(Message, SourceFile, Line));
}

static std::atomic<TAssertionHandler> DestructorAssertionHandler{nullptr};

TAssertionHandler SetDestructorAssertionHandler(TAssertionHandler Handler) noexcept
{
  // Returns the previous handler so that a caller can put it back; null restores the output to
  // stderr.
  return DestructorAssertionHandler.exchange(Handler);
}

void ReportDestructorAssertion(const char* Message, const char* SourceFile, int Line) noexcept
{
  // Building the text allocates and may throw, so it stays inside the try: an exception leaving a
  // noexcept function ends the program.
  try {
    const EAssertionFailed Failure(AssertionText(Message, SourceFile, Line));
    // Loaded once, so the pointer tested is the pointer called.
    if (const TAssertionHandler Handler = DestructorAssertionHandler.load())
      Handler(Failure);
    else
      std::fprintf(stderr, "EAssertionFailed: %s\n", Failure.what());
  } catch (...) {
    // A handler that raises must not take the program down from a destructor.
  }
}
