#include "Class_GffJson.h"
#include "Class_GffJsonShared.h"

#include "Class_Stream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace GffJsonDetail;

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
  TJsonWriter(std::string& Out, TGffJsonStrRefForm Form, TGffJsonError& Error, bool EveryByte)
      : FOut(Out), FForm(Form), FError(Error), FEveryByte(EveryByte)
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
  static const char* Blank(int /*Level*/)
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
  bool FEveryByte;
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
  if (AppendJsonString(FOut, Bytes, Bad, FEveryByte))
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

TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonStrRefForm Form, TGffJsonError* Error,
                        const TGffField* Start, TGffJsonTexts Texts)
{
  TGffJsonError Local;
  TGffJsonError& E = Error ? *Error : Local;
  E = {};
  std::string Text;
  TJsonWriter Writer(Text, Form, E, Texts == jtEveryByte);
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
