// ERF-family containers: .erf .mod .sav .hak .nwm, all the same layout.
//
// A 160-byte header (signature, version, counts, section offsets, build date,
// 116 reserved zeros) is followed by the localized description strings (id,
// length, text without NUL), the key list (24 bytes a resource: 16-byte name
// padded with NULs, running id, 16-bit type, two zero bytes), the resource
// list (offset and size, 32 bits each, in key order) and the resource data.
// Every offset is from the start of the file, so data may lie anywhere; the
// game writes the sections in that order without gaps, and so do we.
//
// The whole container lives in memory: the file is read once into one buffer
// that the resources share until they change, so a container can be saved
// over the very file it was read from. Damaged headers are checked before
// anything is allocated: a count or length that the file cannot hold makes
// the file "not a container", and so do entries that share bytes so much
// that a save would be far bigger than the file. A resource whose data lie
// outside the file (a truncated download, a full disk) is left out, and the
// container then refuses to be saved over that file, which would lose it.
#pragma once

#include "Class_ErfStruct.h"
#include "Class_MultiEvent.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TGffFile;
class TStream;

// Progress of loading and saving: stage 0 at the start, 1 for each resource,
// 2 at the end, with a position, a total and a text. Empty for none.
using TProgressEvent =
    std::function<void(TObject* Sender, int Stage, int Position, int Total, const std::string& Text)>;
// The stages a TProgressEvent is told.
inline constexpr int ProgressStarting = 0;
inline constexpr int ProgressResource = 1;
inline constexpr int ProgressFinished = 2;

// The header as read, field by field.
struct TErfHeader
{
  TKovaFileType Kind = ftUnknown;  // the kind the signature names
  std::string FileType;            // "MOD ", "ERF ", "SAV ", "HAK ", "NWM "
  std::string Version;             // "V1.0"; kept and written back unchanged
  int32_t LanguageCount = 0;       // number of localized description strings
  int32_t LocalizedStringSize = 0; // bytes of the description strings
  int32_t EntryCount = 0;          // number of resources (keys and resource entries)
  int32_t OffsetToLocalizedString = 0;
  int32_t OffsetToKeyList = 0;
  int32_t OffsetToResourceList = 0;
  int32_t BuildYear = 0;          // the full year (the file holds it minus 1900)
  int32_t BuildDay = 0;           // day of that year, 0 for January 1
  int32_t DescriptionStrRef = -1; // talk-table reference of the description
};

constexpr int ErfHeaderSize = 160;
constexpr int ErfKeySize = 24;
constexpr int ErfResourceEntrySize = 8;

// One localized description of the container.
struct TErfDescription
{
  int32_t LanguageId = 0;
  std::string Text;
};

// One entry of a container's index: its key and where its bytes are.
struct TErfIndexEntry
{
  std::string Name;     // the key's name, cut at its first NUL
  uint16_t Type = 0;    // the resource type id
  uint64_t Offset = 0;  // where the bytes begin
  uint64_t Length = 0;  // how many there are
  bool InFile = false;  // whether they lie in the file; a load leaves the others out
};

// What a container says of itself before its resources: the header, the
// descriptions and the key and resource lists.
struct TErfIndex
{
  TErfHeader Header;
  std::vector<TErfDescription> Descriptions; // as read, before duplicates are settled
  std::vector<TErfIndexEntry> Entries;       // in key order
  int64_t FileSize = 0;
};

// Reads the index of the container in Stream, the way a load reads it,
// without the resources' bytes: only the header, the descriptions (their
// texts when WithDescriptions) and the two lists are read. rcNotContainer
// for what a load refuses, rcOK.
TResultCode ReadErfIndex(TStream& Stream, TErfIndex& Index, bool WithDescriptions);
// The same from a file, read in place: listing a big module costs its index.
// rcFileError when the file cannot be read, rcNotContainer when it is no
// container (callers that name other causes open the file as a whole).
TResultCode ReadErfIndexOfFile(const std::string& FileName, TErfIndex& Index);

// What ProcessResources does with each resource that matches.
enum TErfAction : uint8_t { eaDelete, eaExport, eaUnload };

// The build date a container saved at When carries: year minus 1900 and the
// day of the year from 0, in the local calendar.
struct TErfBuildDate
{
  int32_t Year = 0;
  int32_t Day = 0;
};
TErfBuildDate ErfBuildDate(std::time_t When);

// Whether Text matches Pattern as a whole; "*" stands for any run of
// characters (also none), "?" for exactly one. Case counts: callers
// lower-case both sides.
bool MatchesWildcard(std::string_view Pattern, std::string_view Text);

// A container in memory: its descriptions and a doubly linked list of
// resources in container order. Owns the resources.
class TErfFile : public TObject
{
public:
  TErfFile();
  ~TErfFile() override;
  TErfFile(const TErfFile&) = delete;
  TErfFile& operator=(const TErfFile&) = delete;

  virtual void NotifyDestroy();

  // Drops descriptions and resources; FileName and DescriptionStrRef stay.
  void Clear();

  // --- reading ---------------------------------------------------------------

  // Reads a container from the whole stream and appends its resources.
  // rcNoStream, rcNotContainer (not a container, shorter than its header, or a
  // header asking for more than the stream holds; nothing is changed), rcOK.
  TResultCode LoadFromStream(TStream* Stream, const TProgressEvent& OnProgress = {});
  // The same from a whole file already in memory; the resources share Bytes.
  TResultCode LoadFromBytes(const TSharedBytes& Bytes, const TProgressEvent& OnProgress = {});

  // Resources that the last load left out because their data lie past the
  // end of the file; 0 for a whole file and after a save to another one.
  int LeftOut() const { return FLeftOut; }
  // Why a save over its file is refused, for the user; empty when it is not.
  std::string LeftOutMessage() const;

  // Stores, replaces in place or, for an empty text, removes a description.
  void SetDescription(int32_t LanguageId, const std::string& Text);
  const std::vector<TErfDescription>& Descriptions() const { return FDescriptions; }

  // -1: the last; 0..Count-1: that one; Count and beyond: nil; other negatives: the first.
  TErfStruct* ResourceAt(int Index) const;
  // "name.ext" finds name (any case) of that type; "name" alone the first of any type.
  TErfStruct* FindResource(std::string_view Name) const;
  // Lower-cased "name.ext" of every resource whose name and extension match.
  std::vector<std::string> MatchResources(std::string_view NamePattern, std::string_view ExtPattern) const;
  // "*.dlg" lists every conversation; a pattern without dot matches every type.
  std::vector<std::string> ListResources(std::string_view Pattern) const;

  // Links Res in next to Anchor (nil: the last) and takes it over; returns it.
  TErfStruct* InsertResource(std::unique_ptr<TErfStruct> Res, TErfStruct* Anchor = nullptr,
                             bool After = true);
  // Unlinks and destroys Res.
  void DeleteResource(TErfStruct* Res);
  // Unlinks Res and hands it over, so that it may be linked in again (after
  // a save that failed); nil for nil.
  std::unique_ptr<TErfStruct> TakeResource(TErfStruct* Res);
  // A new resource holding a copy of Stream's bytes, linked in; nil without stream.
  TErfStruct* AddStream(TStream* Stream, const std::string& Name, const std::string& Ext,
                        TErfStruct* Anchor = nullptr, bool After = true);

  // --- changing and writing ----------------------------------------------------

  // A new resource holding a private copy of Gff (which the caller keeps),
  // linked in; nil and no change when Gff is nil or not loaded.
  TErfStruct* AddGff(TGffFile* Gff, const std::string& Name, const std::string& Ext,
                     TErfStruct* Anchor = nullptr, bool After = true);
  // Writes a parsed resource's tree back into its bytes.
  void FlushResource(TErfStruct* Res);
  // Writes the resource to "ResRef.ResExt" in the working folder. A name that
  // could reach another folder is refused. rcOK or rcFileError, and Error
  // (when given) says why.
  TResultCode ExportResource(TErfStruct* Res, TSaveError* Error = nullptr);
  // Flushes the resource and drops its tree; the next LoadGff parses again.
  void UnloadResource(TErfStruct* Res);
  // Applies Action to the resources whose lower-cased "name.ext" is Pattern or
  // matches it as a wildcard pattern; without wildcard only the first.
  TResultCode ProcessResources(std::string_view Pattern, TErfAction Action);
  TResultCode RemoveResources(std::string_view Pattern) { return ProcessResources(Pattern, eaDelete); }

  // Writes the container from Stream's position; nothing without stream.
  // Raises EWriteError when it does not fit the format's 32-bit offsets.
  void SaveToStream(TStream* Stream, const TProgressEvent& OnProgress = {});
  // Replaces the file crash-safely: a failure leaves the old file as it was.
  // An empty FileName keeps the container's own. rcOK, rcFileError (Error,
  // when given, says why), or rcTruncated when resources were left out and
  // the target is the file they were left out of (see LeftOutMessage).
  TResultCode SaveToFile(const std::string& FileName, const TProgressEvent& OnProgress = {},
                         TSaveError* Error = nullptr);

  int Count() const { return FCount; }
  TErfStruct* First() const { return FFirst; }
  TErfStruct* Last() const { return FLast; }

  std::string FileName;
  TMultiNotifyEvent OnDestroy;
  bool Loaded = false;
  // Set by every insert and delete; cleared by a load and by Clear.
  bool Modified = false;
  std::string FileType;
  std::string Version;
  int32_t DescriptionStrRef = -1;

private:
  // Flushes every resource and builds header, descriptions, key list and
  // resource list; false when the data would pass the 32-bit offsets.
  bool BuildDirectory(std::vector<uint8_t>& Directory, const TProgressEvent& OnProgress);

  std::vector<TErfDescription> FDescriptions;
  TErfStruct* FFirst = nullptr;
  TErfStruct* FLast = nullptr;
  int FCount = 0;
  int FLeftOut = 0;
};
