// The few exceptions of the resource library. Errors of data and files are
// result codes; these are for programming errors (assertions), values out of
// range, and streams that fail underneath a reader or writer. All of them
// derive from std::exception so the editor's crash reporter can show them.
#pragma once

#include "Header_KovaTypes.h"

#include <stdexcept>
#include <string>

// What a result code means, in a sentence a user can act on; empty for rcOK
// and for a value that is no code. The codes' names are ResultCodeName's.
std::string ResultCodeMessage(TResultCode Code);

class EKovaError : public std::runtime_error
{
public:
  explicit EKovaError(const std::string& Message) : std::runtime_error(Message) {}
  // The kind the crash reporter shows, in the library's own naming.
  virtual const char* KindName() const noexcept { return "EKovaError"; }
};

// A failed assertion; the text is the message followed by the unit name and
// the source line in parentheses.
class EAssertionFailed : public EKovaError
{
public:
  using EKovaError::EKovaError;
  const char* KindName() const noexcept override { return "EAssertionFailed"; }
};

class ERangeError : public EKovaError
{
public:
  using EKovaError::EKovaError;
  const char* KindName() const noexcept override { return "ERangeError"; }
};

class EStreamError : public EKovaError
{
public:
  using EKovaError::EKovaError;
  const char* KindName() const noexcept override { return "EStreamError"; }
};

class EReadError : public EStreamError
{
public:
  using EStreamError::EStreamError;
  const char* KindName() const noexcept override { return "EReadError"; }
};

class EWriteError : public EStreamError
{
public:
  using EStreamError::EStreamError;
  const char* KindName() const noexcept override { return "EWriteError"; }
};

// A file that cannot be created or opened.
class EFileError : public EStreamError
{
public:
  using EStreamError::EStreamError;
  const char* KindName() const noexcept override { return "EFileError"; }
};

// Builds the assertion text: "Message (Unit, line N)", the unit being the
// source file's name without folder and extension.
std::string AssertionText(const char* Message, const char* SourceFile, int Line);
[[noreturn]] void RaiseAssertion(const char* Message, const char* SourceFile, int Line);

// A destructor cannot raise without risking the end of the program (during
// unwinding, or through a smart pointer), so an assertion that fails while an
// object is destroyed goes to a handler instead. The editor's crash reporter
// installs one that shows the report; without one the text goes to stderr.
using TAssertionHandler = void (*)(const EAssertionFailed& Failure);
TAssertionHandler SetDestructorAssertionHandler(TAssertionHandler Handler) noexcept;
void ReportDestructorAssertion(const char* Message, const char* SourceFile, int Line) noexcept;

#define KOVA_ASSERT_IN_DESTRUCTOR(Condition, Message)                                                        \
  do {                                                                                                       \
    if (!(Condition))                                                                                        \
      ::ReportDestructorAssertion((Message), __FILE__, __LINE__);                                            \
  } while (0)

#define KOVA_ASSERT(Condition, Message)                                                                      \
  do {                                                                                                       \
    if (!(Condition))                                                                                        \
      ::RaiseAssertion((Message), __FILE__, __LINE__);                                                       \
  } while (0)
