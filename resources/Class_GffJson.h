// The JSON form of a GFF file: the form the community's GFF-to-JSON tools
// write, in which module sources are kept under version control.
//
// The file is one JSON object, the top-level struct. Its "__data_type" is
// the file type with its trailing blank ("DLG "); "__struct_id" stands on
// every struct whose id is not 0xFFFFFFFF. Every other key is a field's
// label, and its value an object {"type": T, "value": V}: numbers as JSON
// numbers, cexostring and resref as strings, a struct as {"type": "struct",
// "__struct_id": N, "value": {fields}}, a list as an array of struct objects,
// a cexolocstring as an object of texts keyed by the decimal language key,
// and a void as base64 under "value64" (older files: a string under "value").
// A localized string's talk-table reference is "id": inside "value" in the
// current form, beside "type" in the older one. Both are read, and a tree is
// written back in the form its file had.
//
// Teams review these files as diffs, so the writer's layout is exact and
// fixed: two-space indentation, every object's keys sorted ignoring the case
// of ASCII letters (keys equal but for case keep the tree's order), "[]" and
// "{}" for empty ones, a newline at the end. Texts are bytes in the tree; the
// tools turn them into Unicode as Windows-1252 whatever their language, and
// so do we, so that a module packed from our files holds exactly the bytes
// the tools would give. The five bytes Windows-1252 has no character for
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) cannot be written: the writer refuses the
// whole file and names the text. The reader, the other way round, refuses a
// character that Windows-1252 cannot store rather than change the text.
//
// The reader parses with simdjson's on-demand parser, so that a big
// conversation loads about as fast as its binary form. It builds the tree
// aside and hands it over only when the whole file was read: a file that
// fails changes nothing.
#pragma once

#include "Class_GffFile.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TSaveError;

// How texts become characters. The tools' form is Windows-1252, which has
// no character for five bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) that other code
// pages use (Cyrillic, Central European); jtEveryByte writes those as the
// control characters of the same value and reads them back, so any bytes go
// and come back, for texts that only this program reads (the clipboard).
enum TGffJsonTexts : uint8_t { jtWindows1252, jtEveryByte };

// Why a read or write of the JSON form failed, and where.
struct TGffJsonError
{
  TResultCode Code = rcOK;
  // 1-based place in the JSON text, in lines and characters; 0 when the
  // failure has no place there (a write).
  int64_t Line = 0;
  int64_t Column = 0;
  // The field's path, as TGffField::GetPath prints it; empty for the file
  // as a whole.
  std::string Path;
  // What is wrong, without the place.
  std::string What;

  // The whole message: "line 3, column 12, field EntryList/[0]/Text: ..."
  std::string Message() const;
};

// The deepest nesting of JSON objects and arrays the reader follows, and
// so the deepest the writer writes.
constexpr size_t GffJsonMaxDepth = 1024;

// Replaces Gff's tree by the one Text holds; Gff's FileType comes from
// "__data_type", its Version is "V3.2", JsonStrRefForm the form of the
// file's first talk-table reference (jsfInValue when it has none). rcBadJson,
// with Error saying why and where, when Text is not the JSON form of a GFF;
// Gff is then untouched.
TResultCode LoadGffJson(std::string_view Text, TGffFile& Gff, TGffJsonError* Error = nullptr,
                        TGffJsonTexts Texts = jtWindows1252);

// The JSON text of Gff (Start: the struct written as the top level, nullptr
// for RootStruct), its references in Form. rcUnstorableText when a text
// holds a byte Windows-1252 has no character for, rcBadJson for a tree that
// no JSON file can hold (a field of no type, a float that is no number, a
// tree nested deeper than GffJsonMaxDepth); Error says which field, and Out
// is then left as it was.
TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonStrRefForm Form,
                        TGffJsonError* Error = nullptr, const TGffField* Start = nullptr,
                        TGffJsonTexts Texts = jtWindows1252);
// SaveGffJson in Gff's own form.
TResultCode SaveGffJson(const TGffFile& Gff, std::string& Out, TGffJsonError* Error = nullptr);
// The JSON form of the GFF in Bytes, exactly as SaveGffJson writes the tree
// LoadFromStream reads from them, without building that tree when the file
// is plain (no shared structs, nothing damaged); a file that is not takes
// the way through the tree, with its result codes and messages.
TResultCode SaveGffBytesAsJson(std::span<const uint8_t> Bytes, std::string& Out, TGffJsonStrRefForm Form,
                               TGffJsonError* Error = nullptr);

// SaveGffJson in Gff's own form, the file replaced crash-safely; rcFileError
// when the file cannot be written (Save says why), and nothing is written
// when the tree cannot be.
TResultCode SaveGffJsonToFile(const TGffFile& Gff, const std::string& FileName,
                              TGffJsonError* Error = nullptr, TSaveError* Save = nullptr);

// Whether Bytes look like the JSON form: the first byte after any blanks
// (and a UTF-8 byte order mark) opens an object.
bool LooksLikeGffJson(std::string_view Bytes);

// Whether FileName ends in ".json", in any case: the name kova and the
// editor choose the JSON form by.
bool HasJsonExtension(std::string_view FileName);
