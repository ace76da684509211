/*
 * Turns a conversation branch into JSON bytes and into indented text, puts both on the system
 * clipboard, and reads back a branch that came from elsewhere. Put keeps the bytes it placed in
 * FPut, and HasForeign compares the clipboard with them, so Foreign parses only bytes that differ.
 * Changes of the clipboard are passed on as Changed.
 */
#include "Class_BranchClipboard.h"

#include "Class_CodePage.h"
#include "Class_DlgBranchJson.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <string>

namespace {

void AppendPlainLine(QString& Out, const TDlgNode& N, const TDlgNode* Shown, int Depth)
{
  Out += QString(Depth * 2, QLatin1Char(' '));
  if (N.IsLink)
    Out += QStringLiteral("-> ");
  const TDlgNode& Of = Shown ? *Shown : N;
  // A text key halves to its language, so keys 4 and 5 both give 2.
  const int Language = Of.Text.Count() > 0 ? Of.Text.GetLanguage(0) / 2 : NoLanguage;
  QString Text = QString::fromStdU16String(DecodeText(Of.Text.GetDefault(), Language));
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Further lines of a text start under its first letter: a link at depth 2 gets 4 + 3 = 7 spaces,
  // the 3 being the arrow's width.
  Text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(Depth * 2 + (N.IsLink ? 3 : 0), QLatin1Char(' ')));
  Out += Text;
  Out += QLatin1Char('\n');
}

} // namespace

QString BranchToPlainText(const TDlgBranch& Branch)
{
  const auto& Lines = Branch.Lines();
  std::vector<int> Depth(Lines.size(), 0);
  QString Out;
  for (size_t At = 0; At < Lines.size(); ++At) {
    const TDlgBranchLine& Line = Lines[At];
    // A parent has to stand before its children in Lines, because its depth is read here as
    // already worked out.
    if (Line.Parent >= 0)
      Depth[At] = Depth[static_cast<size_t>(Line.Parent)] + 1;
    const TDlgNode* Shown = nullptr;
    if (Line.Target >= 0)
      Shown = Lines[static_cast<size_t>(Line.Target)].Node.get();
    else if (Line.Outside >= 0)
      Shown = Branch.Outside()[static_cast<size_t>(Line.Outside)].get();
    AppendPlainLine(Out, *Line.Node, Shown, Depth[At]);
  }
  return Out;
}

// -- TBranchClipboard ---------------------------------------------------------

TBranchClipboard::TBranchClipboard(QObject* Parent) : QObject(Parent)
{
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, Guarded([this] { Q_EMIT Changed(); }));
}

void TBranchClipboard::Put(const TDlgBranch& Branch)
{
  // A branch whose kept fields no JSON text can hold goes as text alone.
  std::string Json;
  // Emptied first, so a failed write cannot offer an earlier branch's JSON beside this text.
  FPut.clear();
  if (WriteBranchJson(Branch, Json) == rcOK)
    FPut = QByteArray::fromStdString(Json);
  auto* Data = new QMimeData;
  if (!FPut.isEmpty())
    Data->setData(QString::fromLatin1(BranchMimeType), FPut);
  Data->setText(BranchToPlainText(Branch));
  // The clipboard takes ownership of Data. FPut is already set by now, so a listener to Changed
  // that asks HasForeign compares with the new bytes.
  QApplication::clipboard()->setMimeData(Data);
}

bool TBranchClipboard::HasForeign() const
{
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  return Data && Data->hasFormat(QString::fromLatin1(BranchMimeType)) &&
         Data->data(QString::fromLatin1(BranchMimeType)) != FPut;
}

std::shared_ptr<const TDlgBranch> TBranchClipboard::Foreign() const
{
  if (!HasForeign())
    return nullptr;
  const QByteArray Json = QApplication::clipboard()->mimeData()->data(QString::fromLatin1(BranchMimeType));
  return ReadBranchJson(std::string_view(Json.constData(), static_cast<size_t>(Json.size())));
}
