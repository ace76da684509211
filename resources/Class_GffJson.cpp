#include "Class_GffJson.h"

#include "Class_Stream.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace od = simdjson::ondemand;

namespace {

// --- the names of the types, by type id ---

constexpr std::string_view TypeNames[] = {"byte",  "char",       "word",   "short",         "dword", "int",
                                          "dword64", "int64",    "float",  "double",        "cexostring",
                                          "resref",  "cexolocstring", "void", "struct",      "list"};

TGffVarType TypeOfName(std::string_view Name)
{
  for (size_t i = 0; i < std::size(TypeNames); ++i)
    if (TypeNames[i] == Name)
      return static_cast<TGffVarType>(i);
  return gffINVALID;
}

// --- Windows-1252 ---

// The characters of bytes 0x80 to 0x9F; 0 where the page has none.
constexpr char16_t HighCharacters[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character; -1 when Windows-1252 has none.
int ByteOfCharacter(uint32_t C)
{
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
    return static_cast<int>(C);
  for (int i = 0; i < 32; ++i)
    if (HighCharacters[i] != 0 && HighCharacters[i] == C)
      return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& Out, uint32_t C)
{
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// Text (valid UTF-8, as the parser hands it over) as Windows-1252 bytes.
// False, with the first character that has no byte, otherwise.
bool Utf8ToBytes(std::string_view Text, std::string& Bytes, uint32_t& Unstorable)
{
  Bytes.clear();
  Bytes.reserve(Text.size());
  const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
  const auto* End = P + Text.size();
  while (P < End) {
    const uint8_t* Run = P;
    while (P < End && *P < 0x80)
      ++P;
    Bytes.append(reinterpret_cast<const char*>(Run), static_cast<size_t>(P - Run));
    if (P == End)
      break;
    uint32_t C;
    if (*P < 0xE0 && P + 1 < End) {
      C = (uint32_t(P[0] & 0x1F) << 6) | (P[1] & 0x3F);
      P += 2;
    } else if (*P < 0xF0 && P + 2 < End) {
      C = (uint32_t(P[0] & 0x0F) << 12) | (uint32_t(P[1] & 0x3F) << 6) | (P[2] & 0x3F);
      P += 3;
    } else {
      C = 0x10000; // four bytes: beyond every byte of the page
      P += 4;
    }
    const int Byte = ByteOfCharacter(C);
    if (Byte < 0) {
      Unstorable = C;
      return false;
    }
    Bytes += static_cast<char>(Byte);
  }
  return true;
}

// Appends Bytes as a JSON string: quoted, escaped, the bytes as Windows-1252
// characters in UTF-8. False, with the first byte that has no character,
// when there is one; Out then holds part of the string.
bool AppendJsonString(std::string& Out, std::string_view Bytes, uint8_t& Unstorable)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  Out += '"';
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes.data());
  const auto* End = P + Bytes.size();
  while (P < End) {
    const uint8_t* Run = P;
    while (P < End && *P >= 0x20 && *P < 0x80 && *P != '"' && *P != '\\')
      ++P;
    Out.append(reinterpret_cast<const char*>(Run), static_cast<size_t>(P - Run));
    if (P == End)
      break;
    const uint8_t B = *P++;
    switch (B) {
    case '"':
      Out += "\\\"";
      break;
    case '\\':
      Out += "\\\\";
      break;
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    case '\b':
      Out += "\\b";
      break;
    case '\f':
      Out += "\\f";
      break;
    default:
      if (B < 0x20) {
        Out += "\\u00";
        Out += Hex[B >> 4];
        Out += Hex[B & 15];
      } else if (B >= 0xA0) {
        AppendUtf8(Out, B);
      } else if (HighCharacters[B - 0x80] != 0) {
        AppendUtf8(Out, HighCharacters[B - 0x80]);
      } else {
        Unstorable = B;
        return false;
      }
    }
  }
  Out += '"';
  return true;
}

// --- base64 ---

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& Out, const std::vector<uint8_t>& Bytes)
{
  size_t i = 0;
  for (; i + 3 <= Bytes.size(); i += 3) {
    const uint32_t W = (uint32_t(Bytes[i]) << 16) | (uint32_t(Bytes[i + 1]) << 8) | Bytes[i + 2];
    Out += Base64Digits[W >> 18];
    Out += Base64Digits[(W >> 12) & 63];
    Out += Base64Digits[(W >> 6) & 63];
    Out += Base64Digits[W & 63];
  }
  const size_t Rest = Bytes.size() - i;
  if (Rest > 0) {
    uint32_t W = uint32_t(Bytes[i]) << 16;
    if (Rest == 2)
      W |= uint32_t(Bytes[i + 1]) << 8;
    Out += Base64Digits[W >> 18];
    Out += Base64Digits[(W >> 12) & 63];
    Out += Rest == 2 ? Base64Digits[(W >> 6) & 63] : '=';
    Out += '=';
  }
}

int Base64Value(char C)
{
  if (C >= 'A' && C <= 'Z')
    return C - 'A';
  if (C >= 'a' && C <= 'z')
    return C - 'a' + 26;
  if (C >= '0' && C <= '9')
    return C - '0' + 52;
  if (C == '+')
    return 62;
  if (C == '/')
    return 63;
  return -1;
}

// Strict: groups of four digits, "=" only to pad the last one.
bool DecodeBase64(std::string_view Text, std::vector<uint8_t>& Bytes)
{
  Bytes.clear();
  if (Text.size() % 4 != 0)
    return false;
  for (size_t i = 0; i < Text.size(); i += 4) {
    const bool Last = i + 4 == Text.size();
    int V[4];
    int Pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char C = Text[i + k];
      if (C == '=' && Last && k >= 2) {
        V[k] = 0;
        ++Pad;
        continue;
      }
      if (Pad > 0)
        return false;
      V[k] = Base64Value(C);
      if (V[k] < 0)
        return false;
    }
    const uint32_t W = (uint32_t(V[0]) << 18) | (uint32_t(V[1]) << 12) | (uint32_t(V[2]) << 6) | uint32_t(V[3]);
    Bytes.push_back(static_cast<uint8_t>(W >> 16));
    if (Pad < 2)
      Bytes.push_back(static_cast<uint8_t>(W >> 8));
    if (Pad < 1)
      Bytes.push_back(static_cast<uint8_t>(W));
  }
  return true;
}

// --- places ---

void PlaceOf(std::string_view Text, size_t Offset, int64_t& Line, int64_t& Column)
{
  Offset = std::min(Offset, Text.size());
  Line = 1;
  Column = 1;
  for (size_t i = 0; i < Offset; ++i) {
    const auto B = static_cast<uint8_t>(Text[i]);
    if (B == '\n') {
      ++Line;
      Column = 1;
    } else if ((B & 0xC0) != 0x80) {
      ++Column;
    }
  }
}

std::string Quoted(std::string_view Text)
{
  return "\"" + std::string(Text) + "\"";
}

// --- reading ---

class TJsonReader
{
public:
  TJsonReader(std::string_view Text, const char* Base, TGffJsonError& Error)
      : FText(Text), FBase(Base), FError(Error)
  {
  }

  bool ReadDocument(od::document& Doc, TGffField& Root, std::string& FileType);

  TGffJsonStrRefForm Form = jsfInValue;

private:
  bool ReadStructBody(od::object Obj, TGffField& Node, int Depth, std::string* FileType);
  bool ReadField(od::object Obj, const char* At, TGffField& Node, int Depth);
  bool ReadValue(od::value& Value, const char* At, bool Is64, TGffField& Node, int Depth);
  bool ReadInteger(od::value& Value, const char* At, TGffField& Node);
  bool ReadText(od::value& Value, const char* At, const TGffField& Node, std::string& Bytes);
  bool ReadLocString(od::object Obj, TGffField& Node);
  bool ReadStructId(od::value& Value, const char* At, const TGffField& Node, int32_t& Id);
  void SawStrRef(TGffJsonStrRefForm Seen)
  {
    if (!FSawStrRef)
      Form = Seen;
    FSawStrRef = true;
  }

  // The token's place in the text.
  const char* Where(od::value& Value)
  {
    return FLast = Value.raw_json_token().data();
  }
  const char* Where(od::field& Field)
  {
    return FLast = Field.key().raw() - 1;
  }
  bool Fail(const char* At, const TGffField* Node, std::string What, TResultCode Code = rcBadJson);
  bool FailJson(simdjson::error_code Code, const TGffField* Node);

  std::string_view FText;
  const char* FBase;
  TGffJsonError& FError;
  const char* FLast = nullptr;
  bool FSawStrRef = false;
  std::string FBytes;
  od::document* FDoc = nullptr;
};

bool TJsonReader::Fail(const char* At, const TGffField* Node, std::string What, TResultCode Code)
{
  FError.Code = Code;
  PlaceOf(FText, At ? static_cast<size_t>(At - FBase) : 0, FError.Line, FError.Column);
  FError.Path = Node && Node->Parent() ? Node->GetPath() : std::string();
  FError.What = std::move(What);
  return false;
}

bool TJsonReader::FailJson(simdjson::error_code Code, const TGffField* Node)
{
  const char* At = FLast;
  const char* Current = nullptr;
  if (FDoc && !FDoc->current_location().get(Current) && Current)
    At = Current;
  if (Code == simdjson::DEPTH_ERROR)
    return Fail(At, Node, "nested too deep");
  return Fail(At, Node, std::string("not JSON: ") + simdjson::error_message(Code));
}

bool TJsonReader::ReadDocument(od::document& Doc, TGffField& Root, std::string& FileType)
{
  FDoc = &Doc;
  od::object Top;
  if (const auto Code = Doc.get_object().get(Top)) {
    if (Code == simdjson::INCORRECT_TYPE) {
      size_t Skip = 0;
      while (Skip < FText.size() && std::strchr(" \t\r\n", FText[Skip]))
        ++Skip;
      return Fail(FBase + Skip, nullptr, "not a JSON object");
    }
    return FailJson(Code, nullptr);
  }
  if (!ReadStructBody(Top, Root, 1, &FileType))
    return false;
  // In bounds after the object means there is more than the object.
  if (const char* Current = nullptr; !Doc.current_location().get(Current) && Current)
    return Fail(Current, nullptr, "text after the top-level object");
  if (FileType.empty())
    return Fail(FBase, nullptr, "no \"__data_type\"");
  return true;
}

bool TJsonReader::ReadStructBody(od::object Obj, TGffField& Node, int Depth, std::string* FileType)
{
  if (Depth > static_cast<int>(GffJsonMaxDepth))
    return Fail(FLast, &Node, "nested too deep");
  for (auto Item : Obj) {
    od::field Field;
    if (const auto Code = std::move(Item).get(Field))
      return FailJson(Code, &Node);
    const char* KeyAt = Where(Field);
    std::string_view Key;
    if (const auto Code = Field.unescaped_key().get(Key))
      return FailJson(Code, &Node);
    if (FileType && Key == "__data_type") {
      std::string_view Type;
      const char* At = Where(Field.value());
      if (Field.value().get_string().get(Type))
        return Fail(At, &Node, "\"__data_type\" is no string");
      uint32_t Bad = 0;
      if (!Utf8ToBytes(Type, *FileType, Bad) || FileType->size() != 4)
        return Fail(At, &Node, "\"__data_type\" is no file type of four characters");
      continue;
    }
    if (Key == "__struct_id") {
      if (!ReadStructId(Field.value(), Where(Field.value()), Node, Node.StructId))
        return false;
      continue;
    }
    std::string Label;
    uint32_t Bad = 0;
    if (!Utf8ToBytes(Key, Label, Bad))
      return Fail(KeyAt, &Node, "the label " + Quoted(Key) + " has a character Windows-1252 cannot store");
    TGffField* Child = Node.AddField(Label, gffINVALID);
    if (Label.size() > ResRefLength)
      return Fail(KeyAt, Child, "the label is longer than 16 characters");
    if (Label.empty())
      return Fail(KeyAt, Child, "the label is empty");
    const char* At = Where(Field.value());
    od::object FieldObj;
    if (const auto Code = Field.value().get_object().get(FieldObj))
      return Code == simdjson::INCORRECT_TYPE ? Fail(At, Child, "a field is an object with \"type\" and \"value\"")
                                              : FailJson(Code, Child);
    if (!ReadField(FieldObj, At, *Child, Depth + 1))
      return false;
  }
  return true;
}

bool TJsonReader::ReadStructId(od::value& Value, const char* At, const TGffField& Node, int32_t& Id)
{
  int64_t N = 0;
  if (Value.get_int64().get(N) || N < -1 || N > int64_t{UINT32_MAX})
    return Fail(At, &Node, "\"__struct_id\" is no number from 0 to 4294967295");
  Id = static_cast<int32_t>(static_cast<uint32_t>(N));
  return true;
}

bool TJsonReader::ReadField(od::object Obj, const char* At, TGffField& Node, int Depth)
{
  if (Depth > static_cast<int>(GffJsonMaxDepth))
    return Fail(At, &Node, "nested too deep");
  Node.StructId = -1;
  bool HaveType = false;
  bool HaveValue = false;
  bool ValueFirst = false;
  for (auto Item : Obj) {
    od::field Field;
    if (const auto Code = std::move(Item).get(Field))
      return FailJson(Code, &Node);
    const char* KeyAt = Where(Field);
    std::string_view Key;
    if (const auto Code = Field.unescaped_key().get(Key))
      return FailJson(Code, &Node);
    const char* ValueAt = Where(Field.value());
    if (Key == "type") {
      std::string_view Name;
      if (Field.value().get_string().get(Name))
        return Fail(ValueAt, &Node, "\"type\" is no string");
      const TGffVarType Type = TypeOfName(Name);
      if (Type == gffINVALID)
        return Fail(ValueAt, &Node, "unknown type " + Quoted(Name));
      Node.FieldType = Type;
      HaveType = true;
    } else if (Key == "id") {
      int64_t N = 0;
      if (Field.value().get_int64().get(N) || N < -1 || N > int64_t{UINT32_MAX})
        return Fail(ValueAt, &Node, "\"id\" is no talk-table reference from 0 to 4294967295");
      Node.LocString().StrRef = static_cast<int32_t>(static_cast<uint32_t>(N));
      SawStrRef(jsfBesideType);
    } else if (Key == "__struct_id") {
      if (!ReadStructId(Field.value(), ValueAt, Node, Node.StructId))
        return false;
    } else if (Key == "value" || Key == "value64") {
      if (!HaveType) {
        ValueFirst = true;
        continue;
      }
      if (!ReadValue(Field.value(), ValueAt, Key == "value64", Node, Depth))
        return false;
      HaveValue = true;
    } else {
      return Fail(KeyAt, &Node, "unknown key " + Quoted(Key));
    }
  }
  if (!HaveType)
    return Fail(At, &Node, "no \"type\"");
  if (ValueFirst && !HaveValue) {
    // Keys in another order than the tools write them: the value is read
    // once the type is known.
    bool Empty = false;
    if (const auto Code = Obj.reset().get(Empty))
      return FailJson(Code, &Node);
    for (auto Item : Obj) {
      od::field Field;
      if (const auto Code = std::move(Item).get(Field))
        return FailJson(Code, &Node);
      const bool Is64 = Field.key() == "value64";
      if (!Is64 && !(Field.key() == "value"))
        continue;
      if (!ReadValue(Field.value(), Where(Field.value()), Is64, Node, Depth))
        return false;
      HaveValue = true;
    }
  }
  if (!HaveValue)
    return Fail(At, &Node, Node.FieldType == gffVoid ? "no \"value64\"" : "no \"value\"");
  return true;
}

bool TJsonReader::ReadInteger(od::value& Value, const char* At, TGffField& Node)
{
  const std::string_view Name = TypeNames[Node.FieldType];
  od::json_type Kind;
  if (const auto Code = Value.type().get(Kind))
    return FailJson(Code, &Node);
  if (Kind != od::json_type::number)
    return Fail(At, &Node, "the value of a " + std::string(Name) + " is a number");
  static constexpr int64_t Low[] = {0, INT8_MIN, 0, INT16_MIN, 0, INT32_MIN, 0, INT64_MIN};
  static constexpr int64_t High[] = {UINT8_MAX, INT8_MAX, UINT16_MAX, INT16_MAX, UINT32_MAX, INT32_MAX, 0, INT64_MAX};
  const std::string OutOfRange = "the number is out of the range of a " + std::string(Name);
  // A number without a fraction or an exponent that does not read is too big.
  std::string_view Token = Value.raw_json_token();
  Token = Token.substr(0, Token.find_first_of(" \t\r\n"));
  const std::string NotWhole =
      Token.find_first_of(".eE") == std::string_view::npos ? OutOfRange : std::string("the number is not whole");
  if (Node.FieldType == gffDWORD64) {
    uint64_t N = 0;
    if (*At == '-')
      return Fail(At, &Node, OutOfRange);
    if (const auto Code = Value.get_uint64().get(N))
      return Fail(At, &Node, Code == simdjson::NUMBER_OUT_OF_RANGE ? OutOfRange : NotWhole);
    Node.PutInt64(static_cast<int64_t>(N));
    return true;
  }
  int64_t N = 0;
  if (const auto Code = Value.get_int64().get(N))
    return Fail(At, &Node, Code == simdjson::NUMBER_OUT_OF_RANGE ? OutOfRange : NotWhole);
  if (N < Low[Node.FieldType] || N > High[Node.FieldType])
    return Fail(At, &Node, OutOfRange);
  switch (Node.FieldType) {
  case gffBYTE:
    Node.PutByte(static_cast<uint8_t>(N));
    break;
  case gffCHAR:
    Node.PutChar(static_cast<int8_t>(N));
    break;
  case gffWORD:
    Node.PutWord(static_cast<uint16_t>(N));
    break;
  case gffSHORT:
    Node.PutShort(static_cast<int16_t>(N));
    break;
  case gffDWORD:
    Node.PutDWord(static_cast<uint32_t>(N));
    break;
  case gffINT:
    Node.PutInt(static_cast<int32_t>(N));
    break;
  default:
    Node.PutInt64(N);
    break;
  }
  return true;
}

bool TJsonReader::ReadText(od::value& Value, const char* At, const TGffField& Node, std::string& Bytes)
{
  std::string_view Text;
  if (const auto Code = Value.get_string().get(Text))
    return Code == simdjson::INCORRECT_TYPE
               ? Fail(At, &Node, "the value of a " + std::string(TypeNames[Node.FieldType]) + " is a string")
               : FailJson(Code, &Node);
  uint32_t Bad = 0;
  if (!Utf8ToBytes(Text, Bytes, Bad)) {
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, "U+%04X", static_cast<unsigned>(Bad));
    return Fail(At, &Node, std::string("the text holds the character ") + Hex +
                               ", which Windows-1252 cannot store");
  }
  return true;
}

bool TJsonReader::ReadLocString(od::object Obj, TGffField& Node)
{
  for (auto Item : Obj) {
    od::field Field;
    if (const auto Code = std::move(Item).get(Field))
      return FailJson(Code, &Node);
    const char* KeyAt = Where(Field);
    std::string_view Key;
    if (const auto Code = Field.unescaped_key().get(Key))
      return FailJson(Code, &Node);
    const char* At = Where(Field.value());
    if (Key == "id") {
      int64_t N = 0;
      if (Field.value().get_int64().get(N) || N < -1 || N > int64_t{UINT32_MAX})
        return Fail(At, &Node, "\"id\" is no talk-table reference from 0 to 4294967295");
      Node.LocString().StrRef = static_cast<int32_t>(static_cast<uint32_t>(N));
      SawStrRef(jsfInValue);
      continue;
    }
    int32_t Lang = -1;
    const auto [End, Ec] = std::from_chars(Key.data(), Key.data() + Key.size(), Lang);
    if (Key.empty() || Ec != std::errc() || End != Key.data() + Key.size() || Lang < 0)
      return Fail(KeyAt, &Node, "the language key " + Quoted(Key) + " is no number");
    if (!ReadText(Field.value(), At, Node, FBytes))
      return false;
    TGffLocString& Loc = Node.LocString();
    if (Loc.Count() >= TGffLocString::MaxLanguages && Loc.GetString(Lang).empty())
      return Fail(KeyAt, &Node, "more than 256 languages");
    Loc.SetString(Lang, FBytes);
  }
  return true;
}

bool TJsonReader::ReadValue(od::value& Value, const char* At, bool Is64, TGffField& Node, int Depth)
{
  if (Is64 && Node.FieldType != gffVoid)
    return Fail(At, &Node, "\"value64\" is the value of a void");
  switch (Node.FieldType) {
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffDWORD:
  case gffINT:
  case gffDWORD64:
  case gffINT64:
    return ReadInteger(Value, At, Node);
  case gffFLOAT:
  case gffDOUBLE: {
    double D = 0;
    if (const auto Code = Value.get_double().get(D))
      return Code == simdjson::INCORRECT_TYPE
                 ? Fail(At, &Node, "the value of a " + std::string(TypeNames[Node.FieldType]) + " is a number")
                 : Fail(At, &Node, "the number is out of the range of a double");
    if (Node.FieldType == gffFLOAT) {
      if (std::fabs(D) > std::numeric_limits<float>::max())
        return Fail(At, &Node, "the number is out of the range of a float");
      Node.PutFloat(static_cast<float>(D));
    } else {
      Node.PutDouble(D);
    }
    return true;
  }
  case gffString:
    if (!ReadText(Value, At, Node, FBytes))
      return false;
    Node.PutString(FBytes);
    return true;
  case gffResRef:
    if (!ReadText(Value, At, Node, FBytes))
      return false;
    if (FBytes.size() > ResRefLength)
      return Fail(At, &Node, "a resref is at most 16 characters");
    Node.PutResRef(FBytes);
    return true;
  case gffLocString: {
    od::object Obj;
    if (const auto Code = Value.get_object().get(Obj))
      return Code == simdjson::INCORRECT_TYPE ? Fail(At, &Node, "the value of a cexolocstring is an object")
                                              : FailJson(Code, &Node);
    return ReadLocString(Obj, Node);
  }
  case gffVoid: {
    std::string_view Text;
    if (const auto Code = Value.get_string().get(Text))
      return Code == simdjson::INCORRECT_TYPE ? Fail(At, &Node, "the value of a void is a string")
                                              : FailJson(Code, &Node);
    if (Is64) {
      if (!DecodeBase64(Text, Node.Data.Void))
        return Fail(At, &Node, "\"value64\" is no base64");
    } else {
      // Older files: the string's own bytes.
      Node.Data.Void.assign(Text.begin(), Text.end());
    }
    return true;
  }
  case gffStruct: {
    od::object Obj;
    if (const auto Code = Value.get_object().get(Obj))
      return Code == simdjson::INCORRECT_TYPE ? Fail(At, &Node, "the value of a struct is an object")
                                              : FailJson(Code, &Node);
    return ReadStructBody(Obj, Node, Depth + 1, nullptr);
  }
  case gffList: {
    od::array Arr;
    if (const auto Code = Value.get_array().get(Arr))
      return Code == simdjson::INCORRECT_TYPE ? Fail(At, &Node, "the value of a list is an array")
                                              : FailJson(Code, &Node);
    for (auto Item : Arr) {
      od::value Element;
      if (const auto Code = std::move(Item).get(Element))
        return FailJson(Code, &Node);
      const char* ElementAt = Where(Element);
      TGffField* Struct = Node.AddField({}, gffStruct);
      Struct->StructId = -1;
      od::object Obj;
      if (const auto Code = Element.get_object().get(Obj))
        return Code == simdjson::INCORRECT_TYPE ? Fail(ElementAt, Struct, "an element of a list is an object")
                                                : FailJson(Code, Struct);
      if (!ReadStructBody(Obj, *Struct, Depth + 2, nullptr))
        return false;
    }
    return true;
  }
  default:
    return Fail(At, &Node, "no value");
  }
}

// --- writing ---

// Label order: ASCII letters compared as lower case, everything else byte
// for byte.
bool LessIgnoringCase(std::string_view A, std::string_view B)
{
  const size_t N = std::min(A.size(), B.size());
  for (size_t i = 0; i < N; ++i) {
    unsigned char X = static_cast<unsigned char>(A[i]);
    unsigned char Y = static_cast<unsigned char>(B[i]);
    if (X >= 'A' && X <= 'Z')
      X = static_cast<unsigned char>(X + 32);
    if (Y >= 'A' && Y <= 'Z')
      Y = static_cast<unsigned char>(Y + 32);
    if (X != Y)
      return X < Y;
  }
  return A.size() < B.size();
}

// Stable and without a buffer: a struct has a few dozen fields at most,
// mostly in order already.
template <class T, class TLess> void InsertionSort(std::vector<T>& Items, TLess Less)
{
  for (size_t i = 1; i < Items.size(); ++i) {
    if (!Less(Items[i], Items[i - 1]))
      continue;
    T Item = Items[i];
    size_t j = i;
    for (; j > 0 && Less(Item, Items[j - 1]); --j)
      Items[j] = Items[j - 1];
    Items[j] = Item;
  }
}

class TJsonWriter
{
public:
  TJsonWriter(std::string& Out, TGffJsonStrRefForm Form, TGffJsonError& Error)
      : FOut(Out), FForm(Form), FError(Error)
  {
  }

  bool WriteTop(const TGffField& Root, std::string_view FileType);

private:
  struct TKey
  {
    std::string_view Key;
    const TGffField* Field; // nullptr: a key of the struct itself
  };

  // IdInside: the struct's id stands among its fields (the top level and list
  // elements), not beside its type.
  bool WriteStructBody(const TGffField& Node, int Level, const std::string_view* FileType, bool IdInside = true);
  bool WriteField(const TGffField& Field, int Level);
  bool WriteValue(const TGffField& Field, int Level);
  // Which names the text in a refusal: "the text", "the resref", or the
  // language key of a localized string's text.
  bool WriteText(const TGffField& Field, std::string_view Bytes, std::string_view Which, bool IsLanguage = false);
  void NewLine(int Level)
  {
    FOut.append(Blank(Level), 1 + static_cast<size_t>(Level) * 2);
  }
  // "{" or ",", a new line and the indentation of Level.
  void Open(bool First, int Level)
  {
    static const std::string Commas = ",\n" + std::string(2 * GffJsonMaxDepth + 8, ' ');
    FOut.append(First ? Blank(Level) - 1 : Commas.data(), static_cast<size_t>(Level) * 2 + 2);
  }
  // A new line, the indentation of Level and "}".
  void Close(int Level)
  {
    if (FCloses.size() <= static_cast<size_t>(Level))
      FCloses.resize(static_cast<size_t>(Level) + 1);
    std::string& Text = FCloses[static_cast<size_t>(Level)];
    if (Text.empty())
      Text = "\n" + std::string(static_cast<size_t>(Level) * 2, ' ') + "}";
    FOut += Text;
  }
  // A label and ": ", in one piece when it needs no escapes.
  bool LabelKey(std::string_view Label)
  {
    char Buf[24];
    if (Label.size() <= 16) {
      bool Plain = true;
      for (const char C : Label)
        Plain &= C >= 0x20 && C != '"' && C != '\\' && static_cast<unsigned char>(C) < 0x80;
      if (Plain) {
        Buf[0] = '"';
        std::memcpy(Buf + 1, Label.data(), Label.size());
        std::memcpy(Buf + 1 + Label.size(), "\": ", 3);
        FOut.append(Buf, Label.size() + 4);
        return true;
      }
    }
    uint8_t Bad = 0;
    if (!AppendJsonString(FOut, Label, Bad))
      return false;
    FOut += ": ";
    return true;
  }
  // "{", a new line and the indentation of Level: Blank(Level) - 1.
  static const char* Blank(int Level)
  {
    static const std::string Blanks = "{\n" + std::string(2 * GffJsonMaxDepth + 8, ' ');
    return Blanks.data() + 1;
  }
  // The keys of a field after its ids: "type": "T", and the key of its
  // value, indented for Level; made once per level and type.
  const std::string& TypeHead(TGffVarType Type, int Level)
  {
    if (FHeads.size() <= static_cast<size_t>(Level))
      FHeads.resize(static_cast<size_t>(Level) + 1);
    std::string& Head = FHeads[static_cast<size_t>(Level)][Type];
    if (Head.empty()) {
      const std::string Indent(static_cast<size_t>(Level + 1) * 2, ' ');
      Head = "\"type\": \"" + std::string(TypeNames[Type]) + "\",\n" + Indent +
             (Type == gffVoid ? "\"value64\": " : "\"value\": ");
    }
    return Head;
  }
  void Key(std::string_view Name)
  {
    FOut += '"';
    FOut += Name;
    FOut += "\": ";
  }
  template <class T> void Number(T Value)
  {
    char Buf[32];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
    FOut.append(Buf, R.ptr);
  }
  bool Fail(const TGffField& Field, std::string What, TResultCode Code)
  {
    FError.Code = Code;
    FError.Path = Field.Parent() ? Field.GetPath() : std::string();
    FError.What = std::move(What);
    return false;
  }

  std::string& FOut;
  TGffJsonStrRefForm FForm;
  TGffJsonError& FError;
  std::vector<std::vector<TKey>> FKeys; // one set per nesting level
  struct TLocText
  {
    char Key[12];
    uint8_t Size;
    const std::string* Text;
    int32_t Lang;
  };
  std::vector<TLocText> FTexts;
  std::vector<std::array<std::string, 16>> FHeads;
  std::vector<std::string> FCloses;
};

bool TJsonWriter::WriteTop(const TGffField& Root, std::string_view FileType)
{
  if (!WriteStructBody(Root, 0, &FileType))
    return false;
  FOut += '\n';
  return true;
}

bool TJsonWriter::WriteStructBody(const TGffField& Node, int Level, const std::string_view* FileType,
                                  bool IdInside)
{
  // Each level of the file is at least one level of JSON.
  if (Level >= static_cast<int>(GffJsonMaxDepth))
    return Fail(Node, "the tree is nested too deep for the JSON form", rcBadJson);
  if (FKeys.size() <= static_cast<size_t>(Level))
    FKeys.resize(static_cast<size_t>(Level) + 1);
  std::vector<TKey>& Keys = FKeys[static_cast<size_t>(Level)];
  Keys.clear();
  if (FileType)
    Keys.push_back({"__data_type", nullptr});
  if (IdInside && Node.StructId != -1)
    Keys.push_back({"__struct_id", nullptr});
  for (const TGffField* F = Node.FirstChild(); F; F = F->NextSibling())
    Keys.push_back({F->Label.view(), F});
  const auto Less = [](const TKey& A, const TKey& B) { return LessIgnoringCase(A.Key, B.Key); };
  InsertionSort(Keys, Less);
  if (Keys.empty()) {
    FOut += "{}";
    return true;
  }
  bool First = true;
  // The keys may move when a deeper level grows the set of sets.
  for (size_t i = 0; i < FKeys[static_cast<size_t>(Level)].size(); ++i) {
    const TKey K = FKeys[static_cast<size_t>(Level)][i];
    Open(First, Level + 1);
    First = false;
    if (!K.Field) {
      Key(K.Key);
      if (K.Key == "__struct_id") {
        Number(static_cast<uint32_t>(Node.StructId));
      } else {
        uint8_t Bad = 0;
        if (!AppendJsonString(FOut, *FileType, Bad))
          return Fail(Node, "the file type holds a byte Windows-1252 has no character for", rcUnstorableText);
      }
      continue;
    }
    if (!LabelKey(K.Field->Label.view()))
      return Fail(*K.Field, "the label holds a byte Windows-1252 has no character for", rcUnstorableText);
    if (!WriteField(*K.Field, Level + 1))
      return false;
  }
  Close(Level);
  return true;
}

bool TJsonWriter::WriteField(const TGffField& Field, int Level)
{
  if (!Field.IsValid())
    return Fail(Field, "the field has no type", rcBadJson);
  FOut.append(Blank(Level + 1) - 1, static_cast<size_t>(Level) * 2 + 4);
  if (Field.FieldType == gffStruct && Field.StructId != -1) {
    Key("__struct_id");
    Number(static_cast<uint32_t>(Field.StructId));
    FOut += ',';
    NewLine(Level + 1);
  }
  if (Field.FieldType == gffLocString && FForm == jsfBesideType && Field.LocString().StrRef != -1) {
    Key("id");
    Number(static_cast<uint32_t>(Field.LocString().StrRef));
    FOut += ',';
    NewLine(Level + 1);
  }
  FOut += TypeHead(Field.FieldType, Level);
  if (!WriteValue(Field, Level + 1))
    return false;
  Close(Level);
  return true;
}

bool TJsonWriter::WriteText(const TGffField& Field, std::string_view Bytes, std::string_view Which, bool IsLanguage)
{
  uint8_t Bad = 0;
  if (AppendJsonString(FOut, Bytes, Bad))
    return true;
  char Hex[8];
  std::snprintf(Hex, sizeof Hex, "0x%02X", Bad);
  const std::string Name = IsLanguage ? "the text of language " + std::string(Which) : std::string(Which);
  return Fail(Field,
              Name + " holds the byte " + Hex +
                  ", which has no character in Windows-1252, so it cannot be written as JSON",
              rcUnstorableText);
}

bool TJsonWriter::WriteValue(const TGffField& Field, int Level)
{
  const auto& Num = Field.Data.Num;
  const auto Raw = [&Num](auto Zero) {
    decltype(Zero) V;
    std::memcpy(&V, Num.data(), sizeof V);
    return V;
  };
  switch (Field.FieldType) {
  case gffBYTE:
    Number(unsigned{Raw(uint8_t{})});
    return true;
  case gffCHAR:
    Number(int{Raw(int8_t{})});
    return true;
  case gffWORD:
    Number(unsigned{Raw(uint16_t{})});
    return true;
  case gffSHORT:
    Number(int{Raw(int16_t{})});
    return true;
  case gffDWORD:
    Number(Raw(uint32_t{}));
    return true;
  case gffINT:
    Number(Raw(int32_t{}));
    return true;
  case gffDWORD64:
    Number(Raw(uint64_t{}));
    return true;
  case gffINT64:
    Number(Raw(int64_t{}));
    return true;
  case gffFLOAT:
  case gffDOUBLE: {
    // The shortest text that reads back as the same double; a float is
    // written as the double it widens to. A whole number keeps a ".0", so
    // that it still reads as a fraction.
    const double D = Field.FieldType == gffFLOAT ? double{Raw(float{})} : Raw(double{});
    if (!std::isfinite(D))
      return Fail(Field, "the number is no finite number, which JSON cannot hold", rcBadJson);
    char Buf[40];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, D);
    const std::string_view Text(Buf, static_cast<size_t>(R.ptr - Buf));
    FOut += Text;
    if (Text.find_first_of(".e") == std::string_view::npos)
      FOut += ".0";
    return true;
  }
  case gffString:
    return WriteText(Field, Field.Data.Str, "the text");
  case gffResRef:
    return WriteText(Field, Field.Data.ResRef.view(), "the resref");
  case gffLocString: {
    const TGffLocString& Loc = Field.LocString();
    using TText = TLocText;
    std::vector<TText>& Texts = FTexts;
    Texts.resize(static_cast<size_t>(Loc.Count()));
    for (size_t i = 0; i < Texts.size(); ++i) {
      const TGffLocEntry& E = Loc.Entries()[i];
      const auto R = std::to_chars(Texts[i].Key, Texts[i].Key + sizeof Texts[i].Key, E.Lang);
      Texts[i].Size = static_cast<uint8_t>(R.ptr - Texts[i].Key);
      Texts[i].Text = &E.Text;
      Texts[i].Lang = E.Lang;
    }
    const auto KeyOf = [](const TText& T) { return std::string_view(T.Key, T.Size); };
    InsertionSort(Texts, [&KeyOf](const TText& A, const TText& B) { return KeyOf(A) < KeyOf(B); });
    const bool WithId = FForm == jsfInValue && Loc.StrRef != -1;
    if (Texts.empty() && !WithId) {
      FOut += "{}";
      return true;
    }
    bool First = true;
    for (const TText& T : Texts) {
      Open(First, Level + 1);
      First = false;
      Key(KeyOf(T));
      if (!WriteText(Field, *T.Text, KeyOf(T), true))
        return false;
    }
    if (WithId) {
      Open(First, Level + 1);
      Key("id");
      Number(static_cast<uint32_t>(Loc.StrRef));
    }
    Close(Level);
    return true;
  }
  case gffVoid:
    FOut += '"';
    AppendBase64(FOut, Field.Data.Void);
    FOut += '"';
    return true;
  case gffStruct:
    return WriteStructBody(Field, Level, nullptr, false);
  case gffList: {
    if (!Field.HasChildren()) {
      FOut += "[]";
      return true;
    }
    if (Level + 2 >= static_cast<int>(GffJsonMaxDepth))
      return Fail(Field, "the tree is nested too deep for the JSON form", rcBadJson);
    FOut += '[';
    bool First = true;
    for (const TGffField* E = Field.FirstChild(); E; E = E->NextSibling()) {
      if (!First)
        FOut += ',';
      First = false;
      NewLine(Level + 1);
      if (!WriteStructBody(*E, Level + 1, nullptr))
        return false;
    }
    NewLine(Level);
    FOut += ']';
    return true;
  }
  default:
    return Fail(Field, "the field has no type", rcBadJson);
  }
}

} // namespace

std::string TGffJsonError::Message() const
{
  std::string Text;
  if (Line > 0)
    Text = "line " + std::to_string(Line) + ", column " + std::to_string(Column);
  if (!Path.empty()) {
    if (!Text.empty())
      Text += ", ";
    Text += "field " + Path;
  }
  if (!Text.empty())
    Text += ": ";
  return Text + What;
}

TResultCode LoadGffJson(std::string_view Text, TGffFile& Gff, TGffJsonError* Error)
{
  TGffJsonError Local;
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  // A byte order mark is no part of the JSON text.
  size_t Skipped = 0;
  if (Text.substr(0, 3) == "\xEF\xBB\xBF")
    Skipped = 3;
  const simdjson::padded_string Padded(Text.data() + Skipped, Text.size() - Skipped);
  const std::string_view Body(Padded.data(), Padded.size());
  od::parser Parser;
  od::document Doc;
  TJsonReader Reader(Body, Padded.data(), E);
  auto Root = std::make_unique<TGffField>();
  Root->FieldType = gffStruct;
  Root->StructId = -1;
  std::string FileType;
  if (const auto Code = Parser.iterate(Padded).get(Doc)) {
    E.Code = rcBadJson;
    size_t At = Body.size();
    if (Code == simdjson::UTF8_ERROR) {
      // The first byte that starts no valid sequence.
      At = 0;
      while (At < Body.size() && simdjson::validate_utf8(Body.data(), At + 1))
        ++At;
    } else if (Code == simdjson::EMPTY) {
      At = 0;
    }
    PlaceOf(Body, At, E.Line, E.Column);
    E.What = std::string("not JSON: ") + simdjson::error_message(Code);
    return rcBadJson;
  }
  if (!Reader.ReadDocument(Doc, *Root, FileType))
    return E.Code;
  Gff.Clear();
  delete Gff.RootStruct;
  Gff.RootStruct = Root.release();
  Gff.FileType = FileType;
  Gff.Version = "V3.2";
  Gff.ReadMode = rmFull;
  Gff.JsonStrRefForm = Reader.Form;
  Gff.Loaded = true;
  return rcOK;
}

TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonStrRefForm Form, TGffJsonError* Error,
                        const TGffField* Start)
{
  TGffJsonError Local;
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  std::string Text;
  TJsonWriter Writer(Text, Form, E);
  if (!Writer.WriteTop(Start ? *Start : *Gff.RootStruct, Gff.FileType))
    return E.Code;
  Out = std::move(Text);
  return rcOK;
}

TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonError* Error)
{
  return SaveGffJson(Gff, Out, Gff.JsonStrRefForm, Error);
}

TResultCode SaveGffJsonToFile(const TGffFile& Gff, const std::string& FileName, TGffJsonError* Error,
                              TSaveError* Save)
{
  std::string Text;
  if (const TResultCode Code = SaveGffJson(Gff, Text, Error); Code != rcOK)
    return Code;
  if (!SaveFileSafely(FileName, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Save))
    return rcFileError;
  return rcOK;
}

bool LooksLikeGffJson(std::string_view Bytes)
{
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF")
    Bytes.remove_prefix(3);
  for (const char C : Bytes) {
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n')
      continue;
    return C == '{';
  }
  return false;
}

bool HasJsonExtension(std::string_view FileName)
{
  if (FileName.size() < 5)
    return false;
  std::string Ext(FileName.substr(FileName.size() - 5));
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C + 32);
  return Ext == ".json";
}
