// Lists the conversations of a module (or any ERF-family container) with the
// number of NPC entries and player replies of each, using only the resource
// library: open by content, list by pattern, pick, ask by path.
//
//   example_list_dialogs path/to/module.mod
#include "Class_KovaFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTAINER\n", argv[0]);
    return 1;
  }
  TKovaFile File(argv[1], rmFull);
  if (File.LastResult != rcOK || !File.IsContainer()) {
    std::fprintf(stderr, "%s: %s\n", argv[1],
                 File.IsOpen ? "not a container" : ResultCodeName(File.LastResult));
    return 2;
  }
  for (const std::string& Name : File.Erf->ListResources("*.dlg")) {
    if (File.PickResource(Name) != rcOK) {
      std::printf("%-20s %s\n", Name.c_str(), ResultCodeName(File.LastResult));
      continue;
    }
    // "List#" asks for the list's element count; the answer is a text.
    const std::string Entries = File.GetField("EntryList#")->GetAsString();
    const std::string Replies = File.GetField("ReplyList#")->GetAsString();
    std::printf("%-20s %4s entries %4s replies\n", Name.c_str(), Entries.c_str(), Replies.c_str());
  }
  return 0;
}
