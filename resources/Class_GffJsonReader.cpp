/*
 * Turns the JSON form of a GFF file into a tree of TGffField nodes with simdjson's on-demand
 * parser. LoadGffJson copies the text into padded memory and builds the tree apart from the
 * caller's TGffFile, which changes once the whole text has been accepted. ReadDocument reads the
 * top object, ReadStructBody the labels of a struct, ReadField the object behind a label, and
 * ReadValue the value by its type, going back to ReadStructBody for structs and list elements. The
 * parser moves forward, so values are read as they are met. A failing step fills the shared error
 * and returns false, which its callers pass on.
 */
#include "Class_GffJson.h"
#include "Class_GffJsonShared.h"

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

using namespace GffJsonDetail;

// --- reading ---

class TJsonReader
{
public:
  // Text and Base belong to one buffer, with Base its first byte: Fail subtracts Base from a token
  // pointer to get the offset. The reader keeps the view and the reference to Error, so both must
  // outlive it.
  TJsonReader(std::string_view Text, const char* Base, TGffJsonError& Error, bool EveryByte)
      : FText(Text), FBase(Base), FError(Error), FEveryByte(EveryByte)
  {
  }

  bool ReadDocument(od::document& Doc, TGffField& Root, std::string& FileType);

  // Where the first talk-table reference of the text stood, or jsfInValue when there is none.
  // LoadGffJson takes it over after a successful read.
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
    // The first reference decides for the whole file; a later one in the other place is still read
    // but leaves Form alone.
    if (!FSawStrRef)
      Form = Seen;
    FSawStrRef = true;
  }

  // The token's place in the text.
  const char* Where(od::value& Value)
  {
    // raw_json_token looks at the token without consuming it, so the value can still be read. The
    // place is taken first because reading moves the parser on.
    return FLast = Value.raw_json_token().data();
  }
  const char* Where(od::field& Field)
  {
    // The raw key begins behind its opening quote, so one byte back is the quote itself.
    return FLast = Field.key().raw() - 1;
  }
  bool Fail(const char* At, const TGffField* Node, std::string What, TResultCode Code = rcBadJson);
  bool FailJson(simdjson::error_code Code, const TGffField* Node);

  std::string_view FText;
  const char* FBase;
  TGffJsonError& FError;
  bool FEveryByte;
  // The last place Where gave out; it stands in when the parser has no location of its own.
  const char* FLast = nullptr;
  bool FSawStrRef = false;
  // Scratch for converted texts, reused from field to field to spare allocations. ReadText
  // overwrites it, so the content must be stored before the next text is read.
  std::string FBytes;
  od::document* FDoc = nullptr;
};

// Returns false so that callers can fail in one statement. A null At means the start of the text.
// The path stays empty without a node and for the root, which has no parent.
bool TJsonReader::Fail(const char* At, const TGffField* Node, std::string What, TResultCode Code)
{
  FError.Code = Code;
  PlaceOf(FText, At ? static_cast<size_t>(At - FBase) : 0, FError.Line, FError.Column);
  FError.Path = Node && Node->Parent() ? Node->GetPath() : std::string();
  FError.What = std::move(What);
  return false;
}

// Reports an error of the parser itself. Its current location is preferred; past the end of the
// text that is an error too, and the last token seen by Where serves instead.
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
  // Set before anything is read, since FailJson asks the document for its location.
  FDoc = &Doc;
  od::object Top;
  if (const auto Code = Doc.get_object().get(Top)) {
    if (Code == simdjson::INCORRECT_TYPE) {
      // Points at the first character that is no white space: two spaces and then [1] give column
      // 3.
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
  // An accepted file type has exactly four bytes, so an empty one means that the key was absent.
  if (FileType.empty())
    return Fail(FBase, nullptr, "no \"__data_type\"");
  return true;
}

// Adds a child to Node for each label and sets the struct id in passing. FileType is given for the
// top object alone; in a nested struct "__data_type" is a label like any other.
bool TJsonReader::ReadStructBody(od::object Obj, TGffField& Node, int Depth, std::string* FileType)
{
  if (Depth > static_cast<int>(GffJsonMaxDepth))
    return Fail(FLast, &Node, "nested too deep");
  for (auto Item : Obj) {
    od::field Field;
    if (const auto Code = std::move(Item).get(Field))
      return FailJson(Code, &Node);
    // Taken before unescaped_key, which consumes the key and leaves no raw key to point at.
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
      // Counted in bytes after conversion, trailing spaces included: "UTI " passes, "UTI" does
      // not.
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
    // Added before the label is checked, so that an error can carry the child's path. The type
    // stays gffINVALID until ReadField has read "type".
    TGffField* Child = Node.AddField(Label, gffINVALID);
    // Measured in Windows-1252 bytes: sixteen letters é take 32 bytes in the JSON text but 16
    // here, and pass.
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

// Reads 64 bits wide, so that the range is checked before the number is narrowed. The id is kept
// as its 32-bit pattern: 4294967295 and -1 both become -1.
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
  // Stays when no "__struct_id" follows. That key may stand here or inside the struct's value;
  // both set the same member, and the one read last wins.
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
      // ReadValue chooses by FieldType, which is not known yet. For {"value": 5, "type": "byte"}
      // this pass skips the 5 and notes the type, and the second pass below reads the 5 as a byte.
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
    // The rewind matters only for its error; the bool is not used. The other keys are passed over
    // this time, as their values were stored in the first pass.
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

// Reads the number as 64 bits, checks it against the range of Node's type and stores it with the
// matching Put method. Nothing is rounded or cut: 300 for a byte is an error.
bool TJsonReader::ReadInteger(od::value& Value, const char* At, TGffField& Node)
{
  const std::string_view Name = TypeNames[Node.FieldType];
  od::json_type Kind;
  if (const auto Code = Value.type().get(Kind))
    return FailJson(Code, &Node);
  if (Kind != od::json_type::number)
    return Fail(At, &Node, "the value of a " + std::string(Name) + " is a number");
  // Indexed by type id, in the order of TypeNames. The entries of dword64 are placeholders,
  // because its upper limit does not fit int64_t and it is handled apart below.
  static constexpr int64_t Low[] = {0, INT8_MIN, 0, INT16_MIN, 0, INT32_MIN, 0, INT64_MIN};
  static constexpr int64_t High[] = {UINT8_MAX, INT8_MAX, UINT16_MAX, INT16_MAX, UINT32_MAX, INT32_MAX, 0, INT64_MAX};
  const std::string OutOfRange = "the number is out of the range of a " + std::string(Name);
  // A number without a fraction or an exponent that does not read is too big.
  std::string_view Token = Value.raw_json_token();
  // The raw token can carry the white space behind it. What is left picks the message when parsing
  // fails: 1.5 and 1e3 are "not whole", a number of thirty digits is "out of the range".
  Token = Token.substr(0, Token.find_first_of(" \t\r\n"));
  const std::string NotWhole =
      Token.find_first_of(".eE") == std::string_view::npos ? OutOfRange : std::string("the number is not whole");
  if (Node.FieldType == gffDWORD64) {
    uint64_t N = 0;
    // Caught here so that a negative number is reported as out of range, whatever error the
    // unsigned read would give.
    if (*At == '-')
      return Fail(At, &Node, OutOfRange);
    if (const auto Code = Value.get_uint64().get(N))
      return Fail(At, &Node, Code == simdjson::NUMBER_OUT_OF_RANGE ? OutOfRange : NotWhole);
    // The bits are kept, not the sign: 18446744073709551615 is stored as -1.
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

// Converts a string value to Windows-1252 in Bytes. FEveryByte counts for these texts alone;
// labels and the file type are converted without it.
bool TJsonReader::ReadText(od::value& Value, const char* At, const TGffField& Node, std::string& Bytes)
{
  std::string_view Text;
  if (const auto Code = Value.get_string().get(Text))
    return Code == simdjson::INCORRECT_TYPE
               ? Fail(At, &Node, "the value of a " + std::string(TypeNames[Node.FieldType]) + " is a string")
               : FailJson(Code, &Node);
  uint32_t Bad = 0;
  if (!Utf8ToBytes(Text, Bytes, Bad, FEveryByte)) {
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
    // from_chars stops at the first character that is no digit, so End must be the end of the key:
    // "4" passes, "4x" does not. A number too big for int32_t comes back as an error code.
    const auto [End, Ec] = std::from_chars(Key.data(), Key.data() + Key.size(), Lang);
    if (Key.empty() || Ec != std::errc() || End != Key.data() + Key.size() || Lang < 0)
      return Fail(KeyAt, &Node, "the language key " + Quoted(Key) + " is no number");
    if (!ReadText(Field.value(), At, Node, FBytes))
      return false;
    TGffLocString& Loc = Node.LocString();
    // At the limit a language that already has a text can still be replaced, as that adds no
    // entry.
    if (Loc.Count() >= TGffLocString::MaxLanguages && Loc.GetString(Lang).empty())
      return Fail(KeyAt, &Node, "more than 256 languages");
    Loc.SetString(Lang, FBytes);
  }
  return true;
}

// Depth is that of the object holding the value; structs and lists count on from it.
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
      // Checked before the cast, since converting a double beyond the range of float is undefined:
      // 1e39 is refused here.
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
    // The limit holds for the converted bytes, not for the longer UTF-8 form.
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
      if (!DecodeBase64(Text, Node.Data.Void.Mutable()))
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
      // List elements are bare structs without "type" and "value", so the type is set here and
      // ReadField is passed by.
      TGffField* Struct = Node.AddField({}, gffStruct);
      Struct->StructId = -1;
      od::object Obj;
      if (const auto Code = Element.get_object().get(Obj))
        return Code == simdjson::INCORRECT_TYPE ? Fail(ElementAt, Struct, "an element of a list is an object")
                                                : FailJson(Code, Struct);
      // The array is a level of its own: for a list field at depth 2 the array is at 3 and its
      // elements at 4.
      if (!ReadStructBody(Obj, *Struct, Depth + 2, nullptr))
        return false;
    }
    return true;
  }
  default:
    return Fail(At, &Node, "no value");
  }
}

} // namespace

// Gives rcOK or the code of the error. A failed load leaves Gff as it was, because the new tree
// belongs to Root until the end and is freed with it.
TResultCode LoadGffJson(std::string_view Text, TGffFile& Gff, TGffJsonError* Error, TGffJsonTexts Texts)
{
  TGffJsonError Local;
  // Without an Error from the caller the local one is filled, so the reader needs no null checks.
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  // A byte order mark is no part of the JSON text.
  size_t Skipped = 0;
  if (Text.substr(0, 3) == "\xEF\xBB\xBF")
    Skipped = 3;
  // simdjson reads some bytes past the end of its input, which needs the padding. Body views this
  // copy, not Text, because the token pointers lie in it.
  const simdjson::padded_string Padded(Text.data() + Skipped, Text.size() - Skipped);
  const std::string_view Body(Padded.data(), Padded.size());
  od::parser Parser;
  od::document Doc;
  TJsonReader Reader(Body, Padded.data(), E, Texts == jtEveryByte);
  auto Root = std::make_unique<TGffField>();
  Root->FieldType = gffStruct;
  Root->StructId = -1;
  std::string FileType;
  if (const auto Code = Parser.iterate(Padded).get(Doc)) {
    E.Code = rcBadJson;
    // Errors found before reading starts, such as an unclosed string, have no token to point at
    // and are placed at the end of the text.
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
  // The root is owned through a plain pointer, so the old one is deleted before Root hands over
  // the new one.
  delete Gff.RootStruct;
  Gff.RootStruct = Root.release();
  Gff.FileType = FileType;
  Gff.Version = "V3.2";
  Gff.ReadMode = rmFull;
  Gff.JsonStrRefForm = Reader.Form;
  Gff.Loaded = true;
  return rcOK;
}
