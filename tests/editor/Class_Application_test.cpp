/*
 * Checks that errors escaping from handlers, events and destructors end in a crash report and
 * leave the program running. The fixture's scripted dialogs stand in for the user: they record the
 * name, kind and text of each modal window and can choose its answer. Errors arrive through
 * guarded slots, through the application's notify, through a report put off by a destructor, and
 * through ReportError itself. The last two tests look at the report window and at the wording of
 * DescribeException directly, without the script.
 */
#include "Class_Application.h"

#include "Form_CrashReport.h"
#include "Form_Murmelo.h"
#include "Header_Guarded.h"
#include "Header_KovaErrors.h"
#include "TestDialogs.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The tests must run under a TMurmeloApplication: for another application object the cast gives
// null, which is dereferenced here.
TMurmeloApplication& App()
{
  return *qobject_cast<TMurmeloApplication*>(QCoreApplication::instance());
}

// An object whose event handler fails without a guard, so that only the
// application's notify stands between the exception and the event loop.
class TFaultyObject : public QObject
{
public:
  bool event(QEvent* Event) override
  {
    if (Event->type() == QEvent::User)
      throw std::runtime_error("handler failed");
    // An int is no std::exception, so only a handler that catches everything can take it, and
    // there is no message to read from it.
    if (Event->type() == QEvent::Type(QEvent::User + 1))
      throw 42;
    return QObject::event(Event);
  }
};

// A window that records that it was asked to close.
class TClosingWindow : public QWidget
{
public:
  int CloseRequests = 0;

protected:
  void closeEvent(QCloseEvent* Event) override
  {
    // Counted in the close event because merely hiding the window would not pass through here.
    ++CloseRequests;
    Event->accept();
  }
};

class CrashReporter : public ::testing::Test
{
protected:
  // Each test gets a fresh fixture, so Modals starts empty and its size counts the windows of that
  // test alone.
  TScriptedDialogs Script;
};

TEST_F(CrashReporter, ReportsAnExceptionOfAClickHandlerAndTheProgramGoesOn)
{
  QWidget Window;
  auto* Faulty = new QPushButton(QStringLiteral("Faulty"), &Window);
  auto* Sound = new QPushButton(QStringLiteral("Sound"), &Window);
  auto* Layout = new QVBoxLayout(&Window);
  Layout->addWidget(Faulty);
  Layout->addWidget(Sound);
  int SoundClicks = 0;
  QObject::connect(Faulty, &QPushButton::clicked,
                   Guarded([] { throw ERangeError("Value 300 is out of range for BYTE"); }));
  QObject::connect(Sound, &QPushButton::clicked, Guarded([&] { ++SoundClicks; }));
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));

  QTest::mouseClick(Faulty, Qt::LeftButton);
  // ASSERT rather than EXPECT, because the next lines index the list and must not run when it is
  // empty.
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].ObjectName, QStringLiteral("fmCrashReport"));
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Range error"));
  EXPECT_EQ(Script.Modals[0].Text, QStringLiteral("Value 300 is out of range for BYTE"));

  // The user chose to continue (the script's default): the program goes on.
  EXPECT_TRUE(Window.isVisible());
  QTest::mouseClick(Sound, Qt::LeftButton);
  EXPECT_EQ(SoundClicks, 1);
  QTest::mouseClick(Faulty, Qt::LeftButton);
  EXPECT_EQ(Script.Modals.size(), 2u) << "a second failure is reported as well";
}

TEST_F(CrashReporter, NotifyCatchesWhatNoGuardCaught)
{
  TFaultyObject Faulty;
  // Qt takes ownership of posted events, hence new. Both wait in the queue before processEvents
  // runs, so the second report also shows that the first exception did not stop the delivery of
  // events.
  QCoreApplication::postEvent(&Faulty, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&Faulty, new QEvent(QEvent::Type(QEvent::User + 1)));
  QCoreApplication::processEvents();
  ASSERT_EQ(Script.Modals.size(), 2u);
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Error"));
  EXPECT_EQ(Script.Modals[0].Text, QStringLiteral("handler failed"));
  EXPECT_EQ(Script.Modals[1].Kind, QStringLiteral("Unknown error"));
}

TEST_F(CrashReporter, CatchesAFailedAssertionInAShortcutOfTheMainWindow)
{
  TfmMurmelo Form;
  auto* Faulty = new QAction(&Form);
  Faulty->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
  Form.addAction(Faulty);
  QObject::connect(Faulty, &QAction::triggered,
                   Guarded([] { KOVA_ASSERT(false, "Not all observers were detached."); }));
  Form.show();
  // Waits for the window to be active, not just exposed: a shortcut of a window fires only while
  // that window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));

  // The key goes to the tree inside the form, yet triggers the action, since the shortcut covers
  // the whole window.
  QTest::keyClick(Form.tvDlg, Qt::Key_K, Qt::ControlModifier);
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Assertion failed"));
  // Only the start is compared: the bracket after the message holds the place of the assertion,
  // whose line number moves whenever this file is edited.
  EXPECT_TRUE(Script.Modals[0].Text.startsWith(QStringLiteral("Not all observers were detached. (")))
      << Script.Modals[0].Text.toStdString();

  // The window still answers its commands.
  QTest::mouseClick(Form.tbtOptions, Qt::LeftButton);
  // The options window is modal as well, so the script records it as the second entry after the
  // report.
  ASSERT_EQ(Script.Modals.size(), 2u);
  EXPECT_EQ(Script.Modals[1].ObjectName, QStringLiteral("fmOptions"));
}

TEST_F(CrashReporter, ReportsAFailedAssertionOfADestructorOnceBackInTheEventLoop)
{
  ReportDestructorAssertion("Observer still attached.", "/src/resources/Class_MultiEvent.cpp", 42);
  EXPECT_TRUE(Script.Modals.empty()) << "no window inside a destructor";
  // The report was only queued; handling the pending events is what opens its window.
  QCoreApplication::processEvents();
  ASSERT_EQ(Script.Modals.size(), 1u);
  EXPECT_EQ(Script.Modals[0].Kind, QStringLiteral("Assertion failed"));
  // The directory and the extension of the path are dropped, leaving the bare file name and the
  // line.
  EXPECT_EQ(Script.Modals[0].Text, QStringLiteral("Observer still attached. (Class_MultiEvent, line 42)"));
}

TEST_F(CrashReporter, QuittingClosesTheWindowsTheOrdinaryWay)
{
  TClosingWindow Window;
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  // Answers the report with quit. Without this handler the script would continue, its default, and
  // the window would not be asked to close.
  Script.ModalHandlers.push_back([](QDialog&) { return int(TfmCrashReport::crQuit); });
  App().ReportError(QStringLiteral("Write error"), QStringLiteral("disk full"));
  EXPECT_EQ(Window.CloseRequests, 1) << "closing asks the window, which offers to save its documents";
  EXPECT_FALSE(Window.isVisible());
}

TEST_F(CrashReporter, ReportWindowShowsTheErrorAndCopiesIt)
{
  // The dialog is never run, so its buttons are clicked while it is hidden and result() is read
  // straight after each click.
  TfmCrashReport Report(QStringLiteral("Range error"), QStringLiteral("Value 300 is out of range for BYTE"));
  EXPECT_EQ(Report.windowTitle(), QStringLiteral("Murmelo"));
  EXPECT_TRUE(Report.meReport->isReadOnly());
  EXPECT_EQ(Report.meReport->toPlainText(),
            QStringLiteral("Range error: Value 300 is out of range for BYTE\n"));
  // With an empty text the report leaves out the colon as well, and keeps only the kind and the
  // line break.
  EXPECT_EQ(TfmCrashReport(QStringLiteral("Out of memory"), QString()).ReportText(),
            QStringLiteral("Out of memory\n"));

  // Emptied first, so that text left from an earlier copy cannot make the check pass.
  QApplication::clipboard()->clear();
  QTest::mouseClick(Report.btCopy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), Report.ReportText());

  QTest::mouseClick(Report.btContinue, Qt::LeftButton);
  EXPECT_EQ(Report.result(), int(TfmCrashReport::crContinue));
  // The same dialog is used again: the second click replaces the result of the first.
  QTest::mouseClick(Report.btQuit, Qt::LeftButton);
  EXPECT_EQ(Report.result(), int(TfmCrashReport::crQuit));
}

TEST(ErrorDescription, NamesTheKindOfEachErrorInWords)
{
  struct TCase
  {
    // An exception_ptr lets one table hold errors of unrelated types, even a plain int.
    std::exception_ptr Error;
    const char* Kind;
    const char* Text;
  };
  // Errors with no wording of their own, such as EKovaError and std::out_of_range, come out as
  // "Error" with their message. For std::bad_alloc and the int the text stays empty, so the kind
  // alone has to tell the user what happened.
  const TCase Cases[] = {
      {std::make_exception_ptr(ERangeError("Value 300 is out of range for BYTE")), "Range error",
       "Value 300 is out of range for BYTE"},
      {std::make_exception_ptr(EAssertionFailed("Node lost (Class_GffFile, line 7)")), "Assertion failed",
       "Node lost (Class_GffFile, line 7)"},
      {std::make_exception_ptr(EStreamError("seek failed")), "Stream error", "seek failed"},
      {std::make_exception_ptr(EReadError("short read")), "Read error", "short read"},
      {std::make_exception_ptr(EWriteError("disk full")), "Write error", "disk full"},
      {std::make_exception_ptr(EFileError("cannot create x.dlg")), "File error", "cannot create x.dlg"},
      {std::make_exception_ptr(EKovaError("odd")), "Error", "odd"},
      {std::make_exception_ptr(std::out_of_range("index 9")), "Error", "index 9"},
      {std::make_exception_ptr(std::bad_alloc()), "Out of memory", ""},
      {std::make_exception_ptr(42), "Unknown error", ""},
  };
  for (const TCase& Case : Cases) {
    TErrorDescription Description = DescribeException(Case.Error);
    EXPECT_EQ(Description.Kind, QString::fromLatin1(Case.Kind));
    // The kind is added to the message so that a failure shows which row of the table it came
    // from.
    EXPECT_EQ(Description.Text, QString::fromLatin1(Case.Text)) << Case.Kind;
  }
}

} // namespace
