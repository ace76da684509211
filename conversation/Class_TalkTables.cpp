/*
 * Turns a string reference into text by way of two talk tables, the game's own and a module's
 * custom one. FindTalkTables locates both files and opens them through a cache shared by all
 * callers; Lookup then picks the table by a bit in the reference. ShownTextOf sits on top and asks
 * the tables only when a node holds no text of its own. A missing file or table is no error here:
 * it leaves an empty name, a null pointer or a result that is not found.
 */
#include "Class_TalkTables.h"

#include "Header_KovaTypes.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& Path)
{
  std::error_code Ec;
  return fs::is_regular_file(Path, Ec);
}

std::string PathText(const fs::path& Path)
{
  return Path.string();
}

} // namespace

bool IsCustomStrRef(int32_t StrRef)
{
  // NoStrRef is ruled out first, so it never counts as custom whatever bits it has set.
  return StrRef != NoStrRef && (static_cast<uint32_t>(StrRef) & CustomTalkTableBit) != 0;
}

uint32_t StrRefEntry(int32_t StrRef)
{
  return IsCustomStrRef(StrRef) ? static_cast<uint32_t>(StrRef) & TalkTableEntryMask
                                : static_cast<uint32_t>(StrRef);
}

TTalkText TTalkTables::Lookup(int32_t StrRef) const
{
  TTalkText Result;
  if (StrRef == NoStrRef)
    return Result;
  // Custom and Index are filled in before the table is checked, so a caller learns which entry was
  // meant even when that table is not loaded.
  Result.Custom = IsCustomStrRef(StrRef);
  Result.Index = StrRefEntry(StrRef);
  const TTlkFile* Table = Result.Custom ? Custom.get() : Game.get();
  if (!Table)
    return Result;
  Result.LanguageId = Table->LanguageId();
  Result.Found = Table->GetText(Result.Index, Result.Text) == rcOK;
  return Result;
}

std::string LanguageFolderName(int LanguageId)
{
  switch (LanguageId) {
  case 0:
    return "en";
  case 1:
    return "fr";
  case 2:
    return "de";
  case 3:
    return "it";
  case 4:
    return "es";
  case 5:
    return "pl";
  default:
    return {};
  }
}

std::string FindGameTalkTable(const std::string& GameFolder, int LanguageId)
{
  if (GameFolder.empty())
    return {};
  const fs::path Game(GameFolder);
  // The folder of the wanted language comes first and is taken by its place alone; the language in
  // its header is not compared.
  if (const std::string Folder = LanguageFolderName(LanguageId); !Folder.empty())
    if (const fs::path Own = Game / "lang" / Folder / "data" / "dialog.tlk"; IsFile(Own))
      return PathText(Own);
  // An installation of one language keeps its table at the top; it serves
  // only the language its header names.
  for (const fs::path& Single : {Game / "data" / "dialog.tlk", Game / "dialog.tlk"}) {
    if (!IsFile(Single))
      continue;
    const std::shared_ptr<const TTlkFile> Table = OpenSharedTalkTable(PathText(Single));
    if (Table && Table->LanguageId() == LanguageId)
      return PathText(Single);
  }
  return {};
}

std::vector<std::string> CustomTalkTableFolders(const std::string& UserFolder, const std::string& GameFolder,
                                                const std::string& ModuleFile)
{
  std::vector<std::string> Folders;
  if (!UserFolder.empty())
    Folders.push_back(PathText(fs::path(UserFolder) / "tlk"));
  if (!GameFolder.empty())
    Folders.push_back(PathText(fs::path(GameFolder) / "tlk"));
  if (!ModuleFile.empty()) {
    // Made absolute first, since a bare file name has no parent path. For /m/mod/a.mod the folders
    // are /m/mod/tlk and /m/tlk.
    const fs::path Beside = fs::absolute(fs::path(ModuleFile)).parent_path();
    Folders.push_back(PathText(Beside / "tlk"));
    // The parent of a root folder is the root itself, which would otherwise be listed twice.
    if (Beside.has_parent_path() && Beside.parent_path() != Beside)
      Folders.push_back(PathText(Beside.parent_path() / "tlk"));
  }
  return Folders;
}

std::string FindCustomTalkTable(const std::string& Name, const std::vector<std::string>& Folders)
{
  // The name comes from the module: it must not lead out of the folder.
  if (Name.empty() || Name.size() > ResRefLength || Name.find_first_of("/\\:") != std::string::npos ||
      Name == "." || Name == "..")
    return {};
  const std::string Wanted = AsciiLowerText(Name) + ".tlk";
  for (const std::string& Folder : Folders) {
    // The exact spelling is tried before the slower listing, which finds names differing only in
    // ASCII case. Folders are searched in the order given, and the first hit wins.
    if (const fs::path Exact = fs::path(Folder) / (Name + ".tlk"); IsFile(Exact))
      return PathText(Exact);
    std::error_code Ec;
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
      if (AsciiLowerText(It->path().filename().string()) == Wanted && IsFile(It->path()))
        return PathText(It->path());
  }
  return {};
}

std::shared_ptr<const TTlkFile> OpenSharedTalkTable(const std::string& FileName, TResultCode* Result)
{
  // The editor runs on one thread; so does kova.
  static std::map<std::string, std::weak_ptr<const TTlkFile>> Open;
  std::error_code Ec;
  const fs::path Absolute = fs::absolute(fs::path(FileName), Ec);
  // Normalised, so that a/../b.tlk and b.tlk share one entry; if no absolute path can be made, the
  // name serves as given.
  const std::string Key = Ec ? FileName : PathText(Absolute.lexically_normal());
  if (const auto It = Open.find(Key); It != Open.end()) {
    // The cache holds weak pointers and keeps no table alive: once the last user lets go, lock
    // gives null and the file is opened anew.
    if (std::shared_ptr<const TTlkFile> Held = It->second.lock()) {
      if (Result)
        *Result = rcOK;
      return Held;
    }
    Open.erase(It);
  }
  auto Table = std::make_shared<TTlkFile>();
  const TResultCode Opened = Table->Open(FileName);
  if (Result)
    *Result = Opened;
  // A failed open is not remembered, so a later call tries the file again.
  if (Opened != rcOK)
    return nullptr;
  Open[Key] = Table;
  return Table;
}

TTalkTables FindTalkTables(const TTalkTablePlaces& Places)
{
  TTalkTables Tables;
  // The file name is set only once the table has opened, so a name in the result means a table is
  // there too.
  if (const std::string Game = FindGameTalkTable(Places.GameFolder, Places.LanguageId); !Game.empty())
    if ((Tables.Game = OpenSharedTalkTable(Game)))
      Tables.GameFileName = Game;
  if (!Places.CustomTlk.empty()) {
    const std::string Custom = FindCustomTalkTable(
        Places.CustomTlk, CustomTalkTableFolders(Places.UserFolder, Places.GameFolder, Places.ModuleFile));
    if (!Custom.empty() && (Tables.Custom = OpenSharedTalkTable(Custom)))
      Tables.CustomFileName = Custom;
  }
  return Tables;
}

TShownText ShownTextOf(const TDlgNode* Node, const TTalkTables* Tables)
{
  TShownText Shown;
  // A link shows the text of the line it leads to.
  if (Node && Node->IsLink && Node->Target)
    Node = Node->Target;
  if (!Node)
    return Shown;
  if (Node->Text.Count() > 0) {
    Shown.Bytes = Node->Text.GetDefault();
    const int32_t Key = Node->Text.GetLanguage(0);
    // Two neighbouring keys belong to one language: 4 and 5 both give 2.
    Shown.LanguageId = Key < 0 ? NoLanguage : Key / 2;
    return Shown;
  }
  if (!Tables)
    return Shown;
  TTalkText Referred = Tables->Lookup(Node->Text.StrRef);
  // An entry that exists but is empty counts as no text, so FromTalkTable stays unset.
  if (!Referred.Found || Referred.Text.empty())
    return Shown;
  Shown.Bytes = std::move(Referred.Text);
  Shown.LanguageId = Referred.LanguageId;
  Shown.FromTalkTable = true;
  return Shown;
}
