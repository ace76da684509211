#include "Class_FlowchartView.h"

#include "Class_DlgGraph.h"
#include "Class_DlgNode.h"
#include "Class_DlgTree.h"
#include "Class_DlgTreeModel.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double SceneMargin = 40;
constexpr double ArrowHead = 9;
// Room around a box for what is drawn outside it: the frame behind a
// collapsed box, the end mark below.
constexpr double CollapsedOffset = 4;
constexpr double EndMarkGap = 3;
constexpr double EndMarkHeight = 5;

QColor Blend(const QColor& A, const QColor& B, double Amount)
{
  return QColor::fromRgbF(static_cast<float>(A.redF() + (B.redF() - A.redF()) * Amount),
                          static_cast<float>(A.greenF() + (B.greenF() - A.greenF()) * Amount),
                          static_cast<float>(A.blueF() + (B.blueF() - A.blueF()) * Amount));
}

TDlgBoxSize SizeOf(const TDlgTreeNode& Node)
{
  return Node.Data() ? LineBoxSize : RootBoxSize;
}

// The mark letters and the colour each is drawn on.
struct TMarkBadge
{
  char Letter;
  QColor Colour;
};

} // namespace

// ---------------------------------------------------------------------------
// The items

class TFlowchartView::TBoxItem : public QGraphicsItem
{
public:
  static constexpr int ItemType = UserType + 1;

  explicit TBoxItem(const TFlowchartLook* Look) : FLook(Look) { setZValue(2); }

  // The item stands for Box now.
  void Assign(const TDlgLayoutBox& Box)
  {
    const QRectF Rect(Box.Left(), Box.Y, Box.Width, Box.Height);
    if (Rect != FRect || Box.Collapsed != FCollapsed) {
      prepareGeometryChange();
      FRect = Rect;
      FCollapsed = Box.Collapsed;
    }
    FNode = Box.Node;
    SetCurrent(false);
    Refresh();
  }

  int type() const override { return ItemType; }
  const TDlgTreeNode* Node() const { return FNode; }
  const QRectF& Rect() const { return FRect; }
  const QString& Text() const { return FText; }

  // What the box shows, taken from its node now.
  void Refresh()
  {
    FKind = BoxKindOf(*FNode);
    FText = QString::fromStdString(BoxTextOf(*FNode, BoxTextChars, FLook->Tables));
    FSpeaker = QString::fromStdString(BoxSpeakerOf(*FNode));
    FMarks = LineMarksOf(*FNode);
    update();
  }

  void SetCurrent(bool Current)
  {
    if (FCurrent == Current)
      return;
    FCurrent = Current;
    setZValue(Current ? 3 : 2);
    update();
  }

  QRectF boundingRect() const override
  {
    return FRect.adjusted(-2, -2, CollapsedOffset + 2, EndMarkGap + EndMarkHeight + 2);
  }

  void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget*) override
  {
    RunGuardedDrawing([&] { Draw(*Painter, Option->levelOfDetailFromTransform(Painter->worldTransform())); });
  }

private:
  void Draw(QPainter& Painter, double Detail) const
  {
    const QColor& Ink = FLook->Ink[FKind];
    const QColor Fill = FCurrent ? FLook->SelectionFill : FLook->Fill[FKind];
    QPen Frame(FCurrent ? FLook->Selection : Ink, FCurrent ? 2.5 : 1);
    Frame.setCosmetic(Detail < 1);
    if (FKind == bkLink)
      Frame.setStyle(Qt::DashLine);
    if (FCollapsed) {
      Painter.setPen(QPen(Ink, 1));
      Painter.setBrush(Fill);
      Painter.drawRoundedRect(FRect.translated(CollapsedOffset, CollapsedOffset), 4, 4);
    }
    Painter.setPen(Frame);
    Painter.setBrush(Fill);
    Painter.drawRoundedRect(FRect, 4, 4);
    if (FMarks.EndsConversation)
      Painter.fillRect(QRectF(FRect.center().x() - 20, FRect.bottom() + EndMarkGap, 40, EndMarkHeight),
                       FLook->EndMark);
    if (Detail < TextZoom)
      return;

    QFont Font = QApplication::font();
    Font.setPixelSize(12);
    Painter.setFont(Font);
    Painter.setPen(FKind == bkRoot ? FLook->Text : Ink);
    const QFontMetricsF Metrics(Font);
    const QRectF TextRow(FRect.left() + 6, FRect.top() + 3, FRect.width() - 12, 17);
    if (FKind == bkRoot) {
      Painter.drawText(FRect, Qt::AlignCenter, FText);
      return;
    }
    Painter.drawText(TextRow, Qt::AlignLeft | Qt::AlignVCenter,
                     Metrics.elidedText(FText, Qt::ElideRight, TextRow.width()));

    // The speaker at the left of the second row, the marks at its right.
    Font.setPixelSize(10);
    Painter.setFont(Font);
    const QFontMetricsF Small(Font);
    const double BadgeSize = 13;
    double Right = FRect.right() - 5;
    const double BadgeTop = FRect.bottom() - BadgeSize - 5;
    const TMarkBadge Badges[] = {{'S', QColor(0, 140, 140)},
                                 {'Q', QColor(140, 60, 170)},
                                 {'A', QColor(210, 110, 0)},
                                 {'C', QColor(0, 140, 0)}};
    const bool Has[] = {FMarks.HasSound, FMarks.HasQuest, FMarks.HasAction, FMarks.HasCondition};
    QFont Bold = Font;
    Bold.setBold(true);
    for (int I = 0; I < 4; ++I) {
      if (!Has[I])
        continue;
      const QRectF Badge(Right - BadgeSize, BadgeTop, BadgeSize, BadgeSize);
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Badges[I].Colour);
      Painter.drawRoundedRect(Badge, 3, 3);
      Painter.setPen(Qt::white);
      Painter.setFont(Bold);
      Painter.drawText(Badge, Qt::AlignCenter, QString(QLatin1Char(Badges[I].Letter)));
      Right -= BadgeSize + 3;
    }
    if (!FSpeaker.isEmpty()) {
      Painter.setFont(Font);
      Painter.setPen(FLook->Text);
      const QRectF SpeakerRow(FRect.left() + 6, BadgeTop - 1, Right - FRect.left() - 10, BadgeSize + 2);
      Painter.drawText(SpeakerRow, Qt::AlignLeft | Qt::AlignVCenter,
                       Small.elidedText(FSpeaker, Qt::ElideRight, SpeakerRow.width()));
    }
  }

  const TDlgTreeNode* FNode = nullptr;
  QRectF FRect;
  bool FCollapsed = false;
  const TFlowchartLook* FLook;
  TDlgBoxKind FKind = bkRoot;
  QString FText;
  QString FSpeaker;
  TDlgLineMarks FMarks;
  bool FCurrent = false;
};

// Every link's arrow in one item: arrows run far across the chart, and each
// item of its own would be filed in much of the scene's index. The item
// draws the arrows that cross what is exposed, and finds the one under a
// point itself.
class TFlowchartView::TArrowsItem : public QGraphicsItem
{
public:
  explicit TArrowsItem(const TFlowchartLook* Look) : FLook(Look)
  {
    setZValue(1);
    setFlag(ItemUsesExtendedStyleOption);
  }

  // The arrow of Link along Curve.
  void Add(const TDlgTreeNode* Link, const TDlgArrowCurve& Curve)
  {
    TArrow Arrow{Link, {}, {}, {}};
    const QPointF From(Curve.From.X, Curve.From.Y), C1(Curve.C1.X, Curve.C1.Y), C2(Curve.C2.X, Curve.C2.Y),
        To(Curve.To.X, Curve.To.Y);
    Arrow.Line.reserve(CurvePoints + 1);
    for (int I = 0; I <= CurvePoints; ++I) {
      const double T = static_cast<double>(I) / CurvePoints, U = 1 - T;
      Arrow.Line << U * U * U * From + 3 * U * U * T * C1 + 3 * U * T * T * C2 + T * T * T * To;
    }
    // The head points along the curve's last stretch.
    const QPointF Before = Arrow.Line[CurvePoints - 1];
    const double Angle = std::atan2(To.y() - Before.y(), To.x() - Before.x());
    const auto Wing = [&](double Turn) {
      return To - QPointF(std::cos(Angle + Turn) * ArrowHead, std::sin(Angle + Turn) * ArrowHead);
    };
    Arrow.Head << To << Wing(0.45) << Wing(-0.45);
    Arrow.Bounds = Arrow.Line.boundingRect().united(Arrow.Head.boundingRect());
    prepareGeometryChange();
    FBounds = FBounds.united(Arrow.Bounds);
    FArrows.push_back(std::move(Arrow));
  }

  void Clear()
  {
    prepareGeometryChange();
    FArrows.clear();
    FBounds = QRectF();
  }

  // The line of Link's arrow; empty for none.
  QPainterPath PathOf(const TDlgTreeNode* Link) const
  {
    QPainterPath Path;
    for (const TArrow& Arrow : FArrows)
      if (Arrow.Link == Link)
        Path.addPolygon(Arrow.Line);
    return Path;
  }

  // The link whose arrow passes within Reach of At; nullptr for none.
  const TDlgTreeNode* LinkAt(const QPointF& At, double Reach) const
  {
    for (const TArrow& Arrow : FArrows) {
      if (!Arrow.Bounds.adjusted(-Reach, -Reach, Reach, Reach).contains(At))
        continue;
      if (Arrow.Head.containsPoint(At, Qt::OddEvenFill))
        return Arrow.Link;
      for (qsizetype I = 0; I + 1 < Arrow.Line.size(); ++I)
        if (Distance(At, Arrow.Line[I], Arrow.Line[I + 1]) <= Reach)
          return Arrow.Link;
    }
    return nullptr;
  }

  QRectF boundingRect() const override { return FBounds.adjusted(-ArrowHead, -ArrowHead, ArrowHead, ArrowHead); }
  // Never found by the scene's own look-ups: LinkAt finds arrows.
  QPainterPath shape() const override { return QPainterPath(); }

  void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget*) override
  {
    RunGuardedDrawing([&] {
      // What is exposed, but never beyond the device: a view's render()
      // exposes the whole item.
      QRectF Exposed = Option->exposedRect.adjusted(-2, -2, 2, 2);
      if (const QPaintDevice* Device = Painter->device())
        Exposed &= Painter->worldTransform().inverted().mapRect(QRectF(0, 0, Device->width(), Device->height()));
      QPen Pen(FLook->Ink[bkLink], 1.2, Qt::DashLine);
      Pen.setCosmetic(true);
      for (const TArrow& Arrow : FArrows) {
        if (!Arrow.Bounds.intersects(Exposed))
          continue;
        Painter->setPen(Pen);
        Painter->setBrush(Qt::NoBrush);
        // Only the pieces in sight, cut to it: dashing costs by the length
        // dashed, and an arrow may run a hundred thousand pixels.
        for (qsizetype I = 0; I + 1 < Arrow.Line.size(); ++I) {
          QLineF Piece(Arrow.Line[I], Arrow.Line[I + 1]);
          if (ClipTo(Exposed, Piece))
            Painter->drawLine(Piece);
        }
        if (Arrow.Head.boundingRect().intersects(Exposed)) {
          Painter->setPen(Qt::NoPen);
          Painter->setBrush(FLook->Ink[bkLink]);
          Painter->drawPolygon(Arrow.Head);
        }
      }
    });
  }

private:
  static constexpr int CurvePoints = 24;

  struct TArrow
  {
    const TDlgTreeNode* Link;
    QPolygonF Line;
    QPolygonF Head;
    QRectF Bounds;
  };

  static double Distance(const QPointF& P, const QPointF& A, const QPointF& B)
  {
    const QPointF D = B - A;
    const double Length2 = QPointF::dotProduct(D, D);
    const double T = Length2 > 0 ? std::clamp(QPointF::dotProduct(P - A, D) / Length2, 0.0, 1.0) : 0.0;
    const QPointF Nearest = A + T * D;
    return std::hypot(P.x() - Nearest.x(), P.y() - Nearest.y());
  }

  // Cuts Piece to Rect (Liang and Barsky); false when nothing of it is inside.
  static bool ClipTo(const QRectF& Rect, QLineF& Piece)
  {
    double T0 = 0, T1 = 1;
    const double Dx = Piece.dx(), Dy = Piece.dy();
    const double P[] = {-Dx, Dx, -Dy, Dy};
    const double Q[] = {Piece.x1() - Rect.left(), Rect.right() - Piece.x1(), Piece.y1() - Rect.top(),
                        Rect.bottom() - Piece.y1()};
    for (int I = 0; I < 4; ++I) {
      if (P[I] == 0) {
        if (Q[I] < 0)
          return false;
        continue;
      }
      const double R = Q[I] / P[I];
      if (P[I] < 0)
        T0 = std::max(T0, R);
      else
        T1 = std::min(T1, R);
      if (T0 > T1)
        return false;
    }
    const QPointF A = Piece.pointAt(T0), B = Piece.pointAt(T1);
    Piece = QLineF(A, B);
    return true;
  }

  const TFlowchartLook* FLook;
  std::vector<TArrow> FArrows;
  QRectF FBounds;
};

// ---------------------------------------------------------------------------
// TFlowchartView

TFlowchartView::TFlowchartView(QWidget* Parent) : QGraphicsView(Parent), FScene(new QGraphicsScene(this))
{
  setObjectName(QStringLiteral("gvFlowchart"));
  FScene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
  setScene(FScene);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  // A new layout moves every box: working out the region they leave and
  // enter costs far more than drawing what is in sight once.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setFocusPolicy(Qt::StrongFocus);
  FRebuildTimer.setSingleShot(true);
  FRebuildTimer.setInterval(0);
  connect(&FRebuildTimer, &QTimer::timeout, this, Guarded([this] { Rebuild(); }));
  FArrows = new TArrowsItem(&FLook);
  FScene->addItem(FArrows);
  ApplyLook();
}

TFlowchartView::~TFlowchartView()
{
  // Nothing is laid out any more: the scene goes with the view.
  for (const auto& Connection : FConnections)
    disconnect(Connection);
}

void TFlowchartView::SetDocument(TDlgTreeModel* Model, QTreeView* Tree)
{
  for (const auto& Connection : FConnections)
    disconnect(Connection);
  FConnections.clear();
  FModel = Model;
  FTree = Tree;
  FCurrent = nullptr;
  if (Model) {
    const auto Later = Guarded([this] { Invalidate(); });
    FConnections.push_back(connect(Model, &QAbstractItemModel::rowsInserted, this, Later));
    FConnections.push_back(connect(Model, &QAbstractItemModel::rowsRemoved, this, Later));
    FConnections.push_back(connect(Model, &QAbstractItemModel::rowsMoved, this, Later));
    FConnections.push_back(connect(Model, &QAbstractItemModel::modelReset, this, Later));
    FConnections.push_back(connect(Model, &QAbstractItemModel::layoutChanged, this, Later));
    FConnections.push_back(
        connect(Model, &QAbstractItemModel::dataChanged, this,
                Guarded([this](const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
                  RefreshRows(TopLeft, BottomRight);
                })));
    // A line going is forgotten at once: nothing may point at it once it is freed.
    FConnections.push_back(connect(Model, &TDlgTreeModel::DeletingNode, this, Guarded([this](TDlgTreeNode* Node) {
                                     if (FCurrent == Node)
                                       FCurrent = nullptr;
                                     Invalidate();
                                   })));
    FConnections.push_back(connect(Model, &QObject::destroyed, this, Guarded([this] { SetDocument(nullptr, nullptr); })));
  }
  if (Tree) {
    const auto Later = Guarded([this] { Invalidate(); });
    FConnections.push_back(connect(Tree, &QTreeView::expanded, this, Later));
    FConnections.push_back(connect(Tree, &QTreeView::collapsed, this, Later));
    FConnections.push_back(connect(Tree, &QObject::destroyed, this, Guarded([this] { SetDocument(nullptr, nullptr); })));
  }
  // A hidden chart is laid out and fitted when it is shown.
  FPending = true;
  FFitPending = true;
  if (isVisible()) {
    Rebuild();
    FitAll();
  }
}

void TFlowchartView::Invalidate()
{
  FPending = true;
  // A hidden chart lays out when it is shown again.
  if (isVisible())
    FRebuildTimer.start();
}

void TFlowchartView::RebuildNow()
{
  if (FPending)
    Rebuild();
}

void TFlowchartView::showEvent(QShowEvent* Event)
{
  QGraphicsView::showEvent(Event);
  RunGuarded([this] {
    RebuildNow();
    if (FFitPending)
      FitAll();
  });
}

bool TFlowchartView::IsCollapsed(const TDlgTreeNode& Node) const
{
  if (!FTree || !FModel || !Node.HasChildren())
    return false;
  return !FTree->isExpanded(FModel->IndexOf(&Node));
}

void TFlowchartView::Rebuild()
{
  FRebuildTimer.stop();
  FPending = false;
  ++FLayouts;
  TDlgTree* Tree = FModel ? FModel->Tree() : nullptr;
  FLook.Tables = FModel ? FModel->TalkTables() : nullptr;
  if (Tree)
    FLayout = TDlgLayout::Build(*Tree, SizeOf, [this](const TDlgTreeNode& Node) { return IsCollapsed(Node); });
  else
    FLayout = TDlgLayout();
  const auto& Boxes = FLayout.Boxes();

  // The boxes of the last layout are moved, as many more made as needed,
  // the rest freed: a scene frees an item at a cost that would make throwing
  // a 20,000-line chart away dearer than everything else together. A moved
  // item is filed anew in the scene's index at once, item by item, so the
  // index is dropped meanwhile and made once, whole, at the end.
  FScene->setItemIndexMethod(QGraphicsScene::NoIndex);
  while (FBoxes.size() > Boxes.size()) {
    delete FBoxes.back();
    FBoxes.pop_back();
  }
  for (size_t I = 0; I < Boxes.size(); ++I) {
    if (I == FBoxes.size()) {
      FBoxes.push_back(new TBoxItem(&FLook));
      FScene->addItem(FBoxes.back());
    }
    FBoxes[I]->Assign(Boxes[I]);
  }

  // Parent to children, one path per parent: down, across, down into each.
  QPen EdgePen(FLook.Edge, 1);
  EdgePen.setCosmetic(true);
  size_t Edges = 0;
  for (const TDlgLayoutBox& Box : Boxes) {
    if (Box.ChildCount == 0)
      continue;
    const TDlgLayoutBox& First = Boxes[static_cast<size_t>(Box.FirstChild)];
    const TDlgLayoutBox& Last = Boxes[static_cast<size_t>(Box.FirstChild + Box.ChildCount - 1)];
    const double Mid = (Box.Bottom() + First.Y) / 2;
    QPainterPath Path(QPointF(Box.X, Box.Bottom()));
    Path.lineTo(Box.X, Mid);
    if (Box.ChildCount > 1) {
      Path.moveTo(First.X, Mid);
      Path.lineTo(Last.X, Mid);
    }
    for (int C = Box.FirstChild; C < Box.FirstChild + Box.ChildCount; ++C) {
      const TDlgLayoutBox& Child = Boxes[static_cast<size_t>(C)];
      Path.moveTo(Child.X, Mid);
      Path.lineTo(Child.X, Child.Y);
    }
    if (Edges == FEdges.size()) {
      FEdges.push_back(FScene->addPath(QPainterPath(), EdgePen));
      FEdges.back()->setZValue(0);
    }
    FEdges[Edges]->setPen(EdgePen);
    FEdges[Edges++]->setPath(Path);
  }
  while (FEdges.size() > Edges) {
    delete FEdges.back();
    FEdges.pop_back();
  }

  // Each link's arrow, to its line or to the collapsed box that hides it.
  FArrows->Clear();
  for (const TDlgLayoutBox& Box : Boxes) {
    const TDlgNode* D = Box.Node->Data();
    if (!D || !D->IsLink || !D->Target)
      continue;
    const int To = LinkArrowTarget(FLayout, D->Target);
    if (To < 0)
      continue;
    FArrows->Add(Box.Node, LinkArrowCurve(FLayout, static_cast<int>(&Box - Boxes.data()), To));
  }

  FScene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
  if (Boxes.empty())
    FScene->setSceneRect(QRectF());
  else
    FScene->setSceneRect(-SceneMargin, -SceneMargin, FLayout.Width() + 2 * SceneMargin,
                         FLayout.Height() + 2 * SceneMargin);
  if (const int Current = CurrentBox(); Current >= 0)
    FBoxes[static_cast<size_t>(Current)]->SetCurrent(true);
}

void TFlowchartView::RefreshRows(const QModelIndex& TopLeft, const QModelIndex& BottomRight)
{
  if (!FModel || FPending)
    return;
  const QModelIndex Parent = TopLeft.parent();
  for (int Row = TopLeft.row(); Row <= BottomRight.row(); ++Row) {
    const int Box = FLayout.IndexOf(FModel->NodeAt(FModel->index(Row, 0, Parent)));
    if (Box >= 0)
      FBoxes[static_cast<size_t>(Box)]->Refresh();
  }
}

int TFlowchartView::CurrentBox() const
{
  return FCurrent ? FLayout.IndexOf(FCurrent) : -1;
}

void TFlowchartView::SetCurrentNode(const TDlgTreeNode* Node)
{
  // A hidden chart only remembers it: the layout it is shown with draws it.
  if (!isVisible()) {
    FCurrent = Node;
    return;
  }
  RebuildNow();
  if (const int Old = CurrentBox(); Old >= 0)
    FBoxes[static_cast<size_t>(Old)]->SetCurrent(false);
  FCurrent = Node;
  const int New = CurrentBox();
  if (New < 0)
    return;
  FBoxes[static_cast<size_t>(New)]->SetCurrent(true);
  ensureVisible(FBoxes[static_cast<size_t>(New)]->Rect(), 40, 40);
}

void TFlowchartView::Choose(const TDlgTreeNode* Node)
{
  if (!Node)
    return;
  SetCurrentNode(Node);
  Q_EMIT NodeChosen(const_cast<TDlgTreeNode*>(Node));
}

void TFlowchartView::FollowLink(const TDlgTreeNode* Link)
{
  const TDlgNode* D = Link ? Link->Data() : nullptr;
  if (D && D->IsLink && D->Target && D->Target->TreeNode)
    Choose(D->Target->TreeNode);
}

QRectF TFlowchartView::BoxRect(const TDlgTreeNode* Node) const
{
  const int Box = FLayout.IndexOf(Node);
  return Box >= 0 ? FBoxes[static_cast<size_t>(Box)]->Rect() : QRectF();
}

QString TFlowchartView::BoxText(const TDlgTreeNode* Node) const
{
  const int Box = FLayout.IndexOf(Node);
  return Box >= 0 ? FBoxes[static_cast<size_t>(Box)]->Text() : QString();
}

QPainterPath TFlowchartView::ArrowPath(const TDlgTreeNode* Link) const
{
  return FArrows ? FArrows->PathOf(Link) : QPainterPath();
}

std::string TFlowchartView::Svg() const
{
  TDlgTree* Tree = FModel ? FModel->Tree() : nullptr;
  if (!Tree)
    return DialogToSvg(TDlgTree());
  return DialogToSvg(*Tree, [this](const TDlgTreeNode& Node) { return IsCollapsed(Node); },
                     FModel ? FModel->TalkTables() : nullptr);
}

QImage TFlowchartView::Render(int MaxSide)
{
  RebuildNow();
  const QRectF Source = FScene->sceneRect();
  if (FBoxes.empty() || Source.isEmpty())
    return QImage();
  // At full size where it fits; a big chart is drawn smaller, never beyond
  // what an image can hold.
  const double Scale = std::min({1.0, MaxSide / Source.width(), MaxSide / Source.height()});
  QImage Image(std::max(1, static_cast<int>(Source.width() * Scale)),
               std::max(1, static_cast<int>(Source.height() * Scale)), QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull())
    return Image;
  Image.fill(palette().color(QPalette::Base));
  QPainter Painter(&Image);
  Painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  FScene->render(&Painter, QRectF(0, 0, Image.width(), Image.height()), Source);
  return Image;
}

double TFlowchartView::Zoom() const
{
  return transform().m11();
}

void TFlowchartView::ZoomBy(double Factor)
{
  const double Target = std::clamp(Zoom() * Factor, MinZoom, MaxZoom);
  const double Step = Target / Zoom();
  if (std::abs(Step - 1) > 1e-9)
    scale(Step, Step);
}

void TFlowchartView::FitAll()
{
  RebuildNow();
  const QRectF Rect = FScene->sceneRect();
  FFitPending = viewport()->width() < 2 || viewport()->height() < 2;
  if (Rect.isEmpty() || FFitPending)
    return;
  fitInView(Rect, Qt::KeepAspectRatio);
  // Never larger than life, never below the smallest zoom.
  if (Zoom() > 1)
    setTransform(QTransform());
  else if (Zoom() < MinZoom)
    setTransform(QTransform::fromScale(MinZoom, MinZoom));
  centerOn(Rect.center());
}

void TFlowchartView::resizeEvent(QResizeEvent* Event)
{
  QGraphicsView::resizeEvent(Event);
  if (FFitPending)
    RunGuarded([this] { FitAll(); });
}

void TFlowchartView::wheelEvent(QWheelEvent* Event)
{
  RunGuarded([&] {
    if (!(Event->modifiers() & Qt::ControlModifier)) {
      QGraphicsView::wheelEvent(Event);
      return;
    }
    // Smooth: a wheel's notch zooms by a fifth, a touchpad's small steps by
    // as little as they are.
    ZoomBy(std::pow(1.2, Event->angleDelta().y() / 120.0));
    Event->accept();
  });
}

void TFlowchartView::keyPressEvent(QKeyEvent* Event)
{
  RunGuarded([&] {
    RebuildNow();
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    if (Ctrl && Event->key() == Qt::Key_0) {
      FitAll();
      return;
    }
    if (Ctrl && (Event->key() == Qt::Key_Plus || Event->key() == Qt::Key_Equal)) {
      ZoomBy(1.25);
      return;
    }
    if (Ctrl && Event->key() == Qt::Key_Minus) {
      ZoomBy(0.8);
      return;
    }
    const int Current = CurrentBox();
    const auto& Boxes = FLayout.Boxes();
    if (Current < 0 || Ctrl) {
      if (!Boxes.empty() && !Ctrl && Event->key() >= Qt::Key_Left && Event->key() <= Qt::Key_Down)
        Choose(Boxes.front().Node);
      else
        QGraphicsView::keyPressEvent(Event);
      return;
    }
    const TDlgLayoutBox& Box = Boxes[static_cast<size_t>(Current)];
    int To = -1;
    switch (Event->key()) {
    case Qt::Key_Up:
      To = Box.Parent;
      break;
    case Qt::Key_Down:
      To = Box.ChildCount > 0 ? Box.FirstChild : -1;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int Step = Event->key() == Qt::Key_Left ? -1 : 1;
      const int Next = Current + Step;
      // One parent's children stand next to each other in the layout.
      if (Next >= 0 && static_cast<size_t>(Next) < Boxes.size() &&
          Boxes[static_cast<size_t>(Next)].Parent == Box.Parent)
        To = Next;
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FollowLink(Box.Node);
      return;
    default:
      QGraphicsView::keyPressEvent(Event);
      return;
    }
    if (To >= 0)
      Choose(Boxes[static_cast<size_t>(To)].Node);
  });
}

TFlowchartView::TBoxItem* TFlowchartView::BoxAt(const QPoint& Point) const
{
  for (QGraphicsItem* Item : items(Point))
    if (Item->type() == TBoxItem::ItemType)
      return static_cast<TBoxItem*>(Item);
  return nullptr;
}

const TDlgTreeNode* TFlowchartView::ArrowAt(const QPoint& Point) const
{
  // Five pixels either side of the line, whatever the zoom.
  return FArrows ? FArrows->LinkAt(mapToScene(Point), 5 / std::max(Zoom(), MinZoom)) : nullptr;
}

void TFlowchartView::mousePressEvent(QMouseEvent* Event)
{
  RunGuarded([&] {
    RebuildNow();
    if (Event->button() == Qt::LeftButton) {
      if (TBoxItem* Box = BoxAt(Event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        Choose(Box->Node());
        Event->accept();
        return;
      }
    }
    // Anywhere else a drag moves the chart.
    QGraphicsView::mousePressEvent(Event);
  });
}

void TFlowchartView::mouseDoubleClickEvent(QMouseEvent* Event)
{
  RunGuarded([&] {
    RebuildNow();
    const QPoint Point = Event->position().toPoint();
    // A box over an arrow is the box; a link's box or its arrow goes to its line.
    if (TBoxItem* Box = BoxAt(Point)) {
      FollowLink(Box->Node());
      Event->accept();
      return;
    }
    if (const TDlgTreeNode* Link = ArrowAt(Point)) {
      FollowLink(Link);
      Event->accept();
      return;
    }
    QGraphicsView::mouseDoubleClickEvent(Event);
  });
}

void TFlowchartView::changeEvent(QEvent* Event)
{
  QGraphicsView::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange)
    RunGuarded([this] {
      ApplyLook();
      FScene->update();
    });
}

void TFlowchartView::ApplyLook()
{
  // The tree's inks, as it shows them on this palette; a pale fill of each.
  const QPalette& Palette = QApplication::palette();
  const QColor Base = Palette.color(QPalette::Base);
  const QColor Kinds[] = {Palette.color(QPalette::Text), TDlgTreeModel::EntryColour, TDlgTreeModel::ReplyColour,
                          TDlgTreeModel::LinkColour};
  for (int Kind = 0; Kind < 4; ++Kind) {
    FLook.Ink[static_cast<size_t>(Kind)] = Kind == bkRoot ? Kinds[0] : TDlgTreeModel::ReadableColour(Kinds[Kind]);
    FLook.Fill[static_cast<size_t>(Kind)] = Kind == bkRoot ? Base : Blend(Base, Kinds[Kind], 0.12);
  }
  FLook.Text = Palette.color(QPalette::Text);
  FLook.Edge = Blend(Base, FLook.Text, 0.55);
  FLook.Selection = Palette.color(QPalette::Highlight);
  FLook.SelectionFill = Blend(Base, FLook.Selection, 0.3);
  FLook.EndMark = FLook.Text;
  setBackgroundBrush(Base);
  for (QGraphicsPathItem* Edge : FEdges) {
    QPen Pen = Edge->pen();
    Pen.setColor(FLook.Edge);
    Edge->setPen(Pen);
  }
}
