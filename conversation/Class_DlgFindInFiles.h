// Find In Files: every conversation of containers, source folders and
// standalone files searched with one set of options, results streamed as they
// are found.
//
// Each file is opened here, by name, and nothing else is touched: a search
// shares no state with the documents open in the editor, so it may run on a
// thread of its own while they change. Conversations are taken one at a
// time: parsed from the container's bytes, loaded into a tree, searched and
// freed before the next, so beyond the file itself memory stays within what
// the largest conversation needs. The cancel flag is read between
// conversations.
//
// A source folder is the .dlg files in it and in its "dlg" subfolder (the
// name in any case), each folder's files in the order of their names.
#pragma once

#include "Class_DlgLoader.h"
#include "Class_DlgSearch.h"
#include "Header_KovaTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TErfFile;

// One field of one line that matched.
struct TDlgFileHit
{
  // The file opened: the container, or the .dlg file itself.
  std::string FileName;
  // The conversation's resource name in a container (without ".dlg"); empty
  // for a file of its own.
  std::string ResName;
  // The rows that lead to the line (see DlgNodePath), and its text's first
  // string as stored, to recognise it by.
  std::vector<int32_t> Path;
  std::string Caption;
  TDlgFieldRef Ref;
  // The whole field, decoded, and every match in it.
  std::u16string Text;
  std::vector<TTextSpan> Spans;
};

// A conversation or a file that could not be searched.
struct TDlgFileError
{
  std::string FileName;
  std::string ResName;
  // rcOK when the file opened but the conversation did not load.
  TResultCode Code = rcOK;
  TDlgLoadResult Load = dlrOK;
};

struct TDlgFindEvents
{
  std::function<void(const TDlgFileHit&)> OnHit;
  std::function<void(const TDlgFileError&)> OnError;
  // Before each conversation: its place among the conversations of the file
  // being searched (from 0) and their number.
  std::function<void(const std::string& FileName, int Position, int Total)> OnProgress;
};

struct TDlgFindSummary
{
  int64_t Conversations = 0;
  int64_t Hits = 0;
  int64_t Errors = 0;
  bool Cancelled = false;
};

// Every match of one loaded conversation, one hit per field, in tree order.
// The number of hits.
int64_t FindInDialog(TDlgMatcher& Matcher, const TDlgTree& Tree, const std::string& FileName,
                     const std::string& ResName, const std::function<void(const TDlgFileHit&)>& OnHit);

// Every conversation of a container in memory (which the caller keeps to
// itself while this runs).
TDlgFindSummary FindInContainer(TDlgMatcher& Matcher, TErfFile& Erf, const std::string& FileName,
                                const TDlgFindEvents& Events, const std::atomic<bool>* Cancel = nullptr);

// Each path a container, a standalone conversation or a source folder,
// opened by its content. A pattern that cannot be used searches nothing.
TDlgFindSummary FindInFiles(const std::vector<std::string>& Paths, const TDlgSearchOptions& Options,
                            const TDlgFindEvents& Events, const std::atomic<bool>* Cancel = nullptr);

// The conversations of a source folder (.dlg and .dlg.json, beside and in
// dlg/), in the order they are searched.
std::vector<std::string> SourceFolderDialogs(const std::string& Folder);
