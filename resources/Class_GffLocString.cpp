// Localized strings in memory: one text per language key, in the order the
// keys were first added. Their byte form is read and written with the GFF
// sections (Class_GffFile.cpp, Class_GffFileWriter.cpp).
#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <string>

// ---------------------------------------------------------------------------
// TGffLocString

int TGffLocString::IndexOfLang(int32_t Lang) const
{
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Lang == Lang)
      return static_cast<int>(i);
  return -1;
}

std::string TGffLocString::GetString(int32_t Lang) const
{
  if (Lang == -1)
    return GetDefault();
  const int Index = IndexOfLang(Lang);
  return Index < 0 ? std::string() : FEntries[static_cast<size_t>(Index)].Text;
}

void TGffLocString::SetString(int32_t Lang, std::string_view Text)
{
  const int Index = IndexOfLang(Lang);
  if (Text.empty()) {
    if (Index >= 0)
      FEntries.erase(FEntries.begin() + Index);
  } else if (Index >= 0) {
    FEntries[static_cast<size_t>(Index)].Text.assign(Text);
  } else {
    FEntries.push_back(TGffLocEntry{Lang, std::string(Text)});
  }
}

void TGffLocString::AddString(std::string_view Text, int32_t Lang)
{
  if (Count() == MaxLanguages)
    throw ERangeError("Only a maximum of " + std::to_string(MaxLanguages) +
                      " languages in any LocString is supported.");
  SetString(Lang, Text);
}

std::string TGffLocString::GetByIndex(int Index) const
{
  if (Index < 0 || Index >= Count())
    return std::string();
  return FEntries[static_cast<size_t>(Index)].Text;
}

void TGffLocString::SetByIndex(int Index, std::string_view Text)
{
  if (Index < 0 || Index >= Count())
    return;
  if (Text.empty())
    FEntries.erase(FEntries.begin() + Index);
  else
    FEntries[static_cast<size_t>(Index)].Text.assign(Text);
}

int32_t TGffLocString::GetLanguage(int Index) const
{
  if (Index < 0 || Index >= Count())
    return -1;
  return FEntries[static_cast<size_t>(Index)].Lang;
}

void TGffLocString::Assign(const TGffLocString& Source)
{
  if (&Source == this)
    return;
  StrRef = Source.StrRef;
  Clear();
  for (const TGffLocEntry& Entry : Source.FEntries)
    AddString(Entry.Text, Entry.Lang);
}
