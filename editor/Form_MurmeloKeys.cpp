// The keys a builder's hands reach for, and Copy Branch.
//
// Copy, Cut, Paste, Paste As Link and Copy Branch answer their keys in the
// conversation trees only: their shortcuts reach the widgets they are added
// to, so a text box keeps its own Ctrl+C and Ctrl+V. Enter on a link goes to
// its target and Backspace or Alt+Left comes back; F2 goes to the text. The
// tab keys and Close reach the whole window.
#include "Form_Murmelo.h"

#include "Class_BranchClipboard.h"
#include "Class_Dialogs.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgEdits.h"
#include "Class_DlgTreeModel.h"
#include "Class_DlgTreeView.h"
#include "Class_DocumentManager.h"
#include "Class_TreeCommands.h"
#include "Header_Guarded.h"
#include "Header_TreeTexts.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTreeView>

#include <functional>

namespace {

// Hands Enter, Backspace, Alt+Left and F2 in a conversation tree to the
// window, and keeps the tree's own copy of a row's caption off Ctrl+C when
// the window's Copy is disabled: the system clipboard is the window's.
class TDailyTreeKeys : public QObject
{
public:
  enum TKey { tkFollow, tkReturn, tkEditText };

  TDailyTreeKeys(QTreeView* Tree, std::function<void(QTreeView*, TKey)> OnKey)
      : QObject(Tree), FTree(Tree), FOnKey(std::move(OnKey))
  {
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    return RunGuarded(false, [&] {
      if (Event->type() != QEvent::KeyPress)
        return QObject::eventFilter(Watched, Event);
      const auto* Key = static_cast<QKeyEvent*>(Event);
      const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
      if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Mods == Qt::NoModifier) {
        FOnKey(FTree, tkFollow);
        return true;
      }
      if ((Key->key() == Qt::Key_Backspace && Mods == Qt::NoModifier) ||
          (Key->key() == Qt::Key_Left && Mods == Qt::AltModifier)) {
        FOnKey(FTree, tkReturn);
        return true;
      }
      if (Key->key() == Qt::Key_F2 && Mods == Qt::NoModifier) {
        FOnKey(FTree, tkEditText);
        return true;
      }
      if (Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Cut) ||
          Key->matches(QKeySequence::Paste))
        return true;
      return QObject::eventFilter(Watched, Event);
    });
  }

private:
  QTreeView* FTree;
  std::function<void(QTreeView*, TKey)> FOnKey;
};

} // namespace

void TfmMurmelo::CreateDailyKeys()
{
  auto Make = [this](const char* Name, const QString& Caption, const QList<QKeySequence>& Keys,
                     const QString& Hint) {
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(QString::fromLatin1(Name));
    Action->setShortcuts(Keys);
    Action->setShortcutContext(Qt::WindowShortcut);
    Action->setProperty("Hint", Hint);
    Action->setToolTip(Hint);
    addAction(Action);
    return Action;
  };
  actCopyBranch = Make("actCopyBranch", tr("Copy Branch"), {QKeySequence(QStringLiteral("Ctrl+Alt+C"))},
                       tr("Copy Branch (Ctrl+Alt+C)"));
  actNextTab = Make("actNextTab", tr("Next Tab"),
                    {QKeySequence(QStringLiteral("Ctrl+Tab")), QKeySequence(QStringLiteral("Ctrl+PgDown"))},
                    tr("Next Tab (Ctrl+Tab, Ctrl+PgDown)"));
  actPrevTab = Make("actPrevTab", tr("Previous Tab"),
                    {QKeySequence(QStringLiteral("Ctrl+Shift+Tab")), QKeySequence(QStringLiteral("Ctrl+PgUp"))},
                    tr("Previous Tab (Ctrl+Shift+Tab, Ctrl+PgUp)"));
  // Ctrl+C in a text box copies its text: the tree's commands answer their
  // keys only in the trees (WatchDailyKeys).
  for (QAction* Action : {actCopy, actCut, actPaste, actPasteLink, actCopyBranch})
    Action->setShortcutContext(Qt::WidgetShortcut);
  // Copy Branch marks what Copy marks.
  actCopyBranch->setEnabled(actCopy->isEnabled());
  connect(actCopy, &QAction::changed, this, Guarded([this] { actCopyBranch->setEnabled(actCopy->isEnabled()); }));
  connect(actCopyBranch, &QAction::triggered, this, Guarded(this, &TfmMurmelo::actCopyBranchExecute));
  connect(actNextTab, &QAction::triggered, this, Guarded([this] { StepTab(1); }));
  connect(actPrevTab, &QAction::triggered, this, Guarded([this] { StepTab(-1); }));
  FClipboard = new TBranchClipboard(this);
  connect(FClipboard, &TBranchClipboard::Changed, this, Guarded(this, &TfmMurmelo::EnablePaste));
}

void TfmMurmelo::WatchDailyKeys(QTreeView* Tree)
{
  Tree->addActions({actCopy, actCut, actPaste, actPasteLink, actCopyBranch});
  Tree->installEventFilter(new TDailyTreeKeys(Tree, [this](QTreeView* Sender, TDailyTreeKeys::TKey Key) {
    if (Sender != CurrentView())
      return;
    switch (Key) {
    case TDailyTreeKeys::tkFollow:
      FollowLinkKey(Sender);
      break;
    case TDailyTreeKeys::tkReturn:
      ReturnToLinkKey(Sender);
      break;
    case TDailyTreeKeys::tkEditText:
      if (meText->isEnabled()) {
        meText->setFocus();
        meText->moveCursor(QTextCursor::End);
      }
      break;
    }
  }));
}

void TfmMurmelo::actCopyBranchExecute()
{
  RunTreeCommand(&TTreeCommands::actCopyBranchExecute);
}

void TfmMurmelo::MarksTaken()
{
  if (TreeCommands->Marks().Branch())
    FClipboard->Put(*TreeCommands->Marks().Branch());
  EnablePaste();
}

void TfmMurmelo::EnablePaste()
{
  // The clipboard is asked only once the window has one.
  const bool ForeignBranch = FClipboard && Manager && Manager->Count() > 0 && FClipboard->HasForeign();
  actPaste->setEnabled(TreeCommands->Marks().CanPaste() || ForeignBranch);
  actPasteLink->setEnabled(TreeCommands->Marks().Source() != nullptr);
}

bool TfmMurmelo::PasteFromClipboard()
{
  TDlgRec* Rec = DocumentAt(-1);
  if (!Rec || !CurrentView())
    return false;
  std::shared_ptr<const TDlgBranch> Branch = FClipboard->Foreign();
  if (!Branch)
    return false;
  TDlgEditResult Result = deNothing;
  int Copied = 0;
  std::unique_ptr<TDlgCommand> Command = MakeBranchPasteCommand(Branch, CurNode(), {}, Result, &Copied);
  if (!Command) {
    if (const QString Text = TreeTexts::EditRefusal(Result); !Text.isEmpty())
      ShowError(this, Text);
    return true;
  }
  ExecuteCommand(*Rec, std::move(Command));
  TellCopiedTargets(Copied);
  return true;
}

void TfmMurmelo::TellCopiedTargets(int CopiedTargets)
{
  if (CopiedTargets <= 0)
    return;
  StatusText->setText(CopiedTargets == 1
                          ? tr("Pasted; 1 line that a link pointed at is not in this conversation and was copied.")
                          : tr("Pasted; %1 lines that links pointed at are not in this conversation and were "
                               "copied.")
                                .arg(CopiedTargets));
}

void TfmMurmelo::StepTab(int Step)
{
  const int Count = DlgTabs->Tabs()->count();
  if (Count < 2)
    return;
  DlgTabs->Tabs()->setCurrentIndex((DlgTabs->Tabs()->currentIndex() + Step + Count) % Count);
}

void TfmMurmelo::FollowLinkKey(QTreeView* Sender)
{
  const TDlgNode* N = NodeOf(CurNode());
  if (!N || !N->IsLink)
    return;
  auto* Model = qobject_cast<TDlgTreeModel*>(Sender->model());
  const QModelIndex Link = Model ? Model->IndexOf(CurNode()) : QModelIndex();
  tvDlgDblClick(Sender);
  if (Link.isValid() && Sender->currentIndex() != Link)
    FLinkReturn = Link;
}

void TfmMurmelo::ReturnToLinkKey(QTreeView* Sender)
{
  auto* Model = qobject_cast<TDlgTreeModel*>(Sender->model());
  if (!Model || !FLinkReturn.isValid() || FLinkReturn.model() != Model)
    return;
  TDlgTreeNode* Link = Model->NodeAt(FLinkReturn);
  FLinkReturn = QPersistentModelIndex();
  if (Link)
    SelectTreeNode(Link);
}
