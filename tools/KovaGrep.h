// kova grep: the conversations of files searched as Find In Files searches them.
#pragma once

#include <string>
#include <vector>

// kova grep [-i] [-w] [-E] PATTERN FILE...: prints "file:resource: path:
// field: text" for every field that matches, in the conversations of each
// FILE (a standalone .dlg, a container, a source folder). Exit status as
// grep's: 0 when something matched, 1 when nothing did, 2 on an error
// (a file or conversation that could not be searched, a bad pattern, a
// wrong command line), even when something else matched.
int DialogGrep(const std::vector<std::string>& Args);
