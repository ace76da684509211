// Any input is opened as a talk table. Whatever opens must answer for every
// entry it claims, the first and last few and some between, with a code and
// never a fault; a text that reads must lie inside the input.
#include "Class_TlkFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TTlkFile Table;
  if (Table.LoadFromBytes(std::vector<uint8_t>(Data, Data + Size)) != rcOK)
    return 0;
  const uint32_t Count = Table.Count();
  if (int64_t(Count) * TlkEntrySize + TlkHeaderSize > int64_t(Size))
    std::abort();
  std::vector<uint32_t> Asked = {0, 1, 2, Count / 2, Count - 1, Count, Count + 1, 0x00FFFFFF, 0xFFFFFFFF};
  for (uint32_t Index = 3; Index < Count && Index < 64; ++Index)
    Asked.push_back(Index);
  for (const uint32_t Index : Asked) {
    TTlkEntry Entry;
    const TResultCode Read = Table.GetEntry(Index, Entry);
    std::string Text;
    const TResultCode Got = Table.GetText(Index, Text);
    if (Index >= Count && (Read != rcNotFound || Got != rcNotFound))
      std::abort();
    if (Got == rcOK && (Text.size() > Size || (!Entry.HasText() && !Text.empty())))
      std::abort();
    if (Read != rcOK && Got == rcOK)
      std::abort();
  }
  return 0;
}
