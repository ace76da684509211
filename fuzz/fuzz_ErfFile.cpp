// Any input is fed to the container reader. Whatever loads must list, look up
// and save without fault, and what it saves must read back as the same
// resources with the same bytes. The first few GFF resources are parsed too,
// since a container is where hostile GFF bytes usually arrive.
#include "Class_ErfFile.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TSpanStream Input(Data, Size);
  TErfFile Erf;
  if (Erf.LoadFromStream(&Input) != rcOK)
    return 0;

  (void)Erf.ListResources("*.dlg");
  (void)Erf.ListResources("a*?");
  if (Erf.First())
    (void)Erf.FindResource(Erf.First()->ResRef + "." + Erf.First()->ResExt);
  (void)Erf.ResourceAt(-1);

  int Parsed = 0;
  for (TErfStruct* Res = Erf.First(); Res && Parsed < 4; Res = Res->Next())
    if (Res->ResTypeId == 2029 || Res->ResTypeId == 2037) {
      (void)Res->LoadGff();
      ++Parsed;
    }
  // Parsed trees are written back from the tree; compare the bytes after that.
  for (TErfStruct* Res = Erf.First(); Res; Res = Res->Next())
    Erf.FlushResource(Res);

  TMemoryStream Saved;
  Erf.SaveToStream(&Saved);
  TErfFile Back;
  Saved.SetPosition(0);
  if (Back.LoadFromStream(&Saved) != rcOK || Back.Count() != Erf.Count())
    std::abort();
  for (TErfStruct *A = Erf.First(), *B = Back.First(); A; A = A->Next(), B = B->Next()) {
    // Names are cut to 16 bytes and at their first NUL when written.
    if (B->ResTypeId != A->ResTypeId || !std::ranges::equal(B->Data.Bytes(), A->Data.Bytes()) ||
        B->ResRef != A->ResRef.substr(0, 16))
      std::abort();
  }
  if (Back.Descriptions().size() != Erf.Descriptions().size())
    std::abort();
  return 0;
}
