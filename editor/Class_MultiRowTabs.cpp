#include "Class_MultiRowTabs.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QStylePainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

QString Literal(QString Text)
{
  return Text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

TMultiRowTabs::TMultiRowTabs(QWidget* Parent) : QWidget(Parent)
{
  // Reached by Tab, not by a click: a click on a tab shows its page, and the
  // page takes the focus.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // Not Fixed: a layout bounds a fixed widget by its size hint, which cannot
  // know the width the layout is about to give. The height for that width is
  // what the layout asks for and gives.
  QSizePolicy Policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  Policy.setHeightForWidth(true);
  setSizePolicy(Policy);
}

// -- Tabs ----------------------------------------------------------------------

int TMultiRowTabs::addTab(const QString& Text)
{
  return insertTab(count(), Text);
}

int TMultiRowTabs::insertTab(int Index, const QString& Text)
{
  Index = std::clamp(Index, 0, count());
  TTab Tab;
  Tab.Text = Text;
  Tab.Natural = NaturalSize(Text);
  FTabs.insert(FTabs.begin() + Index, std::move(Tab));
  if (FHovered >= Index)
    ++FHovered;
  if (count() == 1) {
    FCurrent = -1;
    TabsChanged();
    setCurrentIndex(0);
    return Index;
  }
  if (Index <= FCurrent)
    ++FCurrent;
  TabsChanged();
  return Index;
}

void TMultiRowTabs::removeTab(int Index)
{
  if (!ValidIndex(Index))
    return;
  FTabs.erase(FTabs.begin() + Index);
  FHovered = -1;
  if (Index == FCurrent) {
    // The current tab is gone: make sure the change is told.
    FCurrent = -1;
    TabsChanged();
    if (FTabs.empty())
      emit currentChanged(-1);
    else
      setCurrentIndex(std::min(Index, count() - 1));
    return;
  }
  if (Index < FCurrent) {
    --FCurrent;
    TabsChanged();
    emit currentChanged(FCurrent);
    return;
  }
  TabsChanged();
}

int TMultiRowTabs::count() const
{
  return static_cast<int>(FTabs.size());
}

QString TMultiRowTabs::tabText(int Index) const
{
  return ValidIndex(Index) ? FTabs[Index].Text : QString();
}

void TMultiRowTabs::setTabText(int Index, const QString& Text)
{
  if (!ValidIndex(Index) || FTabs[Index].Text == Text)
    return;
  FTabs[Index].Text = Text;
  FTabs[Index].Natural = NaturalSize(Text);
  TabsChanged();
}

QVariant TMultiRowTabs::tabData(int Index) const
{
  return ValidIndex(Index) ? FTabs[Index].Data : QVariant();
}

void TMultiRowTabs::setTabData(int Index, const QVariant& Data)
{
  if (ValidIndex(Index))
    FTabs[Index].Data = Data;
}

int TMultiRowTabs::currentIndex() const
{
  return FCurrent;
}

void TMultiRowTabs::setCurrentIndex(int Index)
{
  if (!ValidIndex(Index) || Index == FCurrent)
    return;
  FCurrent = Index;
  // The rows may turn round: what lies under the pointer changes too.
  Relayout();
  SetHovered(tabAt(mapFromGlobal(QCursor::pos())));
  update();
  emit currentChanged(Index);
}

QRect TMultiRowTabs::tabRect(int Index) const
{
  return ValidIndex(Index) ? FTabs[Index].Rect : QRect();
}

int TMultiRowTabs::tabAt(const QPoint& Position) const
{
  for (int Index = 0; Index < count(); ++Index)
    if (FTabs[Index].Rect.contains(Position))
      return Index;
  return -1;
}

int TMultiRowTabs::rowCount() const
{
  return FRows;
}

int TMultiRowTabs::rowDistance(int Index) const
{
  return ValidIndex(Index) ? FTabs[Index].Distance : -1;
}

bool TMultiRowTabs::ValidIndex(int Index) const
{
  return Index >= 0 && Index < count();
}

// -- Size and layout -------------------------------------------------------------

QSize TMultiRowTabs::NaturalSize(const QString& Text) const
{
  QStyleOptionTab Option;
  Option.initFrom(this);
  Option.shape = QTabBar::RoundedNorth;
  Option.text = Literal(Text);
  const int HSpace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &Option, this);
  const int VSpace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &Option, this);
  const QFontMetrics Metrics = fontMetrics();
  const QSize Contents(Metrics.size(Qt::TextShowMnemonic, Option.text).width() + HSpace,
                       Metrics.height() + VSpace);
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &Option, Contents, this);
}

int TMultiRowTabs::TabHeight() const
{
  int Height = 0;
  for (const TTab& Tab : FTabs)
    Height = std::max(Height, Tab.Natural.height());
  return Height;
}

std::vector<int> TMultiRowTabs::FlowRows(int Width, int Limit, int* Rows) const
{
  std::vector<int> RowOf(FTabs.size(), 0);
  int Row = 0;
  int X = 0;
  for (size_t Index = 0; Index < FTabs.size(); ++Index) {
    const int TabWidth = std::min(FTabs[Index].Natural.width(), Width);
    if (X > 0 && X + TabWidth > Limit) {
      ++Row;
      X = 0;
    }
    RowOf[Index] = Row;
    X += TabWidth;
  }
  *Rows = FTabs.empty() ? 0 : Row + 1;
  return RowOf;
}

std::vector<int> TMultiRowTabs::BalancedRows(int Width, int* Rows) const
{
  std::vector<int> RowOf = FlowRows(Width, Width, Rows);
  if (*Rows < 2)
    return RowOf;
  // Filling each row as far as it goes can leave the last row with one tab,
  // which stretched across the width looks like a title. The narrowest flow
  // that needs no more rows spreads the tabs evenly over the same rows.
  int Low = 0;
  for (const TTab& Tab : FTabs)
    Low = std::max(Low, std::min(Tab.Natural.width(), Width));
  int High = Width;
  while (Low < High) {
    const int Mid = Low + (High - Low) / 2;
    int MidRows = 0;
    FlowRows(Width, Mid, &MidRows);
    if (MidRows <= *Rows)
      High = Mid;
    else
      Low = Mid + 1;
  }
  return FlowRows(Width, High, Rows);
}

void TMultiRowTabs::Relayout()
{
  const int Width = std::max(width(), 1);
  const std::vector<int> RowOf = BalancedRows(Width, &FRows);
  const int Height = TabHeight();
  const int CurrentRow = ValidIndex(FCurrent) ? RowOf[FCurrent] : 0;
  // The rows keep to the page below: given more height than they need, the
  // room is left above them; given less (a cramped window with dozens of
  // tabs), the farthest rows are cut off at the top, never the current row.
  const int Top = height() - FRows * Height;
  size_t First = 0;
  while (First < FTabs.size()) {
    size_t End = First;
    int Used = 0;
    while (End < FTabs.size() && RowOf[End] == RowOf[First])
      Used += std::min(FTabs[End++].Natural.width(), Width);
    // A lone row keeps its tabs as wide as their captions; rows of a wrapped
    // flow fill the width, so that they line up as a block.
    const int Spare = FRows > 1 ? std::max(Width - Used, 0) : 0;
    const int Count = static_cast<int>(End - First);
    const int Row = RowOf[First];
    const int Distance = (Row - CurrentRow + FRows) % FRows;
    const int Y = Top + (FRows - 1 - Distance) * Height;
    int X = 0;
    for (size_t Index = First; Index < End; ++Index) {
      const int Position = static_cast<int>(Index - First);
      const int TabWidth =
          std::min(FTabs[Index].Natural.width(), Width) + Spare / Count + (Position < Spare % Count ? 1 : 0);
      TTab& Tab = FTabs[Index];
      Tab.Row = Row;
      Tab.Distance = Distance;
      Tab.Rect = QRect(X, Y, TabWidth, Height);
      if (isRightToLeft())
        Tab.Rect.moveLeft(Width - X - TabWidth);
      X += TabWidth;
    }
    First = End;
  }
}

void TMultiRowTabs::TabsChanged()
{
  Relayout();
  // The number of rows, and so the height this control needs, may change.
  updateGeometry();
  update();
}

QSize TMultiRowTabs::sizeHint() const
{
  int Width = 0;
  for (const TTab& Tab : FTabs)
    Width += Tab.Natural.width();
  return QSize(Width, heightForWidth(width() > 0 ? width() : Width));
}

QSize TMultiRowTabs::minimumSizeHint() const
{
  // Any width will do: a tab wider than the control shows its caption cut.
  if (FTabs.empty())
    return QSize(0, 0);
  return QSize(NaturalSize(QStringLiteral("...")).width(), TabHeight());
}

bool TMultiRowTabs::hasHeightForWidth() const
{
  return true;
}

int TMultiRowTabs::heightForWidth(int Width) const
{
  int Rows = 0;
  FlowRows(std::max(Width, 1), std::max(Width, 1), &Rows);
  return Rows * TabHeight();
}

void TMultiRowTabs::resizeEvent(QResizeEvent* Event)
{
  QWidget::resizeEvent(Event);
  Relayout();
}

void TMultiRowTabs::changeEvent(QEvent* Event)
{
  QWidget::changeEvent(Event);
  switch (Event->type()) {
  case QEvent::StyleChange:
  case QEvent::FontChange:
    for (TTab& Tab : FTabs)
      Tab.Natural = NaturalSize(Tab.Text);
    TabsChanged();
    break;
  case QEvent::LayoutDirectionChange:
    TabsChanged();
    break;
  default:
    break;
  }
}

// -- Drawing ---------------------------------------------------------------------

QString TMultiRowTabs::ShownText(int Index, bool* Elided) const
{
  const TTab& Tab = FTabs[Index];
  const QFontMetrics Metrics = fontMetrics();
  const QString Shown = Literal(Tab.Text);
  const int TextWidth = Metrics.size(Qt::TextShowMnemonic, Shown).width();
  const int Room = Tab.Rect.width() - (Tab.Natural.width() - TextWidth);
  if (Elided)
    *Elided = TextWidth > Room;
  if (TextWidth <= Room)
    return Shown;
  return Literal(Metrics.elidedText(Tab.Text, Qt::ElideMiddle, std::max(Room, 0)));
}

void TMultiRowTabs::InitStyleOption(QStyleOptionTab* Option, int Index) const
{
  const TTab& Tab = FTabs[Index];
  Option->initFrom(this);
  Option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  Option->rect = Tab.Rect;
  Option->shape = QTabBar::RoundedNorth;
  Option->text = ShownText(Index);
  Option->row = Tab.Distance;
  Option->tabIndex = Index;
  if (Index == FCurrent) {
    Option->state |= QStyle::State_Selected;
    if (hasFocus())
      Option->state |= QStyle::State_HasFocus;
  }
  if (Index == FHovered)
    Option->state |= QStyle::State_MouseOver;
  if (isActiveWindow())
    Option->state |= QStyle::State_Active;
  // Beginning and end, and the neighbours of the current tab, are those of
  // the tab's own row: a row is drawn as a tab bar of its own.
  const bool Beginning = Index == 0 || FTabs[Index - 1].Row != Tab.Row;
  const bool End = Index + 1 == count() || FTabs[Index + 1].Row != Tab.Row;
  if (Beginning && End)
    Option->position = QStyleOptionTab::OnlyOneTab;
  else if (Beginning)
    Option->position = QStyleOptionTab::Beginning;
  else if (End)
    Option->position = QStyleOptionTab::End;
  else
    Option->position = QStyleOptionTab::Middle;
  if (!Beginning && Index - 1 == FCurrent)
    Option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
  else if (!End && Index + 1 == FCurrent)
    Option->selectedPosition = QStyleOptionTab::NextIsSelected;
  else
    Option->selectedPosition = QStyleOptionTab::NotAdjacent;
}

void TMultiRowTabs::paintEvent(QPaintEvent*)
{
  if (FTabs.empty())
    return;
  QStylePainter Painter(this);

  // The line under the row nearest the page, which the current tab opens.
  QStyleOptionTab OverlapOption;
  OverlapOption.shape = QTabBar::RoundedNorth;
  const int Overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &OverlapOption, this);
  QStyleOptionTabBarBase Base;
  Base.initFrom(this);
  Base.shape = QTabBar::RoundedNorth;
  if (Overlap > 0)
    Base.rect = QRect(0, height() - Overlap, width(), Overlap);
  if (ValidIndex(FCurrent))
    Base.selectedTabRect = FTabs[FCurrent].Rect;
  for (const TTab& Tab : FTabs)
    if (Tab.Distance == 0)
      Base.tabBarRect |= Tab.Rect;
  Painter.drawPrimitive(QStyle::PE_FrameTabBarBase, Base);

  // The farthest row first, so that every row lies over the one behind it;
  // in the front row the current tab comes last, over its neighbours.
  for (int Distance = FRows - 1; Distance >= 0; --Distance)
    for (int Index = 0; Index < count(); ++Index)
      if (FTabs[Index].Distance == Distance && Index != FCurrent) {
        QStyleOptionTab Option;
        InitStyleOption(&Option, Index);
        Painter.drawControl(QStyle::CE_TabBarTab, Option);
      }
  if (ValidIndex(FCurrent)) {
    QStyleOptionTab Option;
    InitStyleOption(&Option, FCurrent);
    Painter.drawControl(QStyle::CE_TabBarTab, Option);
  }
}

// -- Mouse and keys ------------------------------------------------------------------

bool TMultiRowTabs::event(QEvent* Event)
{
  if (Event->type() == QEvent::ToolTip) {
    // A caption cut to fit its tab is shown whole over it.
    auto* Help = static_cast<QHelpEvent*>(Event);
    const int Index = tabAt(Help->pos());
    bool Elided = false;
    if (Index >= 0)
      ShownText(Index, &Elided);
    if (Elided)
      QToolTip::showText(Help->globalPos(), FTabs[Index].Text, this, FTabs[Index].Rect);
    else {
      QToolTip::hideText();
      Event->ignore();
    }
    return true;
  }
  return QWidget::event(Event);
}

void TMultiRowTabs::mousePressEvent(QMouseEvent* Event)
{
  if (Event->button() != Qt::LeftButton) {
    Event->ignore();
    return;
  }
  const int Index = tabAt(Event->position().toPoint());
  if (Index < 0) {
    Event->ignore();
    return;
  }
  setCurrentIndex(Index);
  Event->accept();
}

void TMultiRowTabs::mouseMoveEvent(QMouseEvent* Event)
{
  SetHovered(tabAt(Event->position().toPoint()));
  QWidget::mouseMoveEvent(Event);
}

void TMultiRowTabs::leaveEvent(QEvent* Event)
{
  SetHovered(-1);
  QWidget::leaveEvent(Event);
}

void TMultiRowTabs::SetHovered(int Index)
{
  if (!underMouse())
    Index = -1;
  if (Index == FHovered)
    return;
  FHovered = Index;
  update();
}

void TMultiRowTabs::keyPressEvent(QKeyEvent* Event)
{
  // Left and right step through the tabs in their order, across rows, as a
  // tab bar of one row does; every other key goes on to the parent.
  if (Event->key() != Qt::Key_Left && Event->key() != Qt::Key_Right) {
    Event->ignore();
    return;
  }
  StepCurrent(Event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left) ? -1 : 1);
}

void TMultiRowTabs::wheelEvent(QWheelEvent* Event)
{
  if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
    Event->ignore();
    return;
  }
  // One notch of the wheel is one tab; finer turns add up to a notch.
  FWheelDelta += Event->angleDelta();
  const int XSteps = FWheelDelta.x() / QWheelEvent::DefaultDeltasPerStep;
  const int YSteps = FWheelDelta.y() / QWheelEvent::DefaultDeltasPerStep;
  int Offset = 0;
  if (XSteps > 0 || YSteps > 0)
    Offset = -1;
  else if (XSteps < 0 || YSteps < 0)
    Offset = 1;
  if (Offset != 0)
    FWheelDelta = QPoint();
  const int Before = FCurrent;
  StepCurrent(Offset);
  if (FCurrent != Before)
    Event->accept();
  else
    Event->ignore();
}

void TMultiRowTabs::StepCurrent(int Offset)
{
  if (Offset == 0 || FTabs.empty())
    return;
  setCurrentIndex(std::clamp(FCurrent + Offset, 0, count() - 1));
}
