#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

// ---------------------------------------------------------------------------
// TSmallString

TSmallString::TSmallString(TSmallString&& Other) noexcept
{
  std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
  FSize = Other.FSize;
  Other.FSize = 0;
  Other.FBuf[0] = '\0';
}

TSmallString& TSmallString::operator=(const TSmallString& Other)
{
  if (this != &Other)
    *this = Other.view();
  return *this;
}

TSmallString& TSmallString::operator=(TSmallString&& Other) noexcept
{
  if (this != &Other) {
    Release();
    std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
    FSize = Other.FSize;
    Other.FSize = 0;
    Other.FBuf[0] = '\0';
  }
  return *this;
}

TSmallString& TSmallString::operator=(std::string_view Text)
{
  // Text may point into this string: copy it before anything is released.
  TSmallString Copy(Text);
  return *this = std::move(Copy);
}

void TSmallString::clear() noexcept
{
  Release();
  FSize = 0;
  FBuf[0] = '\0';
}

void TSmallString::Init(std::string_view Text)
{
  if (Text.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("TSmallString: text too long");
  FSize = static_cast<uint32_t>(Text.size());
  if (FSize <= InlineCapacity) {
    if (FSize > 0)
      std::memcpy(FBuf, Text.data(), FSize);
    FBuf[FSize] = '\0';
    return;
  }
  char* Block = new char[FSize + 1];
  std::memcpy(Block, Text.data(), FSize);
  Block[FSize] = '\0';
  std::memcpy(FBuf, &Block, sizeof Block);
}

void TSmallString::Release() noexcept
{
  if (!IsInline())
    delete[] HeapPtr();
}

char* TSmallString::HeapPtr() const noexcept
{
  char* Block;
  std::memcpy(&Block, FBuf, sizeof Block);
  return Block;
}

std::ostream& operator<<(std::ostream& Out, const TSmallString& Text)
{
  return Out << Text.view();
}

// ---------------------------------------------------------------------------
// TGffLocString

int TGffLocString::IndexOfLang(int32_t Lang) const
{
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Lang == Lang)
      return static_cast<int>(i);
  return -1;
}

std::string TGffLocString::GetString(int32_t Lang) const
{
  if (Lang == -1)
    return GetDefault();
  const int Index = IndexOfLang(Lang);
  return Index < 0 ? std::string() : FEntries[static_cast<size_t>(Index)].Text;
}

void TGffLocString::SetString(int32_t Lang, std::string_view Text)
{
  const int Index = IndexOfLang(Lang);
  if (Text.empty()) {
    if (Index >= 0)
      FEntries.erase(FEntries.begin() + Index);
  } else if (Index >= 0) {
    FEntries[static_cast<size_t>(Index)].Text.assign(Text);
  } else {
    FEntries.push_back(TGffLocEntry{Lang, std::string(Text)});
  }
}

void TGffLocString::AddString(std::string_view Text, int32_t Lang)
{
  if (Count() == MaxLanguages)
    throw ERangeError("Only a maximum of " + std::to_string(MaxLanguages) +
                      " languages in any LocString is supported.");
  SetString(Lang, Text);
}

std::string TGffLocString::GetByIndex(int Index) const
{
  if (Index < 0 || Index >= Count())
    return std::string();
  return FEntries[static_cast<size_t>(Index)].Text;
}

void TGffLocString::SetByIndex(int Index, std::string_view Text)
{
  if (Index < 0 || Index >= Count())
    return;
  if (Text.empty())
    FEntries.erase(FEntries.begin() + Index);
  else
    FEntries[static_cast<size_t>(Index)].Text.assign(Text);
}

int32_t TGffLocString::GetLanguage(int Index) const
{
  if (Index < 0 || Index >= Count())
    return -1;
  return FEntries[static_cast<size_t>(Index)].Lang;
}

void TGffLocString::Assign(const TGffLocString& Source)
{
  if (&Source == this)
    return;
  StrRef = Source.StrRef;
  Clear();
  for (const TGffLocEntry& Entry : Source.FEntries)
    AddString(Entry.Text, Entry.Lang);
}

// ---------------------------------------------------------------------------
// Number texts

namespace {

std::string DecimalSeparator()
{
  const std::lconv* Conv = std::localeconv();
  if (Conv == nullptr || Conv->decimal_point == nullptr || Conv->decimal_point[0] == '\0')
    return ".";
  return Conv->decimal_point;
}

bool IsBlank(char C)
{
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f' || C == '\v';
}

std::string_view TrimBlanks(std::string_view Text)
{
  while (!Text.empty() && IsBlank(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back()))
    Text.remove_suffix(1);
  return Text;
}

bool IsDigit(char C)
{
  return C >= '0' && C <= '9';
}

} // namespace

bool TextToFloat(std::string_view Text, double& Value)
{
  Text = TrimBlanks(Text);
  const std::string Separator = DecimalSeparator();
  // Rebuilt in the "C" notation so the conversion does not depend on the locale.
  std::string Plain;
  size_t i = 0;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
    if (Text[i] == '-')
      Plain += '-';
    ++i;
  }
  int Digits = 0;
  while (i < Text.size() && IsDigit(Text[i])) {
    Plain += Text[i++];
    ++Digits;
  }
  if (Text.substr(i).starts_with(Separator)) {
    i += Separator.size();
    Plain += '.';
    while (i < Text.size() && IsDigit(Text[i])) {
      Plain += Text[i++];
      ++Digits;
    }
  }
  if (Digits == 0)
    return false;
  if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    Plain += 'e';
    ++i;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-'))
      Plain += Text[i++];
    int ExpDigits = 0;
    while (i < Text.size() && IsDigit(Text[i])) {
      Plain += Text[i++];
      ++ExpDigits;
    }
    if (ExpDigits == 0)
      return false;
  }
  if (i != Text.size())
    return false;
  double Result = 0;
  const char* End = Plain.data() + Plain.size();
  const auto [Ptr, Error] = std::from_chars(Plain.data(), End, Result);
  if (Ptr != End || (Error != std::errc() && Error != std::errc::result_out_of_range))
    return false;
  if (Error == std::errc::result_out_of_range) {
    // Underflow reads as zero; an overflow is no number of this type. Which
    // one it was follows from the decimal exponent of the first digit.
    const size_t Point = Plain.find('.');
    const size_t ExpPos = Plain.find('e');
    const std::string_view Mantissa = std::string_view(Plain).substr(0, ExpPos);
    const size_t FirstDigit = Mantissa.find_first_of("123456789");
    long Magnitude = 0;
    if (ExpPos != std::string::npos) {
      std::string_view Exp = std::string_view(Plain).substr(ExpPos + 1);
      if (!Exp.empty() && Exp.front() == '+')
        Exp.remove_prefix(1);
      const auto Parsed = std::from_chars(Exp.data(), Exp.data() + Exp.size(), Magnitude);
      if (Parsed.ec != std::errc())
        Magnitude =
            Exp.front() == '-' ? std::numeric_limits<long>::min() / 2 : std::numeric_limits<long>::max() / 2;
    }
    const size_t IntEnd = Point == std::string::npos ? Mantissa.size() : Point;
    const long Lead = FirstDigit < IntEnd ? static_cast<long>(IntEnd - FirstDigit) - 1
                                          : -static_cast<long>(FirstDigit - IntEnd);
    if (FirstDigit != std::string_view::npos && Lead + Magnitude > 0)
      return false;
    Result = Mantissa.starts_with('-') ? -0.0 : 0.0;
  }
  Value = Result;
  return true;
}

std::string FloatToText(double Value)
{
  if (std::isnan(Value))
    return "NAN";
  if (std::isinf(Value))
    return Value < 0 ? "-INF" : "INF";
  if (Value == 0)
    return "0";

  // 15 significant digits, rounded once; the exponent is that of the rounded value.
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%.14e", Value);
  std::string_view Sci(Buf);
  const bool Negative = Sci.front() == '-';
  if (Negative)
    Sci.remove_prefix(1);
  const size_t EPos = Sci.find('e');
  std::string Digits;
  for (char C : Sci.substr(0, EPos))
    if (IsDigit(C))
      Digits += C;
  int Exponent = 0;
  std::from_chars(Sci.data() + EPos + (Sci[EPos + 1] == '+' ? 2 : 1), Sci.data() + Sci.size(), Exponent);
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();

  const std::string Separator = DecimalSeparator();
  std::string Out = Negative ? "-" : "";
  if (Exponent >= 15 || Exponent < -5) {
    Out += Digits[0];
    if (Digits.size() > 1)
      Out += Separator + Digits.substr(1);
    Out += 'E';
    Out += std::to_string(Exponent);
  } else if (Exponent >= 0) {
    const size_t IntDigits = static_cast<size_t>(Exponent) + 1;
    if (Digits.size() <= IntDigits) {
      Out += Digits + std::string(IntDigits - Digits.size(), '0');
    } else {
      Out += Digits.substr(0, IntDigits) + Separator + Digits.substr(IntDigits);
    }
  } else {
    Out += "0" + Separator + std::string(static_cast<size_t>(-Exponent - 1), '0') + Digits;
  }
  return Out;
}

std::string VariantToText(const TGffVariant& Value)
{
  return std::visit(
      [](const auto& V) -> std::string {
        using T = std::decay_t<decltype(V)>;
        if constexpr (std::is_same_v<T, std::string>)
          return V;
        else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
          return std::string(V.begin(), V.end());
        else if constexpr (std::is_same_v<T, double>)
          return FloatToText(V);
        else
          return std::to_string(static_cast<int64_t>(V));
      },
      Value);
}

// ---------------------------------------------------------------------------
// TGffField: tree

TGffField::TGffField(std::string_view Label, TGffField* Parent) : Label(Label)
{
  if (Parent != nullptr)
    SetParent(Parent);
}

TGffField::~TGffField()
{
  // Observers see the node whole and still linked.
  try {
    NotifyDestroy();
  } catch (const std::exception& Error) {
    ReportDestructorAssertion(Error.what(), __FILE__, __LINE__);
  } catch (...) {
    ReportDestructorAssertion("An OnDestroy observer raised an error.", __FILE__, __LINE__);
  }
  Clear();
  if (FParent != nullptr)
    SetParent(nullptr);
  Data.LocString.Clear();
  std::string().swap(Data.Str);
  std::vector<uint8_t>().swap(Data.Void);
  Data.ResRef.clear();
  // OnChange, then OnDestroy, go with the members; one with observers left
  // reports through the destructor assertion handler.
}

TGffField* TGffField::AddField(std::string_view Label, TGffVarType FieldType)
{
  TGffField* Field = new TGffField(Label, this);
  Field->FieldType = FieldType;
  return Field;
}

void TGffField::SetParent(TGffField* NewParent)
{
  if (NewParent == nullptr) {
    if (FParent == nullptr)
      return;
    if (FPrevSibling != nullptr)
      FPrevSibling->FNextSibling = FNextSibling;
    else
      FParent->FFirstChild = FNextSibling;
    if (FNextSibling != nullptr)
      FNextSibling->FPrevSibling = FPrevSibling;
    else
      FParent->FLastChild = FPrevSibling;
    --FParent->FCount;
    FParent = nullptr;
    FPrevSibling = nullptr;
    FNextSibling = nullptr;
    return;
  }
  KOVA_ASSERT(FParent == nullptr, "The field is already linked to a parent.");
  for (const TGffField* Up = NewParent; Up != nullptr; Up = Up->FParent)
    KOVA_ASSERT(Up != this, "A field cannot become a child of its own subtree.");
  FParent = NewParent;
  FPrevSibling = NewParent->FLastChild;
  FNextSibling = nullptr;
  if (FPrevSibling != nullptr)
    FPrevSibling->FNextSibling = this;
  else
    NewParent->FFirstChild = this;
  NewParent->FLastChild = this;
  ++NewParent->FCount;
}

void TGffField::Clear()
{
  while (FLastChild != nullptr)
    delete FLastChild;
}

TGffField* TGffField::GetChild(int32_t Index) const
{
  if (FCount == 0 || static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount))
    return nullptr;
  // Walking from the nearer end finds the same child.
  if (Index < FCount / 2) {
    TGffField* Child = FFirstChild;
    for (int32_t i = 0; i < Index; ++i)
      Child = Child->FNextSibling;
    return Child;
  }
  TGffField* Child = FLastChild;
  for (int32_t i = FCount - 1; i > Index; --i)
    Child = Child->FPrevSibling;
  return Child;
}

int32_t TGffField::GetIndex() const
{
  if (FPrevSibling == nullptr || FParent == nullptr)
    return 0;
  if (FNextSibling == nullptr)
    return FParent->FCount - 1;
  int32_t Index = 0;
  for (const TGffField* Sibling = FPrevSibling; Sibling != nullptr; Sibling = Sibling->FPrevSibling)
    ++Index;
  return Index;
}

int32_t TGffField::GetDepth() const
{
  int32_t Depth = 0;
  for (const TGffField* Up = FParent; Up != nullptr; Up = Up->FParent)
    ++Depth;
  return Depth;
}

std::string TGffField::GetPath() const
{
  if (FParent == nullptr)
    return "@";
  // Built from the root down without recursion: trees of damaged files can be deep.
  std::vector<const TGffField*> Chain;
  for (const TGffField* Node = this; Node->FParent != nullptr; Node = Node->FParent)
    Chain.push_back(Node);
  std::string Path(Chain.back()->Label.view());
  for (size_t i = Chain.size() - 1; i-- > 0;) {
    const TGffField* Node = Chain[i];
    if (Node->FieldType == gffStruct) {
      Path += "/[";
      Path += std::to_string(Node->GetIndex());
      Path += ']';
    } else {
      Path += '/';
      Path += Node->Label.view();
    }
  }
  return Path;
}

TGffField* TGffField::GetNext() const
{
  if (FFirstChild != nullptr)
    return FFirstChild;
  for (const TGffField* Node = this; Node != nullptr; Node = Node->FParent)
    if (Node->FNextSibling != nullptr)
      return Node->FNextSibling;
  return nullptr;
}

TGffField* TGffField::GetPrev() const
{
  if (FPrevSibling == nullptr)
    return FParent;
  TGffField* Node = FPrevSibling;
  while (Node->FLastChild != nullptr)
    Node = Node->FLastChild;
  return Node;
}

namespace {

TGffField* SearchChildren(const TGffField* Parent, std::string_view Name, TGffVarType Type)
{
  for (TGffField* Child = Parent->FirstChild(); Child != nullptr; Child = Child->NextSibling())
    if ((Type == gffANY || Child->FieldType == Type) && EqualsIgnoringAsciiCase(Child->Label.view(), Name))
      return Child;
  return nullptr;
}

} // namespace

TGffField* TGffField::FindField(std::string_view Name, TGffVarType Type, bool Recursive) const
{
  if (Name.empty() || FCount == 0 || !IsLookupFilter(Type))
    return nullptr;

  const size_t Open = Name.find('[');
  const size_t Close = Name.find(']');
  const bool HasIndexText = Open != std::string_view::npos && Close != std::string_view::npos && Close > Open;
  std::string_view SearchName = Name;
  TGffField* Result = nullptr;
  bool Indexed = false;
  if (HasIndexText) {
    const std::string_view IndexText = Name.substr(Open + 1, Close - Open - 1);
    SearchName = Name.substr(0, Open);
    int32_t Index = -1;
    Indexed = IndexText == "_" || TextToInt(IndexText, Index);
    if (Indexed) {
      if (Index < -1)
        Index = 0;
      else if (Index == -1)
        Index = FCount - 1;
      if (Index >= FCount)
        return nullptr;
      TGffField* Chosen = GetChild(Index);
      if (SearchName.empty())
        return Chosen;
      Result = SearchChildren(Chosen, SearchName, Type);
    }
  }
  if (!Indexed) {
    // A plain label asked of a list means a field of its first element.
    const TGffField* Candidates = (FieldType == gffList) ? FFirstChild : this;
    Result = SearchChildren(Candidates, SearchName, Type);
  }

  if (Result == nullptr && Recursive)
    for (const TGffField* Child = FFirstChild; Child != nullptr && Result == nullptr;
         Child = Child->FNextSibling)
      Result = Child->FindField(Name, Type, true);
  return Result;
}

bool TGffField::IsFieldEntry() const
{
  return IsValid() && !(FieldType == gffStruct && Label.empty());
}

void TGffField::NotifyChange()
{
  OnChange.Notify(this);
}

void TGffField::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

// ---------------------------------------------------------------------------
// TGffField: meta-properties

std::string TGffField::GetMeta(std::string_view Name) const
{
  if (!IsValid())
    return std::string();
  const auto Bool = [](bool Value) { return std::string(Value ? "True" : "False"); };
  const auto PathOf = [](const TGffField* Node) { return Node != nullptr ? Node->GetPath() : std::string(); };
  const bool IsLoc = FieldType == gffLocString;

  if (Name == "count")
    return std::to_string(IsLoc ? Data.LocString.Count() : FCount);
  if (Name == "haschildren")
    return Bool(IsLoc ? Data.LocString.Count() > 0 : HasChildren());
  if (Name == "haslangs")
    return IsLoc ? Bool(Data.LocString.Count() > 0) : std::string();
  if (Name == "strref")
    return IsLoc ? std::to_string(Data.LocString.StrRef) : std::string();
  if (Name == "type")
    return GffTypeName(FieldType, true);
  if (Name == "name")
    return Label.str();
  if (Name == "index")
    return std::to_string(GetIndex());
  if (Name == "depth")
    return std::to_string(GetDepth());
  if (Name == "id")
    return std::to_string(StructId);
  if (Name == "path")
    return GetPath();
  if (Name == "hasparent")
    return Bool(FParent != nullptr);
  if (Name == "parent")
    return PathOf(FParent);
  if (Name == "parentindex")
    return FParent != nullptr ? std::to_string(FParent->GetIndex()) : std::string();
  if (Name == "firstchild")
    return PathOf(FFirstChild);
  if (Name == "lastchild")
    return PathOf(FLastChild);
  if (Name == "next")
    return PathOf(GetNext());
  if (Name == "previous")
    return PathOf(GetPrev());
  if (Name == "hasnext")
    return Bool(GetNext() != nullptr);
  if (Name == "hasprevious")
    return Bool(GetPrev() != nullptr);
  if (Name == "nextsibling")
    return PathOf(FNextSibling);
  if (Name == "prevsibling")
    return PathOf(FPrevSibling);
  if (Name == "hasnextsib")
    return Bool(FNextSibling != nullptr);
  if (Name == "hasprevsib")
    return Bool(FPrevSibling != nullptr);
  return std::string();
}

// ---------------------------------------------------------------------------
// TGffField: values

// Num is little-endian whatever the host: the reader copies file bytes into it.
template <class T> T TGffField::ReadNum() const
{
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  U Bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    Bits |= static_cast<U>(static_cast<U>(Data.Num[i]) << (8 * i));
  return std::bit_cast<T>(Bits);
}

template <class T> void TGffField::WriteNum(T Value)
{
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  const U Bits = std::bit_cast<U>(Value);
  for (size_t i = 0; i < sizeof(T); ++i)
    Data.Num[i] = static_cast<uint8_t>(Bits >> (8 * i));
}

void TGffField::PutByte(uint8_t Value)
{
  WriteNum(Value);
}
void TGffField::PutChar(int8_t Value)
{
  WriteNum(Value);
}
void TGffField::PutWord(uint16_t Value)
{
  WriteNum(Value);
}
void TGffField::PutShort(int16_t Value)
{
  WriteNum(Value);
}
void TGffField::PutDWord(uint32_t Value)
{
  WriteNum(Value);
}
void TGffField::PutInt(int32_t Value)
{
  WriteNum(Value);
}
void TGffField::PutInt64(int64_t Value)
{
  WriteNum(Value);
}
void TGffField::PutFloat(float Value)
{
  WriteNum(Value);
}
void TGffField::PutDouble(double Value)
{
  WriteNum(Value);
}

void TGffField::PutResRef(std::string_view Text)
{
  constexpr size_t MaxResRef = 16;
  Data.ResRef = Text.substr(0, MaxResRef);
}

TGffVariant TGffField::GetAsVariant(const TGffVariant& Default) const
{
  switch (FieldType) {
  case gffBYTE:
    return ReadNum<uint8_t>();
  case gffCHAR:
    return ReadNum<int8_t>();
  case gffWORD:
    return ReadNum<uint16_t>();
  case gffSHORT:
    return ReadNum<int16_t>();
  case gffDWORD:
    return ReadNum<uint32_t>();
  case gffINT:
    return ReadNum<int32_t>();
  case gffDWORD64:
  case gffINT64:
    return ReadNum<int64_t>();
  case gffFLOAT:
    return static_cast<double>(ReadNum<float>());
  case gffDOUBLE:
    return ReadNum<double>();
  case gffString:
    return Data.Str;
  case gffResRef:
    return Data.ResRef.str();
  case gffLocString:
    return Data.LocString.GetDefault();
  case gffVoid:
    return Data.Void;
  default:
    return Default;
  }
}

namespace {

// The signed 64-bit value of an integer kind; false for every other type.
bool IntegerValue(const TGffVariant& Value, int64_t& Out)
{
  return std::visit(
      [&Out](const auto& V) {
        using T = std::decay_t<decltype(V)>;
        if constexpr (std::is_integral_v<T>) {
          Out = static_cast<int64_t>(V);
          return true;
        } else {
          return false;
        }
      },
      Value);
}

// Halves go to the even neighbour (the default rounding mode of the FPU).
double RoundHalfEven(double Value)
{
  return std::nearbyint(Value);
}

bool FitsInt64(double Rounded)
{
  // -2^63 is exact; 2^63 is the first double above the range.
  return Rounded >= -9223372036854775808.0 && Rounded < 9223372036854775808.0;
}

} // namespace

int32_t TGffField::GetAsInteger() const
{
  if (!IsValid() || IsText() || FieldType >= gffVoid)
    return -1;
  const TGffVariant Value = GetAsVariant();
  int64_t Int;
  if (IntegerValue(Value, Int)) {
    if (Int < std::numeric_limits<int32_t>::min() || Int > std::numeric_limits<int32_t>::max())
      throw ERangeError("The value " + VariantToText(Value) + " does not fit a 32-bit integer.");
    return static_cast<int32_t>(Int);
  }
  const double Rounded = RoundHalfEven(std::get<double>(Value));
  if (!(Rounded >= -2147483648.0 && Rounded <= 2147483647.0))
    throw ERangeError("The value " + FloatToText(std::get<double>(Value)) +
                      " does not fit a 32-bit integer.");
  return static_cast<int32_t>(Rounded);
}

uint32_t TGffField::GetAsDWord() const
{
  if (!IsValid() || IsText() || FieldType >= gffVoid)
    return 0;
  const TGffVariant Value = GetAsVariant();
  int64_t Int;
  if (IntegerValue(Value, Int))
    return static_cast<uint32_t>(static_cast<uint64_t>(Int));
  const double Rounded = RoundHalfEven(std::get<double>(Value));
  // Beyond the 64-bit range there is no low word to give.
  if (!FitsInt64(Rounded))
    return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(Rounded)));
}

float TGffField::GetAsFloat() const
{
  if (!IsValid() || IsText() || FieldType >= gffVoid)
    return 0;
  const TGffVariant Value = GetAsVariant();
  int64_t Int;
  if (IntegerValue(Value, Int))
    return static_cast<float>(Int);
  return static_cast<float>(std::get<double>(Value));
}

std::string TGffField::GetAsString() const
{
  if (FieldType == gffVoid)
    return std::string(Data.Void.begin(), Data.Void.end());
  return VariantToText(GetAsVariant(std::string()));
}

void TGffField::SetAsInteger(int32_t Value, TGffVarType NewType)
{
  // Widening with the sign keeps every low byte and the decimal text as they
  // are, so the 64-bit store is the 32-bit store for every type.
  SetAsInt64(Value, NewType);
}

void TGffField::SetAsInt64(int64_t Value, TGffVarType NewType)
{
  Retype(NewType);
  switch (FieldType) {
  case gffBYTE:
  case gffCHAR:
    WriteNum(static_cast<uint8_t>(Value));
    break;
  case gffWORD:
  case gffSHORT:
    WriteNum(static_cast<uint16_t>(Value));
    break;
  case gffDWORD:
  case gffINT:
    WriteNum(static_cast<uint32_t>(static_cast<uint64_t>(Value)));
    break;
  case gffDWORD64:
  case gffINT64:
    WriteNum(Value);
    break;
  case gffFLOAT:
    WriteNum(static_cast<float>(Value));
    break;
  case gffDOUBLE:
    WriteNum(static_cast<double>(Value));
    break;
  case gffString:
    PutString(std::to_string(Value));
    break;
  case gffResRef:
    PutResRef(std::to_string(Value));
    break;
  case gffLocString:
    Data.LocString.SetDefault(std::to_string(Value));
    break;
  default:
    break;
  }
  NotifyChange();
}

void TGffField::SetAsFloat(double Value, TGffVarType NewType)
{
  Retype(NewType);
  switch (FieldType) {
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffDWORD:
  case gffINT:
  case gffDWORD64:
  case gffINT64: {
    // Rounded like the getters round; a value beyond 64 bits stores nothing.
    const double Rounded = RoundHalfEven(Value);
    if (FitsInt64(Rounded)) {
      const TGffVarType Kind = FieldType;
      const int64_t Int = static_cast<int64_t>(Rounded);
      if (Kind == gffBYTE || Kind == gffCHAR)
        WriteNum(static_cast<uint8_t>(static_cast<uint64_t>(Int)));
      else if (Kind == gffWORD || Kind == gffSHORT)
        WriteNum(static_cast<uint16_t>(static_cast<uint64_t>(Int)));
      else if (Kind == gffDWORD || Kind == gffINT)
        WriteNum(static_cast<uint32_t>(static_cast<uint64_t>(Int)));
      else
        WriteNum(Int);
    }
    break;
  }
  case gffFLOAT:
    WriteNum(static_cast<float>(Value));
    break;
  case gffDOUBLE:
    WriteNum(Value);
    break;
  case gffString:
    PutString(FloatToText(Value));
    break;
  case gffResRef:
    PutResRef(FloatToText(Value));
    break;
  case gffLocString:
    Data.LocString.SetDefault(FloatToText(Value));
    break;
  default:
    break;
  }
  NotifyChange();
}

void TGffField::SetAsString(std::string_view Value, int32_t Lang, TGffVarType NewType)
{
  Retype(NewType);
  switch (FieldType) {
  case gffBYTE:
  case gffCHAR:
  case gffWORD:
  case gffSHORT:
  case gffINT: {
    int32_t Int;
    if (TextToInt(Value, Int))
      SetAsInteger(Int);
    break;
  }
  case gffDWORD:
  case gffDWORD64:
  case gffINT64: {
    int64_t Int;
    if (TextToInt64(Value, Int))
      SetAsInt64(Int);
    break;
  }
  case gffFLOAT:
  case gffDOUBLE: {
    double Float;
    if (TextToFloat(Value, Float))
      SetAsFloat(Float);
    break;
  }
  case gffString:
    PutString(Value);
    break;
  case gffResRef:
    PutResRef(Value);
    break;
  case gffLocString:
    Data.LocString.SetString(Lang, Value);
    break;
  default:
    break;
  }
  if (IsText())
    NotifyChange();
}

void TGffField::SetAsVariant(const TGffVariant& Value, TGffVarType NewType, int32_t Lang)
{
  SetAsString(VariantToText(Value), Lang, NewType);
}
