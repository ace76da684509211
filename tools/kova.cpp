// kova: the resource library's command-line companion.
//
//   kova dump FILE            prints a GFF file's tree, one node per line
//   kova dump FILE:NAME.EXT   the same for a GFF resource of a container
//   kova ls FILE              lists a container's resources, each name quoted
//                             as dump quotes texts, and their sizes
//   kova roundtrip IN OUT     reads a GFF file whole and writes it again; a
//                             container is written again with every GFF
//                             resource rebuilt from its tree
//   kova json IN OUT          converts a GFF file between its binary form and
//                             its JSON form: OUT ending in ".json" is written
//                             as JSON, any other as binary
//   kova tree FILE[:NAME.dlg] prints a conversation as the editor shows it
//   kova tree FILE[:NAME.dlg] --tlk TLK --custom-tlk TLK
//                             the same, lines without a text of their own
//                             showing the text their reference leads to in
//                             the game's table or the module's
//   kova tlk FILE [STRREF...] prints a talk table's entries (every one when
//                             no reference is named): index, text, sound
//                             and sound length
//   kova resave IN[:NAME.dlg] OUT
//                             loads a conversation as the editor opens it and
//                             writes it to OUT as the editor saves it
//   kova resave IN[:NAME.dlg] OUT.mod:NAME
//                             the same into an existing container, as the
//                             dialog NAME, replacing any of that name
//   kova unpack MODULE DIR    writes every resource of a container into
//                             DIR/EXT/NAME.EXT, a GFF one in its JSON form
//                             (NAME.EXT.json): a module source folder
//   kova grep [-i] [-w] [-E] PATTERN FILE...
//                             prints "file:resource: path: field: text" for
//                             every field of a line that matches, in the
//                             conversations of standalone .dlg files,
//                             containers and source folders; exits 0 when
//                             something matched, 1 when nothing, 2 on an
//                             error or a wrong command line, as grep does
//
// Every command that reads a GFF or a conversation reads the JSON form too
// (a .dlg.json), and resave writes it when OUT ends in ".json".
//
// Errors print "kova: FILE: " and the result code's name (for a file that
// cannot be written, and why; for a JSON file, what is wrong and where) and
// exit with 2;
// a wrong command line exits with 1. A container whose resource list points
// past its end is listed with a warning but never written again.
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "Header_KovaTypes.h"
#include "KovaDialogs.h"
#include "KovaGrep.h"
#include "KovaUnpack.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int ExitUsage = 1;

// The shared Fail with a text, beside the one with a result code.
using ::Fail;

int Fail(const std::string& File, TResultCode Code)
{
  return Fail(File, ResultCodeName(Code));
}

// A JSON file's failure says what is wrong and where.
int Fail(const std::string& File, TResultCode Code, const TGffJsonError& Error)
{
  if (Code != rcBadJson && Code != rcUnstorableText)
    return Fail(File, Code);
  return Fail(File, std::string(ResultCodeName(Code)) + ": " + Error.Message());
}

// A text in double quotes with C escapes; bytes outside printable ASCII as
// three-digit octal, which, unlike \x, never swallows the characters after it.
std::string Quoted(std::string_view Text)
{
  std::string Out = "\"";
  for (const char Ch : Text) {
    const auto C = static_cast<unsigned char>(Ch);
    switch (C) {
    case '"':
      Out += "\\\"";
      break;
    case '\\':
      Out += "\\\\";
      break;
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    default:
      if (C < 0x20 || C >= 0x7F) {
        char Buf[8];
        std::snprintf(Buf, sizeof Buf, "\\%03o", C);
        Out += Buf;
      } else {
        Out += Ch;
      }
    }
  }
  return Out + "\"";
}

std::string Hex(const std::vector<uint8_t>& Bytes)
{
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Bytes.size() * 2);
  for (const uint8_t B : Bytes) {
    Out += Digits[B >> 4];
    Out += Digits[B & 15];
  }
  return Out;
}

std::string TypeName(const TGffField& Field)
{
  if (!Field.IsValid()) {
    std::string Out = "?";
    return Out += std::to_string(static_cast<int>(Field.FieldType));
  }
  return GffTypeName(Field.FieldType, true);
}

std::string ValueText(const TGffField& Field)
{
  switch (Field.FieldType) {
  case gffString:
    return Quoted(std::string_view(Field.Data.Str));
  case gffResRef:
    return Quoted(Field.Data.ResRef.view());
  case gffLocString: {
    const TGffLocString& Loc = Field.LocString();
    std::string Out = "strref=" + std::to_string(Loc.StrRef);
    for (const auto& Entry : Loc.Entries())
      Out += " [" + std::to_string(Entry.Lang) + "]" + Quoted(Entry.Text);
    return Out;
  }
  case gffVoid:
    return Hex(Field.Data.Void);
  case gffStruct:
    return "id=" + std::to_string(Field.StructId);
  case gffList:
    return "count=" + std::to_string(Field.Count());
  default:
    return Field.IsValid() ? Field.GetAsString() : std::string();
  }
}

void DumpNode(const TGffField& Node, int Depth, int Index, std::string& Out)
{
  Out.append(static_cast<size_t>(2 * Depth), ' ');
  if (!Node.Parent())
    Out += "(root)";
  else if (Node.Parent()->IsList())
    ((Out += '[') += std::to_string(Index)) += ']';
  else
    Out += Node.Label.view();
  Out += ' ';
  Out += TypeName(Node);
  const std::string Value = ValueText(Node);
  if (!Value.empty()) {
    Out += ' ';
    Out += Value;
  }
  Out += '\n';
  int ChildIndex = 0;
  for (const TGffField* Child = Node.FirstChild(); Child; Child = Child->NextSibling())
    DumpNode(*Child, Depth + 1, ChildIndex++, Out);
}

// Reads a GFF file as the opener does, so the kind is checked before the
// file is read whole; anything else, a container included, is not a GFF.
TResultCode LoadGffFile(const std::string& FileName, TKovaFile& File)
{
  const TResultCode Result = File.Open(FileName, rmFull);
  if (Result == rcUnknownKind || (Result == rcOK && !File.IsGff()) || IsContainerType(File.Kind))
    return rcNotGff;
  return Result;
}

int PrintTree(const TGffFile& Gff)
{
  std::string Out = Gff.FileType + " " + Gff.Version + "\n";
  DumpNode(*Gff.RootStruct, 0, 0, Out);
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return 0;
}

// "FILE:NAME.EXT" names a resource of a container, unless a file of that
// whole name exists.
int DumpResource(const std::string& Argument, size_t Colon)
{
  const std::string FileName = Argument.substr(0, Colon);
  TKovaFile File;
  TResultCode Result = File.Open(FileName, rmFull);
  if (Result != rcOK)
    return Fail(FileName, Result);
  Result = File.PickResource(Argument.substr(Colon + 1));
  if (Result != rcOK)
    return Fail(Argument, Result);
  return PrintTree(*File.Gff);
}

int Dump(const std::string& FileName)
{
  const size_t Colon = FileName.rfind(':');
  std::error_code Ec;
  if (Colon != std::string::npos && Colon > 0 && !std::filesystem::exists(FileName, Ec))
    return DumpResource(FileName, Colon);
  TKovaFile File;
  const TResultCode Result = LoadGffFile(FileName, File);
  if (Result != rcOK)
    return Fail(FileName, Result, File.JsonError);
  return PrintTree(*File.Gff);
}

// Only the index is read: a module of any size is listed for the cost of
// its header and its two lists. A file whose index does not read that way
// is opened as a whole, which says why it cannot be listed.
int List(const std::string& FileName)
{
  TErfIndex Index;
  if (ReadErfIndexOfFile(FileName, Index) != rcOK) {
    TKovaFile File;
    const TResultCode Result = File.Open(FileName, rmFull);
    if (Result != rcOK)
      return Fail(FileName, Result);
    if (!File.IsContainer())
      return Fail(FileName, rcNotContainer);
    // Read whole, yet the index did not read: not reached for any file the
    // opener takes, but listed as it was loaded all the same.
    Index.Entries.clear();
    for (const TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next())
      Index.Entries.push_back({Res->ResRef, Res->ResTypeId, 0, static_cast<uint64_t>(Res->Data.GetSize()), true});
  }
  int Lost = 0;
  for (const TErfIndexEntry& E : Index.Entries)
    Lost += !E.InFile;
  if (Lost > 0)
    std::fprintf(stderr, "kova: %s: warning: %d %s past the end of the file and %s not listed\n",
                 FileName.c_str(), Lost, Lost == 1 ? "resource lies" : "resources lie",
                 Lost == 1 ? "is" : "are");
  // Names come from the file: quoted, none can forge a line or reach the terminal.
  std::string Out;
  Out.reserve(Index.Entries.size() * 32);
  // A module holds a few kinds of resources many times over.
  std::unordered_map<uint16_t, std::string> Extensions;
  for (const TErfIndexEntry& E : Index.Entries) {
    if (!E.InFile)
      continue;
    auto [Ext, New] = Extensions.try_emplace(E.Type);
    if (New)
      Ext->second = "." + ResTypeToExt(E.Type);
    Out += Quoted(E.Name + Ext->second);
    Out += ' ';
    Out += std::to_string(E.Length);
    Out += '\n';
  }
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return 0;
}

// Every resource that parses as GFF is written again from its tree; the
// rest, unparsable ones included, keep their bytes. One tree at a time: the
// bytes of each are written and its tree let go before the next is parsed.
int RoundtripContainer(TKovaFile& File, const std::string& In, const std::string& Out)
{
  if (File.Erf->LeftOut() > 0)
    return Fail(In, std::string(ResultCodeName(rcTruncated)) + ": " + File.Erf->LeftOutMessage());
  // One sharing allowance for the whole container: entries that share a
  // hostile resource are not each read until their own allowance runs out.
  TGffSharingBudget Sharing;
  for (TErfStruct* Res = File.Erf->First(); Res; Res = Res->Next()) {
    Res->LoadGff(&Sharing);
    File.Erf->UnloadResource(Res);
  }
  TSaveError Error;
  const TResultCode Saved = File.Save(Out, {}, &Error);
  if (Saved != rcOK)
    return FailSave(Out, Saved, Error);
  return 0;
}

int Roundtrip(const std::string& In, const std::string& Out)
{
  TKovaFile File;
  const TResultCode Loaded = LoadGffFile(In, File);
  if (IsContainerType(File.Kind))
    return File.IsOpen ? RoundtripContainer(File, In, Out) : Fail(In, File.LastResult);
  if (Loaded != rcOK)
    return Fail(In, Loaded);
  TSaveError Error;
  const TResultCode Saved = File.Gff->SaveToFile(Out, nullptr, {}, {}, &Error);
  if (Saved != rcOK)
    return FailSave(Out, Saved, Error);
  return 0;
}

int Json(const std::string& In, const std::string& Out)
{
  TKovaFile File;
  const TResultCode Loaded = LoadGffFile(In, File);
  if (Loaded != rcOK)
    return Fail(In, Loaded, File.JsonError);
  TSaveError Error;
  TGffJsonError JsonError;
  const TResultCode Saved = HasJsonExtension(Out) ? SaveGffJsonToFile(*File.Gff, Out, &JsonError, &Error)
                                                  : File.Gff->SaveToFile(Out, nullptr, {}, {}, &Error);
  if (Saved == rcBadJson || Saved == rcUnstorableText)
    return Fail(Out, Saved, JsonError);
  if (Saved != rcOK)
    return FailSave(Out, Saved, Error);
  return 0;
}

int Usage()
{
  std::fputs("usage: kova dump FILE[:NAME.EXT]\n"
             "       kova ls FILE\n"
             "       kova roundtrip IN OUT\n"
             "       kova json IN OUT\n"
             "       kova tree FILE[:NAME.dlg] [--tlk TLK] [--custom-tlk TLK]\n"
             "       kova tlk FILE [STRREF...]\n"
             "       kova resave IN[:NAME.dlg] OUT\n"
             "       kova resave IN[:NAME.dlg] OUT.mod:NAME\n"
             "       kova unpack MODULE DIR\n"
             "       kova graph FILE[:NAME.dlg] OUT.svg|OUT.dot [--tlk TLK] [--custom-tlk TLK]\n"
             "       kova grep [-i] [-w] [-E] PATTERN FILE...\n",
             stderr);
  return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> Args(argv + 1, argv + argc);
  if (Args.empty())
    return Usage();
  const std::string& Command = Args[0];
  // The file named in an error that no result code covers.
  const std::string Subject = Args.size() > 1 ? Args[1] : Command;
  try {
    if (Command == "dump" && Args.size() == 2)
      return Dump(Args[1]);
    if (Command == "ls" && Args.size() == 2)
      return List(Args[1]);
    if (Command == "roundtrip" && Args.size() == 3)
      return Roundtrip(Args[1], Args[2]);
    if (Command == "json" && Args.size() == 3)
      return Json(Args[1], Args[2]);
    if (Command == "tree" && Args.size() >= 2)
      if (const int Status = DialogTreeCommand(std::vector<std::string>(Args.begin() + 1, Args.end()));
          Status != ExitUsage)
        return Status;
    if (Command == "tlk" && Args.size() >= 2)
      if (const int Status = TalkTableCommand(std::vector<std::string>(Args.begin() + 1, Args.end()));
          Status != ExitUsage)
        return Status;
    if (Command == "resave" && Args.size() == 3)
      return DialogResave(Args[1], Args[2]);
    if (Command == "unpack" && Args.size() == 3)
      return Unpack(Args[1], Args[2]);
    if (Command == "graph" && Args.size() >= 3)
      if (const int Status = DialogGraphCommand(std::vector<std::string>(Args.begin() + 1, Args.end()));
          Status != ExitUsage)
        return Status;
    if (Command == "grep")
      return DialogGrep(std::vector<std::string>(Args.begin() + 1, Args.end()));
  } catch (const std::bad_alloc&) {
    return Fail(Subject, "out of memory");
  } catch (const EKovaError& Error) {
    return Fail(Subject, std::string(Error.KindName()) + ": " + Error.what());
  } catch (const std::exception& Error) {
    return Fail(Subject, Error.what());
  }
  return Usage();
}
