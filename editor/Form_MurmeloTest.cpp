// Test and Test From Here: the Test window (Form_Test.h) over the current
// conversation.
//
// Test plays the conversation from its start; Test From Here, beside it in
// the tree's popup menu, from the line the menu was opened on (a link starts
// at its target), or from the start when it was opened on no line. One
// Test window serves every document: a new Test moves it to the current one.
// The window's moves select their line in the tree; the window lets go of a
// document that closes.
#include "Form_Murmelo.h"

#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Form_Test.h"
#include "Header_Guarded.h"

#include <QAction>

void TfmMurmelo::CreateTestCommands()
{
  actTestHere = new QAction(tr("Test From Here"), this);
  actTestHere->setObjectName(QStringLiteral("actTestHere"));
  actTestHere->setEnabled(actTest->isEnabled());
  addAction(actTestHere);
  connect(actTest, &QAction::changed, actTestHere,
          Guarded([this] { actTestHere->setEnabled(actTest->isEnabled()); }));
  connect(actTestHere, &QAction::triggered, this, Guarded([this] { StartTest(true); }));
}

void TfmMurmelo::actTestExecute()
{
  StartTest(false);
}

void TfmMurmelo::StartTest(bool FromLine)
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec)
    return;
  if (!FTest) {
    FTest = new TfmTest(this);
    connect(FTest, &TfmTest::LineReached, this,
            Guarded([this](TDlgDocument* Played, TDlgTreeNode* Line) { ShowLine(*Played, Line); }));
    connect(Manager.get(), &TDocumentManager::DocumentClosing, FTest,
            Guarded([this](TDlgDocument& Closing) { FTest->Forget(&Closing); }));
  }
  FTest->Play(Rec, FromLine ? CurNode() : nullptr);
  FTest->show();
  FTest->raise();
  FTest->activateWindow();
}
