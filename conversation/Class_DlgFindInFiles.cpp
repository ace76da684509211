/*
 * Walks paths down to single lines of text: FindInFiles expands folders, SearchFile opens one
 * file, and a container goes on to FindInContainer, which takes its conversations one by one. Both
 * kinds of file end in SearchGff, which builds a temporary tree and passes it to FindInDialog for
 * the matching. One matcher serves the whole run, and the counts gather in a TDlgFindSummary
 * handed down by reference, or added up from a container's own. A failure is counted and reported,
 * and the search goes on with the next conversation; only the cancel flag ends it early.
 */
#include "Class_DlgFindInFiles.h"

#include "Class_DlgJson.h"
#include "Class_ErfFile.h"
#include "Class_ErfStruct.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_SourceFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

int64_t FindInDialog(TDlgMatcher& Matcher, const TDlgTree& Tree, const std::string& FileName,
                     const std::string& ResName, const std::function<void(const TDlgFileHit&)>& OnHit)
{
  if (!Matcher.IsValid())
    return 0;
  int64_t Hits = 0;
  std::vector<TDlgFieldRef> Refs;
  // This one object is refilled for each matching field and passed by reference, so a callback
  // that wants to keep a hit must copy it.
  TDlgFileHit Hit;
  Hit.FileName = FileName;
  Hit.ResName = ResName;
  for (TDlgTreeNode* T = Tree.FirstTopLevel(); T; T = T->GetNext()) {
    const TDlgNode* Node = T->Data();
    if (!Node)
      continue;
    Refs.clear();
    SearchableFields(*Node, Matcher.Options().Where, Refs);
    // Path and caption belong to the line, not to the field, so they are worked out at its first
    // match and reused for its other fields. Until then Hit still holds those of an earlier line,
    // which is why they are set before OnHit runs.
    bool HavePath = false;
    for (const TDlgFieldRef& Ref : Refs) {
      Hit.Text = DlgFieldText(*Node, Ref);
      Hit.Spans.clear();
      Matcher.FindAll(Hit.Text, Hit.Spans);
      if (Hit.Spans.empty())
        continue;
      if (!HavePath) {
        Hit.Path = DlgNodePath(T);
        Hit.Caption = TreeCaptionOf(*T);
        HavePath = true;
      }
      Hit.Ref = Ref;
      // Counts fields, not matches: a field with three matches adds 1 here and has three entries
      // in Spans.
      ++Hits;
      if (OnHit)
        OnHit(Hit);
    }
  }
  return Hits;
}

namespace {

bool Cancelled(const std::atomic<bool>* Cancel)
{
  // Relaxed order is enough because the flag announces no other data. A null Cancel means the
  // search cannot be cancelled.
  return Cancel && Cancel->load(std::memory_order_relaxed);
}

void Report(const TDlgFindEvents& Events, TDlgFindSummary& Summary, TDlgFileError Error)
{
  ++Summary.Errors;
  if (Events.OnError)
    Events.OnError(Error);
}

// Loads Gff (read from the JSON form when Json) as a conversation and
// searches it; the error when it does not load.
void SearchGff(TDlgMatcher& Matcher, TGffFile* Gff, const std::string& FileName, const std::string& ResName,
               const TDlgFindEvents& Events, TDlgFindSummary& Summary, bool Json = false)
{
  TDlgTree Tree;
  TDlgFileValues Values;
  const TDlgLoadResult Loaded =
      Json && Gff ? LoadDialogJsonGff(*Gff, Tree, Values) : LoadDialogTree(Gff, Tree, Values);
  if (Loaded != dlrOK) {
    Report(Events, Summary, {FileName, ResName, rcOK, Loaded});
    return;
  }
  ++Summary.Conversations;
  Summary.Hits += FindInDialog(Matcher, Tree, FileName, ResName, Events.OnHit);
}

bool IsDialogResource(const TErfStruct& Res)
{
  return AsciiLowerText(Res.ResExt) == "dlg";
}

void SearchFile(TDlgMatcher& Matcher, const std::string& FileName, const TDlgFindEvents& Events,
                TDlgFindSummary& Summary, const std::atomic<bool>* Cancel)
{
  TKovaFile File;
  const TResultCode Opened = File.Open(FileName, rmFull);
  if (File.IsContainer()) {
    const TDlgFindSummary Part = FindInContainer(Matcher, *File.Erf, FileName, Events, Cancel);
    Summary.Conversations += Part.Conversations;
    Summary.Hits += Part.Hits;
    Summary.Errors += Part.Errors;
    // Or-ed in, so the flag reaches the loops of FindInFiles, which stop on it.
    Summary.Cancelled |= Part.Cancelled;
    return;
  }
  if (Opened != rcOK || !File.IsGff()) {
    // A file that opened well but holds no GFF has no error code of its own, so rcNotGff stands in
    // for rcOK.
    Report(Events, Summary, {FileName, {}, Opened == rcOK ? rcNotGff : Opened, dlrFailedToOpen});
    return;
  }
  if (Events.OnProgress)
    Events.OnProgress(FileName, 0, 1);
  SearchGff(Matcher, File.Gff, FileName, {}, Events, Summary, File.IsJson);
}

} // namespace

TDlgFindSummary FindInContainer(TDlgMatcher& Matcher, TErfFile& Erf, const std::string& FileName,
                                const TDlgFindEvents& Events, const std::atomic<bool>* Cancel)
{
  TDlgFindSummary Summary;
  if (!Matcher.IsValid())
    return Summary;
  // A pass of its own, because OnProgress wants the total before the first conversation is
  // searched.
  int Total = 0;
  for (const TErfStruct* Res = Erf.First(); Res; Res = Res->Next())
    Total += IsDialogResource(*Res);
  // One allowance for the whole container, as every reader of one keeps.
  TGffSharingBudget Sharing;
  int Position = 0;
  for (TErfStruct* Res = Erf.First(); Res; Res = Res->Next()) {
    if (!IsDialogResource(*Res))
      continue;
    if (Cancelled(Cancel)) {
      Summary.Cancelled = true;
      break;
    }
    if (Events.OnProgress)
      Events.OnProgress(FileName, Position, Total);
    ++Position;
    if (Res->Gff) { // parsed by its owner already: search that tree, keep it
      SearchGff(Matcher, Res->Gff.get(), FileName, Res->ResRef, Events, Summary);
      continue;
    }
    TGffFile Gff;
    // The stream belongs to the container and may have been left at any position, so it is rewound
    // before parsing.
    Res->Data.SetPosition(0);
    const TResultCode Parsed = Gff.LoadFromStream(&Res->Data, rmFull, &Sharing);
    if (Parsed != rcOK) {
      Report(Events, Summary, {FileName, Res->ResRef, Parsed, dlrFailedToOpen});
      continue;
    }
    SearchGff(Matcher, &Gff, FileName, Res->ResRef, Events, Summary);
  }
  return Summary;
}

std::vector<std::string> SourceFolderDialogs(const std::string& Folder)
{
  // The search goes through the very conversations the editor's pick page
  // lists, in both forms.
  return SourceFolderDialogList(Folder);
}

TDlgFindSummary FindInFiles(const std::vector<std::string>& Paths, const TDlgSearchOptions& Options,
                            const TDlgFindEvents& Events, const std::atomic<bool>* Cancel)
{
  TDlgFindSummary Summary;
  TDlgMatcher Matcher(Options);
  if (!Matcher.IsValid())
    return Summary;
  for (const std::string& Path : Paths) {
    std::error_code Ec;
    // With an error code the test returns false instead of throwing, so a missing path goes on to
    // SearchFile like a plain file.
    if (fs::is_directory(Path, Ec)) {
      const std::vector<std::string> Files = SourceFolderDialogs(Path);
      // Summary.Cancelled is tested as well as the flag, since SearchFile may have set it inside a
      // container.
      for (size_t i = 0; i < Files.size() && !Summary.Cancelled; ++i) {
        if (Cancelled(Cancel)) {
          Summary.Cancelled = true;
          break;
        }
        SearchFile(Matcher, Files[i], Events, Summary, Cancel);
      }
    } else {
      if (Cancelled(Cancel))
        Summary.Cancelled = true;
      else
        SearchFile(Matcher, Path, Events, Summary, Cancel);
    }
    // The break above leaves only the folder's loop; this one drops the remaining paths.
    if (Summary.Cancelled)
      break;
  }
  return Summary;
}
