/*
 * Collects what surrounds a conversation from either an open container or the folder a standalone
 * file sits in. Script lookups work in two steps: a list of names is made first, and a later
 * lookup fetches a source only when that list holds the name. Sources from a container are
 * borrowed from it, those from a folder are carried by the result itself.
 */
#include "Class_ModuleContext.h"

#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_SourceFolder.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <algorithm>

namespace {

// Lower must already be in lower case; only the listed names are converted here. Without a list
// nothing is listed.
bool IsListed(const std::optional<std::vector<std::string>>& Scripts, const std::string& Lower)
{
  return Scripts && std::any_of(Scripts->begin(), Scripts->end(),
                                [&](const std::string& Script) { return AsciiLowerText(Script) == Lower; });
}

} // namespace

std::optional<std::vector<std::string>> ContainerScriptNames(const TKovaFile& File)
{
  if (!File.IsContainer() || !File.Erf)
    return std::nullopt;
  std::vector<std::string> Names = File.Erf->ListResources("*.nss");
  for (std::string& Name : Names) {
    // Lower case has to come first, because the search for the extension is case-sensitive:
    // "Door.NSS" becomes "door.nss", then "door".
    Name = AsciiLowerText(Name);
    if (const size_t At = Name.find(".nss"); At != std::string::npos)
      Name.erase(At, 4);
  }
  return Names;
}

std::optional<TJournal> ContainerJournal(const TKovaFile& File)
{
  if (!File.IsContainer() || !File.Erf)
    return std::nullopt;
  const TErfStruct* Res = File.Erf->FindResource("module.jrl");
  if (!Res)
    return std::nullopt;
  const std::span<const uint8_t> Bytes = Res->Data.Bytes();
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  TGffFile Gff;
  TJournal Journal;
  // The load must succeed before the tree is read. A journal whose list is empty is still
  // returned, as a journal without quests.
  if (Gff.LoadFromStream(&In) != rcOK || !ReadJournal(Gff, Journal))
    return std::nullopt;
  return Journal;
}

std::string ContainerCustomTalkTable(const TKovaFile& File)
{
  if (!File.IsContainer() || !File.Erf)
    return {};
  const TErfStruct* Res = File.Erf->FindResource("module.ifo");
  if (!Res)
    return {};
  const std::span<const uint8_t> Bytes = Res->Data.Bytes();
  TMemoryStream In(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  TGffFile Gff;
  if (Gff.LoadFromStream(&In) != rcOK || !Gff.Loaded || !Gff.RootStruct)
    return {};
  const TGffField* Name = Gff.RootStruct->FindField("Mod_CustomTlk");
  // Only a plain text field directly in the top-level struct gives a name; a loc string or a field
  // found deeper counts as none.
  if (!Name || Name->Parent() != Gff.RootStruct || !Name->IsText() || Name->FieldType == gffLocString)
    return {};
  // The extension is cut only when something stands before it: "custom.tlk" gives "custom", ".tlk"
  // alone stays as it is.
  std::string Text = Name->GetAsString();
  // The toolset stores the name as typed; some modules carry the extension.
  if (Text.size() > 4 && AsciiLowerText(Text.substr(Text.size() - 4)) == ".tlk")
    Text.resize(Text.size() - 4);
  return Text;
}

TScriptSource ListedScriptSource(const TKovaFile* File, const std::optional<std::vector<std::string>>& Scripts,
                                 std::string_view Name)
{
  TScriptSource Source;
  if (!File || !File->IsContainer() || !File->Erf || !Scripts)
    return Source;
  const std::string Lower = AsciiLowerText(Name);
  Source.Listed = IsListed(Scripts, Lower);
  if (!Source.Listed)
    return Source;
  if (const TErfStruct* Res = File->Erf->FindResource(Lower + ".nss")) {
    Source.Found = true;
    // Owned stays empty here: the span points into the resource, so it must not outlive the
    // container's data.
    Source.Bytes = Res->Data.Bytes();
  }
  return Source;
}

TScriptSource ListedFolderScriptSource(const std::string& Folder,
                                       const std::optional<std::vector<std::string>>& Scripts,
                                       std::string_view Name)
{
  TScriptSource Source;
  // StandaloneDialogContext leaves the folder empty when it found nothing to offer, and such a
  // lookup ends here.
  if (Folder.empty())
    return Source;
  const std::string Lower = AsciiLowerText(Name);
  Source.Listed = IsListed(Scripts, Lower);
  if (!Source.Listed)
    return Source;
  if (std::optional<std::string> Text = SourceFolderScriptText(Folder, Lower)) {
    Source.Found = true;
    // The text moves to its final place before Bytes is taken from it. A span taken earlier could
    // dangle, as a short string keeps its characters inside the object; sharing the string keeps
    // the address the same when the result is copied.
    Source.Owned = std::make_shared<const std::string>(std::move(*Text));
    Source.Bytes = {reinterpret_cast<const uint8_t*>(Source.Owned->data()), Source.Owned->size()};
  }
  return Source;
}

TFolderContext StandaloneDialogContext(const std::string& DialogFile)
{
  TFolderContext Context;
  if (DialogFile.empty())
    return Context;
  std::string Folder = SourceFolderOfDialog(DialogFile);
  if (std::optional<std::vector<std::string>> Names = SourceFolderScriptNames(Folder); Names && !Names->empty())
    Context.Scripts = std::move(Names);
  Context.Journal = SourceFolderJournal(Folder);
  // The folder is moved only now, since both readers above still need it.
  if (Context.Scripts || Context.Journal)
    Context.Folder = std::move(Folder);
  return Context;
}
