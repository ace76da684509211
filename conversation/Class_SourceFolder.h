// A module kept as source files in a folder: its conversations (.dlg and
// .dlg.json) in the folder itself or in its dlg/ subfolder, its scripts
// (.nss) beside them or in nss/, its journal (module.jrl or module.jrl.json)
// beside them or in jrl/. What a container offers a conversation, a source
// folder offers from these files; nothing here writes.
#pragma once

#include "Class_Journal.h"

#include <optional>
#include <string>
#include <vector>

// The conversations of Folder: the paths of its .dlg and .dlg.json files, then
// those of its dlg/ subfolder (any case), each group in name order.
std::vector<std::string> SourceFolderDialogList(const std::string& Folder);

// The folder whose sources a standalone conversation belongs to: the one
// above it when it sits in a dlg/ subfolder, else its own.
std::string SourceFolderOfDialog(const std::string& DialogFile);

// The script names of Folder (and of its nss/ subfolder), lower case without
// ".nss", in name order, each once; none when Folder is no folder.
std::optional<std::vector<std::string>> SourceFolderScriptNames(const std::string& Folder);

// The source of the script Name (without ".nss", any case); none when no
// file holds it or it cannot be read.
std::optional<std::string> SourceFolderScriptText(const std::string& Folder, const std::string& Name);

// The journal of Folder: module.jrl or module.jrl.json, beside the sources or
// in jrl/; none when there is none or it cannot be read.
std::optional<TJournal> SourceFolderJournal(const std::string& Folder);
