// The application object: sets the application title and is the crash
// reporter of the whole process. Qt delivers every event through notify, so
// an exception that no handler caught ends up here instead of unwinding
// through the event loop and ending the program with unsaved work in it.
#pragma once

#include <QApplication>

#include <exception>

class EAssertionFailed;

// The title of the application: window caption and title of every message box.
inline constexpr const char* ApplicationTitleText = "Murmelo";

// What an exception is, for the report.
struct TErrorDescription
{
  QString Kind; // the library's kind name, the C++ type name, or "unknown exception"
  QString Text; // what() of the exception
};
TErrorDescription DescribeException(std::exception_ptr Error);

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

private:
  int FReportDepth = 0;
  void (*FPreviousAssertionHandler)(const EAssertionFailed&) = nullptr;
};
