// Helpers shared by the test suites: where the shared fixture files are and
// small conveniences for building byte fixtures inline.
#pragma once

#include "Class_Stream.h"
#include "Fixtures.h"
#include "Header_Bytes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The bytes of a fixture file; fails the current test when it cannot be read.
std::vector<uint8_t> ReadFixture(const std::string& Relative);
// Names of the files in a fixture folder ("dlg"), sorted.
std::vector<std::string> FixtureFiles(const std::string& Folder);

// Byte builders for inline fixtures; the little-endian ones are the
// library's own (AppendLE32, AppendLE16 of Header_Bytes.h).
void PutText(std::vector<uint8_t>& Out, const std::string& Text);
std::vector<uint8_t> Bytes(std::initializer_list<int> Values);

// A fresh empty folder for the test, removed at the end of the process.
std::string MakeTempFolder(const std::string& Hint);

// A copy of the bytes a resource holds, for comparing them.
std::vector<uint8_t> Held(const TSharedMemoryStream& Data);

// Runs Body in a child process as a user without privileges (nobody), since
// the suites may run as root, whom no file permission stops; Body's result,
// or -1 when the child could not be run. Without root, Body runs as it is.
int AsUnprivileged(const std::function<int()>& Body);
