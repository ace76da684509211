#include "Header_Guarded.h"

#include "Class_Application.h"

#include <cstdio>

void ReportGuardedException(TReportTime Time) noexcept
{
  try {
    TErrorDescription Error = DescribeException(std::current_exception());
    auto* App = qobject_cast<TMurmeloApplication*>(QCoreApplication::instance());
    if (!App)
      std::fprintf(stderr, "%s: %s\n", Error.Kind.toLocal8Bit().constData(),
                   Error.Text.toLocal8Bit().constData());
    else if (Time == TReportTime::Now)
      App->ReportError(Error.Kind, Error.Text);
    else
      App->QueueReport(Error.Kind, Error.Text);
  } catch (...) {
    // Out of memory while describing the error, most likely: say so where it
    // can still be read, and let the handler return.
    std::fputs("Murmelo: an error could not be reported\n", stderr);
  }
}
