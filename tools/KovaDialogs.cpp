// A conversation is opened the way the editor opens one: the opener reads
// the file whole and tells a container from a GFF by its first bytes; a
// container needs the dialog's name after a colon. Failures print
// "kova: FILE: " and the reason and exit with 2.
#include "KovaDialogs.h"

#include "Class_DlgGraph.h"
#include "Class_DlgJson.h"

#include "Class_CodePage.h"
#include "Class_DlgLoader.h"
#include "Class_DlgSave.h"
#include "Class_DlgTree.h"
#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"
#include "Class_Stream.h"
#include "Header_KovaErrors.h"
#include "Header_KovaTypes.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Deeper nodes print their depth instead of more indentation, so the output
// of a chain stays linear in its length.
constexpr int MaxIndentDepth = 40;


} // namespace

std::string Quoted(std::string_view Utf8)
{
  std::string Out = "\"";
  for (const char Ch : Utf8) {
    const auto C = static_cast<unsigned char>(Ch);
    if (Ch == '"' || Ch == '\\') {
      Out += '\\';
      Out += Ch;
    } else if (Ch == '\n') {
      Out += "\\n";
    } else if (Ch == '\r') {
      Out += "\\r";
    } else if (Ch == '\t') {
      Out += "\\t";
    } else if (C < 0x20 || C == 0x7F) {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\%03o", C);
      Out += Buf;
    } else {
      Out += Ch;
    }
  }
  return Out + "\"";
}

namespace {

// A script name as it is stored: plain when it is plain, else quoted.
std::string Name(const std::string& Bytes)
{
  for (const char Ch : Bytes)
    if (static_cast<unsigned char>(Ch) <= 0x20 || static_cast<unsigned char>(Ch) >= 0x7F || Ch == '"')
      return Quoted(DecodeToUtf8(Bytes, NoLanguage));
  return Bytes;
}

struct TDialog
{
  std::unique_ptr<TKovaFile> File;
  TDlgTree Tree;
  TDlgFileValues Values;
};

// Loads the conversation that Argument names; the exit code of a failure
// when it cannot.
int OpenDialog(const std::string& Argument, TDialog& Dialog)
{
  std::string FileName = Argument;
  std::string ResName;
  const size_t Colon = Argument.rfind(':');
  std::error_code Ec;
  if (Colon != std::string::npos && Colon > 0 && !std::filesystem::exists(Argument, Ec)) {
    FileName = Argument.substr(0, Colon);
    ResName = Argument.substr(Colon + 1);
  }
  Dialog.File = std::make_unique<TKovaFile>();
  TKovaFile& File = *Dialog.File;
  // A standalone conversation is read straight from its bytes: no field
  // tree is built for a tree that is thrown away at once.
  File.BytesOnly = true;
  const TResultCode Opened = File.Open(FileName, rmFull);
  if (Opened == rcBadJson)
    return Fail(FileName, std::string(ResultCodeName(Opened)) + ": " + File.JsonError.Message());
  if (Opened == rcNoFile || Opened == rcFileError)
    return Fail(FileName,
                std::string(DlgLoadResultText(dlrFailedToOpen)) + " (" + ResultCodeName(Opened) + ")");
  if (File.IsContainer()) {
    if (ResName.empty())
      return Fail(FileName, "a container: name one of its dialogs as FILE:NAME.dlg");
    if (ResName.find('.') == std::string::npos)
      ResName += ".dlg";
    const TResultCode Picked = File.PickResource(ResName);
    if (Picked != rcOK)
      return Fail(Argument, ResultCodeName(Picked));
  } else if (!ResName.empty()) {
    return Fail(Argument, ResultCodeName(rcNotContainer));
  }
  const TDlgLoadResult Loaded =
      File.IsOpen && File.GffBytes.Size > 0
          ? ReadDialogFromBytes(std::span<const uint8_t>(File.GffBytes.Data(), File.GffBytes.Size), Dialog.Tree,
                                Dialog.Values)
                .Dialog
          : LoadDialogTree(File.IsOpen ? File.Gff : nullptr, Dialog.Tree, Dialog.Values);
  // Not needed once read: a save holds its own bytes.
  File.GffBytes = {};
  if (Loaded == dlrFailedToOpen && Opened == rcOK)
    return Fail(Argument, DlgLoadResultText(dlrFailedToOpen));
  if (Loaded != dlrOK)
    return Fail(Argument, DlgLoadResultText(dlrInvalid));
  if (File.Gff)
    Dialog.Values.JsonStrRefForm = File.Gff->JsonStrRefForm;
  return 0;
}

void PrintNode(const TDlgTreeNode& Node, int Depth, const TTalkTables* Tables, std::string& Out)
{
  if (Depth <= MaxIndentDepth) {
    Out.append(static_cast<size_t>(2 * Depth), ' ');
  } else {
    Out.append(static_cast<size_t>(2 * MaxIndentDepth), ' ');
    Out.append("[").append(std::to_string(Depth)).append("] ");
  }
  const TDlgNode* D = Node.Data();
  if (!D) {
    Out += TreeCaptionOf(Node) + "\n";
    return;
  }
  Out += D->IsLink ? "link" : D->IsReply ? "reply" : "entry";
  // A caption is its text's first string (a link's, its line's), in the code
  // page of that string's language; without one, its reference's text.
  const TShownText Shown = ShownTextOf(D, Tables);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
  // literal plus a temporary string here.
  Out.append(" ").append(Quoted(DecodeToUtf8(Shown.Bytes, Shown.LanguageId)));
  if (Shown.FromTalkTable) {
    const TDlgNode* Line = D->IsLink && D->Target ? D->Target : D;
    Out.append(" strref=").append(std::to_string(Line->Text.StrRef));
  }
  if (!D->Active.empty())
    Out.append(" condition=").append(Name(D->Active));
  if (!D->Script.empty())
    Out.append(" action=").append(Name(D->Script));
  Out += "\n";
}

} // namespace

int Fail(const std::string& Subject, const std::string& Reason)
{
  std::fprintf(stderr, "kova: %s: %s\n", Subject.c_str(), Reason.c_str());
  return ExitFailure;
}

namespace {

// Why a file could not be written, in the words of a command line: the
// system's own where it gave one.
std::string SaveFailureText(const TSaveError& Error)
{
  switch (Error.Failure) {
  case sfNone:
    return {};
  case sfNoFileName:
    return "no file name";
  case sfIsFolder:
    return "is a folder";
  case sfNoFolder:
    return "folder does not exist";
  case sfLinkLoop:
    return "symbolic links lead round in a loop";
  case sfTooLarge:
    return "too large for its format (4 GiB at most)";
  case sfBadName:
    return "the resource's name would reach another folder";
  case sfPermissionDenied:
  case sfNoSpace:
  case sfSystem:
    break;
  }
  if (!Error.Detail.empty())
    return Error.Detail;
  return Error.Failure == sfPermissionDenied ? "Permission denied"
         : Error.Failure == sfNoSpace        ? "No space left on device"
                                             : "the system refused";
}

} // namespace

int FailSave(const std::string& Subject, TResultCode Code, const TSaveError& Error)
{
  std::string Reason = ResultCodeName(Code);
  const std::string Why = Code == rcFileError ? SaveFailureText(Error) : std::string();
  if (!Why.empty())
    Reason += ": " + Why;
  return Fail(Subject, Reason);
}

int DialogTree(const std::string& Argument, const TTalkTables* Tables)
{
  TDialog Dialog;
  if (const int Failed = OpenDialog(Argument, Dialog))
    return Failed;
  std::string Out;
  // Depth of the node before: the walk climbs by comparing parents.
  std::vector<const TDlgTreeNode*> Path;
  for (const TDlgTreeNode* N = Dialog.Tree.FirstTopLevel(); N; N = N->GetNext()) {
    while (!Path.empty() && Path.back() != N->Parent())
      Path.pop_back();
    PrintNode(*N, static_cast<int>(Path.size()), Tables, Out);
    Path.push_back(N);
    if (Out.size() > (1u << 20)) {
      std::fwrite(Out.data(), 1, Out.size(), stdout);
      Out.clear();
    }
  }
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return 0;
}

namespace {

// Puts the dialog into the container ContainerName as ResName.
int ResaveIntoContainer(TDialog& Dialog, const std::string& Out, const std::string& ContainerName,
                        std::string ResName)
{
  // "NAME.dlg" says the same as "NAME".
  if (ResName.size() > 4 && AsciiLowerText(ResName.substr(ResName.size() - 4)) == ".dlg")
    ResName.resize(ResName.size() - 4);
  TKovaFile Target;
  const TResultCode Opened = Target.Open(ContainerName, rmFull);
  if (Opened != rcOK)
    return Fail(ContainerName, ResultCodeName(Opened));
  if (!Target.IsContainer())
    return Fail(ContainerName, ResultCodeName(rcNotContainer));
  TSaveError Error;
  const TResultCode Saved = SaveDialogIntoContainer(Dialog.Tree, Dialog.Values, Target, ResName, {}, &Error);
  if (Saved == rcBadResName)
    return Fail(Out, std::string(ResultCodeName(Saved)) + ": " + ResultCodeMessage(Saved));
  if (Saved == rcTruncated)
    return Fail(ContainerName, std::string(ResultCodeName(Saved)) + ": " + Target.Erf->LeftOutMessage());
  if (Saved != rcOK)
    return FailSave(Out, Saved, Error);
  return 0;
}

} // namespace

int DialogResave(const std::string& Argument, const std::string& Out)
{
  TDialog Dialog;
  if (const int Failed = OpenDialog(Argument, Dialog))
    return Failed;
  // "FILE:NAME" puts it into a container, unless a file of that whole name exists.
  const size_t Colon = Out.rfind(':');
  std::error_code Ec;
  if (Colon != std::string::npos && Colon > 0 && !std::filesystem::exists(Out, Ec))
    return ResaveIntoContainer(Dialog, Out, Out.substr(0, Colon), Out.substr(Colon + 1));
  TSaveError Error;
  if (IsDialogJsonName(Out)) {
    TGffJsonError JsonError;
    const TResultCode Saved = SaveDialogAsJsonFile(Dialog.Tree, Dialog.Values, Out, &JsonError, &Error);
    if (Saved == rcUnstorableText || Saved == rcBadJson)
      return Fail(Out, std::string(ResultCodeName(Saved)) + ": " + JsonError.Message());
    if (Saved != rcOK)
      return FailSave(Out, Saved, Error);
    return 0;
  }
  const TResultCode Saved = SaveDialogAsFile(Dialog.Tree, Dialog.Values, Out, &Error);
  if (Saved != rcOK)
    return FailSave(Out, Saved, Error);
  return 0;
}

int DialogGraph(const std::string& Argument, const std::string& Out, const TTalkTables* Tables)
{
  const auto EndsWith = [&Out](std::string_view Extension) {
    if (Out.size() < Extension.size())
      return false;
    for (size_t I = 0; I < Extension.size(); ++I)
      if (std::tolower(static_cast<unsigned char>(Out[Out.size() - Extension.size() + I])) != Extension[I])
        return false;
    return true;
  };
  const bool Svg = EndsWith(".svg");
  if (!Svg && !EndsWith(".dot"))
    return Fail(Out, "the picture's name must end in .svg or .dot");
  TDialog Dialog;
  if (const int Failed = OpenDialog(Argument, Dialog))
    return Failed;
  const std::string Name = std::filesystem::path(Argument).filename().string();
  const std::string Picture = Svg ? DialogToSvg(Dialog.Tree, {}, Tables) : DialogToDot(Dialog.Tree, Name, Tables);
  TSaveError Error;
  if (!SaveFileSafely(Out, reinterpret_cast<const uint8_t*>(Picture.data()), Picture.size(), &Error))
    return FailSave(Out, rcFileError, Error);
  return 0;
}
