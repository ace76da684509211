// The hourglass while long work runs without the event loop.
#pragma once

#include <QApplication>

// Shows the hourglass cursor while it lives.
class TWaitCursor
{
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};
