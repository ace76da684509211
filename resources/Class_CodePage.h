// Texts in the code page of their language: the one place where the bytes the
// model keeps meet Unicode.
//
// The game stores each language's texts in that language's Windows code page:
// the western languages in Windows-1252, Polish in Windows-1250, Korean,
// Chinese and Japanese in the double-byte pages 949, 950, 936 and 932. The
// model keeps bytes as they were read; these functions decode them for showing
// and encode an edited text back. The single-byte pages are lossless for every
// byte value (a byte without a character of its own stands for the C1 control
// of the same value). In the double-byte pages a byte sequence that does not
// decode shows as U+FFFD, so a caller keeps the original bytes of a text that
// is shown and not edited (see DecodesCleanly).
#pragma once

#include <string>
#include <string_view>

// Language id = language key / 2 (0 English, 1 French, 2 German, 3 Italian, 4 Spanish, 5 Polish,
// 128 Korean, 129 Chinese Traditional, 130 Chinese Simplified, 131 Japanese). Any other id, and
// NoLanguage (-1) for texts without a language, use Windows-1252.
inline constexpr int NoLanguage = -1;

int CodePageOfLanguage(int LanguageId); // 1252, 1250, 949, 950, 936 or 932

std::u16string DecodeText(std::string_view Bytes, int LanguageId); // undecodable bytes -> U+FFFD
std::string DecodeToUtf8(std::string_view Bytes, int LanguageId);  // for kova

// Encodes Text; true when every character can be stored in the language's page. Otherwise false,
// Bytes is left untouched and Unstorable holds each unstorable character once, in order of appearance.
bool EncodeText(std::u16string_view Text, int LanguageId, std::string& Bytes, std::u16string& Unstorable);

// True when Bytes decode without a replacement (so an edit round-trips them exactly).
bool DecodesCleanly(std::string_view Bytes, int LanguageId);
