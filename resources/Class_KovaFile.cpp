#include "Class_KovaFile.h"

#include "Class_GffSections.h"

#include "Header_KovaErrors.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TResultCode ReadResourceFile(const std::string& FileName, TKovaFileType& Kind, TSharedBytes& Bytes)
{
  Kind = ftUnknown;
  std::error_code Ec;
  if (FileName.empty() || !fs::exists(FileName, Ec))
    return rcNoFile;
  // A folder opens for reading on some systems and reports an absurd size.
  if (!fs::is_regular_file(FileName, Ec))
    return rcFileError;
  std::unique_ptr<TFileStream> File;
  try {
    File = std::make_unique<TFileStream>(FileName, fmOpenRead);
  } catch (const EFileError&) {
    return rcFileError;
  }
  // The first bytes decide before anything is read whole: a huge file of
  // anything else costs no memory at all.
  Kind = GetFileType(File.get());
  if (!IsGffType(Kind) && !IsContainerType(Kind))
    return rcUnknownKind;
  // Every offset of both formats is 32 bits wide: the rest of a bigger file
  // could not be reached, nor written back.
  if (File->GetSize() > int64_t(UINT32_MAX))
    return rcFileError;
  try {
    Bytes = ReadShared(*File);
  } catch (const EReadError&) {
    return rcFileError;
  }
  return rcOK;
}

// Whether Name is the plain decimal text of a position, a sign at most before
// its digits. The library's integer parser also reads "$1" and "0x1", but a
// pick by a name must never become a pick by a number.
static bool IsPositionText(std::string_view Name)
{
  if (!Name.empty() && (Name.front() == '+' || Name.front() == '-'))
    Name.remove_prefix(1);
  if (Name.empty())
    return false;
  for (const char C : Name)
    if (C < '0' || C > '9')
      return false;
  return true;
}

TKovaFile::TKovaFile(const std::string& FileName, TGffReadMode ReadMode)
{
  if (!FileName.empty())
    Open(FileName, ReadMode);
}

std::unique_ptr<TKovaFile> TKovaFile::CreateNew(TKovaFileType Kind, const std::string& FileName)
{
  auto File = std::make_unique<TKovaFile>();
  File->FileName = FileName;
  File->Kind = Kind;
  File->IsOpen = Kind == ftText || Kind == ftGFF || Kind == ftERF;
  switch (Kind) {
  case ftText: {
    std::error_code Ec;
    const fs::path Folder = fs::path(FileName).parent_path();
    if (!Folder.empty())
      fs::create_directories(Folder, Ec);
    try {
      File->Stream = std::make_unique<TFileStream>(FileName, fmCreate);
    } catch (const EFileError&) {
      File->IsOpen = false;
    }
    break;
  }
  case ftGFF: {
    File->FOwnGff = std::make_unique<TGffFile>();
    File->FOwnGff->FileName = FileName;
    File->FOwnGff->Loaded = true;
    File->WatchGff(File->FOwnGff.get());
    break;
  }
  case ftERF:
    File->Erf = std::make_unique<TErfFile>();
    File->Erf->FileName = FileName;
    File->Erf->Loaded = true;
    // A new container has no signature of its own yet; without one it would
    // be written with blanks that no reader recognises.
    File->Erf->FileType = "ERF ";
    File->Erf->Version = "V1.0";
    break;
  default:
    break;
  }
  return File;
}

TKovaFile::~TKovaFile()
{
  Close();
  NotifyDestroy();
}

void TKovaFile::NotifyClose()
{
  OnClose.Notify(this);
}

void TKovaFile::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

void TKovaFile::GffDestroying(TObject*)
{
  ForgetGff();
}

void TKovaFile::WatchGff(TGffFile* NewGff)
{
  Gff = NewGff;
  if (Gff)
    Gff->OnDestroy.Attach<&TKovaFile::GffDestroying>(this);
}

void TKovaFile::ForgetGff()
{
  if (Gff)
    Gff->OnDestroy.Detach<&TKovaFile::GffDestroying>(this);
  Gff = nullptr;
}

TResultCode TKovaFile::Open(const std::string& NewFileName, TGffReadMode NewReadMode,
                            const TProgressEvent& OnProgress)
{
  Close();
  if (OnProgress)
    OnProgress(this, 0, 0, 0, "(Opening)");
  FileName = NewFileName;
  ReadMode = NewReadMode;

  TSharedBytes Bytes;
  TResultCode Result = ReadResourceFile(NewFileName, Kind, Bytes);
  if (Result == rcUnknownKind)
    Result = OpenJson(NewFileName);
  else if (Result == rcOK && IsContainerType(Kind)) {
    // The container keeps the buffer; its resources are shares of it.
    Erf = std::make_unique<TErfFile>();
    Result = Erf->LoadFromBytes(Bytes, OnProgress);
    if (Result == rcOK)
      Erf->FileName = NewFileName;
    else
      Erf.reset();
  } else if (Result == rcOK && BytesOnly && ReadMode == rmFull) {
    TGffSections Sections;
    Result = Sections.Open(std::span<const uint8_t>(Bytes.Data(), Bytes.Size));
    if (Result == rcOK)
      Result = Sections.Validate();
    if (Result == rcOK)
      GffBytes = std::move(Bytes);
  } else if (Result == rcOK) {
    TSpanStream Whole(Bytes.Data(), Bytes.Size);
    FOwnGff = std::make_unique<TGffFile>();
    Result = FOwnGff->LoadFromStream(&Whole, ReadMode);
    if (Result == rcOK)
      WatchGff(FOwnGff.get());
    else
      FOwnGff.reset();
  }

  IsOpen = Result == rcOK;
  LastResult = Result;
  if (OnProgress)
    OnProgress(this, 2, 0, 0, "(Done!)");
  return Result;
}

void TKovaFile::Close()
{
  NotifyClose();
  if (Erf) {
    // The picked GFF belongs to a resource; its OnDestroy clears Gff.
    Erf.reset();
  } else if (FOwnGff) {
    FOwnGff.reset();
  } else if (Stream) {
    Stream.reset();
  }
  GffBytes = {};
  // Whatever still points somewhere is stale now.
  ForgetGff();
  FileName.clear();
  Kind = ftUnknown;
  IsOpen = false;
  IsJson = false;
  LastResult = rcNoFile;
  ResRef.clear();
  ResExt.clear();
}

TResultCode TKovaFile::Save(const std::string& NewFileName, const TProgressEvent& OnProgress,
                            TSaveError* Error)
{
  if (!IsOpen)
    return rcNoFile;
  if (!NewFileName.empty())
    FileName = NewFileName;
  if (IsContainer())
    return Erf ? Erf->SaveToFile(FileName, OnProgress, Error) : rcNoFile;
  if (IsGff() && IsJson)
    return Gff ? SaveGffJsonToFile(*Gff, FileName, &JsonError, Error) : rcNoFile;
  if (IsGff())
    return Gff ? Gff->SaveToFile(FileName, nullptr, Gff->FileType, Gff->Version, Error) : rcNoFile;
  if (IsTextFile())
    return rcOK;
  return rcNoFile;
}

TResultCode TKovaFile::OpenJson(const std::string& NewFileName)
{
  JsonError = {};
  // A look at the first bytes first: a big file of anything else is not
  // read whole.
  {
    std::ifstream Head(NewFileName, std::ios::binary);
    char Start[256];
    Head.read(Start, sizeof Start);
    if (!LooksLikeGffJson(std::string_view(Start, static_cast<size_t>(Head.gcount()))))
      return rcUnknownKind;
  }
  std::vector<uint8_t> Text;
  if (!ReadWholeFile(NewFileName, Text) || Text.size() > UINT32_MAX)
    return rcFileError;
  auto Json = std::make_unique<TGffFile>();
  const TResultCode Result =
      LoadGffJson(std::string_view(reinterpret_cast<const char*>(Text.data()), Text.size()), *Json, &JsonError);
  if (Result != rcOK)
    return Result;
  Kind = FileTypeFromSignature(Json->FileType);
  if (!IsGffType(Kind))
    Kind = ftGFF;
  Json->FileName = NewFileName;
  FOwnGff = std::move(Json);
  WatchGff(FOwnGff.get());
  IsJson = true;
  return rcOK;
}

TResultCode TKovaFile::PickResource(const std::string& Name)
{
  TResultCode Result;
  if (!IsContainer() || !Erf) {
    Result = rcNotContainer;
  } else {
    ForgetGff();
    GffBytes = {};
    ResRef.clear();
    ResExt.clear();
    int32_t Position = 0;
    TErfStruct* Res = IsPositionText(Name) && TextToInt(Name, Position) ? Erf->ResourceAt(Position)
                                                                        : Erf->FindResource(Name);
    if (!Res) {
      Result = rcNotFound;
    } else {
      ResRef = Res->ResRef;
      ResExt = Res->ResExt;
      if (BytesOnly && !Res->Gff) {
        // Checked as LoadGff would parse them; a copy of the bytes, as the
        // resource may change or go while they are read.
        GffBytes = {};
        TGffSections Sections;
        Result = Sections.Open(Res->Data.Bytes());
        if (Result == rcOK)
          Result = Sections.Validate();
        if (Result == rcOK)
          GffBytes = ReadShared(Res->Data);
      } else {
        Result = Res->LoadGff();
        if (Result == rcOK)
          WatchGff(Res->Gff.get());
      }
    }
  }
  LastResult = Result;
  return Result;
}

TGffField* TKovaFile::GetField(std::string_view Path, TGffField* Root, TGffVarType FieldType,
                               bool WantError) const
{
  return Gff ? Gff->GetField(Path, Root, FieldType, WantError) : nullptr;
}
