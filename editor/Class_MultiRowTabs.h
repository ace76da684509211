#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QStyleOptionTab;

// A row of tabs that wraps onto as many rows as its width needs, so that every
// tab stays in sight: Qt's own tab bar keeps one row and scrolls the tabs that
// do not fit out of view. The rows behave like the platform's multi-row tab
// controls: the first tabs lie in the row nearest the page, later rows stack
// above it, and choosing a tab of another row turns the rows round until that
// row is the one nearest the page (the order of the rows stays cyclic, and the
// tabs never change their order inside a row). While there is more than one
// row, each row is stretched across the whole width.
//
// The control only draws tabs and tells which one is current; the pages below
// it belong to whoever uses it. It answers to the names of QTabBar that the
// window uses (count, tabText, setCurrentIndex, currentChanged ...) with the
// same meaning, so that code written against a tab bar reads the same. The
// tabs are drawn by the style, so they look like the platform's tabs. Its
// height depends on its width (heightForWidth): a layout gives it the rows it
// needs. Captions are shown literally: an ampersand is no mnemonic.
class TMultiRowTabs : public QWidget
{
  Q_OBJECT

public:
  explicit TMultiRowTabs(QWidget* Parent = nullptr);

  // Appends or inserts a tab; returns its index. The first tab becomes current.
  int addTab(const QString& Text);
  int insertTab(int Index, const QString& Text);
  // Removing the current tab makes the tab after it current (the one before
  // it when it was the last).
  void removeTab(int Index);
  int count() const;

  QString tabText(int Index) const;
  void setTabText(int Index, const QString& Text);
  QVariant tabData(int Index) const;
  void setTabData(int Index, const QVariant& Data);

  // -1 while there is no tab. An index out of range is ignored.
  int currentIndex() const;
  void setCurrentIndex(int Index);

  // Where a tab lies, in the control's coordinates (empty for a bad index).
  QRect tabRect(int Index) const;
  // The tab under a point, or -1.
  int tabAt(const QPoint& Position) const;
  // The number of rows at the present width.
  int rowCount() const;
  // How far a tab's row lies from the page: 0 for the row nearest the page,
  // which always holds the current tab. -1 for a bad index.
  int rowDistance(int Index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int Width) const override;

signals:
  void currentChanged(int Index);

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  struct TTab
  {
    QString Text;
    QVariant Data;
    // The size the style wants for the caption, before a row stretches it.
    QSize Natural;
    QRect Rect;
    // The row in tab order (0 holds the first tab) and the distance of that
    // row from the page.
    int Row = 0;
    int Distance = 0;
  };

  bool ValidIndex(int Index) const;
  QSize NaturalSize(const QString& Text) const;
  int TabHeight() const;
  // Splits the tabs into rows, each tab as wide as its caption but no wider
  // than Width, each row no wider than Limit: the row of each tab in tab order.
  std::vector<int> FlowRows(int Width, int Limit, int* Rows) const;
  // The rows of a control Width wide: as few as the tabs need, as even as
  // they can be.
  std::vector<int> BalancedRows(int Width, int* Rows) const;
  // Places every tab for the present width and current tab.
  void Relayout();
  // Something that changes a tab's size: new rows, new height.
  void TabsChanged();
  void InitStyleOption(QStyleOptionTab* Option, int Index) const;
  // The caption as drawn: cut in the middle when the tab is narrower than its
  // caption, with ampersands doubled so that none becomes a mnemonic.
  QString ShownText(int Index, bool* Elided = nullptr) const;
  // Moves the current tab by Offset, stopping at either end.
  void StepCurrent(int Offset);
  void SetHovered(int Index);

  std::vector<TTab> FTabs;
  int FCurrent = -1;
  int FHovered = -1;
  int FRows = 0;
  // Wheel turns too small to step on their own, summed until they do.
  QPoint FWheelDelta;
};
