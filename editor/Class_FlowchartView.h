// The flowchart of a conversation: every line a box where the tidy layout
// (Class_DlgLayout.h) puts it, parent to child edges, and each link a dashed
// arrow to its line.
//
// The chart shows the document its window makes current, through the same
// model the tree shows, and it follows the tree: a branch collapsed there
// is one box here, and the line current there is the box drawn selected
// here. It never changes the conversation itself; choosing a box only asks
// the window to select that line (NodeChosen), which then comes back as the
// tree's current line. A change of the tree's shape lays the chart out
// again, once per turn of the event loop however many rows changed; a
// change of what a line shows only redraws its boxes.
//
// The scene keeps its items in a BSP index, so that a view over a corner of
// a 20,000-line chart draws only the boxes in sight, and a far view draws
// boxes without their texts. The boxes keep copies of what they show, never
// a pointer they would follow while drawing: between a change and the next
// layout they show the last state, safely.
#pragma once

#include "Class_DlgLayout.h"
#include "Class_TalkTables.h"

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

class QTreeView;
class TDlgTreeModel;
class TDlgTreeNode;

// The colours of the chart, worked out from the application's palette.
struct TFlowchartLook
{
  // By TDlgBoxKind: the ink of a box's frame and text, and its fill.
  std::array<QColor, 4> Ink;
  std::array<QColor, 4> Fill;
  QColor Text;
  QColor Edge;
  QColor Selection;
  QColor SelectionFill;
  QColor EndMark;
  // Where lines with only a talk-table reference take their text from; the
  // current document's, set at each layout.
  const TTalkTables* Tables = nullptr;
};

class TFlowchartView : public QGraphicsView
{
  Q_OBJECT

public:
  // How far the chart zooms out and in.
  static constexpr double MinZoom = 0.01;
  static constexpr double MaxZoom = 4.0;
  // Below this zoom a box is drawn without its texts.
  static constexpr double TextZoom = 0.35;

  explicit TFlowchartView(QWidget* Parent = nullptr);
  ~TFlowchartView() override;

  // Shows the conversation of Model, collapsed where Tree has it collapsed;
  // nullptr for both: nothing. Neither is owned.
  void SetDocument(TDlgTreeModel* Model, QTreeView* Tree);
  TDlgTreeModel* Model() const { return FModel; }

  // The box drawn selected, brought into sight; nullptr for none. Tells
  // nothing: this is the tree's selection arriving.
  void SetCurrentNode(const TDlgTreeNode* Node);
  const TDlgTreeNode* CurrentNode() const { return FCurrent; }

  // Whether a layout is due (the tree changed since the last one).
  bool IsPending() const { return FPending; }
  int LayoutCount() const { return FLayouts; }
  // Lays the chart out now.
  void RebuildNow();
  // The chart is out of date: it is laid out again at the next turn of the
  // event loop (a hidden chart, when it is shown).
  void Invalidate();

  // The whole chart in sight (Ctrl+0).
  void FitAll();
  // Zooms by Factor about the centre of the view, within MinZoom and MaxZoom.
  void ZoomBy(double Factor);
  double Zoom() const;

  // Whether Node is shown as one box with nothing below it.
  bool IsCollapsed(const TDlgTreeNode& Node) const;
  const TDlgLayout& Layout() const { return FLayout; }
  // Where the box of Node stands in the scene; empty when it is not shown.
  QRectF BoxRect(const TDlgTreeNode* Node) const;
  // The text the box of Node shows now; empty when it is not shown.
  QString BoxText(const TDlgTreeNode* Node) const;
  // The arrow of a shown link; empty when it has none.
  QPainterPath ArrowPath(const TDlgTreeNode* Link) const;

  // The chart as SVG, laid out as shown (Class_DlgGraph.h).
  std::string Svg() const;
  // The whole chart drawn into an image no larger than MaxSide on either
  // side; a null image when there is nothing to draw.
  QImage Render(int MaxSide = 8192);

  // Selects Link's line: the box a double click on its arrow goes to.
  void FollowLink(const TDlgTreeNode* Link);

  const TFlowchartLook& Look() const { return FLook; }

Q_SIGNALS:
  // The user chose a box (a click, a key, a double click on an arrow).
  void NodeChosen(TDlgTreeNode* Node);

protected:
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  class TBoxItem;
  class TArrowsItem;

  void Rebuild();
  // The boxes of Node, and of every link shown to it, show its values anew.
  void RefreshRows(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  void ApplyLook();
  void Choose(const TDlgTreeNode* Node);
  // The box under a point of the viewport, or the link whose arrow is.
  TBoxItem* BoxAt(const QPoint& Point) const;
  const TDlgTreeNode* ArrowAt(const QPoint& Point) const;
  int CurrentBox() const;

  QGraphicsScene* FScene;
  QPointer<TDlgTreeModel> FModel;
  QPointer<QTreeView> FTree;
  std::vector<QMetaObject::Connection> FConnections;
  TDlgLayout FLayout;
  // The items of the layout shown, owned by the scene: the boxes by the
  // layout's box index, the parent-to-children edges (one item per parent
  // with children), and one item for every arrow, made once.
  std::vector<TBoxItem*> FBoxes;
  std::vector<QGraphicsPathItem*> FEdges;
  TArrowsItem* FArrows = nullptr;
  const TDlgTreeNode* FCurrent = nullptr;
  QTimer FRebuildTimer;
  bool FPending = false;
  // A fit was asked for while the view had no size yet: it fits when it gets one.
  bool FFitPending = false;
  // How many layouts were made: a test's measure of the coalescing.
  int FLayouts = 0;
  TFlowchartLook FLook;
};
