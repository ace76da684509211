#include "Header_KovaErrors.h"

#include <atomic>
#include <cstdio>

std::string AssertionText(const char* Message, const char* SourceFile, int Line)
{
  std::string Unit(SourceFile ? SourceFile : "");
  const auto Slash = Unit.find_last_of("/\\");
  if (Slash != std::string::npos)
    Unit.erase(0, Slash + 1);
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
  return DestructorAssertionHandler.exchange(Handler);
}

void ReportDestructorAssertion(const char* Message, const char* SourceFile, int Line) noexcept
{
  try {
    const EAssertionFailed Failure(AssertionText(Message, SourceFile, Line));
    if (const TAssertionHandler Handler = DestructorAssertionHandler.load())
      Handler(Failure);
    else
      std::fprintf(stderr, "EAssertionFailed: %s\n", Failure.what());
  } catch (...) {
    // A handler that raises must not take the program down from a destructor.
  }
}
