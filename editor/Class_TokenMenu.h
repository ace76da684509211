// The token button's menu: the game's text tokens, put into a text box.
//
// The game replaces each token in a line's text as it shows it: the player's
// names, class and race, words that follow the player's gender, the time of
// day, a custom token a script sets (<CUSTOMn>, whose number is asked). The
// highlighting pairs colour what they enclose, so they go around the
// selected text. Each choice reaches the box as one change of its text.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDialog;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QWidget;

class TTokenMenu : public QObject
{
  Q_OBJECT

public:
  // The tokens go into Target; Parent owns the menu and asks the number.
  TTokenMenu(QPlainTextEdit* Target, QWidget* Parent);

  // Opens the menu at At (screen coordinates); it does not wait.
  void Popup(const QPoint& At);
  QMenu* Menu() const { return FMenu; }

  // Inserts a token, or wraps the selection in a highlighting pair.
  void InsertToken(const QString& Token);
  void WrapSelection(const QString& Start, const QString& End);
  // Asks the number of a custom token and inserts it; nothing when the user
  // cancels.
  void InsertCustomToken();

Q_SIGNALS:
  // Before and after the box's text changes: the window keeps the change a
  // step of its own.
  void Inserting();
  void Inserted();

private:
  void Replace(const QString& Text, int SelectFrom, int SelectLength);

  QPlainTextEdit* FTarget;
  QWidget* FParent;
  QMenu* FMenu;
};

// The tokens of the menu that stand for themselves ("<FirstName>", ...), in
// its order; the highlighting pairs and the custom token are not among them.
QStringList PlainTokenNames();

// The number of a custom token: a small window of its own (fmCustomToken)
// with a spin box (seCustomToken).
QDialog* MakeCustomTokenDialog(QWidget* Parent);
