/*
 * Lays a tab bar over a stack of trees without connecting the two: adding a tab touches no tree,
 * and callers choose the front tree by pointer, not tab index.
 */
#include "Class_DlgTabs.h"

#include <QFrame>
#include <QStackedWidget>
#include <QVBoxLayout>

TDlgTabs::TDlgTabs(QWidget* Parent) : QWidget(Parent)
{
  setObjectName(QStringLiteral("DlgTabs"));
  FTabs = new TMultiRowTabs(this);
  FTabs->setObjectName(QStringLiteral("DlgTabsBar"));
  FStack = new QStackedWidget(this);
  FStack->setFrameShape(QFrame::StyledPanel);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FTabs);
  Layout->addWidget(FStack, 1);
}

int TDlgTabs::AddTab(const QString& Caption)
{
  return FTabs->addTab(Caption);
}

void TDlgTabs::AddTree(QWidget* Tree)
{
  QWidget* Front = FStack->currentWidget();
  FStack->addWidget(Tree);
  // With an empty stack Front is null, and Qt makes the first tree added the current one.
  if (Front)
    FStack->setCurrentWidget(Front);
}

void TDlgTabs::BringToFront(QWidget* Tree)
{
  // QStackedWidget cannot make current a widget it does not hold.
  if (FStack->indexOf(Tree) < 0)
    FStack->addWidget(Tree);
  FStack->setCurrentWidget(Tree);
}

QWidget* TDlgTabs::FrontTree() const
{
  return FStack->currentWidget();
}
