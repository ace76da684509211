/*
 * Checks that a notify event calls its observers from the last attached back to the first, and
 * that attaching or detaching while a notification runs has a defined effect. Handlers append to
 * one shared list, Calls, and a test reads the call order from it after Notify. An observer is an
 * object pointer together with a member function given as template argument, so a Detach has to
 * name the same pair as its Attach. The tests take their observers off the fixture's event before
 * they end, because an event destroyed with observers reports a failed assertion.
 */
#include "Class_MultiEvent.h"
#include "Header_KovaErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept outside the fixture so that handlers of different types, also those local to a test, write
// into one sequence.
std::vector<std::string> Calls;

// Changed and Other work with a null Event, but DetachSelf needs it set, and so does AttachLate as
// soon as Late is set.
struct TWatcher : TObject
{
  std::string Name;
  TMultiNotifyEvent* Event = nullptr;
  // Set by Changed alone, so it shows whether the pointer given to Notify reached the handler.
  TObject* LastSender = nullptr;
  explicit TWatcher(std::string N, TMultiNotifyEvent* E = nullptr) : Name(std::move(N)), Event(E) {}

  void Changed(TObject* Sender)
  {
    Calls.push_back(Name);
    LastSender = Sender;
  }
  void Other(TObject*) { Calls.push_back(Name + "#other"); }
  void DetachSelf(TObject*)
  {
    Calls.push_back(Name);
    // Removes the very entry that Notify is calling at this moment, while its walk over the
    // observers is still under way.
    Event->Detach<&TWatcher::DetachSelf>(this);
  }
  TWatcher* Late = nullptr;
  void AttachLate(TObject*)
  {
    Calls.push_back(Name);
    // Without the lookup a second notification would attach Late again, which raises
    // EAssertionFailed. IndexOf gives -1 for an unknown observer.
    if (Late && Event->IndexOf<&TWatcher::Changed>(Late) < 0)
      Event->Attach<&TWatcher::Changed>(Late);
  }
};

class MultiEventTest : public ::testing::Test
{
protected:
  // Each test gets a new fixture and so a new Event, but Calls outlives them and would still hold
  // the names of the test before.
  void SetUp() override { Calls.clear(); }
  TMultiNotifyEvent Event;
  TObject SenderObject;
};

TEST_F(MultiEventTest, NotifiesLastAttachedFirstWithTheSender)
{
  TWatcher A("A"), B("B"), C("C");
  Event.Attach<&TWatcher::Changed>(&A);
  Event.Attach<&TWatcher::Changed>(&B);
  Event.Attach<&TWatcher::Changed>(&C);
  Event.Notify(&SenderObject);
  EXPECT_EQ(Calls, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(A.LastSender, &SenderObject);
  // The index follows the order of attaching, opposite to the order of calling: A has index 0 and
  // is called last, C has index 2 and is called first.
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&A), 0);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&C), 2);
  Event.Detach<&TWatcher::Changed>(&B);
  EXPECT_EQ(Event.Count(), 2);
  // The watchers are locals and die before the fixture's Event, which would otherwise be left with
  // pointers to dead objects.
  Event.Detach<&TWatcher::Changed>(&A);
  Event.Detach<&TWatcher::Changed>(&C);
}

TEST_F(MultiEventTest, NotifyWithoutObserversDoesNothing)
{
  Event.Notify(&SenderObject);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Event.Count(), 0);
}

TEST_F(MultiEventTest, ObserverMayDetachItselfDuringItsCall)
{
  TWatcher A("A"), B("B", &Event), C("C");
  Event.Attach<&TWatcher::Changed>(&A);
  Event.Attach<&TWatcher::DetachSelf>(&B);
  Event.Attach<&TWatcher::Changed>(&C);
  Event.Notify(&SenderObject);
  // B leaves from index 1 in the middle of the walk, and A at index 0 is still reached, exactly
  // once.
  EXPECT_EQ(Calls, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(Event.Count(), 2);
  Calls.clear();
  Event.Notify(&SenderObject);
  EXPECT_EQ(Calls, (std::vector<std::string>{"C", "A"}));
  Event.Detach<&TWatcher::Changed>(&A);
  Event.Detach<&TWatcher::Changed>(&C);
}

TEST_F(MultiEventTest, ObserverAttachedDuringNotificationWaitsForTheNextOne)
{
  TWatcher A("A", &Event), Late("Late");
  A.Late = &Late;
  Event.Attach<&TWatcher::AttachLate>(&A);
  Event.Notify(&SenderObject);
  EXPECT_EQ(Calls, (std::vector<std::string>{"A"}));
  Calls.clear();
  Event.Notify(&SenderObject);
  // Late now sits at index 1, above A, and goes first. A then finds it attached and does not
  // attach it twice.
  EXPECT_EQ(Calls, (std::vector<std::string>{"Late", "A"}));
  Event.Detach<&TWatcher::Changed>(&Late);
  Event.Detach<&TWatcher::AttachLate>(&A);
}

TEST_F(MultiEventTest, ObserverIsTheObjectAndTheHandlerTogether)
{
  TWatcher A("A"), B("B");
  Event.Attach<&TWatcher::Changed>(&A);
  Event.Attach<&TWatcher::Changed>(&B);
  Event.Attach<&TWatcher::Other>(&A);
  EXPECT_EQ(Event.Count(), 3);
  // A try block instead of EXPECT_THROW, because the message is checked too. With rfind(text, 0) a
  // match is possible at position 0 only, so the result 0 means that the message begins with the
  // text; the line number after it is left open.
  try {
    Event.Attach<&TWatcher::Changed>(&A);
    FAIL() << "second attach of the same observer was accepted";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(std::string(E.what()).rfind(
                  "This observer was already attached to this event. (Class_MultiEvent, line ", 0),
              0u)
        << E.what();
  }
  EXPECT_EQ(Event.Count(), 3);
  Event.Detach<&TWatcher::Changed>(&A);
  Event.Detach<&TWatcher::Changed>(&B);
  Event.Detach<&TWatcher::Other>(&A);
}

TEST_F(MultiEventTest, DetachingAStrangerFailsAndRemovesNothing)
{
  TWatcher A("A"), B("B");
  Event.Attach<&TWatcher::Changed>(&A);
  try {
    Event.Detach<&TWatcher::Changed>(&B);
    FAIL() << "detach of an unknown observer was accepted";
  } catch (const EAssertionFailed& E) {
    EXPECT_NE(
        std::string(E.what()).find("The observer was not attached to this event. (Class_MultiEvent, line "),
        std::string::npos);
  }
  EXPECT_EQ(Event.Count(), 1);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&B), -1);
  Event.Detach<&TWatcher::Changed>(&A);
}

TEST_F(MultiEventTest, DestroyingAnEventWithObserversFails)
{
  TWatcher A("A");
  // The lambda below captures nothing, so the string it fills must be static. Being static it also
  // survives a repeated run, hence the clear.
  static std::string Reported;
  Reported.clear();
  // An exception leaving a destructor ends the program by default, so this failure is observed
  // through a handler. The former handler is put back before the check, so that later tests do not
  // write into Reported.
  const auto Previous = SetDestructorAssertionHandler([](const EAssertionFailed& E) { Reported = E.what(); });
  {
    // The inner scope makes the destructor run while the handler is in place.
    TMultiNotifyEvent Doomed;
    Doomed.Attach<&TWatcher::Changed>(&A);
  }
  SetDestructorAssertionHandler(Previous);
  EXPECT_EQ(Reported.rfind("Not all observers were detached. (Class_MultiEvent, line ", 0), 0u) << Reported;
}

TEST_F(MultiEventTest, ManyObserversKeepTheirOrderWhateverLeaves)
{
  // Enough observers that they are found by index, and detached from the
  // front, the middle and during a notification.
  std::vector<TWatcher> W;
  for (int i = 0; i < 100; ++i)
    W.emplace_back(std::to_string(i), &Event);
  // Attaching waits until the vector is full: emplace_back may move the watchers to new memory,
  // and addresses taken earlier would dangle.
  for (TWatcher& X : W)
    Event.Attach<&TWatcher::Changed>(&X);
  EXPECT_THROW(Event.Attach<&TWatcher::Changed>(&W[40]), EAssertionFailed);
  for (int i = 0; i < 100; i += 3)
    Event.Detach<&TWatcher::Changed>(&W[static_cast<size_t>(i)]);
  // The loop took out 0, 3, 6 up to 99, which is 34 observers. The rest closes up: 1 moves to
  // index 0, 2 to index 1, and 98, the last one left, to index 65.
  EXPECT_EQ(Event.Count(), 66);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&W[0]), -1);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&W[1]), 0);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&W[99 - 1]), 65);
  EXPECT_EQ(Event.GetObserver(1), TMultiNotifyEvent::Bind<&TWatcher::Changed>(&W[2]));
  // Attached again, an observer goes last.
  Event.Attach<&TWatcher::Changed>(&W[0]);
  EXPECT_EQ(Event.IndexOf<&TWatcher::Changed>(&W[0]), 66);
  // Watcher 0 was attached last and is called first; then come 98, 97, 95 and so on down to 1.
  std::vector<std::string> Expected{"0"};
  for (int i = 98; i > 0; --i)
    if (i % 3 != 0)
      Expected.push_back(std::to_string(i));
  Event.Notify(&SenderObject);
  EXPECT_EQ(Calls, Expected);
  for (int i = 0; i < 100; ++i)
    if (i % 3 != 0 || i == 0)
      Event.Detach<&TWatcher::Changed>(&W[static_cast<size_t>(i)]);
  EXPECT_EQ(Event.Count(), 0);
}

TEST_F(MultiEventTest, AnObserverDetachedDuringANotificationIsNotCalled)
{
  // The first observer called detaches one that was not called yet.
  struct TDropper : TObject
  {
    TMultiNotifyEvent* Event = nullptr;
    TWatcher* Victim = nullptr;
    void Drop(TObject*)
    {
      Calls.push_back("drop");
      Event->Detach<&TWatcher::Changed>(Victim);
    }
  };
  TWatcher A("A"), B("B");
  TDropper D;
  D.Event = &Event;
  D.Victim = &A;
  // A is attached first and would be called last, so it is still waiting when D, attached last,
  // drops it.
  Event.Attach<&TWatcher::Changed>(&A);
  Event.Attach<&TWatcher::Changed>(&B);
  Event.Attach<&TDropper::Drop>(&D);
  Event.Notify(&SenderObject);
  EXPECT_EQ(Calls, (std::vector<std::string>{"drop", "B"}));
  EXPECT_EQ(Event.Count(), 2);
  // A is not detached here, since Drop already did so and a second Detach would fail.
  Event.Detach<&TDropper::Drop>(&D);
  Event.Detach<&TWatcher::Changed>(&B);
}

// A lazy event owns nothing until the first attach, and from then on calls
// its observers as the plain event does: last attached first, one that
// detaches itself during its call still called this once.
TEST_F(MultiEventTest, ALazyEventIsMadeByTheFirstAttachAndKeepsTheOrder)
{
  struct TSelfDetacher : TObject
  {
    TLazyNotifyEvent* Event = nullptr;
    void Leave(TObject*)
    {
      Calls.push_back("leave");
      Event->Detach<&TSelfDetacher::Leave>(this);
    }
  };
  TLazyNotifyEvent Lazy;
  TWatcher A("A"), C("C");
  // Asking and notifying make nothing.
  Lazy.Notify(&SenderObject);
  EXPECT_EQ(Lazy.Count(), 0);
  // The answers match those of an event without observers: count 0, index -1, no sender.
  EXPECT_EQ(Lazy.IndexOf<&TWatcher::Changed>(&A), -1);
  EXPECT_EQ(Lazy.Sender(), nullptr);
  EXPECT_FALSE(Lazy.IsMade());
  EXPECT_TRUE(Calls.empty());

  TSelfDetacher B;
  B.Event = &Lazy;
  Lazy.Attach<&TWatcher::Changed>(&A);
  EXPECT_TRUE(Lazy.IsMade());
  Lazy.Attach<&TSelfDetacher::Leave>(&B);
  Lazy.Attach<&TWatcher::Changed>(&C);
  EXPECT_EQ(Lazy.IndexOf<&TWatcher::Changed>(&C), 2);
  Lazy.Notify(&SenderObject);
  EXPECT_EQ(Calls, (std::vector<std::string>{"C", "leave", "A"}));
  EXPECT_EQ(A.LastSender, &SenderObject);
  EXPECT_EQ(Lazy.Count(), 2);
  // With B gone, C has moved down from index 2 to index 1.
  EXPECT_EQ(Lazy.GetObserver(1), TMultiNotifyEvent::Bind<&TWatcher::Changed>(&C));
  Lazy.Detach<&TWatcher::Changed>(&A);
  Lazy.Detach<&TWatcher::Changed>(&C);
  EXPECT_EQ(Lazy.Count(), 0);
}

TEST(AssertionText, NamesTheUnitAndLine)
{
  // The unit name is the file name without its folders and its extension.
  EXPECT_EQ(AssertionText("Not all observers were detached.", "/src/resources/Class_MultiEvent.cpp", 42),
            "Not all observers were detached. (Class_MultiEvent, line 42)");
}

} // namespace
