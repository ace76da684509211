#include "Class_MultiEvent.h"

#include "Header_KovaErrors.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace {

// Up to this many observers a scan is as quick as an index.
constexpr size_t IndexFrom = 16;

bool IsHole(const TMethod& Slot)
{
  return Slot.Code == nullptr;
}

struct TMethodHash
{
  size_t operator()(const TMethod& M) const noexcept
  {
    const auto A = reinterpret_cast<uintptr_t>(M.Data);
    const auto B = reinterpret_cast<uintptr_t>(M.Code);
    return std::hash<uintptr_t>()(A ^ (B * 0x9E3779B97F4A7C15ull));
  }
};

} // namespace

struct TMultiEvent::TIndex
{
  std::unordered_map<TMethod, size_t, TMethodHash> Slots;
};

TMultiEvent::TMultiEvent() = default;

TMultiEvent::~TMultiEvent()
{
  KOVA_ASSERT_IN_DESTRUCTOR(Count() == 0, "Not all observers were detached.");
}

size_t TMultiEvent::SlotOf(const TMethod& Observer) const
{
  if (FIndex) {
    const auto It = FIndex->Slots.find(Observer);
    return It == FIndex->Slots.end() ? FSlots.size() : It->second;
  }
  // Searched from the last attached: a link most often leaves the line it
  // was last bound to.
  for (size_t i = FSlots.size(); i-- > 0;)
    if (FSlots[i] == Observer)
      return i;
  return FSlots.size();
}

void TMultiEvent::Pack() const
{
  if (FHoles == 0 || FNotifying > 0)
    return;
  size_t To = 0;
  for (size_t From = 0; From < FSlots.size(); ++From) {
    if (IsHole(FSlots[From]))
      continue;
    if (To != From) {
      FSlots[To] = FSlots[From];
      // Only the values change: no node of the index is made.
      if (FIndex)
        FIndex->Slots.find(FSlots[To])->second = To;
    }
    ++To;
  }
  FSlots.resize(To);
  FHoles = 0;
}

void TMultiEvent::Attach(const TMethod& Observer)
{
  KOVA_ASSERT(Observer.Code != nullptr, "An observer needs a handler.");
  KOVA_ASSERT(SlotOf(Observer) == FSlots.size(), "This observer was already attached to this event.");
  // Holes are closed before the slots grow, so the slots stay within twice
  // the observers.
  if (FHoles * 2 >= FSlots.size())
    Pack();
  if (!FIndex && FSlots.size() >= IndexFrom) {
    auto Index = std::make_unique<TIndex>();
    Index->Slots.reserve(FSlots.size() * 2);
    for (size_t i = 0; i < FSlots.size(); ++i)
      if (!IsHole(FSlots[i]))
        Index->Slots.emplace(FSlots[i], i);
    FIndex = std::move(Index);
  }
  if (FIndex)
    FIndex->Slots.emplace(Observer, FSlots.size());
  try {
    FSlots.push_back(Observer);
  } catch (...) {
    if (FIndex)
      FIndex->Slots.erase(Observer);
    throw;
  }
}

void TMultiEvent::Detach(const TMethod& Observer)
{
  const size_t Slot = SlotOf(Observer);
  KOVA_ASSERT(Slot < FSlots.size(), "The observer was not attached to this event.");
  if (FIndex)
    FIndex->Slots.erase(Observer);
  if (Slot + 1 == FSlots.size() && FNotifying == 0) {
    FSlots.pop_back();
  } else {
    FSlots[Slot] = TMethod{};
    ++FHoles;
  }
  if (Count() == 0) {
    // Nothing is attached: no memory is held (a swap with an empty vector
    // and a reset free, never allocate).
    if (FNotifying == 0) {
      std::vector<TMethod>().swap(FSlots);
      FHoles = 0;
    }
    FIndex.reset();
  } else if (FHoles * 2 > FSlots.size()) {
    Pack();
  }
}

int TMultiEvent::IndexOf(const TMethod& Observer) const
{
  Pack();
  const size_t Slot = SlotOf(Observer);
  if (Slot == FSlots.size())
    return -1;
  if (FHoles == 0)
    return static_cast<int>(Slot);
  // Only while a notification runs.
  int Position = 0;
  for (size_t i = 0; i < Slot; ++i)
    Position += !IsHole(FSlots[i]);
  return Position;
}

const TMethod& TMultiEvent::GetObserver(int Index) const
{
  Pack();
  if (Index < 0 || Index >= Count())
    throw ERangeError("Observer index out of range.");
  if (FHoles == 0)
    return FSlots[static_cast<size_t>(Index)];
  for (const TMethod& Slot : FSlots)
    if (!IsHole(Slot) && Index-- == 0)
      return Slot;
  return FSlots.front(); // not reached
}

void TMultiEvent::Notify()
{
  struct TGuard
  {
    TMultiEvent& Event;
    explicit TGuard(TMultiEvent& E) : Event(E) { ++Event.FNotifying; }
    ~TGuard()
    {
      if (--Event.FNotifying == 0 && Event.FHoles * 2 > Event.FSlots.size())
        Event.Pack();
    }
  } Guard(*this);
  // The count is taken once, so observers attached meanwhile wait for the
  // next notification; walking downwards gives the last attached first, and
  // a detached observer leaves a hole in its place, so an observer may detach
  // itself or any other.
  for (size_t i = FSlots.size(); i-- > 0;) {
    const TMethod Observer = FSlots[i];
    if (!IsHole(Observer))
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
