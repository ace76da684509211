#include "Header_LineRoom.h"

#include <QEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>

#include <cmath>
#include <functional>

namespace {

// The vertical room a row needs besides its text.
constexpr int RowPadding = 6;

// Runs Update once now and again whenever the watched control is polished
// or its font or style changes; lives as long as the control.
class TRoomKeeper : public QObject
{
public:
  TRoomKeeper(QWidget* Control, std::function<void()> Update) : QObject(Control), FUpdate(std::move(Update))
  {
    Control->installEventFilter(this);
    FUpdate();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // A frame's width is the style's, known once the control is polished.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange ||
        Event->type() == QEvent::Polish)
      FUpdate();
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<void()> FUpdate;
};

} // namespace

int HeightForLines(const QPlainTextEdit& Memo, int Lines)
{
  const QMargins Margins = Memo.contentsMargins();
  int Height = Lines * Memo.fontMetrics().lineSpacing() +
               2 * static_cast<int>(std::ceil(Memo.document()->documentMargin())) + Margins.top() +
               Margins.bottom();
  if (Memo.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
    Height += Memo.horizontalScrollBar()->sizeHint().height();
  return Height;
}

int HeightForRows(const QTableView& Table, int Rows)
{
  const int Header = Table.horizontalHeader()->isHidden() ? 0 : Table.horizontalHeader()->sizeHint().height();
  return Table.verticalHeader()->defaultSectionSize() * Rows + Header + 2 * Table.frameWidth();
}

void KeepRoomForLines(QPlainTextEdit* Memo, int Lines)
{
  new TRoomKeeper(Memo, [Memo, Lines] { Memo->setMinimumHeight(HeightForLines(*Memo, Lines)); });
}

void KeepRoomForRows(QTableView* Table, int MinRows)
{
  new TRoomKeeper(Table, [Table, MinRows] {
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + RowPadding);
    Table->setMinimumHeight(HeightForRows(*Table, MinRows));
  });
}
