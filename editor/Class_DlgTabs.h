// The tab control of the open conversations: tabs on as many rows as they need
// over a stack in which every conversation's tree lies. The placeholder tree
// lies in it too and is in front while no conversation is open. Its tabs are
// the document manager's list, in its order; it holds no data of its own.
#pragma once

#include "Class_MultiRowTabs.h"

#include <QWidget>

class QStackedWidget;

class TDlgTabs : public QWidget
{
  Q_OBJECT

public:
  explicit TDlgTabs(QWidget* Parent = nullptr);

  TMultiRowTabs* Tabs() const { return FTabs; }
  // Appends a tab; returns its index.
  int AddTab(const QString& Caption);
  // Puts a tree into the tab control's area (it stays behind the others).
  void AddTree(QWidget* Tree);
  // Brings Tree in front of every other tree of the tab control.
  void BringToFront(QWidget* Tree);
  // The tree in front.
  QWidget* FrontTree() const;

private:
  TMultiRowTabs* FTabs;
  QStackedWidget* FStack;
};
