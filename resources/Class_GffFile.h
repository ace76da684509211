// A GFF document ("V3.2"): reading it from bytes, writing it back, and the
// tree it holds.
//
// A GFF file is a 56-byte header followed by six sections: the struct array
// (12-byte entries: struct id, data word, field count), the field array
// (12-byte entries: type id, label index, data word), the label array (16
// characters each, NUL-filled), the field data block (the values of the
// complex types), the field indices block (runs of field indices for structs
// with two or more fields) and the list indices block (for each list an
// element count followed by struct indices). A struct with one field keeps
// that field's index in its data word; a struct field's data word is a struct
// index, a list field's an offset into the list indices.
//
// The game's Toolset writes the sections back to back in that order, but
// other writers do not always, so the reader takes every section from the
// offset its header names. Files from the wild are often damaged and
// sometimes hostile: every offset, index and count is checked against the
// section it points into before it is followed or allocated for, and struct
// references that lead back to a struct being read are refused.
//
// Nothing in the format forbids sharing: many fields may refer to one struct
// or point at one value, and each reference is read into a tree of its own.
// Whatever a file describes without sharing is always read, whatever its
// size; sharing may add about 160 MB worth of nodes, value bytes (counted
// five times over, for the copies that saving or printing a tree makes of
// them) and loc substrings beyond that, and a file that needs more fails, with
// rcBadStructIndex when shared structs ask for the nodes, with
// rcBadDataOffset when shared values ask for the bytes. A field entry whose
// type word is none of the format's sixteen type ids fails with
// rcBadFieldIndex: the index names no field that this library, or any other,
// could write back.
#pragma once

#include "Class_GffField.h"
#include "Class_MultiEvent.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TStream;
struct TSaveError;

// The file header, field by field; the file kind is derived, not stored.
struct TGffHeader
{
  TKovaFileType Kind = ftUnknown; // kind from the file type's signature
  std::string FileType;           // four characters, "DLG "
  std::string Version;            // four characters, "V3.2"
  int32_t StructOffset = 0;       // byte offset of the struct array
  int32_t StructCount = 0;        // number of 12-byte struct entries
  int32_t FieldOffset = 0;        // byte offset of the field array
  int32_t FieldCount = 0;         // number of 12-byte field entries
  int32_t LabelOffset = 0;        // byte offset of the label array
  int32_t LabelCount = 0;         // number of 16-byte labels
  int32_t FieldDataOffset = 0;    // byte offset of the field data block
  int32_t FieldDataCount = 0;     // size of the field data block in bytes
  int32_t FieldIndicesOffset = 0; // byte offset of the field indices block
  int32_t FieldIndicesCount = 0;  // size of the field indices block in bytes
  int32_t ListIndicesOffset = 0;  // byte offset of the list indices block
  int32_t ListIndicesCount = 0;   // size of the list indices block in bytes
};

// How much of a tree a load builds. Any value other than rmNames,
// rmCharacter and rmFull reads like rmTopLevel.
enum TGffReadMode : uint8_t {
  rmNames,     // only the first two loc strings of the field data, as FirstName and LastName
  rmTopLevel,  // the fields of the top-level struct; structs and lists stay empty
  rmCharacter, // rmTopLevel plus the contents of combatinfo, classlist, featlist and skilllist
  rmFull       // the whole tree
};

// Where the JSON form (Class_GffJson.h) puts a localized string's
// talk-table reference.
enum TGffJsonStrRefForm : uint8_t {
  jsfInValue,   // "id" inside "value": what the tools write today
  jsfBesideType // "id" beside "type": older files
};

// What sharing has cost so far in the trees read with it: one for all the
// resources of a container gives them one allowance together, so a hundred
// entries that share one hostile resource are refused as fast as one. A tree
// that shares nothing is read whatever it says.
struct TGffSharingBudget
{
  int64_t Spent = 0;
};

// The running state of one write; at its end the members equal the header's counts.
struct TGffWriteCounters
{
  int32_t StructCount = 0;       // structs emitted, the index of the next struct
  int32_t FieldCount = 0;        // fields emitted, the index of the next field
  int32_t LabelCount = 0;        // label indices in use, the next one handed out
  int32_t FieldDataCount = 0;    // bytes of field data, the offset of the next value
  int32_t FieldIndicesCount = 0; // bytes of field indices emitted
  int32_t ListIndicesCount = 0;  // bytes of list indices emitted
};

struct TGffReadState;
struct TGffWriteState;
class TGffSectionWriter;

// A GFF document: the root struct and everything below it, plus the two
// free-standing nodes the path operations answer with. Owns all of them.
class TGffFile : public TObject
{
public:
  TGffFile();
  ~TGffFile() override;
  TGffFile(const TGffFile&) = delete;
  TGffFile& operator=(const TGffFile&) = delete;

  // The path SaveToFile writes to.
  std::string FileName;
  // The unlabelled top-level struct; its children are the top-level fields.
  TGffField* RootStruct = nullptr;
  // Answers of the path operations for "nothing there" and computed values.
  TGffField* NullField = nullptr;
  TGffField* ResultField = nullptr;
  // Raised with the file as sender when the file is destroyed.
  TMultiNotifyEvent OnDestroy;
  // A complete tree: loaded successfully, or declared complete by its builder.
  bool Loaded = false;
  // Changed through the path setters since the last Clear.
  bool Modified = false;
  TGffReadMode ReadMode = rmNames;
  std::string FileType;
  std::string Version;
  // The form of the talk-table references of the JSON file the tree was
  // read from, so that a save writes them back the same way.
  TGffJsonStrRefForm JsonStrRefForm = jsfInValue;

  virtual void NotifyDestroy();

  // Destroys the top-level fields and forgets the file type and version.
  void Clear();

  // --- reading ---

  // Replaces the tree by the GFF in Stream, read from offset 0. A failed load
  // leaves Loaded false and whatever was read before the failure. Sharing
  // charges Sharing when one is given, and a tree of its own otherwise.
  TResultCode LoadFromStream(TStream* Stream, TGffReadMode Mode = rmFull,
                             TGffSharingBudget* Sharing = nullptr);

  // --- writing ---

  // Writes Start (nullptr: RootStruct) as the top-level struct of a GFF at
  // Stream's position. A non-empty FileType or Version overrides the file's
  // own. Nothing happens without a stream.
  void SaveToStream(TStream* Stream, TGffField* Start = nullptr, std::string_view FileType = {},
                    std::string_view Version = {});
  // Builds the GFF in memory and replaces the file crash-safely; a non-empty
  // FileName becomes the file's FileName first. rcFileError when the file
  // cannot be written, and Error (when given) says why; the old file is then
  // untouched.
  TResultCode SaveToFile(std::string_view FileName = {}, TGffField* Start = nullptr,
                         std::string_view FileType = {}, std::string_view Version = {},
                         TSaveError* Error = nullptr);
  // Gives every labelled node a compact label index, one per distinct label
  // (ASCII case-insensitive), in the order of first appearance.
  void RenumberLabels();

  // The counters of the last (or running) write.
  const TGffWriteCounters& WriteCounters() const { return FCounters; }
  // The section sizes of the last full load, save or RenumberLabels (zero
  // for a tree built in code): what a writer can expect to write.
  const TGffWriteCounters& LoadedSizes() const { return FSizeHint; }

  // Numbers the tree below Start in pre-order as WriteStruct will emit it:
  // field entries get FieldIndex, structs StructIndex; LabelCount becomes the
  // highest label index met plus 1.
  void NumberTree(TGffField* Start);

  // --- field paths (declared below by their own block) ---

  // ---- begin: field paths and queries (Class_GffFilePaths.cpp) ----
  // Paths name nodes the way GetPath prints them: labels joined by "/", list
  // elements by "[index]" ("[_]" the last); "~" starts at Root instead of
  // RootStruct; "name?prop" (or "name#" for "name?count") asks a meta-property
  // and answers with ResultField. ResultField is shared: read an answer before
  // the next query or write on the same document.

  // ResultField, retyped to gffString and holding Text.
  TGffField* MakeResult(std::string_view Text);
  // The node at Path; NullField when there is none, or with WantError
  // ResultField holding "Invalid field: " and the component that failed.
  // FieldType filters every lookup on the way (gffANY: none).
  TGffField* GetField(std::string_view Path, TGffField* Root = nullptr, TGffVarType FieldType = gffANY,
                      bool WantError = false);
  // Stores ResultField's value at Path: into the field there when Overwrite
  // and not AlwaysAdd, else into a new field (and a new list element when
  // the path ends in a list without an index). Returns the field written, or
  // NullField when the parent path does not resolve. Sets Modified.
  TGffField* SetField(std::string_view Path, TGffField* Root = nullptr, bool Overwrite = true,
                      bool AlwaysAdd = false, int32_t Lang = 0);
  TGffField* SetFieldString(TGffVarType FieldType, std::string_view Path, std::string_view Value,
                            TGffField* Root = nullptr, int32_t Lang = 0, bool Overwrite = true,
                            bool AlwaysAdd = false);
  TGffField* SetFieldInteger(TGffVarType FieldType, std::string_view Path, int32_t Value,
                             TGffField* Root = nullptr, bool Overwrite = true, bool AlwaysAdd = false);
  TGffField* SetFieldInt64(TGffVarType FieldType, std::string_view Path, int64_t Value,
                           TGffField* Root = nullptr, bool Overwrite = true, bool AlwaysAdd = false);
  // Creates (or finds) a field of that type without a value: lists and structs.
  TGffField* SetFieldOfType(TGffVarType FieldType, std::string_view Path, TGffField* Root = nullptr,
                            bool Overwrite = true, bool AlwaysAdd = false);
  // ---- end: field paths and queries ----

protected:
  // Reads the struct entry at the struct reader's position into Node and,
  // as the read mode wants, everything below it.
  TResultCode ReadStruct(TGffField* Node);
  // Whether the read mode wants the contents of this struct or list field.
  bool WantsChildren(const TGffField* Field) const;
  // Emits Node (a struct) and everything below it into the write sections.
  void WriteStruct(TGffField* Node);

private:
  TResultCode ReadSections(TStream* Stream, const TGffHeader& Header, TGffReadState& State);
  // Indices: Count little-endian 32-bit field indices.
  TResultCode ReadFields(TGffField* Node, const uint8_t* Indices, int32_t Count);
  TResultCode ReadStructAt(TGffField* Node, int64_t StructIndex);
  TResultCode ReadList(TGffField* List, int32_t Offset);
  // Gives the fields emitted without a label index theirs, above the
  // highest one met, and sets LabelCount.
  void NumberNewLabels(TGffWriteState& State);

  // Points Slot at the state of one load or save and clears it again on
  // every way out, a range error passing through included, so that no
  // pointer to a finished state is left behind.
  template <class TState> class TStateGuard
  {
  public:
    TStateGuard(TState*& Slot, TState& State) : FSlot(Slot) { FSlot = &State; }
    ~TStateGuard() { FSlot = nullptr; }
    TStateGuard(const TStateGuard&) = delete;
    TStateGuard& operator=(const TStateGuard&) = delete;

  private:
    TState*& FSlot;
  };

  TGffWriteCounters FCounters;
  // The section sizes the next write can expect, from the last full load, save
  // or RenumberLabels: the write reserves them, so that big trees neither copy
  // their sections as they grow nor touch fresh memory twice. Only a hint.
  TGffWriteCounters FSizeHint;
  // The nodes of the last load; RootStruct, NullField and ResultField are
  // made apart from it, as are the fields added later.
  TGffArena FArena;
  // The sections of the last save, emptied, with their memory: the next save
  // of the tree writes into it. Dropped by Clear, so a loaded tree holds
  // none until it is saved.
  std::unique_ptr<TGffSectionWriter> FSections;
  // Live only during a load or a save.
  TGffReadState* FRead = nullptr;
  TGffWriteState* FWrite = nullptr;
};
