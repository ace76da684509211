#include "Class_ScriptParams.h"

#include "Class_DlgExtras.h"
#include "Header_Bytes.h"
#include "Header_KovaTypes.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using TNode = TDlgKeptField::TNode;

// The text of a row's field, whatever its type; empty when missing or when
// the type holds no text (a struct, a list).
std::string RowText(TNode Row, std::string_view Label)
{
  for (TNode F = Row.FirstChild(); F; F = F.NextSibling())
    if (EqualsIgnoringAsciiCase(F.Label(), Label))
      return F.IsValid() && F.Type() != gffStruct && F.Type() != gffList ? KeptFieldText(F) : std::string();
  return {};
}

void AddText(TDlgKeptFieldBuilder& B, std::string_view Label, std::string_view Text)
{
  std::vector<uint8_t> Data;
  AppendLE32(Data, static_cast<uint32_t>(Text.size()));
  Data.insert(Data.end(), Text.begin(), Text.end());
  B.End(B.Begin(Label, gffString, 0, Data));
}

// The list labelled Label holding Params. A row that reads the same as a
// row of Old, taken in order, is that row's copy, so an edit of one row
// leaves the others as the file had them (their types, ids and any fields
// of other tools).
TDlgKeptFieldPtr ParamList(std::string_view Label, const TScriptParams& Params, TNode Old)
{
  TDlgKeptFieldBuilder B;
  const uint32_t List = B.Begin(Label, gffList, 0);
  TNode Next = Old ? Old.FirstChild() : TNode();
  for (const TScriptParam& P : Params) {
    TNode Same = Next;
    while (Same && !(Same.Type() == gffStruct && RowText(Same, "Key") == P.Key && RowText(Same, "Value") == P.Value))
      Same = Same.NextSibling();
    if (Same) {
      B.Append(Same);
      Next = Same.NextSibling();
      continue;
    }
    const uint32_t Row = B.Begin({}, gffStruct, 0);
    AddText(B, "Key", P.Key);
    AddText(B, "Value", P.Value);
    B.End(Row);
  }
  B.End(List);
  return B.Finish();
}

// The position in Extras of the list labelled Label; -1 for none.
int FindList(const TDlgExtraFields& Extras, std::string_view Label)
{
  if (!Extras)
    return -1;
  for (size_t i = 0; i < Extras->Count(); ++i) {
    const TNode F = Extras->Fields[i].Field->Top();
    if (F.Type() == gffList && EqualsIgnoringAsciiCase(F.Label(), Label))
      return static_cast<int>(i);
  }
  return -1;
}

} // namespace

TDlgKeptField::TNode FindScriptParamList(const TDlgExtraFields& Extras, std::string_view Label)
{
  const int At = FindList(Extras, Label);
  return At < 0 ? TNode() : Extras->Fields[static_cast<size_t>(At)].Field->Top();
}

TScriptParams ReadScriptParamList(TDlgKeptField::TNode List)
{
  TScriptParams Params;
  for (TNode Row = List.FirstChild(); Row; Row = Row.NextSibling())
    if (Row.Type() == gffStruct)
      Params.push_back({RowText(Row, "Key"), RowText(Row, "Value")});
  return Params;
}

TScriptParams ReadScriptParams(const TDlgExtraFields& Extras, std::string_view Label)
{
  const TNode List = FindScriptParamList(Extras, Label);
  return List ? ReadScriptParamList(List) : TScriptParams();
}

TDlgExtraFields ReplaceScriptParams(const TDlgExtraFields& Extras, std::string_view Label,
                                    const TScriptParams& Params)
{
  const int Old = FindList(Extras, Label);
  if (Old < 0 && Params.empty())
    return Extras;
  // A new block in which only the list is new: every other field is the
  // same shared one.
  auto Block = Extras ? std::make_shared<TDlgExtraBlock>(*Extras) : std::make_shared<TDlgExtraBlock>();
  if (Old >= 0) {
    TDlgExtraBlock::TKept& Kept = Block->Fields[static_cast<size_t>(Old)];
    const TNode OldList = Kept.Field->Top();
    Kept.Field = ParamList(OldList.Label(), Params, OldList);
    return Block;
  }
  // A new list goes where the Toolset writes it: a line's after its action
  // script, a pointer's after its condition script.
  const bool Pointer = EqualsIgnoringAsciiCase(Label, ConditionParamsLabel);
  const auto NewPlace = static_cast<int8_t>(Pointer ? pfActive : lfScript);
  auto At = Block->Fields.begin();
  while (At != Block->Fields.end() && At->Place <= NewPlace)
    ++At;
  Block->Fields.insert(At, {ParamList(Label, Params, TNode()), NewPlace});
  return Block;
}

TScriptParams ConditionParamsOf(const TDlgNode& Node)
{
  return ReadScriptParams(Node.PointerExtras, ConditionParamsLabel);
}

TScriptParams ActionParamsOf(const TDlgNode& Node)
{
  const TDlgNode& Line = Node.IsLink && Node.Target ? *Node.Target : Node;
  return ReadScriptParams(Line.LineExtras, ActionParamsLabel);
}

TScriptParamCheck CheckScriptParamKey(std::string_view Key)
{
  return Key.empty() ? spcEmptyKey : spcOK;
}

TScriptParamCheck CheckScriptParams(const TScriptParams& Params, size_t* BadRow)
{
  for (size_t i = 0; i < Params.size(); ++i)
    if (const TScriptParamCheck Check = CheckScriptParamKey(Params[i].Key); Check != spcOK) {
      if (BadRow)
        *BadRow = i;
      return Check;
    }
  return spcOK;
}

const char* ScriptParamCheckText(TScriptParamCheck Check)
{
  switch (Check) {
  case spcOK:
    return "";
  case spcEmptyKey:
    return "A script parameter needs a key.";
  }
  return "";
}

namespace {

// Walks NWScript source token by token, as far as finding the argument of a
// call needs: identifiers, string literals, punctuation, no comments.
class TScriptScanner
{
public:
  explicit TScriptScanner(std::string_view Source) : FSource(Source) {}

  enum TKind : uint8_t { tkEnd, tkIdent, tkString, tkOther };

  // The next token; Text holds the identifier or the decoded string.
  TKind Next(std::string& Text)
  {
    SkipBlanks();
    Text.clear();
    if (FPos >= FSource.size())
      return tkEnd;
    const char C = FSource[FPos];
    if (IsIdentStart(C)) {
      const size_t Start = FPos;
      while (FPos < FSource.size() && (IsIdentStart(FSource[FPos]) || IsDigit(FSource[FPos])))
        ++FPos;
      Text.assign(FSource.substr(Start, FPos - Start));
      return tkIdent;
    }
    if (C == '"') {
      ReadString(Text);
      return tkString;
    }
    // A number runs on through letters and digits, so that 0x1F is no
    // identifier "x1F".
    if (IsDigit(C)) {
      while (FPos < FSource.size() && (IsIdentStart(FSource[FPos]) || IsDigit(FSource[FPos])))
        ++FPos;
      return tkOther;
    }
    Text.assign(1, C);
    ++FPos;
    return tkOther;
  }

private:
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }
  static bool IsIdentStart(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; }

  void SkipBlanks()
  {
    while (FPos < FSource.size()) {
      const char C = FSource[FPos];
      if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v') {
        ++FPos;
      } else if (FSource.substr(FPos, 2) == "//") {
        const size_t End = FSource.find('\n', FPos);
        FPos = End == std::string_view::npos ? FSource.size() : End + 1;
      } else if (FSource.substr(FPos, 2) == "/*") {
        // An unclosed comment runs to the end, as the compiler reads it.
        const size_t End = FSource.find("*/", FPos + 2);
        FPos = End == std::string_view::npos ? FSource.size() : End + 2;
      } else {
        return;
      }
    }
  }

  // From the opening quote to the closing one, or to the end of the line
  // when it is missing: a string never spans lines.
  void ReadString(std::string& Text)
  {
    ++FPos;
    while (FPos < FSource.size()) {
      const char C = FSource[FPos++];
      if (C == '"' || C == '\n')
        return;
      if (C != '\\' || FPos >= FSource.size()) {
        Text += C;
        continue;
      }
      const char E = FSource[FPos++];
      switch (E) {
      case 'n':
        Text += '\n';
        break;
      case 't':
        Text += '\t';
        break;
      case '"':
      case '\\':
        Text += E;
        break;
      default:
        Text += '\\';
        Text += E;
      }
    }
  }

  std::string_view FSource;
  size_t FPos = 0;
};

} // namespace

std::vector<std::string> ScriptParamKeysRead(std::string_view Source)
{
  std::vector<std::string> Keys;
  TScriptScanner Scanner(Source);
  std::string Text;
  // The last tokens seen: GetScriptParam, then "(", then a string, then ")".
  int State = 0;
  std::string Key;
  for (TScriptScanner::TKind Kind = Scanner.Next(Text); Kind != TScriptScanner::tkEnd;
       Kind = Scanner.Next(Text)) {
    if (State == 1 && Kind == TScriptScanner::tkOther && Text == "(") {
      State = 2;
    } else if (State == 2 && Kind == TScriptScanner::tkString) {
      Key = Text;
      State = Key.empty() ? 0 : 3;
    } else if (State == 3 && Kind == TScriptScanner::tkOther && Text == ")") {
      if (std::find(Keys.begin(), Keys.end(), Key) == Keys.end())
        Keys.push_back(Key);
      State = 0;
    } else {
      State = Kind == TScriptScanner::tkIdent && Text == "GetScriptParam" ? 1 : 0;
    }
  }
  return Keys;
}

std::vector<std::string> MissingScriptParamKeys(const std::vector<std::string>& Keys,
                                                const TScriptParams& Params)
{
  std::vector<std::string> Missing;
  for (const std::string& Key : Keys)
    if (std::none_of(Params.begin(), Params.end(), [&](const TScriptParam& P) { return P.Key == Key; }))
      Missing.push_back(Key);
  return Missing;
}
