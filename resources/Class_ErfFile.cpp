#include "Class_ErfFile.h"

#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Header_Bytes.h"
#include "Header_KovaErrors.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// Splits at the first dot; no extension when there is none.
void SplitName(std::string_view Name, std::string_view& Base, std::string_view& Ext, bool& HasExt)
{
  const auto Dot = Name.find('.');
  HasExt = Dot != std::string_view::npos;
  Base = Name.substr(0, Dot);
  Ext = HasExt ? Name.substr(Dot + 1) : std::string_view();
}

// Four bytes exactly: a text read from a file was cut at its first NUL, so
// NULs fill it up again to the bytes it came from.
void PutFourChars(std::vector<uint8_t>& Out, const std::string& Text)
{
  for (size_t i = 0; i < 4; ++i)
    Out.push_back(i < Text.size() ? static_cast<uint8_t>(Text[i]) : 0);
}

// The descriptions as one SetDescription after another would leave them, in
// linear time: a small file can hold a hundred thousand of them.
std::vector<TErfDescription> SettledDescriptions(std::vector<TErfDescription> Texts)
{
  std::vector<TErfDescription> Slots;
  std::vector<bool> Gone;
  std::unordered_map<int32_t, size_t> Live;
  for (auto& D : Texts) {
    const auto Found = Live.find(D.LanguageId);
    if (Found == Live.end()) {
      if (D.Text.empty())
        continue;
      Live.emplace(D.LanguageId, Slots.size());
      Slots.push_back(std::move(D));
      Gone.push_back(false);
    } else if (D.Text.empty()) {
      Gone[Found->second] = true;
      Live.erase(Found);
    } else {
      Slots[Found->second].Text = std::move(D.Text);
    }
  }
  std::vector<TErfDescription> Out;
  Out.reserve(Live.size());
  for (size_t i = 0; i < Slots.size(); ++i)
    if (!Gone[i])
      Out.push_back(std::move(Slots[i]));
  return Out;
}

// Whether two names reach one file; a name not given reaches none.
bool SameFile(const std::string& A, const std::string& B)
{
  if (A.empty() || B.empty())
    return false;
  std::error_code Ec;
  if (fs::exists(A, Ec) && fs::exists(B, Ec))
    return fs::equivalent(A, B, Ec);
  const fs::path PA = fs::weakly_canonical(A, Ec);
  const fs::path PB = fs::weakly_canonical(B, Ec);
  return PA == PB;
}

// Room for Count records of RecordSize bytes from Offset on inside Size bytes.
bool Fits(uint32_t Offset, int64_t Count, int64_t RecordSize, int64_t Size)
{
  return Count >= 0 && static_cast<int64_t>(Offset) <= Size && Count <= (Size - Offset) / RecordSize;
}

// How far the resources' bytes together may exceed twice the file's size.
constexpr uint64_t SharedBytesAllowance = uint64_t(64) << 20;

} // namespace

TErfBuildDate ErfBuildDate(std::time_t When)
{
  std::tm Local{};
#ifdef _WIN32
  localtime_s(&Local, &When);
#else
  localtime_r(&When, &Local);
#endif
  return TErfBuildDate{Local.tm_year, Local.tm_yday};
}

bool MatchesWildcard(std::string_view Pattern, std::string_view Text)
{
  // Greedy with one backtrack point: the last star. Linear in practice and
  // never exponential, whatever the pattern.
  size_t P = 0, T = 0, Star = std::string_view::npos, StarText = 0;
  while (T < Text.size()) {
    if (P < Pattern.size() && (Pattern[P] == '?' || Pattern[P] == Text[T])) {
      ++P;
      ++T;
    } else if (P < Pattern.size() && Pattern[P] == '*') {
      Star = P++;
      StarText = T;
    } else if (Star != std::string_view::npos) {
      P = Star + 1;
      T = ++StarText;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*')
    ++P;
  return P == Pattern.size();
}

// --- TErfFile: life -------------------------------------------------------------

TErfFile::TErfFile() = default;

TErfFile::~TErfFile()
{
  // Within the destructor only this class's own announcement can run.
  TErfFile::NotifyDestroy();
  Clear();
}

void TErfFile::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

void TErfFile::Clear()
{
  FDescriptions.clear();
  while (FFirst)
    DeleteResource(FFirst);
  FLeftOut = 0;
  Loaded = false;
  Modified = false;
  FileType.clear();
  Version.clear();
}

// --- reading ----------------------------------------------------------------------

TResultCode TErfFile::LoadFromStream(TStream* Stream, const TProgressEvent& OnProgress)
{
  if (!Stream)
    return rcNoStream;
  if (Stream->GetSize() < ErfHeaderSize || !IsContainerStream(Stream))
    return rcNotContainer;
  // The container keeps a buffer of its own: the caller's stream may go.
  return LoadFromBytes(ReadShared(*Stream), OnProgress);
}

TResultCode ReadErfIndex(TStream& Stream, TErfIndex& Index, bool WithDescriptions)
{
  Index = {};
  const int64_t Size = Stream.GetSize();
  Index.FileSize = Size;
  if (Size < ErfHeaderSize || !IsContainerStream(&Stream))
    return rcNotContainer;

  // The bytes of [At, At + Count) that lie in the file, read as one piece;
  // words in it read past the end as -1, as from a stream that ends early.
  struct TPiece
  {
    int64_t Base = 0;
    std::vector<uint8_t> Bytes;
    int32_t Word(int64_t At) const { return LE32At(Bytes, At - Base); }
    std::string Text(int64_t At, int32_t Length) const
    {
      TSpanStream View(Bytes.data(), Bytes.size());
      View.SetPosition(At - Base);
      return ReadFixedStr(&View, Length);
    }
  };
  const auto Read = [&Stream, Size](int64_t At, int64_t Count) {
    TPiece Piece;
    Piece.Base = At;
    const int64_t End = std::min(At + std::max<int64_t>(Count, 0), Size);
    if (At >= 0 && End > At) {
      Piece.Bytes.resize(static_cast<size_t>(End - At));
      Stream.Seek(At, soBeginning);
      Piece.Bytes.resize(static_cast<size_t>(std::max<int64_t>(Stream.Read(Piece.Bytes.data(), End - At), 0)));
    }
    return Piece;
  };

  const TPiece Head = Read(0, ErfHeaderSize);
  TErfHeader& Header = Index.Header;
  Header.FileType = Head.Text(0, 4);
  Header.Kind = FileTypeFromSignature(Header.FileType);
  Header.Version = Head.Text(4, 4);
  Header.LanguageCount = Head.Word(8);
  Header.LocalizedStringSize = Head.Word(12);
  Header.EntryCount = Head.Word(16);
  Header.OffsetToLocalizedString = Head.Word(20);
  Header.OffsetToKeyList = Head.Word(24);
  Header.OffsetToResourceList = Head.Word(28);
  Header.BuildYear = static_cast<int32_t>(static_cast<uint32_t>(Head.Word(32)) + 1900u); // dropped anyway
  Header.BuildDay = Head.Word(36);
  Header.DescriptionStrRef = Head.Word(40);

  // Each section is read where the header says it is; the game does the same.
  // Nothing is allocated for a count the file cannot hold.
  const int64_t DescriptionsAt = static_cast<uint32_t>(Header.OffsetToLocalizedString);
  const int64_t KeysAt = static_cast<uint32_t>(Header.OffsetToKeyList);
  const int64_t ListAt = static_cast<uint32_t>(Header.OffsetToResourceList);
  if (Header.LanguageCount > 0 && !Fits(static_cast<uint32_t>(DescriptionsAt), Header.LanguageCount, 8, Size))
    return rcNotContainer;
  if (Header.LanguageCount < 0 || Header.EntryCount < 0 ||
      (Header.EntryCount > 0 && !Fits(static_cast<uint32_t>(KeysAt), Header.EntryCount, ErfKeySize, Size)))
    return rcNotContainer;

  int64_t At = DescriptionsAt;
  for (int32_t i = 0; i < Header.LanguageCount; ++i) {
    const TPiece Words = Read(At, 8);
    TErfDescription D;
    D.LanguageId = Words.Word(At);
    const int32_t Length = Words.Word(At + 4);
    At += 8;
    if (Length > Size - At)
      return rcNotContainer;
    if (WithDescriptions) {
      D.Text = Read(At, Length).Text(At, Length);
      Index.Descriptions.push_back(std::move(D));
    }
    At += std::max(Length, 0);
  }

  // A key: 16 bytes of name, the ResID (the position, renumbered on save),
  // the type and two reserved bytes. A resource entry: offset and size.
  const auto Count = static_cast<size_t>(Header.EntryCount);
  const TPiece Keys = Read(KeysAt, int64_t(ErfKeySize) * Header.EntryCount);
  const TPiece List = Read(ListAt, int64_t(ErfResourceEntrySize) * Header.EntryCount);
  Index.Entries.resize(Count);
  for (size_t i = 0; i < Count; ++i) {
    TErfIndexEntry& E = Index.Entries[i];
    const int64_t Key = KeysAt + int64_t(ErfKeySize) * static_cast<int64_t>(i);
    // The key list lies whole in the file: the name is its 16 bytes up to a NUL.
    const auto* Name = reinterpret_cast<const char*>(Keys.Bytes.data() + (Key - Keys.Base));
    E.Name.assign(Name, strnlen(Name, ResRefLength));
    E.Type = static_cast<uint16_t>(Keys.Word(Key + 20));
    const int64_t Here = ListAt + int64_t(ErfResourceEntrySize) * static_cast<int64_t>(i);
    E.Offset = static_cast<uint32_t>(List.Word(Here));
    E.Length = static_cast<uint32_t>(List.Word(Here + 4));
    E.InFile = E.Offset + E.Length <= static_cast<uint64_t>(Size);
  }

  // Entries may point at the same bytes. They share them while loaded, but
  // every one is written out on its own: a small hostile file could make a
  // save (or a change of each) many times its size. Some sharing is
  // tolerated; beyond that the file is refused rather than half loaded.
  uint64_t Wanted = 0;
  for (const TErfIndexEntry& E : Index.Entries)
    if (E.InFile)
      Wanted += E.Length;
  if (Wanted > 2 * static_cast<uint64_t>(Size) + SharedBytesAllowance)
    return rcNotContainer;
  return rcOK;
}

TResultCode ReadErfIndexOfFile(const std::string& FileName, TErfIndex& Index)
{
  Index = {};
  std::error_code Ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, Ec))
    return rcFileError;
  try {
    TFileStream File(FileName, fmOpenRead);
    if (!IsContainerType(GetFileType(&File)) || File.GetSize() > int64_t(UINT32_MAX))
      return rcNotContainer;
    return ReadErfIndex(File, Index, false);
  } catch (const EStreamError&) {
    return rcFileError;
  }
}

TResultCode TErfFile::LoadFromBytes(const TSharedBytes& Bytes, const TProgressEvent& OnProgress)
{
  TSpanStream View(Bytes.Data(), Bytes.Size);
  const int64_t Size = static_cast<int64_t>(Bytes.Size);
  if (Size < ErfHeaderSize || !IsContainerStream(&View))
    return rcNotContainer;
  if (OnProgress)
    OnProgress(this, 0, 0, 0, "(Examining) ");

  TErfIndex Index;
  if (const TResultCode Result = ReadErfIndex(View, Index, true); Result != rcOK)
    return Result;

  // The header is sound: from here on the container takes what it read.
  const TErfHeader& Header = Index.Header;
  FileType = Header.FileType;
  Version = Header.Version;
  DescriptionStrRef = Header.DescriptionStrRef;
  FDescriptions = SettledDescriptions(std::move(Index.Descriptions));

  TErfStruct* Previous = nullptr;
  int Added = 0;
  for (const TErfIndexEntry& Key : Index.Entries) {
    const std::string Ext = ResTypeToExt(Key.Type);
    if (OnProgress)
      OnProgress(this, 1, Added, Header.EntryCount, Key.Name + "." + Ext);
    if (!Key.InFile)
      continue; // data outside the file: left out, the rest still loads

    auto Res = TErfStruct::CreateFromShare(
        Bytes.Slice(static_cast<size_t>(Key.Offset), static_cast<size_t>(Key.Length)), Key.Name, Ext);
    Res->ResTypeId = Key.Type; // also for a type the table lacks
    Previous = InsertResource(std::move(Res), Previous, true);
    ++Added;
  }
  // Kept so that the rest of the file is never lost by a save over it.
  FLeftOut = static_cast<int>(Index.Entries.size()) - Added;

  Loaded = true;
  Modified = false;
  return rcOK;
}

void TErfFile::SetDescription(int32_t LanguageId, const std::string& Text)
{
  auto Found = std::find_if(FDescriptions.begin(), FDescriptions.end(),
                            [&](const TErfDescription& D) { return D.LanguageId == LanguageId; });
  if (Found == FDescriptions.end()) {
    if (!Text.empty())
      FDescriptions.push_back(TErfDescription{LanguageId, Text});
  } else if (Text.empty()) {
    FDescriptions.erase(Found);
  } else {
    Found->Text = Text;
  }
}

TErfStruct* TErfFile::ResourceAt(int Index) const
{
  if (Index == -1)
    return FLast;
  if (Index >= FCount)
    return nullptr;
  if (Index < 0)
    return FFirst;
  TErfStruct* Res = FFirst;
  for (int i = 0; i < Index; ++i)
    Res = Res->FNext;
  return Res;
}

TErfStruct* TErfFile::FindResource(std::string_view Name) const
{
  std::string_view Base, Ext;
  bool HasExt = false;
  SplitName(Name, Base, Ext, HasExt);
  const std::string Wanted = AsciiLowerText(Base);
  const uint16_t Type = HasExt ? ExtToResType(Ext) : 0;
  for (TErfStruct* Res = FFirst; Res; Res = Res->FNext)
    if ((!HasExt || Res->ResTypeId == Type) && AsciiLowerText(Res->ResRef) == Wanted)
      return Res;
  return nullptr;
}

std::vector<std::string> TErfFile::MatchResources(std::string_view NamePattern,
                                                  std::string_view ExtPattern) const
{
  const std::string Names = AsciiLowerText(NamePattern);
  const std::string Exts = AsciiLowerText(ExtPattern);
  std::vector<std::string> Found;
  for (TErfStruct* Res = FFirst; Res; Res = Res->FNext) {
    const std::string Name = AsciiLowerText(Res->ResRef);
    const std::string Ext = AsciiLowerText(Res->ResExt);
    if (MatchesWildcard(Names, Name) && MatchesWildcard(Exts, Ext))
      Found.push_back(Name + "." + Ext);
  }
  return Found;
}

std::vector<std::string> TErfFile::ListResources(std::string_view Pattern) const
{
  std::string_view Base, Ext;
  bool HasExt = false;
  SplitName(Pattern, Base, Ext, HasExt);
  return MatchResources(Base, HasExt ? Ext : std::string_view("*"));
}

TErfStruct* TErfFile::InsertResource(std::unique_ptr<TErfStruct> Owned, TErfStruct* Anchor, bool After)
{
  if (!Owned)
    return nullptr;
  KOVA_ASSERT(!Owned->FOwner, "The resource is already in a container.");
  KOVA_ASSERT(!Anchor || Anchor->FOwner == this, "The anchor is not a resource of this container.");
  TErfStruct* Res = Owned.release();
  if (!Anchor)
    Anchor = FLast;
  if (!Anchor) {
    FFirst = FLast = Res;
  } else if (After) {
    Res->FPrev = Anchor;
    Res->FNext = Anchor->FNext;
    if (Anchor->FNext)
      Anchor->FNext->FPrev = Res;
    else
      FLast = Res;
    Anchor->FNext = Res;
  } else {
    Res->FNext = Anchor;
    Res->FPrev = Anchor->FPrev;
    if (Anchor->FPrev)
      Anchor->FPrev->FNext = Res;
    else
      FFirst = Res;
    Anchor->FPrev = Res;
  }
  Res->FOwner = this;
  ++FCount;
  Modified = true;
  return Res;
}

void TErfFile::DeleteResource(TErfStruct* Res)
{
  TakeResource(Res);
}

std::unique_ptr<TErfStruct> TErfFile::TakeResource(TErfStruct* Res)
{
  if (!Res)
    return nullptr;
  KOVA_ASSERT(Res->FOwner == this, "The resource is not in this container.");
  if (Res->FPrev)
    Res->FPrev->FNext = Res->FNext;
  else
    FFirst = Res->FNext;
  if (Res->FNext)
    Res->FNext->FPrev = Res->FPrev;
  else
    FLast = Res->FPrev;
  Res->FPrev = Res->FNext = nullptr;
  Res->FOwner = nullptr;
  --FCount;
  Modified = true;
  return std::unique_ptr<TErfStruct>(Res);
}

TErfStruct* TErfFile::AddStream(TStream* Stream, const std::string& Name, const std::string& Ext,
                                TErfStruct* Anchor, bool After)
{
  if (!Stream)
    return nullptr;
  return InsertResource(TErfStruct::CreateFromStream(Stream, Name, Ext), Anchor, After);
}

// --- changing and writing -------------------------------------------------------------

TErfStruct* TErfFile::AddGff(TGffFile* Gff, const std::string& Name, const std::string& Ext,
                             TErfStruct* Anchor, bool After)
{
  if (!Gff || !Gff->Loaded)
    return nullptr;
  return InsertResource(TErfStruct::CreateFromGff(Gff, Name, Ext), Anchor, After);
}

void TErfFile::FlushResource(TErfStruct* Res)
{
  if (!Res || !Res->HasGff())
    return;
  // Written aside first: should the writer fail, the old bytes stay.
  TMemoryStream Fresh;
  Res->Gff->SaveToStream(&Fresh, nullptr, "", "");
  Res->Data = TSharedMemoryStream(Fresh.Release());
}

TResultCode TErfFile::ExportResource(TErfStruct* Res, TSaveError* Error)
{
  if (!Res)
    return rcNotFound;
  FlushResource(Res);
  // The name comes from the container, so it may only ever name a file in the
  // working folder. The extension is the table's own; a name ending in a dot
  // is harmless once it is joined to it.
  const std::string& Base = Res->ResRef;
  if (Base.find_first_of("/\\:") != std::string::npos || Base.find("..") != std::string::npos) {
    if (Error)
      *Error = TSaveError{sfBadName, 0, {}};
    return rcFileError;
  }
  const std::string Name = Base + "." + Res->ResExt;
  const auto Bytes = Res->Data.Bytes();
  return SaveFileSafely(Name, Bytes.data(), Bytes.size(), Error) ? rcOK : rcFileError;
}

void TErfFile::UnloadResource(TErfStruct* Res)
{
  if (!Res)
    return;
  FlushResource(Res);
  Res->Gff.reset();
}

TResultCode TErfFile::ProcessResources(std::string_view Pattern, TErfAction Action)
{
  if (Pattern.empty())
    return rcNotFound;
  const std::string Wanted = AsciiLowerText(Pattern);
  const bool Wildcard = Wanted.find_first_of("*?") != std::string::npos;
  TResultCode Result = rcOK;
  bool Matched = false;
  for (TErfStruct* Res = FFirst; Res;) {
    TErfStruct* Following = Res->FNext;
    const std::string Name = AsciiLowerText(Res->ResRef + "." + Res->ResExt);
    if (Name == Wanted || (Wildcard && MatchesWildcard(Wanted, Name))) {
      Matched = true;
      switch (Action) {
      case eaDelete:
        DeleteResource(Res);
        break;
      case eaExport: {
        const TResultCode Exported = ExportResource(Res);
        if (Result == rcOK)
          Result = Exported;
        break;
      }
      case eaUnload:
        UnloadResource(Res);
        break;
      }
      if (!Wildcard)
        break;
    }
    Res = Following;
  }
  return !Wildcard && !Matched ? rcNotFound : Result;
}

bool TErfFile::BuildDirectory(std::vector<uint8_t>& Directory, const TProgressEvent& OnProgress)
{
  if (OnProgress)
    OnProgress(this, 0, 0, FCount, "(Preparing)");

  std::vector<uint8_t> Texts;
  for (const auto& D : FDescriptions) {
    AppendLE32(Texts, static_cast<uint32_t>(D.LanguageId));
    AppendLE32(Texts, static_cast<uint32_t>(D.Text.size()));
    Texts.insert(Texts.end(), D.Text.begin(), D.Text.end());
  }

  const uint64_t KeysAt = ErfHeaderSize + Texts.size();
  const uint64_t ListAt = KeysAt + uint64_t(ErfKeySize) * FCount;
  uint64_t DataAt = ListAt + uint64_t(ErfResourceEntrySize) * FCount;
  std::vector<uint8_t> Keys, List;
  Keys.reserve(size_t(ErfKeySize) * FCount);
  List.reserve(size_t(ErfResourceEntrySize) * FCount);
  int i = 0;
  for (TErfStruct* Res = FFirst; Res; Res = Res->FNext, ++i) {
    if (OnProgress)
      OnProgress(this, 1, i, FCount, Res->ResRef + "." + Res->ResExt);
    FlushResource(Res);
    for (size_t c = 0; c < ResRefLength; ++c)
      Keys.push_back(c < Res->ResRef.size() ? static_cast<uint8_t>(Res->ResRef[c]) : 0);
    AppendLE32(Keys, static_cast<uint32_t>(i));
    AppendLE16(Keys, Res->ResTypeId);
    AppendLE16(Keys, 0);
    const uint64_t Length = static_cast<uint64_t>(Res->Data.GetSize());
    AppendLE32(List, static_cast<uint32_t>(DataAt));
    AppendLE32(List, static_cast<uint32_t>(Length));
    DataAt += Length;
    // The format's offsets are 32 bits: a bigger container cannot be written
    // correctly, and a wrapped offset would destroy it.
    if (DataAt > UINT32_MAX)
      return false;
  }
  if (OnProgress)
    OnProgress(this, 2, FCount, FCount, "(Saving)");

  const TErfBuildDate Built = ErfBuildDate(std::time(nullptr));
  Directory.clear();
  Directory.reserve(static_cast<size_t>(ListAt) + List.size());
  PutFourChars(Directory, FileType.empty() ? "ERF " : FileType);
  PutFourChars(Directory, Version.empty() ? "V1.0" : Version);
  AppendLE32(Directory, static_cast<uint32_t>(FDescriptions.size()));
  AppendLE32(Directory, static_cast<uint32_t>(Texts.size()));
  AppendLE32(Directory, static_cast<uint32_t>(FCount));
  AppendLE32(Directory, ErfHeaderSize);
  AppendLE32(Directory, static_cast<uint32_t>(KeysAt));
  AppendLE32(Directory, static_cast<uint32_t>(ListAt));
  AppendLE32(Directory, static_cast<uint32_t>(Built.Year));
  AppendLE32(Directory, static_cast<uint32_t>(Built.Day));
  AppendLE32(Directory, static_cast<uint32_t>(DescriptionStrRef));
  Directory.resize(ErfHeaderSize, 0);
  Directory.insert(Directory.end(), Texts.begin(), Texts.end());
  Directory.insert(Directory.end(), Keys.begin(), Keys.end());
  Directory.insert(Directory.end(), List.begin(), List.end());
  return true;
}

void TErfFile::SaveToStream(TStream* Stream, const TProgressEvent& OnProgress)
{
  if (!Stream)
    return;
  std::vector<uint8_t> Directory;
  if (!BuildDirectory(Directory, OnProgress))
    throw EWriteError("The container is too large for its format (4 GiB at most).");
  Stream->WriteBuffer(Directory.data(), static_cast<int64_t>(Directory.size()));
  for (TErfStruct* Res = FFirst; Res; Res = Res->FNext)
    Stream->WriteBuffer(Res->Data.Bytes().data(), Res->Data.GetSize());
}

TResultCode TErfFile::SaveToFile(const std::string& NewFileName, const TProgressEvent& OnProgress,
                                 TSaveError* Error)
{
  const std::string Target = NewFileName.empty() ? FileName : NewFileName;
  if (FLeftOut > 0 && SameFile(Target, FileName))
    return rcTruncated;
  FileName = Target;
  // Everything is assembled before the file is touched, and the file is
  // replaced in one step: a module is years of someone's work.
  std::vector<uint8_t> Directory;
  if (!BuildDirectory(Directory, OnProgress)) {
    if (Error)
      *Error = TSaveError{sfTooLarge, 0, {}};
    return rcFileError;
  }
  std::vector<std::span<const uint8_t>> Pieces;
  Pieces.reserve(static_cast<size_t>(FCount) + 1);
  Pieces.emplace_back(Directory.data(), Directory.size());
  for (TErfStruct* Res = FFirst; Res; Res = Res->FNext)
    Pieces.push_back(Res->Data.Bytes());
  if (!SaveFileSafely(FileName, Pieces, Error))
    return rcFileError;
  // The file just written holds everything this container holds.
  FLeftOut = 0;
  return rcOK;
}

std::string TErfFile::LeftOutMessage() const
{
  if (FLeftOut <= 0)
    return {};
  if (FLeftOut == 1)
    return "1 resource of this container lies past the end of its file and could not be read. Saving over "
           "the file would lose it; save under another name.";
  return std::to_string(FLeftOut) +
         " resources of this container lie past the end of its file and could not be read. Saving over "
         "the file would lose them; save under another name.";
}
