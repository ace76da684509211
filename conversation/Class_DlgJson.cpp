#include "Class_DlgJson.h"

#include "Class_DlgWriter.h"
#include "Class_Stream.h"

bool IsDialogJsonName(std::string_view FileName)
{
  return HasJsonExtension(FileName);
}

TDlgLoadResult LoadDialogJson(std::string_view Text, TDlgTree& Tree, TDlgFileValues& Values,
                              TGffJsonError* Error)
{
  TGffFile Gff;
  if (LoadGffJson(Text, Gff, Error) != rcOK)
    return dlrFailedToOpen;
  const TDlgLoadResult Result = LoadDialogTree(&Gff, Tree, Values);
  if (Result == dlrOK)
    Values.JsonStrRefForm = Gff.JsonStrRefForm;
  return Result;
}

TResultCode WriteDialogJson(TDlgTree& Tree, const TDlgFileValues& Values, std::string& Out,
                            TGffJsonError* Error)
{
  // The field tree the binary writer's bytes are checked against is the
  // one written here: the JSON form is a rendering of that tree.
  const std::unique_ptr<TGffFile> Gff = BuildDialogGff(Tree, Values);
  return SaveGffJson(*Gff, Out, Values.JsonStrRefForm, Error);
}

TResultCode SaveDialogAsJsonFile(TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                                 TGffJsonError* Error, TSaveError* Save)
{
  std::string Text;
  if (const TResultCode Code = WriteDialogJson(Tree, Values, Text, Error); Code != rcOK)
    return Code;
  return SaveFileSafely(FileName, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Save) ? rcOK
                                                                                                      : rcFileError;
}
