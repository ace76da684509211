// The shared declarations: the resource type table, the name tables of the
// two enumerations, and the detection of a file's kind from its first bytes.
//
// A GFF or ERF file begins with a four-character signature ("DLG ", "MOD ")
// and a four-character version ("V3.2", "V1.0"). The signature is matched
// against the names of TKovaFileType, so those names are data. A file whose
// signature names no kind is still recognised by its layout: a GFF header
// ends with the offset and size of its last section, whose sum is the file
// size; an ERF header carries 116 reserved zero bytes from offset 44 on.
#include "Header_KovaTypes.h"

#include "Class_Stream.h"
#include "Header_Bytes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Each name is made from the enumerator itself, and the static_asserts below
// check that row i holds ordinal i, so the table and the enumeration cannot
// drift apart.
struct TFileTypeName
{
  TKovaFileType Kind;
  const char* Name;
};
#define KOVA_FT(Member)                                                                                      \
  TFileTypeName                                                                                              \
  {                                                                                                          \
    Member, #Member                                                                                          \
  }
// Row position is the ordinal: KovaFileTypeName indexes this table directly, while
// FileTypeFromSignature searches its names. A row left out at the end would be zero-filled, and
// the order check below would catch it, since its ordinal 0 would not match its position.
constexpr std::array<TFileTypeName, KovaFileTypeCount> FileTypeNames{{
    KOVA_FT(ftUnknown), KOVA_FT(ftNested), KOVA_FT(ftXML), KOVA_FT(ftText), KOVA_FT(ftGFF),
    KOVA_FT(ftITP),     KOVA_FT(ftBIC),    KOVA_FT(ftDLG), KOVA_FT(ftGIT),  KOVA_FT(ftFAC),
    KOVA_FT(ftIFO),     KOVA_FT(ftUTI),    KOVA_FT(ftUTC), KOVA_FT(ftUTT),  KOVA_FT(ftUTS),
    KOVA_FT(ftUTE),     KOVA_FT(ftUTD),    KOVA_FT(ftUTP), KOVA_FT(ftUTM),  KOVA_FT(ftUTW),
    KOVA_FT(ftERF),     KOVA_FT(ftSAV),    KOVA_FT(ftHAK), KOVA_FT(ftNWM),  KOVA_FT(ftMOD),
}};
#undef KOVA_FT

struct TVarTypeName
{
  TGffVarType Type;
  const char* Name;
};
#define KOVA_GT(Member)                                                                                      \
  TVarTypeName                                                                                               \
  {                                                                                                          \
    Member, #Member                                                                                          \
  }
constexpr std::array<TVarTypeName, GffVarTypeCount> VarTypeNames{{
    KOVA_GT(gffBYTE),   KOVA_GT(gffCHAR),    KOVA_GT(gffWORD),        KOVA_GT(gffSHORT),   KOVA_GT(gffDWORD),
    KOVA_GT(gffINT),    KOVA_GT(gffDWORD64), KOVA_GT(gffINT64),       KOVA_GT(gffFLOAT),   KOVA_GT(gffDOUBLE),
    KOVA_GT(gffString), KOVA_GT(gffResRef),  KOVA_GT(gffLocString),   KOVA_GT(gffVoid),    KOVA_GT(gffStruct),
    KOVA_GT(gffList),   KOVA_GT(gffANY),     KOVA_GT(gffUNSPECIFIED), KOVA_GT(gffINVALID),
}};
#undef KOVA_GT

// Evaluated at compile time by the static_asserts below. The twin template differs only in the
// member it reads, Kind here and Type there.
template <typename Table> constexpr bool RowsInOrdinalOrder(const Table& Rows)
{
  for (size_t i = 0; i < Rows.size(); ++i)
    if (static_cast<size_t>(Rows[i].Kind) != i)
      return false;
  return true;
}
template <typename Table> constexpr bool TypeRowsInOrdinalOrder(const Table& Rows)
{
  for (size_t i = 0; i < Rows.size(); ++i)
    if (static_cast<size_t>(Rows[i].Type) != i)
      return false;
  return true;
}
static_assert(RowsInOrdinalOrder(FileTypeNames), "FileTypeNames must list TKovaFileType in ordinal order");
static_assert(TypeRowsInOrdinalOrder(VarTypeNames), "VarTypeNames must list TGffVarType in ordinal order");
// The file formats fix these ordinals: type ids are stored into fields
// unchanged, and the kind ranges decide GFF versus container.
static_assert(ftGFF == 4 && ftUTW == 19 && ftERF == 20 && ftMOD == 24);
// These bounds carry the range tests of the header: IsValidType ends at gffList and IsLookupFilter
// at gffANY.
static_assert(gffList == 15 && gffANY == 16 && gffINVALID == 18);

struct TResultCodeName
{
  TResultCode Code;
  const char* Name;
};
#define KOVA_RC(Member)                                                                                      \
  TResultCodeName                                                                                            \
  {                                                                                                          \
    Member, #Member                                                                                          \
  }
// The codes have gaps, so this table is searched rather than indexed and its row order is free. No
// static_assert guards it: a code added to the enumeration without a row here is reported as
// "rc?".
constexpr TResultCodeName ResultCodeNames[] = {
    KOVA_RC(rcNoStream),       KOVA_RC(rcOK),
    KOVA_RC(rcNoFile),         KOVA_RC(rcUnknownKind),
    KOVA_RC(rcFileError),      KOVA_RC(rcNotFound),
    KOVA_RC(rcNotContainer),   KOVA_RC(rcNotGff),
    KOVA_RC(rcTruncated),      KOVA_RC(rcBadFieldCount),
    KOVA_RC(rcBadStructIndex), KOVA_RC(rcBadFieldIndex),
    KOVA_RC(rcBadLabelIndex),  KOVA_RC(rcBadDataOffset),
    KOVA_RC(rcBadListOffset),  KOVA_RC(rcBadLocString),
    KOVA_RC(rcBadResName),     KOVA_RC(rcBadJson),
    KOVA_RC(rcUnstorableText), KOVA_RC(rcNotTlk),
    KOVA_RC(rcBadStringCount), KOVA_RC(rcBadStringEntry),
};
#undef KOVA_RC

// A fixed set instead of std::isspace, whose answer depends on the locale and which must not be
// given a negative char.
bool IsBlankChar(char C)
{
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f' || C == '\v';
}

// Reads sign and digits into a 64-bit magnitude; hexadecimal after $ or 0x.
// Hexadecimal text is a bit pattern: it may fill all bits of the target.
bool ParseInteger(std::string_view Text, bool& Negative, uint64_t& Magnitude, bool& Hex)
{
  // Only leading blanks are skipped; a trailing one makes the final check fail.
  while (!Text.empty() && IsBlankChar(Text.front()))
    Text.remove_prefix(1);
  Negative = false;
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  Hex = false;
  // The prefix is removed here because std::from_chars does not accept one, even in base 16. It
  // follows the sign, so "-$10" is valid and "$-10" is not.
  if (!Text.empty() && Text.front() == '$') {
    Hex = true;
    Text.remove_prefix(1);
  } else if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Hex = true;
    Text.remove_prefix(2);
  }
  // Refuses a text with no digits, such as "-" or "0x".
  if (Text.empty())
    return false;
  const char* End = Text.data() + Text.size();
  // The target is unsigned, so a second sign as in "--5" is refused. More than 64 bits gives an
  // error too, and Magnitude is then left unset.
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Magnitude, Hex ? 16 : 10);
  // The parse must have used up the whole text: "12abc" stops at the "a" and fails.
  return Error == std::errc() && Ptr == End;
}

} // namespace

std::string AsciiLowerText(std::string_view Text)
{
  std::string Out(Text);
  for (char& C : Out)
    C = AsciiLower(C);
  return Out;
}

std::string AsciiUpperText(std::string_view Text)
{
  std::string Out(Text);
  for (char& C : Out)
    C = AsciiUpper(C);
  return Out;
}

bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B)
{
  // Must come first, because the loop indexes B by the length of A.
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiLower(A[i]) != AsciiLower(B[i]))
      return false;
  return true;
}

// Searched in both directions, so ids and extensions must each stay unique, and extensions upper
// case, as ExtToResType raises its argument before comparing. The number of rows must equal
// ResTypeCount: a spare row would hold a null Ext, which the string comparison cannot take. The
// last row is the pair both lookups fall back to.
const std::array<TResTypeRec, ResTypeCount> ResTypes{{
    {"RES", 0},    {"BMP", 1},    {"MVE", 2},    {"TGA", 3},      {"WAV", 4},    {"PLT", 6},    {"INI", 7},
    {"BMU", 8},    {"MPG", 9},    {"TXT", 10},   {"PLH", 2000},   {"TEX", 2001}, {"MDL", 2002}, {"THG", 2003},
    {"FNT", 2005}, {"LUA", 2007}, {"SLT", 2008}, {"NSS", 2009},   {"NCS", 2010}, {"MOD", 2011}, {"ARE", 2012},
    {"SET", 2013}, {"IFO", 2014}, {"BIC", 2015}, {"WOK", 2016},   {"2DA", 2017}, {"TLK", 2018}, {"TXI", 2022},
    {"GIT", 2023}, {"BTI", 2024}, {"UTI", 2025}, {"BTC", 2026},   {"UTC", 2027}, {"DLG", 2029}, {"ITP", 2030},
    {"BTT", 2031}, {"UTT", 2032}, {"DDS", 2033}, {"UTS", 2035},   {"LTR", 2036}, {"GFF", 2037}, {"FAC", 2038},
    {"BTE", 2039}, {"UTE", 2040}, {"BTD", 2041}, {"UTD", 2042},   {"BTP", 2043}, {"UTP", 2044}, {"DFT", 2045},
    {"GIC", 2046}, {"GUI", 2047}, {"CSS", 2048}, {"CCS", 2049},   {"BTM", 2050}, {"UTM", 2051}, {"DWK", 2052},
    {"PWK", 2053}, {"BTG", 2054}, {"UTG", 2055}, {"JRL", 2056},   {"SAV", 2057}, {"UTW", 2058}, {"4PC", 2059},
    {"SSF", 2060}, {"HAK", 2061}, {"NWM", 2062}, {"BIK", 2063},   {"NDB", 2064}, {"PTM", 2065}, {"PTT", 2066},
    {"ERF", 9997}, {"BIF", 9998}, {"KEY", 9999}, {"???", 0xFFFF},
}};

const char* ResultCodeName(TResultCode Code)
{
  for (const auto& Row : ResultCodeNames)
    if (Row.Code == Code)
      return Row.Name;
  return "rc?";
}

// Case is not folded: "guard_1" passes and "Guard_1" does not, so a caller with mixed case has to
// lower it first.
bool IsResourceName(std::string_view Name)
{
  if (Name.empty() || Name.size() > ResRefLength)
    return false;
  for (const char C : Name)
    if (!IsResourceNameChar(C))
      return false;
  return true;
}

const char* KovaFileTypeName(TKovaFileType Kind)
{
  // The enumeration is a byte that a cast can fill with any value, so the index is checked first.
  return Kind < KovaFileTypeCount ? FileTypeNames[Kind].Name : "ft?";
}

int32_t ReadInt(TStream* Stream, int Size)
{
  // The preset bytes make a short read visible. With Size 1 and a byte 0x05 the result is
  // 0xFFFFFF05, which is -251 and not 5, so a caller reading fewer than four bytes has to mask or
  // cast the result.
  uint8_t Raw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // A Size above 4 is cut to the buffer; zero or less reads nothing and gives -1.
  if (Stream && Size > 0)
    Stream->Read(Raw, std::min(Size, 4));
  return static_cast<int32_t>(LoadLE32(Raw));
}

std::string ReadFixedStr(TStream* Stream, int Len)
{
  if (!Stream || Len < 1)
    return {};
  // A damaged file can give any length; never reserve more than the stream
  // can deliver.
  const int64_t Available = std::max<int64_t>(Stream->Remaining(), 0);
  std::string Text(static_cast<size_t>(std::min<int64_t>(Len, Available)), '\0');
  const int64_t Got = Stream->Read(Text.data(), static_cast<int64_t>(Text.size()));
  // A negative count from the stream is treated as nothing read.
  Text.resize(static_cast<size_t>(std::max<int64_t>(Got, 0)));
  // Cuts the text only, after the read: the stream has already moved past the bytes behind the
  // NUL, so the next field starts where the layout puts it.
  const auto Nul = Text.find('\0');
  if (Nul != std::string::npos)
    Text.resize(Nul);
  return Text;
}

TKovaFileType FileTypeFromSignature(std::string_view Sig)
{
  // The cast keeps bytes from 0x80 up from counting as blanks where char is signed. NUL and the
  // other control characters do count.
  auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  while (!Sig.empty() && IsBlank(Sig.front()))
    Sig.remove_prefix(1);
  while (!Sig.empty() && IsBlank(Sig.back()))
    Sig.remove_suffix(1);
  // Rebuilds the enumerator's name: "DLG " is trimmed to "DLG", becomes "ftdlg" and matches
  // "ftDLG" without regard to case. A blank signature leaves just "ft", which no row holds.
  std::string Name = "ft";
  for (char C : Sig)
    Name += AsciiLower(C);
  for (const auto& Row : FileTypeNames)
    if (EqualsIgnoringAsciiCase(Name, Row.Name))
      return Row.Kind;
  return ftUnknown;
}

// Moves the stream and does not restore its position, so a caller that goes on to load the file
// must seek first. The signature decides alone when it is known; the layout tests run only for the
// rest.
TKovaFileType GetFileType(TStream* Stream)
{
  // The fields read last in the GFF test are two integers at 48 and 52, so 56 bytes is the least
  // that can be judged. Anything shorter is ftUnknown, even with a known signature.
  constexpr int64_t GffHeaderSize = 56;
  if (!Stream || Stream->GetSize() < GffHeaderSize)
    return ftUnknown;

  Stream->Seek(0, soBeginning);
  const TKovaFileType BySignature = FileTypeFromSignature(ReadFixedStr(Stream, 4));
  if (BySignature != ftUnknown)
    return BySignature;

  // Continues at offset 4, where reading the signature left the stream.
  const std::string Version = ReadFixedStr(Stream, 4);
  if (Version.empty() || Version[0] != 'V')
    return ftUnknown;

  // In a GFF header the list indices come last: their offset plus their size
  // is the file size.
  Stream->Seek(48, soBeginning);
  const uint32_t ListOffset = static_cast<uint32_t>(ReadInt(Stream));
  // Follows directly from the read before it, at offset 52; the two reads cannot be swapped.
  const uint32_t ListSize = static_cast<uint32_t>(ReadInt(Stream));
  // Added as unsigned, because values from a damaged file could overflow a signed sum, which is
  // undefined. Offset 1000 and size 200 match a file of 1200 bytes.
  const int64_t End = static_cast<int32_t>(ListOffset + ListSize);
  if (End == Stream->GetSize())
    return ftGFF;

  // An ERF header's reserved block, offsets 44 to 159, is all zeros.
  Stream->Seek(44, soBeginning);
  // 29 reads of 4 bytes cover the 116 bytes. In a file that ends before offset 160 the missing
  // bytes read as 0xFF, so it fails here as well.
  for (int i = 0; i < 29; ++i)
    if (ReadInt(Stream) != 0)
      return ftUnknown;
  return ftERF;
}

bool IsGffStream(TStream* Stream)
{
  // Like IsContainerStream, leaves the stream wherever GetFileType stopped.
  return IsGffType(GetFileType(Stream));
}

bool IsContainerStream(TStream* Stream)
{
  return IsContainerType(GetFileType(Stream));
}

std::string ResTypeToExt(uint16_t TypeId)
{
  const char* Ext = "???";
  for (const auto& Row : ResTypes)
    if (Row.ResType == TypeId)
      Ext = Row.Ext;
  return Ext;
}

uint16_t ExtToResType(std::string_view Ext)
{
  // "dlg" becomes "DLG" and gives 2029. The whole text must match, so ".dlg" with its dot gives
  // 0xFFFF.
  std::string Upper(Ext);
  for (char& C : Upper)
    C = AsciiUpper(C);
  uint16_t TypeId = 0xFFFF;
  for (const auto& Row : ResTypes)
    if (Upper == Row.Ext)
      TypeId = Row.ResType;
  return TypeId;
}

std::string GffTypeName(TGffVarType FieldType, bool StripPrefix)
{
  std::string Name = FieldType < GffVarTypeCount ? VarTypeNames[FieldType].Name : "gff?";
  // The search is case-sensitive and resumes at the position just erased, since the rest of the
  // text has moved there. "gffINT" becomes "INT", and the fallback "gff?" becomes "?".
  if (StripPrefix)
    for (auto At = Name.find("gff"); At != std::string::npos; At = Name.find("gff", At))
      Name.erase(At, 3);
  return Name;
}

bool TextToInt64(std::string_view Text, int64_t& Value)
{
  // Left unset on purpose of ParseInteger, which fills them; Magnitude may be read only after it
  // returns true.
  bool Negative, Hex;
  uint64_t Magnitude;
  if (!ParseInteger(Text, Negative, Magnitude, Hex))
    return false;
  constexpr uint64_t MaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Decimal text has to fit the signed range, which reaches one further below zero:
  // 9223372036854775808 is accepted only with a minus. Hexadecimal text needs no test, as the
  // parser already limits it to 64 bits.
  if (!Hex && Magnitude > MaxPositive + (Negative ? 1 : 0))
    return false;
  // Negated as unsigned, which wraps instead of overflowing, so the lowest value needs no special
  // case. "-$1" gives all bits set, which is -1.
  const uint64_t Bits = Negative ? 0 - Magnitude : Magnitude;
  Value = static_cast<int64_t>(Bits);
  return true;
}

bool TextToInt(std::string_view Text, int32_t& Value)
{
  bool Negative, Hex;
  uint64_t Magnitude;
  if (!ParseInteger(Text, Negative, Magnitude, Hex))
    return false;
  if (Hex) {
    // The parser allows 64 bits, so the 32-bit limit is applied here. "$FFFFFFFF" passes and gives
    // -1, while the same number in decimal, 4294967295, is refused below.
    if (Magnitude > std::numeric_limits<uint32_t>::max())
      return false;
    const uint32_t Bits = static_cast<uint32_t>(Negative ? 0 - Magnitude : Magnitude);
    Value = static_cast<int32_t>(Bits);
    return true;
  }
  // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is not.
  if (Magnitude > (Negative ? 2147483648ull : 2147483647ull))
    return false;
  // Widened before the negation, because 2147483648 does not fit a 32-bit signed integer until it
  // is negative.
  Value = static_cast<int32_t>(Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude));
  return true;
}
