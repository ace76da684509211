// A line's text as the game shows it: tokens replaced, highlights coloured.
//
// The game replaces the tokens of a line as it shows it (<FirstName>,
// <Sir/Madam>, <CUSTOM100>, ...): each token is the text between "<" and
// ">" of letters, digits and slashes, a letter or digit first. It colours what lies between
// <StartAction>, <StartCheck> or <StartHighlight> and the next </Start>:
// actions green, skill checks red, highlights blue. A pair left open runs to
// the end of the line; a </Start> without a pair is dropped, as the game
// drops it. The Test window shows lines so, with sample values the user may
// change.
#pragma once

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

// The colours of the three highlighting pairs, readable on a light and on a
// dark base alike.
extern const QColor ActionTextColour;
extern const QColor CheckTextColour;
extern const QColor HighlightTextColour;

// The values the tokens stand for while a conversation is tested: a player
// character made up for it, which the user may change.
class TTokenSamples
{
public:
  // The token menu's tokens, each with a sample.
  TTokenSamples();

  // The value Token (with its brackets) stands for. A token not met before
  // is added with a sample: a token that differs from a known one in case
  // only (<sir/madam>) gets the known value in the case of its first letter,
  // as the game's variants do; any other (a custom token) stands for itself
  // until the user gives it a value.
  QString ValueOf(const QString& Token);
  void SetValue(const QString& Token, const QString& Value);

  // The tokens in the order met: the menu's first.
  int Count() const { return static_cast<int>(FRows.size()); }
  const QString& Token(int Row) const { return FRows[static_cast<size_t>(Row)].first; }
  const QString& Value(int Row) const { return FRows[static_cast<size_t>(Row)].second; }

private:
  std::vector<std::pair<QString, QString>> FRows;
};

// Text as the game shows it, as rich text (HTML) with the highlights in
// their colours, and as plain text.
QString GameTextHtml(const QString& Text, TTokenSamples& Samples);
QString GameTextPlain(const QString& Text, TTokenSamples& Samples);
