// What a conversation's container offers it: the names of the scripts a
// line may call, a script's source (the keys it reads are suggested for its
// parameters), the module's journal (its quests and their entries) and the
// name of its own talk table.
//
// A conversation opened on its own takes the same from the module source
// folder it sits in (Class_SourceFolder.h), when that folder holds scripts
// or a journal; elsewhere it has none of these. Everything is read from the
// container as it was opened; nothing here changes it: the journal and the
// module's description are parsed from a private copy of their bytes, so
// that the resource stays as it was read and goes back into a save untouched.
#pragma once

#include "Class_Journal.h"
#include "Class_KovaFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The container's script names, lower case, without ".nss", in its order;
// none for a file that is no container.
std::optional<std::vector<std::string>> ContainerScriptNames(const TKovaFile& File);

// The container's journal ("module.jrl"); none for a file that is no
// container, or when the journal is missing or cannot be read.
std::optional<TJournal> ContainerJournal(const TKovaFile& File);

// The name of the module's own talk table ("module.ifo"'s Mod_CustomTlk,
// without ".tlk"); empty for a file that is no container, for a module
// without one, and when module.ifo is missing or cannot be read.
std::string ContainerCustomTalkTable(const TKovaFile& File);

// A script looked up by the name a line gives it.
struct TScriptSource
{
  // Whether the container's list of scripts names it (in any case).
  bool Listed = false;
  // Whether its source is there; a listed script may have gone since.
  bool Found = false;
  // The source's bytes, valid while the container is open and unchanged;
  // for a source folder, while this (or a copy of it) lives.
  std::span<const uint8_t> Bytes;
  // The text read from a source folder's file, which Bytes shows; none for
  // a container's, whose bytes stay in the container.
  std::shared_ptr<const std::string> Owned;

  std::string_view Text() const { return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()}; }
};

// The source of the script Name (without ".nss", any case) in File, when
// Scripts (as ContainerScriptNames gave them) lists it; nothing is looked up
// for a name not listed, nor without a container.
TScriptSource ListedScriptSource(const TKovaFile* File, const std::optional<std::vector<std::string>>& Scripts,
                                 std::string_view Name);

// The same from the source folder Folder, read from its file now, so that a
// script edited beside the editor shows as it is.
TScriptSource ListedFolderScriptSource(const std::string& Folder,
                                       const std::optional<std::vector<std::string>>& Scripts,
                                       std::string_view Name);

// What a standalone conversation's folder offers it: the folder, its
// scripts and its journal (Class_SourceFolder.h). The folder is set only
// when it offers scripts or a journal, and the script list only when it
// holds a script: elsewhere a standalone file has no context, as before.
struct TFolderContext
{
  std::string Folder;
  std::optional<std::vector<std::string>> Scripts;
  std::optional<TJournal> Journal;
};
TFolderContext StandaloneDialogContext(const std::string& DialogFile);
