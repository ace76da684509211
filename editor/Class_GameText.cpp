/*
 * Turns a line of conversation text into what the player would read, in one left-to-right walk
 * that replaces tokens and finds highlight pairs. WalkGameText does the parsing and hands plain
 * runs, openings and closings to callbacks, so the HTML and plain text forms differ only in what
 * their callbacks write. Token values come from the caller's TTokenSamples, which grows as it is
 * read: a token met for the first time gets a row, so showing a text can change the table.
 */
#include "Class_GameText.h"

#include "Class_TokenMenu.h"

#include <QStringList>

const QColor ActionTextColour(0, 150, 40);
const QColor CheckTextColour(215, 40, 40);
const QColor HighlightTextColour(40, 100, 235);

namespace {

// A sample player: a human fighter, male, so that the gendered tokens read
// their first word.
const std::pair<const char*, const char*> Samples[] = {
    {"<FirstName>", "Tarin"},   {"<LastName>", "Ashwood"},  {"<FullName>", "Tarin Ashwood"},
    {"<PlayerName>", "Player"}, {"<Class>", "Fighter"},     {"<Race>", "Human"},
    {"<Subrace>", "Tethyrian"}, {"<Deity>", "Tyr"},         {"<Gender>", "Male"},
    {"<boy/girl>", "boy"},      {"<Sir/Madam>", "Sir"},     {"<his/her>", "his"},
    {"<He/She>", "He"},         {"<Day/Night>", "day"},     {"<GameTime>", "12:00"},
};

// What lies between "<" and ">" of a token: a letter or digit, then letters,
// digits and slashes; a longer run is text.
constexpr int MaxTokenLength = 40;

bool IsTokenBody(QStringView Body)
{
  // "</Start>" is the only closing tag; any other "</...>" is text.
  if (Body.isEmpty() || Body.size() > MaxTokenLength || !Body.front().isLetterOrNumber())
    return false;
  for (QChar C : Body)
    if (!(C.isLetterOrNumber() || C == QLatin1Char('/')))
      return false;
  return true;
}

struct TPair
{
  const char* Start;
  const QColor* Colour;
};

const TPair Pairs[] = {
    {"<StartAction>", &ActionTextColour},
    {"<StartCheck>", &CheckTextColour},
    {"<StartHighlight>", &HighlightTextColour},
};

const QLatin1String PairEnd("</Start>");

// Walks Text: each run of plain text to Plain, each highlight's start (its
// colour) and end to Open and Close.
template <class FPlain, class FOpen, class FClose>
void WalkGameText(const QString& Text, TTokenSamples& Samples, FPlain Plain, FOpen Open, FClose Close)
{
  int Depth = 0;
  qsizetype At = 0;
  QString Run;
  while (At < Text.size()) {
    const QChar C = Text[At];
    if (C == QLatin1Char('<')) {
      // Without a ">" this is -1 and the "<" falls through as text. In "a < <Race>" the first "<"
      // pairs with the final ">", its body starts with a space and fails, and the walk moves on
      // one character, so <Race> is still found.
      const qsizetype End = Text.indexOf(QLatin1Char('>'), At + 1);
      if (End > At) {
        const QString Tag = Text.mid(At, End - At + 1);
        const TPair* Pair = nullptr;
        for (const TPair& P : Pairs)
          if (Tag.compare(QLatin1String(P.Start), Qt::CaseInsensitive) == 0)
            Pair = &P;
        if (Pair || Tag.compare(PairEnd, Qt::CaseInsensitive) == 0) {
          // The text gathered so far must go out before the highlight changes, or it would land on
          // the wrong side of the boundary.
          Plain(Run);
          Run.clear();
          if (Pair) {
            Open(*Pair->Colour);
            ++Depth;
          } else if (Depth > 0) {
            Close();
            --Depth;
          }
          At = End + 1;
          continue;
        }
        if (IsTokenBody(QStringView(Text).mid(At + 1, End - At - 1))) {
          // The value joins the run and is not scanned again, so a "<" inside it stays text and is
          // escaped with the rest in HTML.
          Run += Samples.ValueOf(Tag);
          At = End + 1;
          continue;
        }
      }
    }
    Run += C;
    ++At;
  }
  Plain(Run);
  for (; Depth > 0; --Depth)
    Close();
}

} // namespace

TTokenSamples::TTokenSamples()
{
  const QStringList Menu = PlainTokenNames();
  for (const QString& Token : Menu) {
    QString Value = Token;
    for (const auto& [Name, Sample] : Samples)
      if (Token == QLatin1String(Name))
        Value = QString::fromLatin1(Sample);
    FRows.emplace_back(Token, Value);
  }
}

QString TTokenSamples::ValueOf(const QString& Token)
{
  // An exact match goes first, so a case variant that already has its own row keeps its own value.
  for (const auto& [Name, Value] : FRows)
    if (Name == Token)
      return Value;
  QString Value = Token;
  for (const auto& [Name, Known] : FRows)
    if (Name.compare(Token, Qt::CaseInsensitive) == 0) {
      Value = Known;
      // Token[1] is the first character after "<": if <Sir/Madam> holds "Sir", <sir/madam> gets
      // "sir". The result is a copy in a new row, which later changes to <Sir/Madam> do not reach.
      if (!Value.isEmpty() && Token.size() > 1)
        Value[0] = Token[1].isUpper() ? Value[0].toUpper() : Value[0].toLower();
      break;
    }
  FRows.emplace_back(Token, Value);
  return Value;
}

void TTokenSamples::SetValue(const QString& Token, const QString& Value)
{
  for (auto& [Name, Known] : FRows)
    if (Name == Token) {
      Known = Value;
      return;
    }
  FRows.emplace_back(Token, Value);
}

QString GameTextHtml(const QString& Text, TTokenSamples& Samples)
{
  QString Html;
  WalkGameText(
      Text, Samples,
      [&](const QString& Run) {
        // Escaping comes before the breaks go in, or the <br> tags would be escaped too.
        QString Escaped = Run.toHtmlEscaped();
        Escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        Escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        Html += Escaped;
      },
      [&](const QColor& Colour) { Html += QStringLiteral("<span style=\"color:%1\">").arg(Colour.name()); },
      [&] { Html += QLatin1String("</span>"); });
  return Html;
}

QString GameTextPlain(const QString& Text, TTokenSamples& Samples)
{
  QString Plain;
  WalkGameText(
      Text, Samples, [&](const QString& Run) { Plain += Run; }, [](const QColor&) {}, [] {});
  return Plain;
}
