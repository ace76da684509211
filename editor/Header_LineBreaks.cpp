/*
 * Finds the line break a stored text uses and writes an edited text back with it.
 */
#include "Header_LineBreaks.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

QString LineBreakOf(const QString& Text)
{
  return Text.contains(CrLf) ? CrLf : QStringLiteral("\n");
}

QString WithLineBreak(QString Text, const QString& LineBreak)
{
  // Text must hold bare "\n": an existing "\r\n" would come out as "\r\r\n".
  if (LineBreak != QLatin1String("\n"))
    Text.replace(QLatin1Char('\n'), LineBreak);
  return Text;
}
