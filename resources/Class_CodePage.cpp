// ICU's converters do the work. Their Windows tables are chosen by the names
// ICU gives them itself, because the plain "windows-NNNN" aliases are
// ambiguous in ICU's alias table. Windows-1252 and 1250 come from IBM's
// tables 5348 and 5346, which match Microsoft's pages and map every byte that
// Microsoft leaves undefined (0x81 0x8D 0x8F 0x90 0x9D in 1252) to the C1
// control of the same value, so every byte value survives. Unmappable input
// never gets ICU's silent substitute: our callbacks either write U+FFFD and
// note it (decoding) or note the character and store nothing (encoding).
#include "Class_CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct TPageTable
{
  int CodePage;
  const char* IcuName;
};

constexpr std::array<TPageTable, 6> PageTables{{
    {1252, "ibm-5348_P100-1997"},
    {1250, "ibm-5346_P100-1998"},
    {949, "windows-949-2000"},
    {950, "windows-950-2000"},
    {936, "windows-936-2000"},
    {932, "ibm-943_P15A-2003"},
}};

int PageIndexOfLanguage(int LanguageId)
{
  switch (LanguageId) {
  case 5:
    return 1;
  case 128:
    return 2;
  case 129:
    return 3;
  case 130:
    return 4;
  case 131:
    return 5;
  default:
    return 0;
  }
}

// Opening a converter loads and parses its table, so each thread keeps one per
// page for its lifetime; a converter is not safe to share between threads.
class TConverterCache
{
public:
  ~TConverterCache()
  {
    for (UConverter* C : FConverters)
      if (C)
        ucnv_close(C);
  }

  // nullptr when ICU cannot open the table (its data missing).
  UConverter* Get(int PageIndex)
  {
    if (!FTried[PageIndex]) {
      FTried[PageIndex] = true;
      UErrorCode Err = U_ZERO_ERROR;
      UConverter* C = ucnv_open(PageTables[PageIndex].IcuName, &Err);
      if (U_FAILURE(Err)) {
        if (C)
          ucnv_close(C);
        C = nullptr;
      }
      FConverters[PageIndex] = C;
    }
    return FConverters[PageIndex];
  }

private:
  std::array<UConverter*, PageTables.size()> FConverters{};
  std::array<bool, PageTables.size()> FTried{};
};

UConverter* ConverterOfLanguage(int LanguageId)
{
  thread_local TConverterCache Cache;
  return Cache.Get(PageIndexOfLanguage(LanguageId));
}

// ICU's limits are 32-bit, texts need not be: both directions go in slices.
constexpr size_t SliceSize = 64 * 1024;

void WriteReplacementMark(const void* Context, UConverterToUnicodeArgs* Args, const char*, int32_t,
                          UConverterCallbackReason Reason, UErrorCode* Err)
{
  if (Reason != UCNV_UNASSIGNED && Reason != UCNV_ILLEGAL && Reason != UCNV_IRREGULAR)
    return;
  *static_cast<bool*>(const_cast<void*>(Context)) = true;
  *Err = U_ZERO_ERROR;
  static const UChar Mark = 0xFFFD;
  ucnv_cbToUWriteUChars(Args, &Mark, 1, 0, Err);
}

struct TUnstorable
{
  std::vector<UChar32> Seen;
  std::u16string Characters;
};

void NoteUnstorable(const void* Context, UConverterFromUnicodeArgs*, const UChar* Units, int32_t Length,
                    UChar32 CodePoint, UConverterCallbackReason Reason, UErrorCode* Err)
{
  if (Reason != UCNV_UNASSIGNED && Reason != UCNV_ILLEGAL && Reason != UCNV_IRREGULAR)
    return;
  auto& Found = *static_cast<TUnstorable*>(const_cast<void*>(Context));
  if (std::find(Found.Seen.begin(), Found.Seen.end(), CodePoint) == Found.Seen.end()) {
    Found.Seen.push_back(CodePoint);
    Found.Characters.append(reinterpret_cast<const char16_t*>(Units), static_cast<size_t>(Length));
  }
  *Err = U_ZERO_ERROR; // skip it and go on, so that every unstorable character is found
}

// Without the converter only ASCII is trusted; anything else is a replacement.
std::u16string DecodeAsciiOnly(std::string_view Bytes, bool& Replaced)
{
  std::u16string Out;
  Out.reserve(Bytes.size());
  for (char B : Bytes) {
    const auto U = static_cast<unsigned char>(B);
    Replaced |= U >= 0x80;
    Out.push_back(U < 0x80 ? char16_t(U) : char16_t(0xFFFD));
  }
  return Out;
}

std::u16string Decode(std::string_view Bytes, int LanguageId, bool& Replaced)
{
  Replaced = false;
  UConverter* C = ConverterOfLanguage(LanguageId);
  if (!C)
    return DecodeAsciiOnly(Bytes, Replaced);

  UErrorCode Err = U_ZERO_ERROR;
  ucnv_setToUCallBack(C, WriteReplacementMark, &Replaced, nullptr, nullptr, &Err);
  ucnv_resetToUnicode(C);

  std::u16string Out;
  Out.reserve(Bytes.size());
  std::array<UChar, 4096> Buffer;
  const char* Source = Bytes.data();
  const char* const End = Bytes.data() + Bytes.size();
  bool Flushed = false;
  while (!Flushed) {
    const char* SliceEnd = End - Source > static_cast<ptrdiff_t>(SliceSize) ? Source + SliceSize : End;
    const bool Last = SliceEnd == End;
    do {
      UChar* Target = Buffer.data();
      Err = U_ZERO_ERROR;
      ucnv_toUnicode(C, &Target, Buffer.data() + Buffer.size(), &Source, SliceEnd, nullptr, Last, &Err);
      Out.append(reinterpret_cast<const char16_t*>(Buffer.data()),
                 static_cast<size_t>(Target - Buffer.data()));
    } while (Err == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(Err)) { // not expected with our callback; never show a wrong text
      Replaced = true;
      Out.push_back(u'\uFFFD');
      break;
    }
    Flushed = Last;
  }
  return Out;
}

} // namespace

int CodePageOfLanguage(int LanguageId)
{
  return PageTables[PageIndexOfLanguage(LanguageId)].CodePage;
}

std::u16string DecodeText(std::string_view Bytes, int LanguageId)
{
  bool Replaced;
  return Decode(Bytes, LanguageId, Replaced);
}

std::string DecodeToUtf8(std::string_view Bytes, int LanguageId)
{
  const std::u16string Text = DecodeText(Bytes, LanguageId);
  std::string Out;
  Out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char32_t Cp = Text[i];
    if (Cp >= 0xD800 && Cp <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
        Text[i + 1] <= 0xDFFF) {
      Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      ++i;
    } else if (Cp >= 0xD800 && Cp <= 0xDFFF) {
      Cp = 0xFFFD;
    }
    if (Cp < 0x80) {
      Out.push_back(static_cast<char>(Cp));
    } else if (Cp < 0x800) {
      Out.push_back(static_cast<char>(0xC0 | (Cp >> 6)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else if (Cp < 0x10000) {
      Out.push_back(static_cast<char>(0xE0 | (Cp >> 12)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else {
      Out.push_back(static_cast<char>(0xF0 | (Cp >> 18)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 12) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    }
  }
  return Out;
}

bool EncodeText(std::u16string_view Text, int LanguageId, std::string& Bytes, std::u16string& Unstorable)
{
  TUnstorable Found;
  std::string Out;
  Out.reserve(Text.size());
  UConverter* C = ConverterOfLanguage(LanguageId);
  if (!C) {
    for (char16_t Ch : Text) {
      if (Ch < 0x80)
        Out.push_back(static_cast<char>(Ch));
      else if (std::find(Found.Seen.begin(), Found.Seen.end(), Ch) == Found.Seen.end()) {
        Found.Seen.push_back(Ch);
        Found.Characters.push_back(Ch);
      }
    }
  } else {
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(C, NoteUnstorable, &Found, nullptr, nullptr, &Err);
    ucnv_resetFromUnicode(C);
    std::array<char, 8192> Buffer;
    const auto* Source = reinterpret_cast<const UChar*>(Text.data());
    const auto* const End = Source + Text.size();
    bool Flushed = false;
    while (!Flushed) {
      const UChar* SliceEnd = End - Source > static_cast<ptrdiff_t>(SliceSize) ? Source + SliceSize : End;
      const bool Last = SliceEnd == End;
      do {
        char* Target = Buffer.data();
        Err = U_ZERO_ERROR;
        ucnv_fromUnicode(C, &Target, Buffer.data() + Buffer.size(), &Source, SliceEnd, nullptr, Last, &Err);
        Out.append(Buffer.data(), static_cast<size_t>(Target - Buffer.data()));
      } while (Err == U_BUFFER_OVERFLOW_ERROR);
      if (U_FAILURE(Err)) { // not expected with our callback; store nothing rather than a wrong text
        Found.Characters.push_back(u'\uFFFD');
        break;
      }
      Flushed = Last;
    }
  }
  Unstorable = std::move(Found.Characters);
  if (!Unstorable.empty())
    return false;
  Bytes = std::move(Out);
  return true;
}

bool DecodesCleanly(std::string_view Bytes, int LanguageId)
{
  bool Replaced;
  const std::u16string Text = Decode(Bytes, LanguageId, Replaced);
  if (Replaced)
    return false;
  // Some double-byte characters have two byte forms, and a text re-encodes to
  // the preferred one: such bytes decode but an edit would not give them back.
  std::string Again;
  std::u16string Unstorable;
  return EncodeText(Text, LanguageId, Again, Unstorable) && Again == Bytes;
}
