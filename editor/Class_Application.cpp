#include "Class_Application.h"

#include "Class_Dialogs.h"
#include "Class_ImageList.h"
#include "Form_CrashReport.h"
#include "Header_KovaErrors.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

QString DemangledName(const std::type_info& Type)
{
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status),
                                              std::free);
  return QString::fromUtf8(Status == 0 && Name ? Name.get() : Type.name());
}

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
    QString Kind = QString::fromUtf8(Failure.KindName());
    QString Text = QString::fromUtf8(Failure.what());
    QMetaObject::invokeMethod(
        App, [App, Kind, Text] { App->ReportError(Kind, Text); }, Qt::QueuedConnection);
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", Failure.KindName(), Failure.what());
  }
}

constexpr int MaxReportDepth = 3;

} // namespace

TErrorDescription DescribeException(std::exception_ptr Error)
{
  try {
    if (Error)
      std::rethrow_exception(Error);
  } catch (const EKovaError& E) {
    return {QString::fromUtf8(E.KindName()), QString::fromUtf8(E.what())};
  } catch (const std::exception& E) {
    return {DemangledName(typeid(E)), QString::fromUtf8(E.what())};
  } catch (...) {
    const std::type_info* Type = abi::__cxa_current_exception_type();
    return {Type ? DemangledName(*Type) : QStringLiteral("unknown exception"), QString()};
  }
  return {QStringLiteral("unknown exception"), QString()};
}

TMurmeloApplication::TMurmeloApplication(int& argc, char** argv) : QApplication(argc, argv)
{
  setApplicationName(QString::fromUtf8(ApplicationTitleText));
  setApplicationDisplayName(QString::fromUtf8(ApplicationTitleText));
  setDesktopFileName(QStringLiteral("murmelo"));
  setWindowIcon(MurmeloIcon());
  FPreviousAssertionHandler = SetDestructorAssertionHandler(&QueueDestructorAssertion);
}

TMurmeloApplication::~TMurmeloApplication()
{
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

void TMurmeloApplication::ReportError(const QString& Kind, const QString& Text)
{
  if (FReportDepth >= MaxReportDepth) {
    std::fprintf(stderr, "%s: %s\n", Kind.toLocal8Bit().constData(), Text.toLocal8Bit().constData());
    return;
  }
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
