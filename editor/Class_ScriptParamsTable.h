// The parameters a line gives one of its scripts, as a small table of keys
// and values under the script's name.
//
// The table only shows and collects: the window fills it from the line,
// hears RowsEdited when the user has changed a cell or removed a row, and
// stores the rows (or refuses them) through its one edit function. A row
// added with "+" stays out of the rows until something is typed into it, so
// a click on "+" alone changes nothing.
#pragma once

#include <QPair>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;
class QTableWidget;
class QToolButton;

using TParamRows = QVector<QPair<QString, QString>>;

class TScriptParamsTable : public QWidget
{
  Q_OBJECT

public:
  explicit TScriptParamsTable(QWidget* Parent, const QString& Name);

  // Shows Rows; tells nobody.
  void SetRows(const TParamRows& Rows);
  // The rows as the table holds them, in order, without a new row that is
  // still blank.
  TParamRows Rows() const;
  // A read-only table shows its rows and offers no buttons.
  void SetEditable(bool Editable);
  bool Editable() const { return FEditable; }
  // The keys offered in the key column's drop-down list.
  void SetSuggestions(const QStringList& Keys) { FSuggestions = Keys; }
  const QStringList& Suggestions() const { return FSuggestions; }
  // The line under the table; hidden when empty.
  void SetHint(const QString& Text);

  QTableWidget* Table() const { return FTable; }
  QToolButton* AddButton() const { return FAdd; }
  QToolButton* RemoveButton() const { return FRemove; }
  QLabel* Hint() const { return FHint; }

Q_SIGNALS:
  void RowsEdited();

private:
  void AddRow();
  void RemoveRow();
  void UpdateButtons();

  QTableWidget* FTable;
  QToolButton* FAdd;
  QToolButton* FRemove;
  QLabel* FHint;
  QStringList FSuggestions;
  bool FEditable = true;
};
