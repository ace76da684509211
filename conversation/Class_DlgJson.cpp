#include "Class_DlgJson.h"

#include "Class_DlgWriter.h"
#include "Class_Stream.h"

#include <algorithm>
#include <vector>

bool IsDialogJsonName(std::string_view FileName)
{
  return HasJsonExtension(FileName);
}

namespace {

// The fields of the game's own script parameters, and the field the Toolset
// writes each right after: the JSON form sorts a struct's fields, and the
// loader keeps a field it does not read after the one it followed, so
// without this a save as .dlg would move them away from where every .dlg
// has them.
struct TToolsetPlace
{
  std::string_view Label;
  std::string_view After;
};
constexpr TToolsetPlace ToolsetPlaces[] = {{"ActionParams", "Script"}, {"ConditionParams", "Active"}};

} // namespace

void PlaceLikeTheToolset(TGffField& Struct)
{
  std::vector<TGffField*> Order;
  for (TGffField* F = Struct.FirstChild(); F; F = F->NextSibling())
    Order.push_back(F);
  bool Moved = false;
  for (const TToolsetPlace& Place : ToolsetPlaces) {
    const auto Is = [](std::string_view Label) {
      return [Label](const TGffField* F) { return F->Label.view() == Label; };
    };
    const auto Field = std::find_if(Order.begin(), Order.end(), Is(Place.Label));
    if (Field == Order.end() || std::find_if(Order.begin(), Order.end(), Is(Place.After)) == Order.end())
      continue;
    TGffField* const Moving = *Field;
    Order.erase(Field);
    const auto After = std::find_if(Order.begin(), Order.end(), Is(Place.After));
    Order.insert(After + 1, Moving);
    Moved = true;
  }
  if (!Moved)
    return;
  for (TGffField* F : Order)
    F->SetParent(nullptr);
  for (TGffField* F : Order)
    F->SetParent(&Struct);
}

namespace {

void PlaceEveryStructLikeTheToolset(TGffFile& Gff)
{
  for (TGffField* F = Gff.RootStruct; F; F = F->GetNext())
    if (F->IsStruct())
      PlaceLikeTheToolset(*F);
}

} // namespace

TDlgLoadResult LoadDialogJson(std::string_view Text, TDlgTree& Tree, TDlgFileValues& Values,
                              TGffJsonError* Error)
{
  TGffFile Gff;
  if (LoadGffJson(Text, Gff, Error) != rcOK)
    return dlrFailedToOpen;
  return LoadDialogJsonGff(Gff, Tree, Values);
}

TDlgLoadResult LoadDialogJsonGff(TGffFile& Gff, TDlgTree& Tree, TDlgFileValues& Values)
{
  PlaceEveryStructLikeTheToolset(Gff);
  const TDlgLoadResult Result = LoadDialogTree(&Gff, Tree, Values);
  if (Result == dlrOK)
    Values.JsonStrRefForm = Gff.JsonStrRefForm;
  return Result;
}

TResultCode WriteDialogJson(const TDlgTree& Tree, const TDlgFileValues& Values, std::string& Out,
                            TGffJsonError* Error)
{
  // One writer decides what a conversation's file holds: the JSON form is a
  // rendering of the field tree of the very bytes a .dlg save would write.
  // It is written straight from those bytes, without the tree in between.
  TMemoryStream Bytes;
  WriteDialogToStream(Tree, Values, &Bytes);
  return SaveGffBytesAsJson(std::span<const uint8_t>(Bytes.Memory(), static_cast<size_t>(Bytes.GetSize())), Out,
                            Values.JsonStrRefForm, Error);
}

TResultCode SaveDialogAsJsonFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                                 TGffJsonError* Error, TSaveError* Save)
{
  std::string Text;
  if (const TResultCode Code = WriteDialogJson(Tree, Values, Text, Error); Code != rcOK)
    return Code;
  return SaveFileSafely(FileName, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Save) ? rcOK
                                                                                                      : rcFileError;
}
