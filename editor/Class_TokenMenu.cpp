#include "Class_TokenMenu.h"

#include "Class_Dialogs.h"
#include "Header_Guarded.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>

namespace {

// The tokens that stand for themselves, in the menu's order; nullptr is a
// separator.
const char* const PlainTokens[] = {
    "<FirstName>", "<LastName>", "<FullName>", "<PlayerName>", nullptr, "<Class>",     "<Race>",
    "<Subrace>",   "<Deity>",    "<Gender>",   nullptr,        "<boy/girl>", "<Sir/Madam>", "<his/her>",
    "<He/She>",    nullptr,      "<Day/Night>", "<GameTime>",
};

struct THighlightPair
{
  const char* Caption;
  const char* Start;
};

const THighlightPair HighlightPairs[] = {
    {"<StartAction>...</Start>", "<StartAction>"},
    {"<StartCheck>...</Start>", "<StartCheck>"},
    {"<StartHighlight>...</Start>", "<StartHighlight>"},
};

constexpr const char* PairEnd = "</Start>";
// Custom tokens are numbered by the scripts that set them; the game reads
// any number a script can pass.
constexpr int MaxCustomToken = 2147483647;

} // namespace

QStringList PlainTokenNames()
{
  QStringList Names;
  for (const char* Token : PlainTokens)
    if (Token)
      Names.push_back(QString::fromLatin1(Token));
  return Names;
}

QDialog* MakeCustomTokenDialog(QWidget* Parent)
{
  auto* Dialog = new QDialog(Parent);
  Dialog->setObjectName(QStringLiteral("fmCustomToken"));
  Dialog->setWindowTitle(TTokenMenu::tr("Custom Token"));
  auto* Number = new QSpinBox(Dialog);
  Number->setObjectName(QStringLiteral("seCustomToken"));
  Number->setRange(0, MaxCustomToken);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
  auto* Layout = new QFormLayout(Dialog);
  Layout->addRow(TTokenMenu::tr("Token number:"), Number);
  Layout->addRow(Buttons);
  return Dialog;
}

TTokenMenu::TTokenMenu(QPlainTextEdit* Target, QWidget* Parent)
    : QObject(Parent), FTarget(Target), FParent(Parent), FMenu(new QMenu(Parent))
{
  FMenu->setObjectName(QStringLiteral("popToken"));
  for (const char* Token : PlainTokens) {
    if (!Token) {
      FMenu->addSeparator();
      continue;
    }
    const QString Text = QString::fromLatin1(Token);
    // An ampersand would make a shortcut letter; the tokens have none.
    QAction* Item = FMenu->addAction(Text);
    connect(Item, &QAction::triggered, this, Guarded([this, Text] { InsertToken(Text); }));
  }
  QAction* Custom = FMenu->addAction(QStringLiteral("<CUSTOMn>..."));
  connect(Custom, &QAction::triggered, this, Guarded([this] { InsertCustomToken(); }));
  FMenu->addSeparator();
  for (const THighlightPair& Pair : HighlightPairs) {
    const QString Start = QString::fromLatin1(Pair.Start);
    QAction* Item = FMenu->addAction(QString::fromLatin1(Pair.Caption));
    connect(Item, &QAction::triggered, this,
            Guarded([this, Start] { WrapSelection(Start, QString::fromLatin1(PairEnd)); }));
  }
}

void TTokenMenu::Popup(const QPoint& At)
{
  FMenu->popup(At);
}

void TTokenMenu::Replace(const QString& Text, int SelectFrom, int SelectLength)
{
  if (!FTarget->isEnabled() || FTarget->isReadOnly())
    return;
  Q_EMIT Inserting();
  QTextCursor Cursor = FTarget->textCursor();
  const int Start = Cursor.selectionStart();
  // One insertion is one change of the box, and so one step.
  Cursor.insertText(Text);
  Cursor.setPosition(Start + SelectFrom);
  Cursor.setPosition(Start + SelectFrom + SelectLength, QTextCursor::KeepAnchor);
  FTarget->setTextCursor(Cursor);
  FTarget->setFocus();
  Q_EMIT Inserted();
}

void TTokenMenu::InsertToken(const QString& Token)
{
  Replace(Token, static_cast<int>(Token.size()), 0);
}

void TTokenMenu::WrapSelection(const QString& Start, const QString& End)
{
  // The selection as the box holds it: its paragraph breaks are line breaks.
  QString Selected = FTarget->textCursor().selectedText();
  Selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // The enclosed text stays selected, so a second pair can go around it.
  Replace(Start + Selected + End, static_cast<int>(Start.size()), static_cast<int>(Selected.size()));
}

void TTokenMenu::InsertCustomToken()
{
  std::unique_ptr<QDialog> Dialog(MakeCustomTokenDialog(FParent));
  if (Dialog->findChild<QSpinBox*>() && Dialogs().RunModal(*Dialog) == QDialog::Accepted)
    InsertToken(QStringLiteral("<CUSTOM%1>").arg(Dialog->findChild<QSpinBox*>()->value()));
}
