/*
 * Checks that an exception thrown in a slot, an event handler or a paint handler ends as a
 * recorded crash report instead of travelling on into Qt. The tests provoke faults through real Qt
 * calls, then read the kind and text of each report from the fixture's scripted dialogs. Slot and
 * event faults are expected in the record as soon as the call returns, while paint faults must
 * wait until events are processed.
 */
#include "Header_Guarded.h"

#include "Header_KovaErrors.h"
#include "TestDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Collects what Qt warns of while it is in place.
class TQtMessages
{
public:
  TQtMessages() { FPrevious = qInstallMessageHandler(&Collect); }
  ~TQtMessages()
  {
    qInstallMessageHandler(FPrevious);
    // The list is shared by all instances, so it is emptied here to let the next one start without
    // old messages.
    Messages().clear();
  }
  static QStringList& Messages()
  {
    // Static because Qt takes a plain function pointer as handler, which leaves Collect no object
    // to store into.
    static QStringList List;
    return List;
  }

private:
  static void Collect(QtMsgType, const QMessageLogContext&, const QString& Text) { Messages() << Text; }
  QtMessageHandler FPrevious;
};

// Handlers of every kind that fail on request.
class TFaultyWidget : public QWidget
{
public:
  bool FailPainting = false;
  int Paints = 0;

protected:
  bool event(QEvent* Event) override
  {
    // Qt gets true (handled) when the body failed; an exception that reached
    // notify would come back as false.
    return RunGuarded(true, [&] {
      if (Event->type() == QEvent::User)
        KOVA_ASSERT(false, "Observer still attached.");
      // Mouse and paint events pass through here to the handlers below, so their own guards sit
      // inside this one and meet the exception first.
      return QWidget::event(Event);
    });
  }
  void mousePressEvent(QMouseEvent*) override
  {
    RunGuarded([] { throw EStreamError("seek failed"); });
  }
  void paintEvent(QPaintEvent*) override
  {
    RunGuardedDrawing([this] {
      // Counted before the throw, so failed paints are included.
      ++Paints;
      // Being local to the lambda, the painter is destroyed during unwinding and painting on the
      // widget ends before the guard handles the exception.
      QPainter Painter(this);
      Painter.fillRect(rect(), Qt::white);
      if (FailPainting)
        throw ERangeError("Value 300 is out of range for BYTE");
    });
  }
};

struct TRecorder
{
  QList<bool> Seen;
  void Toggled(bool Checked) { Seen << Checked; }
};

class HandlerGuard : public ::testing::Test
{
protected:
  TScriptedDialogs Script;
};

TEST_F(HandlerGuard, ReportsWhatASlotThrowsBeforeItReachesQt)
{
  QAction Action(nullptr);
  QObject::connect(&Action, &QAction::triggered,
                   Guarded([] { throw ERangeError("Value 300 is out of range for BYTE"); }));
  // The signal is sent from here, through Qt's own code and back: what the
  // guard missed would arrive in this test as an exception.
  EXPECT_NO_THROW(Action.trigger());
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].ObjectName, QStringLiteral("fmCrashReport"));
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Range error"));
  EXPECT_EQ(Script.Modals[0].Text, QStringLiteral("Value 300 is out of range for BYTE"));
}

TEST_F(HandlerGuard, PassesASlotTheArgumentsItTakes)
{
  QAction Action(nullptr);
  Action.setCheckable(true);
  TRecorder Recorder;
  int Calls = 0;
  QObject::connect(&Action, &QAction::toggled, Guarded(&Recorder, &TRecorder::Toggled));
  // A slot without parameters can still be connected to a signal that carries a bool; the argument
  // is dropped.
  QObject::connect(&Action, &QAction::toggled, Guarded([&] { ++Calls; }));
  Action.toggle();
  Action.toggle();
  EXPECT_EQ(Recorder.Seen, (QList<bool>{true, false}));
  EXPECT_EQ(Calls, 2);
  EXPECT_TRUE(Script.Modals.empty());
}

TEST_F(HandlerGuard, ReportsWhatAnEventHandlerThrowsAndGivesQtItsFallback)
{
  TFaultyWidget Widget;
  QEvent Event(QEvent::User);
  EXPECT_TRUE(QCoreApplication::sendEvent(&Widget, &Event));
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Assertion failed"));
  // Only the start is compared, as the message goes on after the opening bracket.
  EXPECT_TRUE(Script.Modals[0].Text.startsWith(QStringLiteral("Observer still attached. (")));

  Widget.resize(40, 40);
  Widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Widget));
  QTest::mouseClick(&Widget, Qt::LeftButton);
  // The report from the user event still holds index 0, so the click adds the second.
  ASSERT_EQ(Script.Modals.size(), 2u);
  EXPECT_EQ(Script.Modals[1].Kind, QStringLiteral("Stream error"));
  EXPECT_EQ(Script.Modals[1].Text, QStringLiteral("seek failed"));
}

TEST_F(HandlerGuard, ReportsAFailedPaintOnceBackInTheEventLoop)
{
  TFaultyWidget Widget;
  Widget.resize(40, 40);
  Widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Widget));
  ASSERT_TRUE(Script.Modals.empty());

  TQtMessages Qt;
  Widget.FailPainting = true;
  // Showing the window has already painted an unknown number of times, so only the difference
  // counts.
  const int PaintsBefore = Widget.Paints;
  // repaint() paints before it returns, so both failures happen before events are processed again.
  Widget.repaint();
  Widget.repaint();
  EXPECT_EQ(Widget.Paints, PaintsBefore + 2);
  EXPECT_TRUE(Script.Modals.empty()) << "no window opens while a widget paints";
  // Switched off first, since another paint during processEvents() would throw again and blur the
  // count.
  Widget.FailPainting = false;
  QCoreApplication::processEvents();
  ASSERT_EQ(Script.Modals.size(), 1u) << "the same fault waits for the event loop once";
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Range error"));
  EXPECT_EQ(Script.Modals[0].Text, QStringLiteral("Value 300 is out of range for BYTE"));
  EXPECT_TRUE(TQtMessages::Messages().isEmpty())
      << TQtMessages::Messages().join(QLatin1Char('\n')).toStdString();
}

} // namespace
