// kova unpack: a container written out as a module source folder, the layout
// the module build tools of version-controlled modules keep and the editor
// opens as a folder.
#pragma once

#include <string>

// kova unpack MODULE DIR: every resource of MODULE into DIR/EXT/NAME.EXT (a
// GFF resource in its JSON form, as NAME.EXT.json; any other as its bytes),
// each file replaced crash-safely. A resource whose name cannot be a file
// name, or that another resource's name would overwrite, is told and left
// out; so is a GFF that the JSON form cannot hold, which is written as its
// bytes instead. 0, or ExitFailure when something was told.
int Unpack(const std::string& Module, const std::string& Dir);
