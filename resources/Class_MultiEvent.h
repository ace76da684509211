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
//
// A line of a conversation may be the target of a million links, each one an
// observer of the line's OnDestroy: attaching and detaching cost the same for
// the millionth observer as for the first. A detached observer leaves a hole
// that is closed up later, all holes at once (never while a notification
// runs), and past a few observers an index finds each one's slot. Detaching
// never allocates and never throws but for the assertion of an unknown
// observer, so it is safe while an exception unwinds.
#pragma once

#include <cstddef>
#include <memory>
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
  TMultiEvent();
  // Observers still attached are a failed assertion, reported through the
  // destructor assertion handler (see Header_KovaErrors.h).
  virtual ~TMultiEvent();
  TMultiEvent(const TMultiEvent&) = delete;
  TMultiEvent& operator=(const TMultiEvent&) = delete;

  void Attach(const TMethod& Observer);
  void Detach(const TMethod& Observer);
  // Position of the observer among those attached, in attach order; -1 when
  // absent.
  int IndexOf(const TMethod& Observer) const;
  // The observer at a position, 0 the first attached.
  const TMethod& GetObserver(int Index) const;
  int Count() const { return static_cast<int>(FSlots.size() - FHoles); }

  void Notify();

protected:
  virtual void CallObserver(const TMethod& Observer) = 0;

private:
  struct TIndex;
  // The slot of an observer; FSlots.size() when absent.
  size_t SlotOf(const TMethod& Observer) const;
  // Closes the holes, unless a notification runs.
  void Pack() const;

  // Observers in attach order; a detached one leaves a hole (Code nullptr).
  // Packing changes no observer's position, so it may run from a const call.
  mutable std::vector<TMethod> FSlots;
  mutable size_t FHoles = 0;
  // Slot by observer; made once the observers pass a few.
  mutable std::unique_ptr<TIndex> FIndex;
  // Notifications under way (one may start another).
  int FNotifying = 0;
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

// A notify event made the first time someone attaches: one pointer until
// then, for the many objects (fields of a tree, lines of a conversation) that
// are never observed. Attaching, detaching and notifying behave as those of
// TMultiNotifyEvent.
class TLazyNotifyEvent
{
public:
  TLazyNotifyEvent() = default;
  // Observers still attached fail the assertion of the event's destructor.
  ~TLazyNotifyEvent() { delete FEvent; }
  TLazyNotifyEvent(const TLazyNotifyEvent&) = delete;
  TLazyNotifyEvent& operator=(const TLazyNotifyEvent&) = delete;

  void Attach(const TMethod& Observer) { Made().Attach(Observer); }
  void Detach(const TMethod& Observer) { Made().Detach(Observer); }
  int IndexOf(const TMethod& Observer) const { return FEvent ? FEvent->IndexOf(Observer) : -1; }
  const TMethod& GetObserver(int Index) const { return Made().GetObserver(Index); }
  int Count() const { return FEvent ? FEvent->Count() : 0; }

  template <auto Handler, class T> void Attach(T* Object) { Attach(TMultiNotifyEvent::Bind<Handler>(Object)); }
  template <auto Handler, class T> void Detach(T* Object) { Detach(TMultiNotifyEvent::Bind<Handler>(Object)); }
  template <auto Handler, class T> int IndexOf(T* Object) const
  {
    return IndexOf(TMultiNotifyEvent::Bind<Handler>(Object));
  }

  void Notify(TObject* Sender)
  {
    if (FEvent)
      FEvent->Notify(Sender);
  }
  TObject* Sender() const { return FEvent ? FEvent->Sender() : nullptr; }
  // Whether anyone ever attached.
  bool IsMade() const { return FEvent != nullptr; }

private:
  TMultiNotifyEvent& Made() const
  {
    if (!FEvent)
      FEvent = new TMultiNotifyEvent;
    return *FEvent;
  }

  mutable TMultiNotifyEvent* FEvent = nullptr;
};
