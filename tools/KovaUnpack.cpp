/*
 * Opens a container whole and walks its resources once, writing each as JSON text or as its raw
 * bytes. A name is checked before a path is built from it, and the path is claimed in a set before
 * anything is saved there. Trouble with one resource is printed and the walk goes on, with a flag
 * carrying it to the exit status. Only a module that does not open, or is no container, ends the
 * run early.
 */
#include "KovaUnpack.h"

#include "Class_ErfFile.h"
#include "Class_ErfStruct.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"
#include "KovaDialogs.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// A name taken from a hostile container must not reach another folder, nor
// the terminal as a control character.
bool IsFileNamePart(std::string_view Name)
{
  // Refuses an empty name and one made of dots alone, such as "..", which would name a folder.
  // ".a" passes.
  if (Name.empty() || Name.find_first_not_of('.') == std::string_view::npos)
    return false;
  for (const char C : Name)
    if (C == '/' || C == '\\' || static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
      return false;
  return true;
}

// The printable form of a name from the file, for an error line.
std::string Shown(std::string_view Name)
{
  std::string Out;
  for (const char C : Name) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast.
    const auto B = static_cast<unsigned char>(C);
    if (B < 0x20 || B == 0x7F) {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\%03o", B);
      Out += Buf;
    } else {
      Out += C;
    }
  }
  return Out;
}

// The JSON text of the GFF Bytes hold; false when they hold none or the
// JSON form cannot hold it (Why says which).
bool GffJsonText(std::span<const uint8_t> Bytes, std::string& Text, std::string& Why)
{
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  // Why stays empty here. That is how the caller tells data that is no GFF, which needs no
  // message, from a GFF that failed.
  if (!IsGffStream(&In))
    return false;
  // Loading must start at the first byte, wherever the check left the position.
  In.SetPosition(0);
  TGffFile Gff;
  if (const TResultCode Loaded = Gff.LoadFromStream(&In); Loaded != rcOK) {
    Why = ResultCodeName(Loaded);
    return false;
  }
  TGffJsonError Error;
  if (const TResultCode Written = SaveGffJson(Gff, Text, &Error); Written != rcOK) {
    Why = std::string(ResultCodeName(Written)) + ": " + Error.Message();
    return false;
  }
  return true;
}

} // namespace

int Unpack(const std::string& Module, const std::string& Dir)
{
  TKovaFile File;
  const TResultCode Opened = File.Open(Module, rmFull);
  if (Opened != rcOK)
    return Fail(Module, ResultCodeName(Opened));
  if (!File.IsContainer())
    return Fail(Module, ResultCodeName(rcNotContainer));
  bool Told = false;
  // Resources missing from a cut-off container do not stop the others from being written, but the
  // exit status reports them.
  if (const int Lost = File.Erf->LeftOut(); Lost > 0) {
    Fail(Module, std::string(ResultCodeName(rcTruncated)) + ": " + File.Erf->LeftOutMessage());
    Told = true;
  }
  // Two resources whose names differ only in case would share a file.
  std::set<std::string> Written;
  for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next()) {
    // The lower-case forms make the path, so "Door" and "DOOR" meet in Written even where the file
    // system tells them apart. Label keeps the stored case for messages.
    const std::string Name = AsciiLowerText(Res->ResRef);
    const std::string Ext = AsciiLowerText(Res->ResExt);
    const std::string Label = Shown(Res->ResRef + "." + Res->ResExt);
    if (!IsFileNamePart(Name) || !IsFileNamePart(Ext)) {
      Told = true;
      Fail(Module + ":" + Label, "the name cannot be a file name; left out");
      continue;
    }
    const fs::path Folder = fs::path(Dir) / Ext;
    std::error_code Ec;
    // A folder that already exists is no error. With Ec a failure is reported instead of thrown,
    // and costs only this resource.
    fs::create_directories(Folder, Ec);
    if (Ec) {
      Told = true;
      Fail(Folder.string(), Ec.message());
      continue;
    }
    const std::span<const uint8_t> Bytes = Res->Data.Bytes();
    std::string Json;
    std::string Why;
    const bool AsJson = GffJsonText(Bytes, Json, Why);
    if (!AsJson && !Why.empty()) {
      Told = true;
      Fail(Module + ":" + Label, Why + "; written as its bytes");
    }
    // A GFF keeps its own extension before the added one: "Guard" of type "utc" goes to
    // utc/guard.utc.json.
    const fs::path Path = Folder / (Name + "." + Ext + (AsJson ? ".json" : ""));
    // insert reports false for a path already taken, so the first resource keeps the file and
    // later ones are left out. This must come before the save, which would replace the first one's
    // file.
    if (!Written.insert(Path.string()).second) {
      Told = true;
      Fail(Module + ":" + Label, "another resource has its name in another case; left out");
      continue;
    }
    TSaveError Error;
    const bool Saved = AsJson ? SaveFileSafely(Path.string(), reinterpret_cast<const uint8_t*>(Json.data()),
                                               Json.size(), &Error)
                              : SaveFileSafely(Path.string(), Bytes.data(), Bytes.size(), &Error);
    if (!Saved) {
      Told = true;
      FailSave(Path.string(), rcFileError, Error);
    }
  }
  return Told ? ExitFailure : 0;
}
