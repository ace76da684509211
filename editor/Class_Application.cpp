#include "Class_Application.h"

#include "Class_Dialogs.h"
#include "Class_ImageList.h"
#include "Class_Recovery.h"
#include "Form_CrashReport.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// A destructor must not show a window (a nested event loop in the middle of
// tearing an object down invites worse), so its failed assertions are queued
// and reported once control is back in the event loop.
void QueueDestructorAssertion(const EAssertionFailed& Failure)
{
  try {
    auto* App = qobject_cast<TMurmeloApplication*>(QCoreApplication::instance());
    if (!App) {
      std::fprintf(stderr, "%s: %s\n", Failure.KindName(), Failure.what());
      return;
    }
    App->QueueReport(ErrorKindText(Failure.KindName()), QString::fromUtf8(Failure.what()));
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", Failure.KindName(), Failure.what());
  }
}

constexpr int MaxReportDepth = 3;

// What ran before ours, to hand on to once the unsaved changes are kept.
std::terminate_handler PreviousTerminate = nullptr;
QtMessageHandler PreviousMessageHandler = nullptr;

// The program is about to end, with an exception nobody caught where no
// guard stands (a destructor while unwinding, another thread) or a fatal
// message of Qt's: the documents are still whole enough to be written, so
// their unsaved changes are kept before the end comes.
[[noreturn]] void TerminateKeepingWork()
{
  Recovery::WriteEverythingNow();
  if (PreviousTerminate)
    PreviousTerminate();
  std::abort();
}

void MessageKeepingWork(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
  if (Type == QtFatalMsg)
    Recovery::WriteEverythingNow();
  if (PreviousMessageHandler)
    PreviousMessageHandler(Type, Context, Message);
}

struct TKindText
{
  const char* KindName;
  const char* Text;
};

const TKindText KindTexts[] = {
    {"EKovaError", "Error"},        {"EAssertionFailed", "Assertion failed"},
    {"ERangeError", "Range error"}, {"EStreamError", "Stream error"},
    {"EReadError", "Read error"},   {"EWriteError", "Write error"},
    {"EFileError", "File error"},
};

} // namespace

QString ErrorKindText(const char* KindName)
{
  for (const TKindText& Row : KindTexts)
    if (std::strcmp(Row.KindName, KindName) == 0)
      return QString::fromLatin1(Row.Text);
  // A kind without an entry already names itself in words.
  return QString::fromUtf8(KindName);
}

TErrorDescription DescribeException(std::exception_ptr Error)
{
  try {
    if (Error)
      std::rethrow_exception(Error);
  } catch (const EKovaError& E) {
    return {ErrorKindText(E.KindName()), QString::fromUtf8(E.what())};
  } catch (const std::bad_alloc&) {
    // Its what() is a type name, and says no more than the kind.
    return {QStringLiteral("Out of memory"), QString()};
  } catch (const std::exception& E) {
    return {QStringLiteral("Error"), QString::fromUtf8(E.what())};
  } catch (...) {
  }
  return {QStringLiteral("Unknown error"), QString()};
}

TMurmeloApplication::TMurmeloApplication(int& argc, char** argv) : QApplication(argc, argv)
{
  setApplicationName(QString::fromUtf8(ApplicationTitleText));
  setApplicationDisplayName(QString::fromUtf8(ApplicationTitleText));
  setDesktopFileName(QStringLiteral("murmelo"));
  setWindowIcon(MurmeloIcon());
  FPreviousAssertionHandler = SetDestructorAssertionHandler(&QueueDestructorAssertion);
  PreviousTerminate = std::set_terminate(&TerminateKeepingWork);
  PreviousMessageHandler = qInstallMessageHandler(&MessageKeepingWork);
}

TMurmeloApplication::~TMurmeloApplication()
{
  qInstallMessageHandler(PreviousMessageHandler);
  std::set_terminate(PreviousTerminate);
  SetDestructorAssertionHandler(FPreviousAssertionHandler);
}

bool TMurmeloApplication::notify(QObject* Receiver, QEvent* Event)
{
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

void TMurmeloApplication::ReportCurrentException()
{
  TErrorDescription Error = DescribeException(std::current_exception());
  ReportError(Error.Kind, Error.Text);
}

void TMurmeloApplication::QueueReport(const QString& Kind, const QString& Text)
{
  QString Key = Kind + QLatin1Char('\n') + Text;
  if (FQueuedReports.contains(Key))
    return;
  FQueuedReports.insert(Key);
  QMetaObject::invokeMethod(this, Guarded([this, Key, Kind, Text] {
                              FQueuedReports.remove(Key);
                              ReportError(Kind, Text);
                            }),
                            Qt::QueuedConnection);
}

void TMurmeloApplication::ReportError(const QString& Kind, const QString& Text)
{
  if (FReportDepth >= MaxReportDepth) {
    std::fprintf(stderr, "%s: %s\n", Kind.toLocal8Bit().constData(), Text.toLocal8Bit().constData());
    return;
  }
  // Whatever the user chooses, and whatever comes next, the unsaved
  // changes are on disk first.
  Recovery::WriteEverythingNow();
  ++FReportDepth;
  int Choice = TfmCrashReport::crContinue;
  try {
    TfmCrashReport Report(Kind, Text, activeWindow());
    Choice = Dialogs().RunModal(Report);
  } catch (...) {
    // The report itself failed: say it where it can still be read, and keep
    // the editor running rather than lose the user's documents.
    std::fprintf(stderr, "%s: %s\n", Kind.toLocal8Bit().constData(), Text.toLocal8Bit().constData());
  }
  --FReportDepth;
  if (Choice != TfmCrashReport::crQuit)
    return;

  // Quit the ordinary way: every window is asked to close, and the main
  // window offers to save each modified conversation before it goes.
  closeAllWindows();
  for (QWidget* Window : topLevelWidgets())
    if (Window->isVisible() && Window->isWindow() && !qobject_cast<TfmCrashReport*>(Window))
      return;
  quit();
}
