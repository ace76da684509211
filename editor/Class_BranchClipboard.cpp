#include "Class_BranchClipboard.h"

#include "Class_CodePage.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <algorithm>
#include <limits>
#include <map>

namespace {

// More lines than any conversation holds: a bigger list is no branch.
constexpr qsizetype MaxClipboardLines = 200000;
constexpr int BranchStruct = 0;
constexpr int OutsideStruct = 1;

// Windows-1252 for 0x80..0x9F; the five bytes it leaves free read as the
// control characters of the same value, so that no byte is lost.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString TextOf(const std::string& Bytes)
{
  QString Text;
  Text.reserve(static_cast<qsizetype>(Bytes.size()));
  for (char Byte : Bytes) {
    const auto Value = static_cast<unsigned char>(Byte);
    Text += QChar(Value >= 0x80 && Value < 0xA0 ? HighControls[Value - 0x80] : char16_t(Value));
  }
  return Text;
}

// The bytes of a text read back; false when it holds a character that no
// byte gives (the text was not written by this form).
bool BytesOf(const QString& Text, std::string& Bytes)
{
  Bytes.clear();
  Bytes.reserve(static_cast<size_t>(Text.size()));
  for (QChar Character : Text) {
    const char16_t Code = Character.unicode();
    int Byte = -1;
    if (Code < 0x80 || (Code >= 0xA0 && Code < 0x100))
      Byte = Code;
    else
      for (int At = 0; At < 32 && Byte < 0; ++At)
        if (HighControls[At] == Code)
          Byte = 0x80 + At;
    if (Byte < 0)
      return false;
    Bytes += static_cast<char>(Byte);
  }
  return true;
}

QJsonObject Field(const char* Type, const QJsonValue& Value)
{
  return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(Type)}, {QStringLiteral("value"), Value}};
}

QJsonObject LineStruct(const TDlgNode& N, int StructId, int32_t Parent, int32_t Index)
{
  QJsonObject S;
  S.insert(QStringLiteral("__struct_id"), StructId);
  auto Put = [&S](const char* Label, const char* Type, const QJsonValue& Value) {
    S.insert(QString::fromLatin1(Label), Field(Type, Value));
  };
  Put("IsReply", "byte", N.IsReply ? 1 : 0);
  Put("Parent", "int", Parent);
  Put("IsChild", "byte", N.IsLink ? 1 : 0);
  Put("Active", "resref", TextOf(N.Active));
  if (N.IsLink) {
    Put("Index", "int", Index);
    Put("LinkComment", "cexostring", TextOf(N.Comment));
    return S;
  }
  if (N.CommentInPointer())
    Put("LinkComment", "cexostring", TextOf(N.Comment));
  Put("Speaker", "cexostring", TextOf(N.Speaker));
  Put("AnimLoop", "byte", N.AnimLoop);
  Put("Animation", "dword", static_cast<qint64>(N.Animation));
  QJsonObject Texts;
  if (N.Text.StrRef != -1)
    Texts.insert(QStringLiteral("id"), static_cast<qint64>(static_cast<uint32_t>(N.Text.StrRef)));
  for (const TGffLocEntry& Entry : N.Text.Entries())
    Texts.insert(QString::number(Entry.Lang), TextOf(Entry.Text));
  Put("Text", "cexolocstring", Texts);
  Put("Script", "resref", TextOf(N.Script));
  Put("Delay", "dword", static_cast<qint64>(N.Delay));
  Put("Comment", "cexostring", TextOf(N.CommentOfLine()));
  Put("Sound", "resref", TextOf(N.Sound));
  Put("Quest", "cexostring", TextOf(N.Quest));
  if (!N.IsReply)
    Put("QuestEntry", "dword", static_cast<qint64>(N.QuestEntry));
  return S;
}

// Reads the fields of one struct; each getter fails the whole read on a
// field of the wrong type.
class TStructReader
{
public:
  explicit TStructReader(const QJsonObject& S) : FStruct(S) {}
  bool Ok() const { return FOk; }

  QJsonValue Value(const char* Label, const char* Type, bool Required)
  {
    const QJsonValue F = FStruct.value(QString::fromLatin1(Label));
    if (F.isUndefined()) {
      FOk = FOk && !Required;
      return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonObject O = F.toObject();
    if (!F.isObject() || O.value(QStringLiteral("type")).toString() != QString::fromLatin1(Type)) {
      FOk = false;
      return QJsonValue(QJsonValue::Undefined);
    }
    return O.value(QStringLiteral("value"));
  }
  std::string Text(const char* Label, const char* Type)
  {
    const QJsonValue V = Value(Label, Type, false);
    std::string Bytes;
    if (!V.isUndefined() && (!V.isString() || !BytesOf(V.toString(), Bytes)))
      FOk = false;
    return Bytes;
  }
  int64_t Number(const char* Label, const char* Type, int64_t Low, int64_t High, bool Required = false)
  {
    const QJsonValue V = Value(Label, Type, Required);
    if (V.isUndefined())
      return 0;
    const double D = V.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!V.isDouble() || !(D >= static_cast<double>(Low) && D <= static_cast<double>(High)) ||
        D != static_cast<double>(static_cast<int64_t>(D))) {
      FOk = false;
      return 0;
    }
    return static_cast<int64_t>(D);
  }
  void LocString(TGffLocString& Text)
  {
    const QJsonValue V = Value("Text", "cexolocstring", false);
    if (V.isUndefined())
      return;
    if (!V.isObject()) {
      FOk = false;
      return;
    }
    const QJsonObject O = V.toObject();
    // The keys in the order of the languages, as a file lists them.
    std::map<int32_t, std::string> Entries;
    for (auto It = O.begin(); It != O.end(); ++It) {
      if (It.key() == QStringLiteral("id")) {
        const double D = It.value().toDouble(-1);
        if (!It.value().isDouble() || D < 0 || D > 0xFFFFFFFFu) {
          FOk = false;
          return;
        }
        Text.StrRef = static_cast<int32_t>(static_cast<uint32_t>(D));
        continue;
      }
      bool IsNumber = false;
      const int Key = It.key().toInt(&IsNumber);
      std::string Bytes;
      if (!IsNumber || Key < 0 || !It.value().isString() || !BytesOf(It.value().toString(), Bytes) ||
          Entries.size() >= static_cast<size_t>(TGffLocString::MaxLanguages)) {
        FOk = false;
        return;
      }
      Entries[Key] = std::move(Bytes);
    }
    for (auto& [Key, Bytes] : Entries)
      Text.SetString(Key, Bytes);
  }

private:
  const QJsonObject& FStruct;
  bool FOk = true;
};

void AppendPlainLine(QString& Out, const TDlgNode& N, const TDlgNode* Shown, int Depth)
{
  Out += QString(Depth * 2, QLatin1Char(' '));
  if (N.IsLink)
    Out += QStringLiteral("-> ");
  const TDlgNode& Of = Shown ? *Shown : N;
  const int Language = Of.Text.Count() > 0 ? Of.Text.GetLanguage(0) / 2 : NoLanguage;
  QString Text = QString::fromStdU16String(DecodeText(Of.Text.GetDefault(), Language));
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(Depth * 2 + (N.IsLink ? 3 : 0), QLatin1Char(' ')));
  Out += Text;
  Out += QLatin1Char('\n');
}

} // namespace

QByteArray BranchToJson(const TDlgBranch& Branch)
{
  const auto& Lines = Branch.Lines();
  const int32_t First = static_cast<int32_t>(Lines.size());
  QJsonArray List;
  for (const TDlgBranchLine& Line : Lines) {
    const int32_t Index = Line.Target >= 0 ? Line.Target : Line.Outside >= 0 ? First + Line.Outside : -1;
    List.append(LineStruct(*Line.Node, BranchStruct, Line.Parent, Index));
  }
  for (const auto& Outside : Branch.Outside())
    List.append(LineStruct(*Outside, OutsideStruct, -1, -1));
  const QJsonObject Top{{QStringLiteral("type"), QStringLiteral("list")}, {QStringLiteral("value"), List}};
  return QJsonDocument(Top).toJson(QJsonDocument::Compact);
}

std::unique_ptr<TDlgBranch> BranchFromJson(const QByteArray& Json)
{
  QJsonParseError Error{};
  const QJsonDocument Doc = QJsonDocument::fromJson(Json, &Error);
  if (Error.error != QJsonParseError::NoError || !Doc.isObject())
    return nullptr;
  const QJsonObject Top = Doc.object();
  if (Top.value(QStringLiteral("type")).toString() != QStringLiteral("list") ||
      !Top.value(QStringLiteral("value")).isArray())
    return nullptr;
  const QJsonArray List = Top.value(QStringLiteral("value")).toArray();
  if (List.isEmpty() || List.size() > MaxClipboardLines)
    return nullptr;

  // The branch's lines come first, the outside lines after them.
  qsizetype First = 0;
  while (First < List.size() && List[First].toObject().value(QStringLiteral("__struct_id")).toInt(-1) == BranchStruct)
    ++First;
  auto Branch = std::make_unique<TDlgBranch>();
  std::vector<std::pair<int32_t, int64_t>> Links;
  for (qsizetype At = 0; At < List.size(); ++At) {
    if (!List[At].isObject())
      return nullptr;
    const QJsonObject S = List[At].toObject();
    const bool Outside = At >= First;
    if (S.value(QStringLiteral("__struct_id")).toInt(-1) != (Outside ? OutsideStruct : BranchStruct))
      return nullptr;
    TStructReader R(S);
    auto N = std::make_unique<TDlgNode>();
    N->IsReply = R.Number("IsReply", "byte", 0, 1, true) != 0;
    N->IsLink = R.Number("IsChild", "byte", 0, 1) != 0;
    const int64_t Parent = R.Number("Parent", "int", -1, At - 1, !Outside);
    N->Active = R.Text("Active", "resref");
    const bool HasPointerComment = !R.Value("LinkComment", "cexostring", false).isUndefined();
    N->Comment = R.Text("LinkComment", "cexostring");
    if (N->IsLink) {
      const int64_t Index = R.Number("Index", "int", 0, List.size() - 1, true);
      Links.emplace_back(static_cast<int32_t>(At), Index);
    } else {
      const std::string LineComment = R.Text("Comment", "cexostring");
      if (HasPointerComment && !N->Comment.empty()) {
        N->HasPointerComment = true;
        N->LineComment = LineComment;
      } else {
        N->Comment = LineComment;
      }
      N->Speaker = R.Text("Speaker", "cexostring");
      N->AnimLoop = static_cast<uint8_t>(R.Number("AnimLoop", "byte", 0, 255));
      N->Animation = static_cast<uint32_t>(R.Number("Animation", "dword", 0, 0xFFFFFFFFll));
      R.LocString(N->Text);
      N->Script = R.Text("Script", "resref");
      N->Delay = static_cast<uint32_t>(R.Number("Delay", "dword", 0, 0xFFFFFFFFll));
      N->Sound = R.Text("Sound", "resref");
      N->Quest = R.Text("Quest", "cexostring");
      N->QuestEntry = static_cast<uint32_t>(R.Number("QuestEntry", "dword", 0, 0xFFFFFFFFll));
    }
    if (!R.Ok() || (Outside && N->IsLink))
      return nullptr;
    if (Outside)
      Branch->AddOutside(std::move(N));
    else
      Branch->AddLine(std::move(N), static_cast<int32_t>(Parent));
  }
  for (auto [Line, Index] : Links) {
    if (Line >= First)
      return nullptr;
    if (Index < First)
      Branch->SetLinkTarget(Line, static_cast<int32_t>(Index));
    else
      Branch->SetLinkOutside(Line, static_cast<int32_t>(Index - First));
  }
  if (!Branch->IsWellFormed())
    return nullptr;
  return Branch;
}

QString BranchToPlainText(const TDlgBranch& Branch)
{
  const auto& Lines = Branch.Lines();
  std::vector<int> Depth(Lines.size(), 0);
  QString Out;
  for (size_t At = 0; At < Lines.size(); ++At) {
    const TDlgBranchLine& Line = Lines[At];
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
  FPut = BranchToJson(Branch);
  auto* Data = new QMimeData;
  Data->setData(QString::fromLatin1(BranchMimeType), FPut);
  Data->setText(BranchToPlainText(Branch));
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
  return BranchFromJson(QApplication::clipboard()->mimeData()->data(QString::fromLatin1(BranchMimeType)));
}
