#include "Class_DlgSave.h"

#include "Class_DlgWriter.h"
#include "Class_KovaFile.h"

#include <memory>
#include <utility>
#include <vector>

TResultCode SaveDialogAsFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                             TSaveError* Error)
{
  return SaveDialogToFile(Tree, Values, FileName, Error) ? rcOK : rcFileError;
}

namespace {

// A resource taken out of the container, and the one it followed then
// (nil: it was the first), so that it can go back where it was.
struct TTakenResource
{
  std::unique_ptr<TErfStruct> Res;
  TErfStruct* After;
};

void PutBack(TErfFile& Erf, std::vector<TTakenResource>& Taken)
{
  // Last taken first: each goes after the resource it followed when it was
  // taken, which is back in place by then.
  for (auto It = Taken.rbegin(); It != Taken.rend(); ++It) {
    if (It->After)
      Erf.InsertResource(std::move(It->Res), It->After, true);
    else
      Erf.InsertResource(std::move(It->Res), Erf.First(), false);
  }
}

} // namespace

TResultCode SaveDialogIntoContainer(const TDlgTree& Tree, const TDlgFileValues& Values, TKovaFile& File,
                                    const std::string& Name, const TProgressEvent& OnProgress,
                                    TSaveError* Error)
{
  if (!File.IsContainer() || !File.Erf)
    return rcNotContainer;
  if (!IsResourceName(Name))
    return rcBadResName;
  TErfFile& Erf = *File.Erf;
  if (Erf.LeftOut() > 0)
    return rcTruncated;
  const bool WasModified = Erf.Modified;

  // Every resource of this name and type goes, not only the first: the one
  // left behind would be what the next open finds.
  const uint16_t DlgType = ExtToResType("DLG");
  std::vector<TTakenResource> Taken;
  for (TErfStruct* Res = Erf.First(); Res;) {
    TErfStruct* Following = Res->Next();
    if (Res->ResTypeId == DlgType && AsciiLowerText(Res->ResRef) == Name) {
      TErfStruct* Before = Res->Prev();
      Taken.push_back({Erf.TakeResource(Res), Before});
    }
    Res = Following;
  }

  TMemoryStream Bytes;
  WriteDialogToStream(Tree, Values, &Bytes);
  TErfStruct* Added = Erf.AddStream(&Bytes, Name, "DLG", nullptr, true);
  const TResultCode Result = File.Save({}, OnProgress, Error);
  if (Result != rcOK) {
    Erf.DeleteResource(Added);
    PutBack(Erf, Taken);
    Erf.Modified = WasModified;
  }
  return Result;
}
