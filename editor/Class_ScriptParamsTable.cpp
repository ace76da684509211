/*
 * Shows key and value pairs in a two-column table, lets the user add, edit and remove rows, and
 * hands the pairs back as plain data. SetRows fills the table with its signals blocked, while a
 * changed cell or a removed row ends in RowsEdited, after which the owner can call Rows. Keys are
 * edited in a combo box that asks the widget for its suggestions each time an editor opens.
 * FEditable governs the edit triggers, both buttons and the handlers behind them.
 */
#include "Class_ScriptParamsTable.h"

#include "Header_Guarded.h"
#include "Header_LineRoom.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rows the table shows without scrolling, at least.
constexpr int MinRows = 3;

// Marks the key cell of a row made by "+" and not yet typed into.
constexpr int NewRowRole = Qt::UserRole + 1;

// The key column's editor: the keys the script reads to pick from, and room
// to type any other. A pick is stored at once.
class TKeyDelegate : public QStyledItemDelegate
{
public:
  explicit TKeyDelegate(TScriptParamsTable* Owner) : QStyledItemDelegate(Owner), FOwner(Owner) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override
  {
    auto* Box = new QComboBox(Parent);
    Box->setObjectName(QStringLiteral("cbParamKey"));
    Box->setEditable(true);
    // A typed key goes into the cell only; it does not join the list of suggestions.
    Box->setInsertPolicy(QComboBox::NoInsert);
    Box->addItems(FOwner->Suggestions());
    // The signal activated comes from the user's pick, not from setEditorData changing the index.
    // The commit must come before the close, because closing lets the view dispose of the box
    // whose text is being stored. The const_cast is needed since createEditor is const and the two
    // signals are not.
    connect(Box, &QComboBox::activated, this, Guarded([this, Box] {
              auto* Self = const_cast<TKeyDelegate*>(this);
              Q_EMIT Self->commitData(Box);
              Q_EMIT Self->closeEditor(Box);
            }));
    return Box;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
  {
    auto* Box = static_cast<QComboBox*>(Editor);
    // Filling the empty box made its first suggestion current. With no current entry, the text set
    // next stands on its own, whether or not it is among the suggestions.
    Box->setCurrentIndex(-1);
    Box->setEditText(Index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override
  {
    Model->setData(Index, static_cast<QComboBox*>(Editor)->currentText(), Qt::EditRole);
  }

private:
  TScriptParamsTable* FOwner;
};

QToolButton* SmallButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint)
{
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(QLatin1String(Name));
  Button->setText(Text);
  Button->setToolTip(Hint);
  Button->setAutoRaise(true);
  return Button;
}

} // namespace

TScriptParamsTable::TScriptParamsTable(QWidget* Parent, const QString& Name) : QWidget(Parent)
{
  setObjectName(Name);
  FTable = new QTableWidget(0, 2, this);
  FTable->setObjectName(Name + QStringLiteral("Table"));
  FTable->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
  FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FTable->horizontalHeader()->setHighlightSections(false);
  FTable->verticalHeader()->setVisible(false);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // The view does not take ownership of a delegate; this widget does, as its parent.
  FTable->setItemDelegateForColumn(0, new TKeyDelegate(this));
  // Room for three rows at least, in whatever font.
  KeepRoomForRows(FTable, MinRows);

  FAdd = SmallButton(this, "btParamAdd", QStringLiteral("+"), QStringLiteral("Add a parameter"));
  FRemove =
      SmallButton(this, "btParamRemove", QStringLiteral("\u2212"), QStringLiteral("Remove the parameter"));
  FHint = new QLabel(this);
  FHint->setObjectName(Name + QStringLiteral("Hint"));
  FHint->setWordWrap(true);
  FHint->setVisible(false);

  auto* Caption = new QLabel(QStringLiteral("Parameters:"), this);
  Caption->setBuddy(FTable);
  auto* Top = new QHBoxLayout;
  Top->setContentsMargins(0, 0, 0, 0);
  Top->addWidget(Caption);
  Top->addStretch(1);
  Top->addWidget(FAdd);
  Top->addWidget(FRemove);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);
  Layout->addLayout(Top);
  Layout->addWidget(FTable);
  Layout->addWidget(FHint);

  connect(FAdd, &QToolButton::clicked, this, Guarded(this, &TScriptParamsTable::AddRow));
  connect(FRemove, &QToolButton::clicked, this, Guarded(this, &TScriptParamsTable::RemoveRow));
  connect(FTable, &QTableWidget::itemChanged, this, Guarded([this] { Q_EMIT RowsEdited(); }));
  connect(FTable, &QTableWidget::currentCellChanged, this, Guarded(this, &TScriptParamsTable::UpdateButtons));
  UpdateButtons();
}

void TScriptParamsTable::SetRows(const TParamRows& Rows)
{
  // Each setItem would otherwise emit itemChanged and so RowsEdited, as if the user had typed. The
  // block also silences currentCellChanged, hence the call of UpdateButtons at the end.
  const QSignalBlocker Quiet(FTable);
  // Going through zero rows drops the old items with their NewRowRole marks, and the current cell
  // too, so Remove stays disabled until a row is chosen.
  FTable->setRowCount(0);
  FTable->setRowCount(static_cast<int>(Rows.size()));
  for (int Row = 0; Row < Rows.size(); ++Row) {
    FTable->setItem(Row, 0, new QTableWidgetItem(Rows[Row].first));
    FTable->setItem(Row, 1, new QTableWidgetItem(Rows[Row].second));
  }
  UpdateButtons();
}

TParamRows TScriptParamsTable::Rows() const
{
  TParamRows Out;
  for (int Row = 0; Row < FTable->rowCount(); ++Row) {
    const QTableWidgetItem* Key = FTable->item(Row, 0);
    const QTableWidgetItem* Value = FTable->item(Row, 1);
    const QString K = Key ? Key->text() : QString();
    const QString V = Value ? Value->text() : QString();
    // The mark is never taken off, so a new row that is filled and then emptied again is left out
    // too. An unmarked row from SetRows is kept even when blank, and a new row with no key but the
    // value "5" is kept as a pair with an empty key.
    if (Key && Key->data(NewRowRole).toBool() && K.isEmpty() && V.isEmpty())
      continue;
    Out.append({K, V});
  }
  return Out;
}

void TScriptParamsTable::SetEditable(bool Editable)
{
  FEditable = Editable;
  // AddRow opens its editor through editItem, which does not ask these triggers, so it tests
  // FEditable itself.
  FTable->setEditTriggers(Editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
  UpdateButtons();
}

void TScriptParamsTable::SetHint(const QString& Text)
{
  FHint->setText(Text);
  FHint->setVisible(!Text.isEmpty());
}

void TScriptParamsTable::AddRow()
{
  if (!FEditable)
    return;
  const int Row = FTable->rowCount();
  {
    // The blank row must not count as an edit. The block ends before setCurrentCell, so that
    // currentCellChanged gets through and UpdateButtons can enable Remove.
    const QSignalBlocker Quiet(FTable);
    FTable->insertRow(Row);
    auto* Key = new QTableWidgetItem;
    Key->setData(NewRowRole, true);
    FTable->setItem(Row, 0, Key);
    FTable->setItem(Row, 1, new QTableWidgetItem);
  }
  FTable->setCurrentCell(Row, 0);
  FTable->editItem(FTable->item(Row, 0));
}

void TScriptParamsTable::RemoveRow()
{
  const int Row = FTable->currentRow();
  if (!FEditable || Row < 0)
    return;
  // Removing a row emits no itemChanged, so RowsEdited is emitted by hand, once the row is gone
  // and Rows gives the new state.
  FTable->removeRow(Row);
  UpdateButtons();
  Q_EMIT RowsEdited();
}

void TScriptParamsTable::UpdateButtons()
{
  FAdd->setEnabled(FEditable);
  FRemove->setEnabled(FEditable && FTable->currentRow() >= 0);
}
