// The talk tables a conversation's references lead to, and where they are.
//
// A line of the game's own conversations, or of a module with a table of its
// own, often holds no text at all, only a reference (the StrRef of its loc
// string). A reference with bit 0x01000000 set is entry (StrRef & 0xFFFFFF)
// of the module's custom table (module.ifo's Mod_CustomTlk); any other is an
// entry of the game's "dialog.tlk" of the language shown. The tables are
// only read: a reference is never changed by showing its text.
//
// Where the game keeps them:
//   GAME/lang/XX/data/dialog.tlk   one per language (the game's current layout)
//   GAME/data/dialog.tlk, GAME/dialog.tlk
//                                  the one table of older installations; its
//                                  header says its language
//   USER/tlk/NAME.tlk, GAME/tlk/NAME.tlk
//                                  a module's custom table NAME
// A module kept outside the user's folder may bring its custom table along:
// it is looked for as well in the "tlk" folder beside the module's file and
// in the one of the folder above (a module in USER/modules).
#pragma once

#include "Class_CodePage.h"
#include "Class_DlgNode.h"
#include "Class_TlkFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bit of a reference into the module's own table, and the entry bits.
inline constexpr uint32_t CustomTalkTableBit = 0x01000000;
inline constexpr uint32_t TalkTableEntryMask = 0x00FFFFFF;
// A loc string without a reference.
inline constexpr int32_t NoStrRef = -1;

// What a reference leads to.
struct TTalkText
{
  // The table is there, holds the entry, and the entry reads.
  bool Found = false;
  // The reference is one into the module's custom table.
  bool Custom = false;
  // The entry's index in its table.
  uint32_t Index = 0;
  // The entry's text: bytes in the code page of LanguageId; may be empty
  // for an entry found without a text.
  std::string Text;
  // The table's language.
  int LanguageId = NoLanguage;
};

// The game's table and a module's; either may be missing. The tables are
// shared: every conversation of one module, and every module of one game,
// reads the same open file.
class TTalkTables
{
public:
  std::shared_ptr<const TTlkFile> Game;
  std::shared_ptr<const TTlkFile> Custom;
  // The file names they were opened from; empty for none.
  std::string GameFileName;
  std::string CustomFileName;

  // The entry StrRef refers to; nothing found for NoStrRef, for a table that
  // is missing and for an entry it does not have or cannot read.
  TTalkText Lookup(int32_t StrRef) const;
  bool IsEmpty() const;
};

inline bool TTalkTables::IsEmpty() const
{
  return !Game && !Custom;
}

// Where a reference points, without looking it up.
bool IsCustomStrRef(int32_t StrRef);
uint32_t StrRefEntry(int32_t StrRef);

// The folder name of a language below GAME/lang ("en", "fr", ...); empty for
// a language id that has none.
std::string LanguageFolderName(int LanguageId);
// The game's table of LanguageId below GameFolder; empty when there is none.
std::string FindGameTalkTable(const std::string& GameFolder, int LanguageId);
// The folders a custom table is looked for in, in this order: the user's
// "tlk", the game's "tlk", the "tlk" folder beside ModuleFile and the one of
// the folder above it. Empty names are left out.
std::vector<std::string> CustomTalkTableFolders(const std::string& UserFolder, const std::string& GameFolder,
                                                const std::string& ModuleFile);
// The table Name (without ".tlk"; letter case does not count) in the first
// of Folders that has it; empty when none has it, and for a Name that is no
// plain file name.
std::string FindCustomTalkTable(const std::string& Name, const std::vector<std::string>& Folders);

// The table FileName, opened once for every holder at a time: a second ask
// while the first holder keeps it gives the same table. nullptr when it
// cannot be opened; Result (when given) says why.
std::shared_ptr<const TTlkFile> OpenSharedTalkTable(const std::string& FileName,
                                                    TResultCode* Result = nullptr);

// Where to look, for a conversation.
struct TTalkTablePlaces
{
  std::string GameFolder;
  std::string UserFolder;
  // The file the conversation came from (its module, or the .dlg itself).
  std::string ModuleFile;
  // The module's Mod_CustomTlk; empty for none.
  std::string CustomTlk;
  // The language whose game table is read.
  int LanguageId = 0;
};
// The tables that Places name, each opened when it is found.
TTalkTables FindTalkTables(const TTalkTablePlaces& Places);

// What a line shows as its text (a link: its line's). A line with texts of
// its own shows its first; a line without any but with a reference shows
// the talk table's text, and FromTalkTable tells so.
struct TShownText
{
  std::string Bytes;
  // The code page's language (the text's, or its table's).
  int LanguageId = NoLanguage;
  bool FromTalkTable = false;
};
TShownText ShownTextOf(const TDlgNode* Node, const TTalkTables* Tables);
