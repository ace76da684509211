// Multicast notification events.
//
// An observer is an (object, handler) pair; the same handler of two objects is
// two observers, the same pair twice is a programming error. Notification runs
// from the last attached observer to the first, over the count taken at its
// start: an observer may detach itself from within its call, and observers
// attached meanwhile wait for the next notification. The model relies on that
// order (links detach from a node that is being destroyed).
//
// An event without observers owns no heap memory: every GFF field has two.
#pragma once

#include <cstddef>
#include <vector>

// The root of the model's classes: what a notification passes as its sender.
class TObject
{
public:
  virtual ~TObject() = default;
};

// A bound handler: the observing object and a function that calls one of its
// member functions. Two observers are equal when both parts are.
struct TMethod
{
  void* Data = nullptr;
  void (*Code)(void* Data, TObject* Sender) = nullptr;

  friend bool operator==(const TMethod&, const TMethod&) = default;
};

class TMultiEvent
{
public:
  TMultiEvent() = default;
  // Observers still attached are a failed assertion, reported through the
  // destructor assertion handler (see Header_KovaErrors.h).
  virtual ~TMultiEvent();
  TMultiEvent(const TMultiEvent&) = delete;
  TMultiEvent& operator=(const TMultiEvent&) = delete;

  void Attach(const TMethod& Observer);
  void Detach(const TMethod& Observer);
  // Position of the observer, searched from the last attached; -1 when absent.
  int IndexOf(const TMethod& Observer) const;
  const TMethod& GetObserver(int Index) const { return FObservers.at(static_cast<size_t>(Index)); }
  int Count() const { return static_cast<int>(FObservers.size()); }

  void Notify();

protected:
  virtual void CallObserver(const TMethod& Observer) = 0;

private:
  std::vector<TMethod> FObservers;
};

class TMultiNotifyEvent : public TMultiEvent
{
public:
  using TMultiEvent::Attach;
  using TMultiEvent::Detach;
  using TMultiEvent::IndexOf;
  using TMultiEvent::Notify;

  // Binds a member function `void T::Handler(TObject* Sender)` of Object:
  //   Node->OnDestroy.Attach<&TDlgLink::TargetDestroyed>(this);
  template <auto Handler, class T> static TMethod Bind(T* Object)
  {
    return TMethod{static_cast<void*>(Object), &Thunk<Handler, T>};
  }
  template <auto Handler, class T> void Attach(T* Object) { Attach(Bind<Handler>(Object)); }
  template <auto Handler, class T> void Detach(T* Object) { Detach(Bind<Handler>(Object)); }
  template <auto Handler, class T> int IndexOf(T* Object) const { return IndexOf(Bind<Handler>(Object)); }

  void Notify(TObject* Sender);
  TObject* Sender() const { return FSender; }

protected:
  void CallObserver(const TMethod& Observer) override;

private:
  template <auto Handler, class T> static void Thunk(void* Data, TObject* Sender)
  {
    (static_cast<T*>(Data)->*Handler)(Sender);
  }

  TObject* FSender = nullptr;
};
