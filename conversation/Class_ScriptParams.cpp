#include "Class_ScriptParams.h"

#include "Class_DlgExtras.h"
#include "Header_KovaTypes.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The text of a row's field, whatever its type; empty when missing or when
// the type holds no text (a struct, a list).
std::string RowText(const TGffField& Row, std::string_view Label)
{
  for (const TGffField* F = Row.FirstChild(); F; F = F->NextSibling())
    if (EqualsIgnoringAsciiCase(F->Label.view(), Label))
      return F->IsValid() && !F->IsStruct() && !F->IsList() ? F->GetAsString() : std::string();
  return {};
}

// Fills List with Params. A row that reads the same as a row of Old, taken
// in order, is that row's copy, so an edit of one row leaves the others as
// the file had them (their types, ids and any fields of other tools).
void FillParamList(TGffField* List, const TScriptParams& Params, const TGffField* Old)
{
  const TGffField* Next = Old ? Old->FirstChild() : nullptr;
  for (const TScriptParam& P : Params) {
    const TGffField* Same = Next;
    while (Same &&
           !(Same->IsStruct() && RowText(*Same, "Key") == P.Key && RowText(*Same, "Value") == P.Value))
      Same = Same->NextSibling();
    if (Same) {
      CopyFieldTree(*Same, List);
      Next = Same->NextSibling();
      continue;
    }
    TGffField* Row = List->AddField({}, gffStruct);
    Row->StructId = 0;
    Row->AddField("Key", gffString)->PutString(P.Key);
    Row->AddField("Value", gffString)->PutString(P.Value);
  }
}

} // namespace

const TGffField* FindScriptParamList(const TDlgExtraFields& Extras, std::string_view Label)
{
  if (!Extras)
    return nullptr;
  for (const TGffField* F = Extras->FirstChild(); F; F = F->NextSibling())
    if (F->IsList() && EqualsIgnoringAsciiCase(F->Label.view(), Label))
      return F;
  return nullptr;
}

TScriptParams ReadScriptParamList(const TGffField& List)
{
  TScriptParams Params;
  Params.reserve(static_cast<size_t>(List.Count()));
  for (const TGffField* Row = List.FirstChild(); Row; Row = Row->NextSibling())
    if (Row->IsStruct())
      Params.push_back({RowText(*Row, "Key"), RowText(*Row, "Value")});
  return Params;
}

TScriptParams ReadScriptParams(const TDlgExtraFields& Extras, std::string_view Label)
{
  const TGffField* List = FindScriptParamList(Extras, Label);
  return List ? ReadScriptParamList(*List) : TScriptParams();
}

TDlgExtraFields ReplaceScriptParams(const TDlgExtraFields& Extras, std::string_view Label,
                                    const TScriptParams& Params)
{
  const TGffField* Old = FindScriptParamList(Extras, Label);
  if (!Old && Params.empty())
    return Extras;
  // A new list goes where the Toolset writes it: a line's after its action
  // script, a pointer's after its condition script.
  const bool Pointer = EqualsIgnoringAsciiCase(Label, ConditionParamsLabel);
  const auto NewPlace =
      static_cast<int8_t>(Pointer ? pfActive : lfScript);
  auto Block = std::make_unique<TDlgExtraBlock>();
  const auto AddNew = [&] {
    FillParamList(Block->AddField(Label, gffList), Params, nullptr);
    Block->Places.push_back(NewPlace);
  };
  bool Added = Old != nullptr;
  if (Extras) {
    Block->StructId = Extras->StructId;
    size_t At = 0;
    for (const TGffField* F = Extras->FirstChild(); F; F = F->NextSibling(), ++At) {
      const int8_t Place = Extras->PlaceOf(At);
      if (!Added && Place > NewPlace) {
        AddNew();
        Added = true;
      }
      if (F != Old)
        CopyFieldTree(*F, Block.get());
      else
        FillParamList(Block->AddField(Old->Label.view(), gffList), Params, Old);
      Block->Places.push_back(Place);
    }
  }
  if (!Added)
    AddNew();
  return TDlgExtraFields(std::move(Block));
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
