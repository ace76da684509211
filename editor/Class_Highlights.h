// The highlight buttons: which lines of the trees get a tint behind them.
//
// Each pressed button marks the lines that carry one thing: a comment, an
// action script, a quest, an animation other than Default, a sound. A line
// that carries several gets the tint of the first pressed button in the
// buttons' order. Each tint is a pale shade of its button's image, so the
// images say which colour is which. The pressed buttons are remembered in
// the user's settings.
//
// A link shows its line: it is tinted for what its line carries, except for
// the comment, which a link has of its own.
#pragma once

#include <QColor>
#include <QObject>

#include <array>
#include <optional>

class QToolButton;
class TDlgNode;

// The buttons, in their order.
enum THighlight { hlComment, hlAction, hlQuest, hlAnimation, hlSound, HighlightCount };

class THighlights : public QObject
{
  Q_OBJECT

public:
  // Buttons in THighlight's order; their pressed state is set from the
  // settings and written there on every change.
  THighlights(const std::array<QToolButton*, HighlightCount>& Buttons, QObject* Parent = nullptr);

  // The tint of Node's row; nothing when no pressed button marks it.
  std::optional<QColor> Tint(const TDlgNode& Node) const;
  // Whether Node carries what button Kind marks.
  static bool Carries(const TDlgNode& Node, THighlight Kind);
  static QColor TintOf(THighlight Kind);

Q_SIGNALS:
  // A button was pressed or released: the trees draw their rows again.
  void Changed();

private:
  std::array<QToolButton*, HighlightCount> FButtons;
};
