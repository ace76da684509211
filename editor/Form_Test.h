// The Test window: a conversation played as the game would play it.
//
// The window shows the lines spoken so far and the replies offered now as a
// numbered list (a click or the number's key chooses one), or "[End of
// conversation]". Scripts cannot run here: each condition script of the
// conversation is a check box (checked: it passes; all pass at first), the
// action scripts, quest updates and sounds of the lines spoken are listed as
// they would happen, and the tokens show sample values the user may change.
// Back takes the last choice back; Restart plays again from where the test
// began.
//
// The window is not modal: the user edits on while it is open, and it plays
// the conversation again over each edit (TDlgPlayer keeps the choices, not
// copies of lines). A line it stood on that is deleted cuts the play back; a
// document closed leaves it empty. Each move made in the window tells the
// main window the line it stands on now, which the tree selects; an edit
// elsewhere never moves the tree's selection.
#pragma once

#include "Class_DlgPlayer.h"
#include "Class_GameText.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextBrowser;
class QUrl;
class TDlgDocument;

class TfmTest : public QWidget
{
  Q_OBJECT

public:
  // A window of its own over Parent, which owns it.
  explicit TfmTest(QWidget* Parent);
  ~TfmTest() override;

  // Plays Rec from From (a line or a link of Rec; nullptr: the start). The
  // conditions switched off stay off while the window plays the same
  // document; another document starts with all passing.
  void Play(TDlgDocument* Rec, TDlgTreeNode* From);
  // Rec is closing: the window lets it go.
  void Forget(TDlgDocument* Rec);
  // The document played; nullptr for none.
  TDlgDocument* Document() const { return FDoc; }
  // The play itself; nullptr before the first Play.
  const TDlgPlayer* Player() const { return FPlayer.get(); }

  // What the buttons, the list and the keys do. Number counts from 0.
  void ChooseReply(int Number);
  void BackExecute();
  void RestartExecute();
  // Whether the condition Script passes (its check box).
  void SetConditionPasses(const QString& Script, bool Passes);
  // Shows the play as the tree is now; run after every move, and once after
  // each change of the conversation.
  void ShowPlay();

  // The conversation as the game shows it: the lines spoken and the replies.
  QTextBrowser* brTalk;
  QPushButton* btBack;
  QPushButton* btRestart;
  QLabel* lbState;
  // Every condition script of the conversation; checked: it passes.
  QListWidget* lvConditions;
  // What the lines spoken made happen.
  QListWidget* lvEvents;
  // Token and sample value; the values are edited in place.
  QTableWidget* sgTokens;

Q_SIGNALS:
  // A move made in the window reached Line of Rec (the line spoken last).
  void LineReached(TDlgDocument* Rec, TDlgTreeNode* Line);

private:
  // After a move of the user's: the play shown, its line told.
  void Moved();
  // A change of the conversation: the play is shown again once the change
  // is over (the tree tells in the middle of it).
  void ScheduleShow();
  void ShowConditions();
  void ShowEvents();
  void ShowTokens();
  void brTalkAnchorClicked(const QUrl& Link);
  void lvConditionsItemChanged(QListWidgetItem* Item);
  void sgTokensItemChanged(QTableWidgetItem* Item);
  // The text of a line or link as the tree shows it.
  QString LineText(TDlgTreeNode* Node) const;

  QPointer<TDlgDocument> FDoc;
  std::unique_ptr<TDlgPlayer> FPlayer;
  TTokenSamples FSamples;
  bool FShowPending = false;
  // The conditions listed, in the list's order.
  QStringList FConditions;
};
