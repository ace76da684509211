/*
 * Finds fixture files, builds byte vectors, and gives tests temporary folders and a way to run
 * code without root rights. Fixture paths start from FixtureDir, so one environment variable moves
 * them all. Temporary folders are collected in one static object whose destructor removes them at
 * normal process exit. The child of AsUnprivileged leaves through _exit, which skips that
 * destructor, so the parent's folders survive it.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string FixtureDir()
{
  const char* Named = std::getenv("MURMELO_FIXTURE_DIR");
  // A variable set to an empty string counts as unset and falls back to the path built in as a
  // macro.
  return Named && *Named ? std::string(Named) : std::string(MURMELO_FIXTURE_DIR);
}

std::string FixturePath(const std::string& Relative)
{
  return (fs::path(FixtureDir()) / Relative).string();
}

bool HaveFixtures()
{
  std::error_code Ec;
  return fs::is_directory(FixtureDir(), Ec);
}

std::vector<uint8_t> ReadFixture(const std::string& Relative)
{
  std::ifstream In(FixturePath(Relative), std::ios::binary);
  EXPECT_TRUE(In.good()) << "fixture missing: " << FixturePath(Relative);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::vector<std::string> FixtureFiles(const std::string& Folder)
{
  std::vector<std::string> Names;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(fs::path(FixtureDir()) / Folder, Ec))
    if (Entry.is_regular_file())
      Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_FALSE(Names.empty()) << "no fixtures in " << FixturePath(Folder);
  return Names;
}

void PutText(std::vector<uint8_t>& Out, const std::string& Text)
{
  Out.insert(Out.end(), Text.begin(), Text.end());
}

std::vector<uint8_t> Bytes(std::initializer_list<int> Values)
{
  std::vector<uint8_t> Out;
  for (int V : Values)
    Out.push_back(static_cast<uint8_t>(V));
  return Out;
}

namespace {
struct TempFolders
{
  std::vector<fs::path> Paths;
  ~TempFolders()
  {
    for (const auto& P : Paths) {
      std::error_code Ec;
      // A test may have taken away rights on the folder; without them remove_all could not empty
      // it.
      fs::permissions(P, fs::perms::owner_all, fs::perm_options::add, Ec);
      fs::remove_all(P, Ec);
    }
  }
};
TempFolders TheTempFolders;
} // namespace

std::string MakeTempFolder(const std::string& Hint)
{
  std::string Templ = (fs::temp_directory_path() / ("murmelo-" + Hint + "-XXXXXX")).string();
  std::vector<char> Buf(Templ.begin(), Templ.end());
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  Buf.push_back('\0');
  const char* Made = mkdtemp(Buf.data());
  EXPECT_NE(Made, nullptr);
  TheTempFolders.Paths.emplace_back(Made ? Made : "");
  return Made ? Made : "";
}

std::vector<uint8_t> Held(const TSharedMemoryStream& Data)
{
  const auto Bytes = Data.Bytes();
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

int AsUnprivileged(const std::function<int()>& Body)
{
  if (::geteuid() != 0)
    return Body();
  // Pending output would otherwise be inherited by the child and could appear twice.
  std::fflush(nullptr);
  const pid_t Child = ::fork();
  if (Child < 0)
    return -1;
  if (Child == 0) {
    const gid_t Nobody = 65534;
    // Groups go first: after setuid the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
      ::_exit(250);
    ::_exit(Body() & 0xFF);
  }
  int Status = 0;
  // Only the low byte of Body's result comes back, and 250 marks a failed change of user, so 0 to
  // 249 are usable.
  if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) == 250)
    return -1;
  return WEXITSTATUS(Status);
}
