// The application object: sets the application title and is the crash
// reporter of the whole process. The guards of Header_Guarded.h hand it what
// our handlers throw, right where Qt called them; Qt delivers every event
// through notify, so an exception that slipped past every guard still ends up
// here instead of ending the program with unsaved work in it.
#pragma once

#include <QApplication>
#include <QSet>

#include <exception>

class EAssertionFailed;

// The title of the application: window caption and title of every message box.
inline constexpr const char* ApplicationTitleText = "Murmelo";

// What an exception is, for the report: the kind in words a user can read
// ("Range error", "Out of memory"), never a C++ type name.
struct TErrorDescription
{
  QString Kind;
  QString Text; // what() of the exception; empty where that would be a type name
};
TErrorDescription DescribeException(std::exception_ptr Error);
// The words for a kind of the resource library's errors (EKovaError::KindName).
QString ErrorKindText(const char* KindName);

class TMurmeloApplication : public QApplication
{
  Q_OBJECT

public:
  TMurmeloApplication(int& argc, char** argv);
  ~TMurmeloApplication() override;

  bool notify(QObject* Receiver, QEvent* Event) override;

  // Shows the report of the exception being handled (call it from a catch
  // block); used by notify and by the program's entry.
  void ReportCurrentException();
  // Shows the report window for an error and acts on the user's choice. Nested
  // reports (an error while a report is open) are shown up to a small depth;
  // beyond it they are written to stderr, so a fault that repeats on every
  // event cannot pile up windows without end.
  void ReportError(const QString& Kind, const QString& Text);
  // Shows the report once control is back in the event loop, for errors met
  // where no window may open (while painting, inside a destructor). A report
  // that is already waiting is not queued a second time, so a fault that
  // repeats on every paint is reported once per turn of the loop.
  void QueueReport(const QString& Kind, const QString& Text);

private:
  int FReportDepth = 0;
  QSet<QString> FQueuedReports;
  void (*FPreviousAssertionHandler)(const EAssertionFailed&) = nullptr;
};
