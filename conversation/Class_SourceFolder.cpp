/*
 * Finds and reads a module's loose files by listing folders afresh on each call; nothing is
 * cached. The searches share one path: FoldersOf gives the folder and then its matching
 * subfolders, FilesOf gives the sorted files of each, and the lower-cased file name decides. That
 * order settles which file wins when several match, the folder itself coming before its
 * subfolders. A folder that cannot be listed simply yields no files.
 */
#include "Class_SourceFolder.h"

#include "Class_GffFile.h"
#include "Class_GffJson.h"
#include "Class_Stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Changes only ASCII A to Z; all other bytes stay as they are, whatever the locale.
std::string Lower(std::string Text)
{
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C + 32);
  return Text;
}

bool EndsWith(const std::string& Text, const std::string& Tail)
{
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// The regular files of Dir, in name order; none when it cannot be listed.
std::vector<fs::path> FilesOf(const fs::path& Dir)
{
  std::vector<fs::path> Files;
  std::error_code Ec;
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code TypeEc;
    if (It->is_regular_file(TypeEc))
      Files.push_back(It->path());
  }
  // A directory iterator promises no order, so sorting is what makes results repeatable.
  std::sort(Files.begin(), Files.end());
  return Files;
}

// Dir and its subfolders named Sub in any case, Dir first.
std::vector<fs::path> FoldersOf(const fs::path& Dir, const std::string& Sub)
{
  std::vector<fs::path> Folders{Dir};
  std::vector<fs::path> Subs;
  std::error_code Ec;
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code TypeEc;
    // Several subfolders can match where file names are case-sensitive, such as dlg and DLG; all
    // of them are kept.
    if (It->is_directory(TypeEc) && Lower(It->path().filename().string()) == Sub)
      Subs.push_back(It->path());
  }
  std::sort(Subs.begin(), Subs.end());
  Folders.insert(Folders.end(), Subs.begin(), Subs.end());
  return Folders;
}

std::optional<std::string> ReadText(const fs::path& Path)
{
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return std::nullopt;
  std::ostringstream Text;
  Text << In.rdbuf();
  // An empty file sets failbit on Text, not badbit on In, so it comes back as an empty string
  // rather than none.
  if (In.bad())
    return std::nullopt;
  return std::move(Text).str();
}

} // namespace

std::vector<std::string> SourceFolderDialogList(const std::string& Folder)
{
  std::vector<std::string> Out;
  for (const fs::path& Dir : FoldersOf(Folder, "dlg"))
    for (const fs::path& File : FilesOf(Dir)) {
      const std::string Name = Lower(File.filename().string());
      if (EndsWith(Name, ".dlg") || EndsWith(Name, ".dlg.json"))
        Out.push_back(File.string());
    }
  return Out;
}

std::string SourceFolderOfDialog(const std::string& DialogFile)
{
  const fs::path Dir = fs::path(DialogFile).parent_path();
  // mod/DLG/a.dlg gives mod, mod/a.dlg gives mod as well, and a bare a.dlg gives "." because its
  // parent path is empty.
  if (Lower(Dir.filename().string()) == "dlg" && Dir.has_parent_path())
    return Dir.parent_path().string();
  return Dir.empty() ? std::string(".") : Dir.string();
}

std::optional<std::vector<std::string>> SourceFolderScriptNames(const std::string& Folder)
{
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec))
    return std::nullopt;
  std::vector<std::string> Names;
  for (const fs::path& Dir : FoldersOf(Folder, "nss"))
    for (const fs::path& File : FilesOf(Dir)) {
      const std::string Name = Lower(File.filename().string());
      // A file called just ".nss" has exactly 4 characters and would give an empty script name.
      if (EndsWith(Name, ".nss") && Name.size() > 4)
        Names.push_back(Name.substr(0, Name.size() - 4));
    }
  // The same name can come from two folders or differ only in case; unique drops adjacent repeats
  // only, so the sort has to come first.
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

std::optional<std::string> SourceFolderScriptText(const std::string& Folder, const std::string& Name)
{
  const std::string Wanted = Lower(Name) + ".nss";
  for (const fs::path& Dir : FoldersOf(Folder, "nss"))
    for (const fs::path& File : FilesOf(Dir))
      if (Lower(File.filename().string()) == Wanted)
        return ReadText(File);
  return std::nullopt;
}

std::optional<TJournal> SourceFolderJournal(const std::string& Folder)
{
  for (const fs::path& Dir : FoldersOf(Folder, "jrl"))
    for (const fs::path& File : FilesOf(Dir)) {
      const std::string Name = Lower(File.filename().string());
      const bool Json = Name == "module.jrl.json";
      if (!Json && Name != "module.jrl")
        continue;
      const std::optional<std::string> Text = ReadText(File);
      // The first journal file met decides: if it cannot be read or parsed, the search ends with
      // none instead of trying the next one.
      if (!Text)
        return std::nullopt;
      TGffFile Gff;
      TResultCode Result;
      if (Json) {
        Result = LoadGffJson(*Text, Gff);
      } else {
        TMemoryStream In(std::vector<uint8_t>(Text->begin(), Text->end()));
        Result = Gff.LoadFromStream(&In);
      }
      TJournal Journal;
      if (Result != rcOK || !ReadJournal(Gff, Journal))
        return std::nullopt;
      return Journal;
    }
  return std::nullopt;
}
