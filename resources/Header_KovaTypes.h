// Declarations every unit of the resource library shares: the kinds of
// resource file, the GFF field types, the resource type table, the status
// codes of the file layer, and the primitives that read integers and fixed
// texts from a byte stream and tell a file's kind from its first bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TStream;

// The kind of a resource file. The names after "ft" are the file signatures
// they stand for: FileTypeFromSignature looks signatures up by name.
// 4..19 are GFF kinds; 20 and above are containers of the ERF layout.
enum TKovaFileType : uint8_t {
  ftUnknown,
  ftNested,
  ftXML,
  ftText,
  ftGFF,
  ftITP,
  ftBIC,
  ftDLG,
  ftGIT,
  ftFAC,
  ftIFO,
  ftUTI,
  ftUTC,
  ftUTT,
  ftUTS,
  ftUTE,
  ftUTD,
  ftUTP,
  ftUTM,
  ftUTW,
  ftERF,
  ftSAV,
  ftHAK,
  ftNWM,
  ftMOD
};
constexpr int KovaFileTypeCount = ftMOD + 1;

// The type of a GFF field. 0..15 are the format's own type ids; the last
// three are markers of this library.
enum TGffVarType : uint8_t {
  gffBYTE,
  gffCHAR,
  gffWORD,
  gffSHORT,
  gffDWORD,
  gffINT,
  gffDWORD64,
  gffINT64,
  gffFLOAT,
  gffDOUBLE,
  gffString,
  gffResRef,
  gffLocString,
  gffVoid,
  gffStruct,
  gffList,
  gffANY,
  gffUNSPECIFIED,
  gffINVALID
};
constexpr int GffVarTypeCount = gffINVALID + 1;

// Status of the file operations; rcOK is success.
enum TResultCode : uint8_t {
  rcNoStream = 2,
  rcOK = 3,
  rcNoFile = 5,
  rcUnknownKind = 7,
  rcFileError = 8,
  rcNotFound = 9,
  rcNotContainer = 10,
  rcNotGff = 11,
  rcTruncated = 12,
  rcBadFieldCount = 13,
  rcBadStructIndex = 14,
  rcBadFieldIndex = 15,
  rcBadLabelIndex = 16,
  rcBadDataOffset = 17,
  rcBadListOffset = 18,
  rcBadLocString = 19,
  // A name that no resource of the game may carry (see IsResourceName).
  rcBadResName = 20,
  // A JSON form of a GFF that cannot be read: not JSON, or not a GFF's shape.
  rcBadJson = 21,
  // A text whose bytes the JSON form cannot hold (see Class_GffJson.h).
  rcUnstorableText = 22,
  // A file that is no talk table ("TLK ", "V3.0").
  rcNotTlk = 23,
  // A talk table whose string entries reach past its end or into its texts.
  rcBadStringCount = 24,
  // A talk table entry whose text lies outside the table's text area.
  rcBadStringEntry = 25
};

// The name of a result code ("rcBadLabelIndex"); "rc?" for a value that is not one.
const char* ResultCodeName(TResultCode Code);

// The longest resource name: a container's key holds 16 bytes of it, and so
// does a script name field of a GFF.
constexpr size_t ResRefLength = 16;

// The characters the game's resource names hold: lowercase ASCII letters,
// digits and the underscore.
inline bool IsResourceNameChar(char C)
{
  return (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}
// Whether Name is one that a resource saved by this program may carry: 1 to
// ResRefLength of those characters. Anything else would be cut short in the
// key, reach another folder when exported, or make other readers refuse the
// whole container.
bool IsResourceName(std::string_view Name);

// One row of the resource type table: extension (three upper-case letters, no dot) and type id.
struct TResTypeRec
{
  const char* Ext;
  uint16_t ResType;
};

constexpr int ResTypeCount = 74;
extern const std::array<TResTypeRec, ResTypeCount> ResTypes;

// The member names of the two enumerations, in ordinal order.
const char* KovaFileTypeName(TKovaFileType Kind);

// Reads Size (1..4) little-endian bytes into the low end of -1; bytes the
// stream does not deliver keep their preset value. No stream gives -1.
int32_t ReadInt(TStream* Stream, int Size = 4);
// Reads Len bytes and returns them up to the first NUL; the stream advances by
// the bytes read. A short stream gives what was delivered, cut at its first NUL.
std::string ReadFixedStr(TStream* Stream, int Len);

// The one integer parser of the library: an optional sign and decimal
// digits, or hexadecimal digits after $ or 0x, leading blanks allowed.
// Hexadecimal text is a bit pattern and may fill every bit of the target.
// False, and Value untouched, when the text is no number of that range.
bool TextToInt(std::string_view Text, int32_t& Value);
bool TextToInt64(std::string_view Text, int64_t& Value);

TKovaFileType FileTypeFromSignature(std::string_view Sig);
TKovaFileType GetFileType(TStream* Stream);

inline bool IsGffType(TKovaFileType Kind)
{
  return Kind >= ftGFF && Kind <= ftUTW;
}
inline bool IsContainerType(TKovaFileType Kind)
{
  return Kind >= ftERF;
}
bool IsGffStream(TStream* Stream);
bool IsContainerStream(TStream* Stream);

std::string ResTypeToExt(uint16_t TypeId);
uint16_t ExtToResType(std::string_view Ext);

std::string GffTypeName(TGffVarType FieldType, bool StripPrefix = false);

// The formats compare labels, resource names and signatures with ASCII
// letters folded and every other byte as it is (the texts are in the
// system's 8-bit code page, so no locale may decide).
inline char AsciiLower(char C)
{
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}
inline char AsciiUpper(char C)
{
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}
std::string AsciiLowerText(std::string_view Text);
std::string AsciiUpperText(std::string_view Text);
bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B);

// The classes of field types that several units test.
inline bool IsSimpleType(TGffVarType T)
{
  return T <= gffINT || T == gffFLOAT;
}
inline bool IsComplexType(TGffVarType T)
{
  return T == gffDWORD64 || T == gffINT64 || (T >= gffDOUBLE && T <= gffVoid);
}
inline bool IsTextType(TGffVarType T)
{
  return T >= gffString && T <= gffLocString;
}
inline bool IsValidType(TGffVarType T)
{
  return T <= gffList;
}
inline bool IsLookupFilter(TGffVarType T)
{
  return T <= gffANY;
}
