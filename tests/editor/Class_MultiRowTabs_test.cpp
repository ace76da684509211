#include "Class_MultiRowTabs.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Captions as long as those of conversations picked out of a module.
QStringList ModuleCaptions(int Count)
{
  QStringList Captions;
  for (int Index = 0; Index < Count; ++Index)
    Captions << QStringLiteral("cracked_tankard.mod: barkeep_%1").arg(Index, 2, 10, QLatin1Char('0'));
  return Captions;
}

// A tab control over a page, as the window holds it.
class MultiRowTabs : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Holder = std::make_unique<QWidget>();
    auto* Layout = new QVBoxLayout(Holder.get());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Tabs = new TMultiRowTabs(Holder.get());
    Page = new QWidget(Holder.get());
    Layout->addWidget(Tabs);
    Layout->addWidget(Page, 1);
    Holder->resize(630, 300);
    Holder->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Holder.get()));
  }

  void AddTabs(const QStringList& Captions)
  {
    for (const QString& Caption : Captions)
      Tabs->addTab(Caption);
    Settle();
  }

  // Lets the layout hand out the height the tabs asked for.
  void Settle() { QCoreApplication::sendPostedEvents(); }

  int TabHeight() const { return Tabs->tabRect(0).height(); }

  // Every tab in sight, none over another, and the control as high as its
  // rows with the page right below them.
  void ExpectAllInSight() const
  {
    ASSERT_GT(Tabs->count(), 0);
    std::set<int> Rows;
    for (int Index = 0; Index < Tabs->count(); ++Index) {
      SCOPED_TRACE(Index);
      const QRect Rect = Tabs->tabRect(Index);
      EXPECT_FALSE(Rect.isEmpty());
      EXPECT_TRUE(Tabs->rect().contains(Rect)) << "out of sight";
      Rows.insert(Rect.top());
      for (int Other = 0; Other < Index; ++Other)
        EXPECT_FALSE(Rect.intersects(Tabs->tabRect(Other))) << "over tab " << Other;
    }
    EXPECT_EQ(static_cast<int>(Rows.size()), Tabs->rowCount());
    EXPECT_EQ(Tabs->height(), Tabs->rowCount() * TabHeight());
    EXPECT_EQ(Tabs->heightForWidth(Tabs->width()), Tabs->height());
    EXPECT_EQ(Page->geometry().top(), Tabs->geometry().bottom() + 1) << "the page lies below the rows";
  }

  // The row of the current tab touches the page.
  void ExpectCurrentRowAtThePage() const
  {
    const int Current = Tabs->currentIndex();
    ASSERT_GE(Current, 0);
    EXPECT_EQ(Tabs->rowDistance(Current), 0);
    EXPECT_EQ(Tabs->tabRect(Current).bottom(), Tabs->height() - 1);
  }

  std::unique_ptr<QWidget> Holder;
  TMultiRowTabs* Tabs = nullptr;
  QWidget* Page = nullptr;
};

TEST_F(MultiRowTabs, TwelveConversationsAt630PixelsAreAllInSightOnSeveralRows)
{
  AddTabs(ModuleCaptions(12));
  EXPECT_GT(Tabs->rowCount(), 1);
  ExpectAllInSight();
  ExpectCurrentRowAtThePage();
  // The tabs keep their order: along each row, and from row to row.
  for (int Index = 1; Index < Tabs->count(); ++Index) {
    const QRect Before = Tabs->tabRect(Index - 1);
    const QRect Rect = Tabs->tabRect(Index);
    if (Rect.top() == Before.top())
      EXPECT_EQ(Rect.left(), Before.right() + 1) << Index;
    else
      EXPECT_EQ(Rect.left(), 0) << Index << " starts a row";
  }
  // Rows of a wrapped flow fill the width.
  for (int Index = 0; Index < Tabs->count(); ++Index)
    if (Index + 1 == Tabs->count() || Tabs->tabRect(Index + 1).left() == 0) {
      EXPECT_EQ(Tabs->tabRect(Index).right(), Tabs->width() - 1) << Index << " ends a row";
    }
}

TEST_F(MultiRowTabs, TabsThatFitStayOnOneRowAsWideAsTheirCaptions)
{
  AddTabs({QStringLiteral("a.dlg"), QStringLiteral("b.dlg")});
  EXPECT_EQ(Tabs->rowCount(), 1);
  ExpectAllInSight();
  EXPECT_LT(Tabs->tabRect(1).right(), Tabs->width() / 2);
}

// Five tabs of which four fit a row: three and two, not four and a lone one
// stretched across the whole width.
TEST_F(MultiRowTabs, TheRowsShareTheTabsEvenly)
{
  AddTabs({QStringLiteral("tavern.dlg")});
  const int Natural = Tabs->tabRect(0).width();
  for (int Index = 1; Index < 5; ++Index)
    Tabs->addTab(QStringLiteral("tavern.dlg"));
  Holder->resize(4 * Natural + 5, 300);
  Settle();
  ASSERT_EQ(Tabs->width(), 4 * Natural + 5);
  EXPECT_EQ(Tabs->rowCount(), 2);
  std::map<int, int> TabsInRow;
  for (int Index = 0; Index < Tabs->count(); ++Index)
    ++TabsInRow[Tabs->tabRect(Index).top()];
  ASSERT_EQ(TabsInRow.size(), 2u);
  EXPECT_EQ(std::abs(TabsInRow.begin()->second - TabsInRow.rbegin()->second), 1);
  ExpectAllInSight();
}

TEST_F(MultiRowTabs, ChoosingATabOfAnotherRowMovesItsRowToThePage)
{
  AddTabs(ModuleCaptions(12));
  const int Rows = Tabs->rowCount();
  ASSERT_GE(Rows, 3);
  // Which tabs share a row, by the first choice.
  std::map<int, std::vector<int>> RowTabs;
  for (int Index = 0; Index < Tabs->count(); ++Index)
    RowTabs[Tabs->tabRect(Index).top()].push_back(Index);
  for (int Index = Tabs->count() - 1; Index >= 0; --Index) {
    SCOPED_TRACE(Index);
    const std::vector<int> Before = [&] {
      std::vector<int> Distances;
      for (int Tab = 0; Tab < Tabs->count(); ++Tab)
        Distances.push_back(Tabs->rowDistance(Tab));
      return Distances;
    }();
    Tabs->setCurrentIndex(Index);
    ExpectCurrentRowAtThePage();
    ExpectAllInSight();
    // The rows turn round as a whole: a row keeps its tabs, and every row
    // moves by the same number of places.
    const int Turn = (Before[Index] - Tabs->rowDistance(Index) + Rows) % Rows;
    for (int Tab = 0; Tab < Tabs->count(); ++Tab) {
      EXPECT_EQ(Tabs->rowDistance(Tab), (Before[Tab] - Turn + Rows) % Rows) << Tab;
      EXPECT_EQ(Tabs->rowDistance(Tab) == 0, Tabs->tabRect(Tab).top() == Tabs->tabRect(Index).top()) << Tab;
    }
  }
  for (const auto& [Top, Members] : RowTabs)
    for (int Member : Members)
      EXPECT_EQ(Tabs->tabRect(Member).top(), Tabs->tabRect(Members.front()).top()) << Member;
}

// Squeezed below the height of its rows, the control gives up the farthest
// rows, never the row of the current tab.
TEST_F(MultiRowTabs, TooLittleHeightCutsTheFarthestRows)
{
  Page->setMinimumHeight(200);
  Holder->setFixedSize(300, 260);
  AddTabs(ModuleCaptions(12));
  ASSERT_LT(Tabs->height(), Tabs->heightForWidth(Tabs->width()));
  for (int Index = 0; Index < Tabs->count(); ++Index) {
    SCOPED_TRACE(Index);
    Tabs->setCurrentIndex(Index);
    EXPECT_TRUE(Tabs->rect().contains(Tabs->tabRect(Index)));
    ExpectCurrentRowAtThePage();
  }
}

TEST_F(MultiRowTabs, ClickingATabMakesItCurrentOnlyWithTheLeftButton)
{
  AddTabs(ModuleCaptions(12));
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  // From the last tab down, so that most clicks land on a row away from the page.
  for (int Index = Tabs->count() - 1; Index >= 0; --Index) {
    SCOPED_TRACE(Index);
    const QPoint Centre = Tabs->tabRect(Index).center();
    const int Before = Tabs->currentIndex();
    Changed.clear();
    QTest::mouseClick(Tabs, Qt::RightButton, Qt::NoModifier, Centre);
    EXPECT_EQ(Tabs->currentIndex(), Before) << "the right button chooses nothing";
    QTest::mouseClick(Tabs, Qt::LeftButton, Qt::NoModifier, Centre);
    EXPECT_EQ(Tabs->currentIndex(), Index);
    ASSERT_EQ(Changed.size(), Index == Before ? 0 : 1);
    if (Index != Before) {
      EXPECT_EQ(Changed[0][0].toInt(), Index);
    }
    ExpectCurrentRowAtThePage();
  }
  Changed.clear();
  QTest::mouseClick(Tabs, Qt::LeftButton, Qt::NoModifier, Tabs->tabRect(0).center());
  EXPECT_EQ(Changed.size(), 0) << "the current tab again is no change";
}

TEST_F(MultiRowTabs, InsertRemoveRenameAndResizeLayTheRowsOutAgain)
{
  AddTabs({QStringLiteral("a.dlg"), QStringLiteral("b.dlg"), QStringLiteral("c.dlg")});
  ASSERT_EQ(Tabs->rowCount(), 1);
  const int OneRow = Tabs->height();

  struct TStep
  {
    const char* What;
    std::function<void(TMultiRowTabs&)> Do;
    int Rows;
  };
  // Wider than the control: it takes a row of its own.
  const QString Long = QStringLiteral("a_very_long_module_name.mod: ").repeated(6);
  const std::vector<TStep> Steps = {
      {"a long caption takes a row of its own",
       [&](TMultiRowTabs& T) { T.setTabText(1, Long + QStringLiteral("b")); }, 3},
      {"short again", [](TMultiRowTabs& T) { T.setTabText(1, QStringLiteral("b.dlg")); }, 1},
      {"inserted long tabs wrap",
       [&](TMultiRowTabs& T) {
         T.insertTab(0, Long + QStringLiteral("x"));
         T.insertTab(2, Long + QStringLiteral("y"));
       },
       4},
      {"removing them unwraps",
       [](TMultiRowTabs& T) {
         T.removeTab(2);
         T.removeTab(0);
       },
       1},
      {"a narrow control wraps", [](TMultiRowTabs& T) { T.window()->resize(T.tabRect(0).width() + 10, 300); },
       3},
      {"a wide one unwraps", [](TMultiRowTabs& T) { T.window()->resize(630, 300); }, 1},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.What);
    Step.Do(*Tabs);
    Settle();
    EXPECT_EQ(Tabs->rowCount(), Step.Rows);
    ExpectAllInSight();
    ExpectCurrentRowAtThePage();
  }
  EXPECT_EQ(Tabs->height(), OneRow);
  EXPECT_EQ(Tabs->tabText(0), QStringLiteral("a.dlg"));
  EXPECT_EQ(Tabs->tabText(2), QStringLiteral("c.dlg"));
}

TEST_F(MultiRowTabs, ACaptionWiderThanTheControlIsCutToFit)
{
  AddTabs({QStringLiteral("x").repeated(400), QStringLiteral("b.dlg")});
  EXPECT_EQ(Tabs->tabRect(0).width(), Tabs->width());
  EXPECT_EQ(Tabs->rowCount(), 2);
  ExpectAllInSight();
  EXPECT_EQ(Tabs->tabText(0), QStringLiteral("x").repeated(400)) << "the caption itself stays whole";
}

TEST_F(MultiRowTabs, AnAmpersandIsShownAndNoMnemonic)
{
  AddTabs({QStringLiteral("RD"), QStringLiteral("R&D"), QStringLiteral("R&&D")});
  EXPECT_LT(Tabs->tabRect(0).width(), Tabs->tabRect(1).width()) << "the ampersand takes room";
  EXPECT_LT(Tabs->tabRect(1).width(), Tabs->tabRect(2).width());
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  QTest::keyClick(Holder.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(Changed.size(), 0);
  EXPECT_EQ(Tabs->currentIndex(), 0);
}

TEST_F(MultiRowTabs, EmptyItTakesNoRoomAndTheFirstTabBecomesCurrent)
{
  Settle();
  EXPECT_EQ(Tabs->count(), 0);
  EXPECT_EQ(Tabs->currentIndex(), -1);
  EXPECT_EQ(Tabs->height(), 0);
  EXPECT_EQ(Tabs->rowCount(), 0);
  EXPECT_EQ(Tabs->tabAt(QPoint(1, 1)), -1);
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  EXPECT_EQ(Tabs->addTab(QStringLiteral("a.dlg")), 0);
  Settle();
  EXPECT_EQ(Tabs->currentIndex(), 0);
  ASSERT_EQ(Changed.size(), 1);
  EXPECT_EQ(Changed[0][0].toInt(), 0);
  ExpectAllInSight();
  Tabs->setCurrentIndex(5);
  Tabs->setCurrentIndex(-1);
  EXPECT_EQ(Tabs->currentIndex(), 0) << "an index out of range is ignored";
  Tabs->setTabData(0, 42);
  EXPECT_EQ(Tabs->tabData(0).toInt(), 42);
  EXPECT_FALSE(Tabs->tabData(1).isValid());
  EXPECT_EQ(Tabs->tabText(1), QString());
}

// Which tab is current after a removal, and what the control tells.
TEST_F(MultiRowTabs, RemovingATabKeepsACurrentTab)
{
  struct TCase
  {
    int Current;
    int Removed;
    int CurrentAfter;
    bool Told;
  };
  const TCase Cases[] = {
      {1, 1, 1, true},  // the tab after it takes its place
      {2, 2, 1, true},  // the last: the one before it
      {2, 0, 1, true},  // a tab before it: the same tab, one place on
      {0, 2, 0, false}, // a tab after it: nothing changes
      {0, 7, 0, false}, // no such tab
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Current << " " << Case.Removed);
    while (Tabs->count() > 0)
      Tabs->removeTab(0);
    AddTabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Tabs->setCurrentIndex(Case.Current);
    QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
    Tabs->removeTab(Case.Removed);
    EXPECT_EQ(Tabs->currentIndex(), Case.CurrentAfter);
    ASSERT_EQ(Changed.size(), Case.Told ? 1 : 0);
    if (Case.Told) {
      EXPECT_EQ(Changed[0][0].toInt(), Case.CurrentAfter);
    }
  }
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  while (Tabs->count() > 0)
    Tabs->removeTab(0);
  EXPECT_EQ(Tabs->currentIndex(), -1);
  ASSERT_FALSE(Changed.isEmpty());
  EXPECT_EQ(Changed.back()[0].toInt(), -1);
}

TEST_F(MultiRowTabs, InsertingBeforeTheCurrentTabKeepsThatTabCurrentSilently)
{
  AddTabs({QStringLiteral("a"), QStringLiteral("b")});
  Tabs->setCurrentIndex(1);
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  Tabs->insertTab(0, QStringLiteral("new"));
  EXPECT_EQ(Tabs->currentIndex(), 2);
  EXPECT_EQ(Tabs->tabText(2), QStringLiteral("b"));
  EXPECT_TRUE(Changed.isEmpty());
}

// Left and right step through the tabs across rows and stop at the ends; the
// other keys go on to the parent.
TEST_F(MultiRowTabs, LeftAndRightStepThroughTheTabs)
{
  AddTabs(ModuleCaptions(12));
  Tabs->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Tabs->hasFocus(); }, 2000));
  QSignalSpy Changed(Tabs, &TMultiRowTabs::currentChanged);
  QTest::keyClick(Tabs, Qt::Key_Left);
  EXPECT_EQ(Tabs->currentIndex(), 0) << "no step before the first";
  for (int Index = 1; Index < Tabs->count(); ++Index) {
    QTest::keyClick(Tabs, Qt::Key_Right);
    EXPECT_EQ(Tabs->currentIndex(), Index);
    ExpectCurrentRowAtThePage();
  }
  QTest::keyClick(Tabs, Qt::Key_Right);
  EXPECT_EQ(Tabs->currentIndex(), Tabs->count() - 1) << "no step after the last";
  EXPECT_EQ(Changed.size(), Tabs->count() - 1);
  QTest::keyClick(Tabs, Qt::Key_Left);
  EXPECT_EQ(Tabs->currentIndex(), Tabs->count() - 2);
  for (const Qt::Key Key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown}) {
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
    QCoreApplication::sendEvent(Tabs, &Press);
    EXPECT_FALSE(Press.isAccepted()) << Key;
  }
  EXPECT_EQ(Tabs->currentIndex(), Tabs->count() - 2);
  EXPECT_EQ(Tabs->focusPolicy(), Qt::TabFocus) << "a click leaves the focus where it is";
}

} // namespace
