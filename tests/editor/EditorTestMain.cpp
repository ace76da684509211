// The UI tests' entry: one application object of the editor's own kind (so
// its crash reporter is the one under test), on the offscreen platform.
#include "Class_Application.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
  // The tests never need a display; running them by hand should not either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  TMurmeloApplication Application(argc, argv);
  return RUN_ALL_TESTS();
}
