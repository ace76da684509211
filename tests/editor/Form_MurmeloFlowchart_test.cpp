/*
 * Drives the flowchart panel of the main window through a small conversation and checks that
 * chart, tree and text panel agree. The fixture writes the conversation to a file, opens it in the
 * window, shows the chart, expands the tree and keeps pointers to the loaded lines. Tests then act
 * on one side, by selection, click, key or action, and read the result on the other. Layout may be
 * put off until the event loop runs, so tests that change the tree wait for the pending state to
 * clear before they count boxes.
 */
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_DlgGraph.h"
#include "Class_FlowchartView.h"
#include "Class_Settings.h"
#include "EditorFixture.h"
#include "Form_Options.h"
#include "TestSupport.h"

#include <QAction>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Root
//   entry "Hello there" (guard)
//     reply "Who are you?" (an action)
//       entry "The guard."
//         link to "Goodbye."
//     reply "Goodbye."
struct TLines
{
  TDlgTreeNode* Hello;
  TDlgTreeNode* Who;
  TDlgTreeNode* Guard;
  TDlgTreeNode* Link;
  TDlgTreeNode* Goodbye;
};

// Builds the conversation in memory, saves it as a .dlg file in a temporary folder and returns the
// path. A failed save is recorded by the EXPECT, but the path is still returned, so the caller
// meets the failure again on opening.
std::string WriteSample()
{
  TDlgTree Tree;
  TDlgTreeNode* Root = Tree.AddChild(nullptr, nullptr);
  const auto Line = [&Tree](TDlgTreeNode* Parent, bool Reply, const char* Text) {
    auto D = std::make_unique<TDlgNode>();
    D->IsReply = Reply;
    D->Text.SetString(0, Text);
    return Tree.AddChild(Parent, std::move(D));
  };
  TDlgTreeNode* Hello = Line(Root, false, "Hello there");
  Hello->Data()->Speaker = "guard";
  TDlgTreeNode* Who = Line(Hello, true, "Who are you?");
  Who->Data()->Script = "act_who";
  TDlgTreeNode* Guard = Line(Who, false, "The guard.");
  TDlgTreeNode* Goodbye = Line(Hello, true, "Goodbye.");
  // The link is built by hand because the helper above sets neither IsLink nor a target. Goodbye
  // has to exist first, since the link takes both its text and its target from that line's data.
  auto L = std::make_unique<TDlgNode>();
  L->IsReply = true;
  L->IsLink = true;
  L->Text.Assign(Goodbye->Data()->Text);
  L->SetTarget(Goodbye->Data());
  Tree.AddChild(Guard, std::move(L));
  const std::string Path = MakeTempFolder("flowchart") + "/sample.dlg";
  EXPECT_EQ(BuildDialogGff(Tree, TDlgFileValues())->SaveToFile(Path), rcOK);
  return Path;
}

class Flowchart : public TEditorFixture
{
protected:
  void SetUp() override
  {
    // New windows take the chart's initial state from this setting, so it is cleared before the
    // base SetUp. A test that left the chart shown then has no effect on the next one.
    TSettings::KeepFlowchartShown(false);
    TEditorFixture::SetUp();
    Rec = OpenDocument(OpenKovaFile(WriteSample()));
    ASSERT_TRUE(Rec);
    Form->actFlowchart->setChecked(true);
    // A collapsed branch is drawn as one box, so without expanding, the box counts and the lines
    // looked up below would not match the sample.
    Form->actExpand->trigger();
    Chart = Form->gvFlowchart;
    // Forces the layout now, so tests start with boxes in place and a settled LayoutCount.
    Chart->RebuildNow();
    // These nodes belong to the tree read from the file; the one built in WriteSample is gone by
    // now. The first top-level node is the root, so Hello is its first child. The initializer
    // follows the field order of TLines.
    TDlgTreeNode* Hello = Rec->Tree->FirstTopLevel()->FirstChild();
    Lines = {Hello, Hello->Child(0), Hello->Child(0)->Child(0), Hello->Child(0)->Child(0)->Child(0),
             Hello->Child(1)};
    ASSERT_TRUE(Lines.Link->Data()->IsLink);
  }

  // Where the scene point At is in the chart's viewport, brought into sight.
  QPoint InSight(const QPointF& At)
  {
    // Scroll first, then map: the viewport position depends on the scroll offset. A point returned
    // earlier is stale after the next call.
    Chart->centerOn(At);
    return Chart->mapFromScene(At);
  }

  bool BoxUnder(const QPoint& Point)
  {
    // Boxes are recognised by their item type, UserType + 1, which has to match the type the chart
    // gives its box items. Otherwise this returns false everywhere and the arrow test could click
    // on a box.
    for (QGraphicsItem* Item : Chart->items(Point))
      if (Item->type() == QGraphicsItem::UserType + 1)
        return true;
    return false;
  }

  TDlgTreeNode* TreeLine() { return Rec->Model->NodeAt(Rec->TreeView->currentIndex()); }

  TDlgRec* Rec = nullptr;
  TFlowchartView* Chart = nullptr;
  TLines Lines{};
};

TEST_F(Flowchart, ShowsEveryLineOfTheTreeAsABox)
{
  EXPECT_TRUE(Form->pnFlowchart->isVisible());
  // Six is the root plus the five lines, the link counting as a box of its own.
  EXPECT_EQ(Chart->Layout().Boxes().size(), 6u);
  EXPECT_EQ(Chart->BoxText(Lines.Link), QStringLiteral("Goodbye."));
  EXPECT_FALSE(Chart->ArrowPath(Lines.Link).isEmpty());
  EXPECT_TRUE(Chart->ArrowPath(Lines.Who).isEmpty());
}

TEST_F(Flowchart, ATreeSelectionIsTheChartsSelection)
{
  Probe::Select(*Form, Lines.Guard);
  EXPECT_EQ(Chart->CurrentNode(), Lines.Guard);
  Probe::Select(*Form, Lines.Goodbye);
  EXPECT_EQ(Chart->CurrentNode(), Lines.Goodbye);
}

TEST_F(Flowchart, AClickOnABoxSelectsItsLineInTheTreeAndThePanel)
{
  const QPoint Point = InSight(Chart->BoxRect(Lines.Who).center());
  QTest::mouseClick(Chart->viewport(), Qt::LeftButton, {}, Point);
  EXPECT_EQ(Probe::CurNode(*Form), Lines.Who);
  EXPECT_EQ(TreeLine(), Lines.Who);
  EXPECT_EQ(Chart->CurrentNode(), Lines.Who);
  EXPECT_EQ(Form->meText->toPlainText(), QStringLiteral("Who are you?"));

  // Edited in the panel, the box shows the new text at once.
  Form->meText->setPlainText(QStringLiteral("Who goes there?"));
  EXPECT_EQ(Chart->BoxText(Lines.Who), QStringLiteral("Who goes there?"));
  // The text edit must not leave a layout waiting either.
  EXPECT_FALSE(Chart->IsPending());
}

TEST_F(Flowchart, KeysMoveBetweenParentChildrenAndSiblings)
{
  Probe::Select(*Form, Lines.Hello);
  Chart->setFocus();
  // Down goes to the first child, Up to the parent, Left and Right to siblings. The second Right
  // starts on Goodbye, the last sibling, and must stay there. The steps depend on each other, so
  // one wrong landing also upsets those after it.
  const struct
  {
    Qt::Key Key;
    TDlgTreeNode* Lands;
  } Steps[] = {
      {Qt::Key_Down, Lines.Who},  {Qt::Key_Right, Lines.Goodbye}, {Qt::Key_Right, Lines.Goodbye},
      {Qt::Key_Left, Lines.Who},  {Qt::Key_Down, Lines.Guard},     {Qt::Key_Down, Lines.Link},
      {Qt::Key_Up, Lines.Guard},  {Qt::Key_Up, Lines.Who},         {Qt::Key_Up, Lines.Hello},
  };
  for (const auto& Step : Steps) {
    QTest::keyClick(Chart, Step.Key);
    EXPECT_EQ(TreeLine(), Step.Lands) << Step.Key;
    EXPECT_EQ(Chart->CurrentNode(), Step.Lands) << Step.Key;
  }
}

TEST_F(Flowchart, AnAddedChildReachesTheChartInOneLayout)
{
  Probe::Select(*Form, Lines.Goodbye);
  const int Before = Chart->LayoutCount();
  Form->actAdd->trigger();
  TDlgTreeNode* Added = Lines.Goodbye->FirstChild();
  ASSERT_TRUE(Added);
  // The row inserted, its parent opened, the new line selected: laid out
  // once, not for every notification.
  QTest::qWait(20);
  // The wait above lets the event loop run the deferred layout; without it the count below could
  // be read too early.
  EXPECT_FALSE(Chart->IsPending());
  EXPECT_EQ(Chart->LayoutCount(), Before + 1);
  EXPECT_EQ(Chart->Layout().Boxes().size(), 7u);
  EXPECT_FALSE(Chart->BoxRect(Added).isEmpty());
  EXPECT_EQ(Chart->CurrentNode(), Added);
  // Undone, it is gone from the chart too.
  Form->actUndo->trigger();
  QTRY_VERIFY(!Chart->IsPending());
  EXPECT_EQ(Chart->Layout().Boxes().size(), 6u);
  EXPECT_EQ(Chart->CurrentNode(), TreeLine());
}

TEST_F(Flowchart, ADeletedLineLeavesTheChartWithNothingPointingAtIt)
{
  Probe::Select(*Form, Lines.Goodbye);
  Form->actDelete->trigger();
  // The link to it went with it.
  QTRY_VERIFY(!Chart->IsPending());
  // Six boxes less Goodbye and the link that targets it leaves four.
  EXPECT_EQ(Chart->Layout().Boxes().size(), 4u);
  EXPECT_EQ(Chart->CurrentNode(), TreeLine());
}

TEST_F(Flowchart, ADoubleClickOnALinksArrowSelectsItsLine)
{
  const QPainterPath Arrow = Chart->ArrowPath(Lines.Link);
  ASSERT_FALSE(Arrow.isEmpty());
  // Starts from another line, so that ending on Goodbye can come only from the double click.
  Probe::Select(*Form, Lines.Hello);
  // A point of the arrow that no box covers.
  QPoint Point;
  bool Found = false;
  // Tries points from 10% of the arrow's length onwards in steps of 5%. The loop stops as soon as
  // one is free, before another InSight call scrolls the chart and makes Point stale.
  for (double At = 0.1; At < 0.95 && !Found; At += 0.05) {
    Point = InSight(Arrow.pointAtPercent(At));
    Found = !BoxUnder(Point);
  }
  ASSERT_TRUE(Found);
  QTest::mouseDClick(Chart->viewport(), Qt::LeftButton, {}, Point);
  EXPECT_EQ(TreeLine(), Lines.Goodbye);
  EXPECT_EQ(Chart->CurrentNode(), Lines.Goodbye);
}

TEST_F(Flowchart, ABranchCollapsedInTheTreeIsOneBox)
{
  Rec->TreeView->collapse(Rec->Model->IndexOf(Lines.Who));
  QTRY_VERIFY(!Chart->IsPending());
  EXPECT_TRUE(Chart->IsCollapsed(*Lines.Who));
  // Guard and Link are hidden under Who: 6 - 2 = 4.
  EXPECT_EQ(Chart->Layout().Boxes().size(), 4u);
  EXPECT_TRUE(Chart->BoxRect(Lines.Guard).isEmpty());
  // The link inside has no arrow while it is hidden.
  EXPECT_TRUE(Chart->ArrowPath(Lines.Link).isEmpty());
}

TEST_F(Flowchart, ZoomStaysWithinItsBoundsAndCtrlZeroFits)
{
  for (int I = 0; I < 60; ++I)
    Chart->ZoomBy(1.5);
  // Sixty steps of 1.5 would multiply the zoom by about 3.7e10, so the upper bound is surely
  // reached.
  EXPECT_DOUBLE_EQ(Chart->Zoom(), TFlowchartView::MaxZoom);
  QTest::qWait(0);
  Chart->setFocus();
  QTest::keyClick(Chart, Qt::Key_0, Qt::ControlModifier);
  // Fitting may shrink the chart but must not enlarge it beyond its natural size.
  EXPECT_LE(Chart->Zoom(), 1.0);
  const QRectF Seen = Chart->mapToScene(Chart->viewport()->rect()).boundingRect();
  // One scene unit of slack on each side absorbs the rounding between whole viewport pixels and
  // scene coordinates.
  EXPECT_TRUE(Seen.adjusted(-1, -1, 1, 1).contains(Chart->sceneRect()))
      << Seen.x() << "," << Seen.y() << " " << Seen.width() << "x" << Seen.height() << " zoom " << Chart->Zoom()
      << " scene " << Chart->sceneRect().width() << "x" << Chart->sceneRect().height();
}

TEST_F(Flowchart, ExportsSvgAndPngThroughTheFileDialog)
{
  const QString Folder = QString::fromStdString(MakeTempFolder("flowchart-export"));
  // One scripted answer for each of the two clicks below, in order.
  Script.FileNames = {Folder + QStringLiteral("/chart"), Folder + QStringLiteral("/chart.png")};
  Form->tbtExportChart->click();
  Form->tbtExportChart->click();
  ASSERT_EQ(Script.FileDialogKinds.size(), 2);
  EXPECT_EQ(Script.FileDialogKinds[0], QStringLiteral("save"));
  EXPECT_TRUE(Script.Messages.empty());

  // A name without an extension is an SVG.
  QFile Svg(Folder + QStringLiteral("/chart.svg"));
  ASSERT_TRUE(Svg.open(QIODevice::ReadOnly));
  QXmlStreamReader Xml(&Svg);
  int Texts = 0;
  while (!Xml.atEnd())
    if (Xml.readNext() == QXmlStreamReader::StartElement && Xml.name() == QStringLiteral("text"))
      ++Texts;
  // The reader's atEnd() is also true after a parse error, so this check tells a complete document
  // from a broken one.
  EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  EXPECT_GE(Texts, 6);

  const QImage Png(Folder + QStringLiteral("/chart.png"));
  ASSERT_FALSE(Png.isNull());
  // The image is compared with a fresh render, so the chart must not change between export and
  // this line.
  EXPECT_EQ(Png.size(), Chart->Render().size());
}

TEST_F(Flowchart, AnExportThatCannotBeWrittenSaysSo)
{
  Script.FileNames = {QStringLiteral("/nonexistent-folder/x/chart.svg")};
  Form->tbtExportChart->click();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Kind, mkError);
  // Only the start is compared, which leaves room for further text such as a reason.
  EXPECT_TRUE(Script.Messages[0].Text.startsWith(
      QStringLiteral("The flowchart could not be written to /nonexistent-folder/x/chart.svg.")));
}

TEST_F(Flowchart, TheToggleIsRemembered)
{
  EXPECT_TRUE(TSettings::FlowchartShown());
  Form->actFlowchart->setChecked(false);
  EXPECT_FALSE(Form->pnFlowchart->isVisible());
  EXPECT_FALSE(TSettings::FlowchartShown());
  Form->actFlowchart->setChecked(true);
  // The next window opens as this one was left.
  TfmMurmelo Next;
  EXPECT_TRUE(Next.actFlowchart->isChecked());
  // Next is never shown, so isVisible() would be false regardless; isVisibleTo asks whether the
  // panel would appear with its window.
  EXPECT_TRUE(Next.pnFlowchart->isVisibleTo(&Next));
  TSettings::KeepFlowchartShown(false);
  TfmMurmelo Third;
  EXPECT_FALSE(Third.pnFlowchart->isVisibleTo(&Third));
}

TEST_F(Flowchart, AHiddenChartLaysOutOnlyWhenShownAgain)
{
  Form->actFlowchart->setChecked(false);
  // Taken after hiding, so the add and the two selections below are what could raise it.
  const int Before = Chart->LayoutCount();
  Probe::Select(*Form, Lines.Goodbye);
  Form->actAdd->trigger();
  Probe::Select(*Form, Lines.Guard);
  QTest::qWait(20);
  EXPECT_EQ(Chart->LayoutCount(), Before);
  Form->actFlowchart->setChecked(true);
  // No events are processed after the toggle, so the layout has to happen within setChecked
  // itself. One layout covers both the added line and the changed selection.
  EXPECT_EQ(Chart->LayoutCount(), Before + 1);
  EXPECT_EQ(Chart->Layout().Boxes().size(), 7u);
  EXPECT_EQ(Chart->CurrentNode(), Lines.Guard);
}

TEST_F(Flowchart, TheDarkThemeGivesDarkBoxesInTheTreesInks)
{
  Options::ApplyTheme(thDark);
  QCoreApplication::processEvents();
  // The look is copied, so switching to the light theme does not alter the values kept here.
  // Events are processed after each switch so that the chart can take up the new palette before it
  // is read.
  const TFlowchartLook Dark = Chart->Look();
  Options::ApplyTheme(thLight);
  QCoreApplication::processEvents();
  const TFlowchartLook Light = Chart->Look();
  // Lightness runs from 0 to 255, so 128 divides dark from light.
  EXPECT_LT(Dark.Fill[bkEntry].lightness(), 128);
  EXPECT_LT(Dark.Fill[bkRoot].lightness(), 128);
  EXPECT_GT(Dark.Text.lightness(), 128);
  EXPECT_GT(Light.Fill[bkEntry].lightness(), 128);
  // The inks are the tree's, as each palette shows them.
  EXPECT_EQ(Light.Ink[bkEntry], TDlgTreeModel::EntryColour);
  EXPECT_EQ(Light.Ink[bkLink], TDlgTreeModel::LinkColour);
  // On the dark theme the ink is lightened but keeps its hue, so a reply is still recognisable by
  // colour.
  EXPECT_GT(Dark.Ink[bkReply].lightness(), TDlgTreeModel::ReplyColour.lightness());
  EXPECT_EQ(Dark.Ink[bkReply].hue(), TDlgTreeModel::ReplyColour.hue());
}

TEST_F(Flowchart, ClosingTheDocumentEmptiesTheChart)
{
  Probe::CloseUnasked(*Form, 0);
  EXPECT_EQ(Chart->Model(), nullptr);
  EXPECT_TRUE(Chart->Layout().Boxes().empty());
}

TEST_F(Flowchart, AnotherTabShowsItsOwnConversation)
{
  // Opening a document makes it current, so the chart should already show the second model; tab 0
  // still holds the fixture's document.
  TDlgRec* Second = OpenDocument(OpenKovaFile(WriteSample()));
  ASSERT_NE(Second, Rec);
  EXPECT_EQ(Chart->Model(), Second->Model.get());
  Form->DlgTabs->Tabs()->setCurrentIndex(0);
  EXPECT_EQ(Chart->Model(), Rec->Model.get());
}

} // namespace
