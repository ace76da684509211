// Where the shared fixture files are. They live outside the repository, so a
// plain clone has none: a test that reads them starts with NEED_FIXTURES()
// and skips there, with the reason, instead of failing on a missing file.
// Kept apart from TestSupport.h so that the editor's tests can use it without
// the byte helpers' names.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The fixture folder: MURMELO_FIXTURE_DIR of the tests' environment when it is
// set, else the one the build was configured with.
std::string FixtureDir();
// Absolute path of a file below the fixture folder ("dlg/1to4.dlg").
std::string FixturePath(const std::string& Relative);
// Whether the fixture folder is there.
bool HaveFixtures();

#define NEED_FIXTURES()                                                                                      \
  if (HaveFixtures()) {                                                                                      \
  } else                                                                                                     \
    GTEST_SKIP() << "no fixtures at " << FixtureDir() << ": set MURMELO_FIXTURE_DIR"
