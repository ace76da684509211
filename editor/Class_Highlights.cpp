/*
 * Restores the highlight buttons from the user's settings, writes each toggle back and announces
 * it through Changed. For a row of a tree, Tint goes through the buttons in enum order, lets
 * Carries look at the node for each pressed one, and turns the first match into a pale colour with
 * TintOf. The pressed state is read from the buttons themselves, so there is no second copy to
 * keep in step.
 */
#include "Class_Highlights.h"

#include "Class_DlgNode.h"
#include "Class_Settings.h"
#include "Header_Guarded.h"

#include <QSettings>
#include <QToolButton>

namespace {

// The settings key of each button, and the strong colour of its image.
struct THighlightRow
{
  const char* Key;
  QRgb ImageColour;
};

// Indexed by THighlight, so the rows must keep the order of the enum.
const THighlightRow HighlightRows[HighlightCount] = {
    {"Highlights/Comments", 0x2e7d32},  {"Highlights/Actions", 0xf5a623}, {"Highlights/Quests", 0xb5712d},
    {"Highlights/Animations", 0x6b3fa0}, {"Highlights/Sounds", 0x5c6bc0},
};

// A quarter of the colour over white: pale enough for the caption's ink to
// stay readable on it.
constexpr int TintShare = 64;

} // namespace

THighlights::THighlights(const std::array<QToolButton*, HighlightCount>& Buttons, QObject* Parent)
    : QObject(Parent), FButtons(Buttons)
{
  const auto Settings = TSettings::Open();
  for (int Kind = 0; Kind < HighlightCount; ++Kind) {
    QToolButton* Button = FButtons[Kind];
    // Restored before the signal is connected; otherwise loading a pressed button would write the
    // setting back and emit Changed.
    Button->setChecked(Settings->value(QLatin1String(HighlightRows[Kind].Key), false).toBool());
    connect(Button, &QToolButton::toggled, this, Guarded([this, Kind](bool Pressed) {
              TSettings::Open()->setValue(QLatin1String(HighlightRows[Kind].Key), Pressed);
              Q_EMIT Changed();
            }));
  }
}

QColor THighlights::TintOf(THighlight Kind)
{
  const QColor Strong(HighlightRows[Kind].ImageColour);
  // Mixes one colour part with white in integers: 46 gives (46 * 64 + 255 * 191) / 255 = 202, and
  // 255 stays 255.
  auto Mix = [](int Part) { return (Part * TintShare + 255 * (255 - TintShare)) / 255; };
  return QColor(Mix(Strong.red()), Mix(Strong.green()), Mix(Strong.blue()));
}

bool THighlights::Carries(const TDlgNode& Node, THighlight Kind)
{
  // A link without a target is judged by its own fields.
  const TDlgNode& Line = Node.IsLink && Node.Target ? *Node.Target : Node;
  switch (Kind) {
  case hlComment:
    return !Node.Comment.empty();
  case hlAction:
    return !Line.Script.empty();
  case hlQuest:
    return !Line.Quest.empty();
  case hlAnimation:
    return Line.Animation != 0;
  case hlSound:
    return !Line.Sound.empty();
  case HighlightCount:
    break;
  }
  return false;
}

std::optional<QColor> THighlights::Tint(const TDlgNode& Node) const
{
  for (int Kind = 0; Kind < HighlightCount; ++Kind)
    if (FButtons[Kind]->isChecked() && Carries(Node, static_cast<THighlight>(Kind)))
      return TintOf(static_cast<THighlight>(Kind));
  return std::nullopt;
}
