// The values of a field: number texts, the raw stores, and the getters and
// setters with their conversions between a field's type and the caller's.
#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

// ---------------------------------------------------------------------------
// Number texts

namespace {

// The separator is returned as a string because a locale may use more than one byte for it, and as
// a copy because a later localeconv or setlocale call may overwrite the C library's buffer. It is
// never empty: an empty one would match at any position in TextToFloat.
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

// The whole trimmed text must be a number, with the locale's decimal separator and no grouping.
// Value is written only on success, so a caller may keep its old number on false. With a comma as
// separator, " +1,5e3 " is rebuilt as "1.5e3" and gives 1500.
bool TextToFloat(std::string_view Text, double& Value)
{
  Text = TrimBlanks(Text);
  const std::string Separator = DecimalSeparator();
  // Rebuilt in the "C" notation so the conversion does not depend on the locale.
  std::string Plain;
  size_t i = 0;
  // A leading plus is dropped rather than copied, since std::from_chars accepts only a minus
  // there.
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
    if (Text[i] == '-')
      Plain += '-';
    ++i;
  }
  // The texts FloatToText gives the non-numbers read back as them.
  const std::string_view Word = Text.substr(i);
  if (EqualsIgnoringAsciiCase(Word, "NAN") || EqualsIgnoringAsciiCase(Word, "INF")) {
    const double Special = AsciiUpper(Word[0]) == 'N' ? std::numeric_limits<double>::quiet_NaN()
                                                      : std::numeric_limits<double>::infinity();
    // Plain can hold nothing but the minus sign at this point, so it doubles as the sign flag.
    Value = Plain.empty() ? Special : -Special;
    return true;
  }
  // Digits counts both sides of the separator: "5," and ",5" pass under a comma locale, while a
  // lone sign or separator fails.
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
  // An out-of-range result is let through here because from_chars reports overflow and underflow
  // with the same code and leaves Result unset; the block below tells them apart.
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
      // An exponent too long even for a long is replaced by half the limit, which keeps its sign
      // and leaves room to add Lead without overflow.
      if (Parsed.ec != std::errc())
        Magnitude =
            Exp.front() == '-' ? std::numeric_limits<long>::min() / 2 : std::numeric_limits<long>::max() / 2;
    }
    const size_t IntEnd = Point == std::string::npos ? Mantissa.size() : Point;
    // Lead is the decimal exponent of the first nonzero digit before the written exponent is
    // added. In "-123.4e400", IntEnd is 4 and FirstDigit 1, so Lead is 2 and the sum 402. In
    // "0.001e-400", they are 1 and 4, so Lead is -3 and the sum -403.
    const long Lead = FirstDigit < IntEnd ? static_cast<long>(IntEnd - FirstDigit) - 1
                                          : -static_cast<long>(FirstDigit - IntEnd);
    const bool Negative = Mantissa.starts_with('-');
    if (FirstDigit != std::string_view::npos && Lead + Magnitude > 0) {
      // The largest doubles have 15-digit texts just above them; those
      // still read back as the number they were written from.
      std::string Significant;
      for (char C : Mantissa.substr(FirstDigit))
        if (IsDigit(C))
          Significant += C;
      // Trailing zeros must go before the comparison below, or the same number written with extra
      // zeros would count as larger.
      while (!Significant.empty() && Significant.back() == '0')
        Significant.pop_back();
      constexpr std::string_view LargestText = "179769313486232"; // FloatToText(DBL_MAX)
      // At equal exponents, comparing the digit strings as text orders them by value, since both
      // start at the first nonzero digit. "1.79769313486232E308" overflows but matches LargestText
      // and becomes the largest double; "1.8E308" gives "18", which sorts higher and is refused.
      if (Lead + Magnitude != std::numeric_limits<double>::max_exponent10 || Significant > LargestText)
        return false;
      Value = Negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
      return true;
    }
    Result = Negative ? -0.0 : 0.0;
  }
  Value = Result;
  return true;
}

// The result has at most 15 significant digits, so a double that needs 16 or 17 does not come back
// exactly. 1234.5 prints as "1.23450000000000e+03", which leaves the digits "12345" and exponent
// 3, and becomes "1234.5" with a point as separator.
std::string FloatToText(double Value)
{
  if (std::isnan(Value))
    return "NAN";
  if (std::isinf(Value))
    return Value < 0 ? "-INF" : "INF";
  // This also catches negative zero, which would otherwise be written as "-0".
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
  // Keeping only digits drops the separator that snprintf took from the locale, whatever its
  // length.
  for (char C : Sci.substr(0, EPos))
    if (IsDigit(C))
      Digits += C;
  int Exponent = 0;
  // The plus of the exponent is skipped because from_chars rejects it; a minus is left in place to
  // be parsed.
  std::from_chars(Sci.data() + EPos + (Sci[EPos + 1] == '+' ? 2 : 1), Sci.data() + Sci.size(), Exponent);
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();

  const std::string Separator = DecimalSeparator();
  std::string Out = Negative ? "-" : "";
  // Exponents from -5 to 14 are written out plainly, others in scientific form: 0.00001 stays
  // "0.00001", 0.000001 becomes "1E-6" and 10^15 becomes "1E15".
  if (Exponent >= 15 || Exponent < -5) {
    Out += Digits[0];
    if (Digits.size() > 1)
      Out += Separator + Digits.substr(1);
    Out += 'E';
    Out += std::to_string(Exponent);
  } else if (Exponent >= 0) {
    const size_t IntDigits = static_cast<size_t>(Exponent) + 1;
    // Zeros stripped above are restored up to the units place: 1500 has the digits "15" and four
    // integer places, so two zeros are added.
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

// Byte vectors become text byte for byte, without any conversion. Integers are widened to 64 bits
// first, so an unsigned 4000000000 keeps its value and an 8-bit number prints as a number.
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
// TGffField: values

// Num is little-endian whatever the host: the reader copies file bytes into it.
template <class T> T TGffField::ReadNum() const
{
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  U Bits = 0;
  // Only the first sizeof(T) bytes take part: as a uint16_t, the bytes 0x34 0x12 give 0x1234.
  for (size_t i = 0; i < sizeof(T); ++i)
    Bits |= static_cast<U>(static_cast<U>(Data.Num[i]) << (8 * i));
  return std::bit_cast<T>(Bits);
}

// The counterpart of ReadNum. Bytes past sizeof(T) keep their old content, so a value must be read
// back in the width it was written.
template <class T> void TGffField::WriteNum(T Value)
{
  using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                    std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
  const U Bits = std::bit_cast<U>(Value);
  for (size_t i = 0; i < sizeof(T); ++i)
    Data.Num[i] = static_cast<uint8_t>(Bits >> (8 * i));
}

// The Put methods from here to PutResRef neither check FieldType nor call NotifyChange. The caller
// sets the matching type, as ReadFields does while it builds the tree.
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

// Text beyond 16 bytes is cut off without an error; shorter and empty texts pass unchanged.
void TGffField::PutResRef(std::string_view Text)
{
  constexpr size_t MaxResRef = 16;
  Data.ResRef = Text.substr(0, MaxResRef);
}

// Default is returned for types without a value of their own, such as structs and lists. Floats
// are widened to double, so the numeric getters need to handle just integers and double.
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
  // Both 64-bit kinds come out signed: a gffDWORD64 with all bits set reads as -1.
  case gffDWORD64:
  case gffINT64:
    return ReadNum<int64_t>();
  case gffFLOAT:
    return static_cast<double>(ReadNum<float>());
  case gffDOUBLE:
    return ReadNum<double>();
  case gffString:
    return Data.Str.Get();
  case gffResRef:
    return Data.ResRef.str();
  case gffLocString:
    return LocString().GetDefault();
  case gffVoid:
    return Data.Void.Get();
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

// NaN fails both comparisons and so does not fit; callers rely on this test before casting to
// int64_t, which is undefined for values outside the range.
bool FitsInt64(double Rounded)
{
  // -2^63 is exact; 2^63 is the first double above the range.
  return Rounded >= -9223372036854775808.0 && Rounded < 9223372036854775808.0;
}

} // namespace

// The guard keeps texts, raw data and containers away from std::get<double> below, which would
// throw on them. Fractions are rounded before the range check: 2.5 gives 2, 3.5 gives 4, and
// 2147483647.5 rounds up out of range and throws.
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
  // The condition is written as a negated range so that NaN, which fails every comparison, throws
  // as well.
  if (!(Rounded >= -2147483648.0 && Rounded <= 2147483647.0))
    throw ERangeError("The value " + FloatToText(std::get<double>(Value)) +
                      " does not fit a 32-bit integer.");
  return static_cast<int32_t>(Rounded);
}

// Unlike GetAsInteger, this never throws for a large number but keeps the low 32 bits: -1 gives
// 4294967295 and 4294967297 gives 1.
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
  // The cast goes through int64_t because converting a negative double straight to an unsigned
  // type is undefined.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(Rounded)));
}

// Integers above 2^24 may lose their low digits: 16777217 becomes 16777216.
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

// The empty string passed as default makes structs, lists and invalid fields read as "".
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

// The switch looks at FieldType after Retype, so the store follows the type the field ends up
// with. Narrow types keep the low bytes without a range check: 300 in a gffBYTE is stored as 44.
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
    // A 64-bit number can take 20 characters, of which PutResRef keeps the first 16.
    PutResRef(std::to_string(Value));
    break;
  case gffLocString:
    LocString().SetDefault(std::to_string(Value));
    break;
  default:
    break;
  }
  // This runs for types that stored nothing, too.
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
    // The check must come before the cast. NaN fails it as well, leaving the old bytes in place,
    // though NotifyChange still follows.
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
    LocString().SetDefault(FloatToText(Value));
    break;
  default:
    break;
  }
  NotifyChange();
}

// Numeric types are parsed and handed to the numeric setters, which also notify. Text that does
// not parse leaves the stored number as it was. Lang matters only for gffLocString.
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
  // gffDWORD is parsed as 64 bits because its upper half, such as 4000000000, does not fit an
  // int32_t.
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
    LocString().SetString(Lang, Value);
    break;
  default:
    break;
  }
  // Numbers were already announced by SetAsInteger, SetAsInt64 or SetAsFloat; notifying here for
  // them would report one change twice.
  if (IsText())
    NotifyChange();
}

// Everything passes through text, so a double is first rounded to 15 digits: 0.30000000000000004
// is stored in a gffDOUBLE as 0.3.
void TGffField::SetAsVariant(const TGffVariant& Value, TGffVarType NewType, int32_t Lang)
{
  SetAsString(VariantToText(Value), Lang, NewType);
}
