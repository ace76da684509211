#include "Class_MultiEvent.h"

#include "Header_KovaErrors.h"

#include <algorithm>

TMultiEvent::~TMultiEvent()
{
  KOVA_ASSERT_IN_DESTRUCTOR(FObservers.empty(), "Not all observers were detached.");
}

void TMultiEvent::Attach(const TMethod& Observer)
{
  KOVA_ASSERT(IndexOf(Observer) < 0, "This observer was already attached to this event.");
  FObservers.push_back(Observer);
}

void TMultiEvent::Detach(const TMethod& Observer)
{
  const int Index = IndexOf(Observer);
  KOVA_ASSERT(Index >= 0, "The observer was not attached to this event.");
  FObservers.erase(FObservers.begin() + Index);
}

int TMultiEvent::IndexOf(const TMethod& Observer) const
{
  for (int i = Count() - 1; i >= 0; --i)
    if (FObservers[static_cast<size_t>(i)] == Observer)
      return i;
  return -1;
}

void TMultiEvent::Notify()
{
  // The count is taken once; walking downwards lets an observer detach itself.
  for (int i = Count() - 1; i >= 0; --i) {
    // Detaching observers that were not called yet is not supported; the guard
    // only keeps such a caller from reading past the end of the list.
    if (i >= Count())
      continue;
    const TMethod Observer = FObservers[static_cast<size_t>(i)];
    CallObserver(Observer);
  }
}

void TMultiNotifyEvent::Notify(TObject* Sender)
{
  FSender = Sender;
  TMultiEvent::Notify();
}

void TMultiNotifyEvent::CallObserver(const TMethod& Observer)
{
  Observer.Code(Observer.Data, FSender);
}
