// One resource of an ERF-family container (.mod .sav .erf .hak .nwm).
//
// A resource is named by its ResRef (at most 16 characters in the file) and
// its type number; the type doubles as the file extension ("DLG" for 2029).
// Its bytes are kept in memory from loading to saving, so the container never
// needs its file again: as read, they are a share of the one buffer the
// container's file was read into; once changed, a copy of their own. A GFF tree is parsed
// from those bytes only when someone asks for it; from then on the tree is
// the authoritative form and is written back into the bytes before saving.
#pragma once

#include "Class_MultiEvent.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TErfFile;
class TGffFile;
struct TGffSharingBudget;

// A resource of a container: its name, its type, its bytes and, once parsed,
// its GFF tree. Owns both the bytes and the tree; lives in the doubly linked
// list of one TErfFile, which owns it.
class TErfStruct : public TObject
{
public:
  // A resource holding a copy of the whole of Stream (none when Stream is nil).
  static std::unique_ptr<TErfStruct> CreateFromStream(TStream* Stream, const std::string& Name,
                                                      const std::string& Ext);
  // A resource holding a private parsed copy of Gff; its bytes are written
  // from the tree at the first flush.
  static std::unique_ptr<TErfStruct> CreateFromGff(TGffFile* Gff, const std::string& Name,
                                                   const std::string& Ext);
  // A resource whose bytes are a share of the buffer the container was read
  // into: nothing is copied until they change.
  static std::unique_ptr<TErfStruct> CreateFromShare(TSharedBytes Bytes, const std::string& Name,
                                                     const std::string& Ext);

  ~TErfStruct() override;
  TErfStruct(const TErfStruct&) = delete;
  TErfStruct& operator=(const TErfStruct&) = delete;

  // Sets the extension and the type number that belongs to it.
  void SetResExt(const std::string& Ext);
  // Replaces the bytes by a copy of the whole of Stream, from its offset 0;
  // Stream's position is left as it was.
  void SetData(TStream* Stream);

  // A parsed tree is present and complete.
  bool HasGff() const;
  // Parses the bytes on first use; later calls return the kept status, so a
  // resource that failed to parse keeps failing the same way. Sharing: see
  // TGffFile::LoadFromStream.
  TResultCode LoadGff(TGffSharingBudget* Sharing = nullptr);

  TErfStruct* Next() const { return FNext; }
  TErfStruct* Prev() const { return FPrev; }

  std::string ResRef;
  // The type as an extension without dot; "???" for a type the table lacks.
  std::string ResExt;
  uint16_t ResTypeId = 0xFFFF;
  // The parsed tree, or nil until LoadGff.
  std::unique_ptr<TGffFile> Gff;
  // The result of the parse; rcNoFile until the resource is parsed.
  TResultCode Status = rcNoFile;
  TSharedMemoryStream Data;

private:
  TErfStruct(const std::string& Name, const std::string& Ext);

  friend class TErfFile;
  TErfStruct* FNext = nullptr;
  TErfStruct* FPrev = nullptr;
  // The container whose list holds this resource, nil while unlinked.
  TErfFile* FOwner = nullptr;
};
