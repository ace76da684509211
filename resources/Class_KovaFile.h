// The resource file opener: opens a file from disk without knowing in advance
// whether it is a single GFF file (a .dlg or any other GFF kind), the JSON
// form of one (a .dlg.json, Class_GffJson.h) or an ERF-family container
// (.mod .sav .erf .hak .nwm). The kind comes from the file's first bytes,
// never from its name: a file that opens a JSON object is the JSON form, and
// its kind is that of its "__data_type". The file is read whole, once, and
// not kept open, so the file on disk may be replaced while the opener lives.
#pragma once

#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_MultiEvent.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <memory>
#include <string>
#include <string_view>

// Reads a resource file whole, but only once its first bytes name a GFF kind
// or a container and its size fits the formats' 32-bit offsets; Kind is what
// the first bytes name. rcNoFile, rcFileError (not a readable file, or above
// 4 GiB), rcUnknownKind (nothing read), rcOK. Raises std::bad_alloc when the
// memory for the file is not there.
TResultCode ReadResourceFile(const std::string& FileName, TKovaFileType& Kind, TSharedBytes& Bytes);

// Holds at most one of: a container, a GFF file of its own, or a new text
// file. For a container, the current GFF is the parsed tree of the picked
// resource, owned by that resource; the opener watches its OnDestroy so that
// Gff never dangles.
class TKovaFile : public TObject
{
public:
  explicit TKovaFile(const std::string& FileName = {}, TGffReadMode ReadMode = rmFull);
  // A new, empty file: a GFF (ftGFF), a container (ftERF) or a text file
  // (ftText); any other kind gives an opener that holds nothing.
  static std::unique_ptr<TKovaFile> CreateNew(TKovaFileType Kind, const std::string& FileName);
  ~TKovaFile() override;
  TKovaFile(const TKovaFile&) = delete;
  TKovaFile& operator=(const TKovaFile&) = delete;

  std::string FileName;
  TKovaFileType Kind = ftUnknown;
  TGffReadMode ReadMode = rmNames;
  // The open container, or nil.
  std::unique_ptr<TErfFile> Erf;
  // The current GFF, or nil.
  TGffFile* Gff = nullptr;
  // The file made by CreateNew for ftText, or nil.
  std::unique_ptr<TFileStream> Stream;
  TMultiNotifyEvent OnClose;
  TMultiNotifyEvent OnDestroy;
  bool IsOpen = false;
  // Result of the last Open or PickResource; rcNoFile after Close.
  TResultCode LastResult = static_cast<TResultCode>(0);
  // A GFF of its own read from the JSON form, which Save writes back in
  // that form; why the last Open of a JSON file failed (rcBadJson).
  bool IsJson = false;
  TGffJsonError JsonError;
  // Name and extension of the picked container resource.
  std::string ResRef;
  std::string ResExt;
  // Set before Open: a standalone binary GFF read in rmFull, and a picked
  // container resource that has no parsed tree yet, are checked as the tree
  // reader would read them (the same result codes) but not parsed into a
  // tree; Gff stays nil and GffBytes holds their bytes, for a reader that
  // builds its own model from them (ReadDialogFromBytes).
  bool BytesOnly = false;
  // The bytes of a GFF opened or picked BytesOnly; empty otherwise. The
  // reader that has built its model from them may release them.
  TSharedBytes GffBytes;

  TResultCode Open(const std::string& FileName, TGffReadMode ReadMode = rmFull,
                   const TProgressEvent& OnProgress = {});
  void Close();
  // Writes the open file back; an empty FileName keeps FileName. When the
  // file cannot be written (rcFileError), Error, when given, says why.
  TResultCode Save(const std::string& FileName = {}, const TProgressEvent& OnProgress = {},
                   TSaveError* Error = nullptr);
  // Makes one resource of the open container the current GFF: "name.ext", a
  // bare name, or the decimal position (-1 for the last); only decimal
  // digits, with a sign at most, are a position.
  TResultCode PickResource(const std::string& Name);

  // The field at Path in the current GFF; nil when there is none.
  TGffField* GetField(std::string_view Path, TGffField* Root = nullptr, TGffVarType FieldType = gffANY,
                      bool WantError = false) const;

  bool IsContainer() const { return IsOpen && IsContainerType(Kind); }
  bool IsGff() const { return IsOpen && IsGffType(Kind); }
  bool IsTextFile() const { return IsOpen && Kind == ftText; }

  virtual void NotifyClose();
  virtual void NotifyDestroy();

private:
  // Open of a file whose first bytes name no binary kind: the JSON form, or
  // rcUnknownKind.
  TResultCode OpenJson(const std::string& FileName);
  void GffDestroying(TObject* Sender);
  void WatchGff(TGffFile* NewGff);
  void ForgetGff();

  // The GFF file of a standalone GFF; Gff points to it while it lives.
  std::unique_ptr<TGffFile> FOwnGff;
};
