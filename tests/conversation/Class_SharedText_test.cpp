#include "Class_SharedText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string AsString(const std::string& Text)
{
  return Text;
}

std::string_view AsView(std::string_view Text)
{
  return Text;
}

// Copies hold the one text until one is given another; every way of giving
// one leaves the other copies as they were.
TEST(SharedText, CopiesShareUntilOneIsGivenAnother)
{
  const TSharedText Original = std::string(100, 'x');
  const std::vector<std::pair<const char*, void (*)(TSharedText&)>> Edits = {
      {"a std::string", [](TSharedText& T) { T = std::string("new"); }},
      {"a string view", [](TSharedText& T) { T = std::string_view("new"); }},
      {"characters", [](TSharedText& T) { T = "new"; }},
      {"another shared text", [](TSharedText& T) { T = TSharedText("new"); }},
      {"nothing", [](TSharedText& T) { T.clear(); }},
  };
  for (const auto& [What, Edit] : Edits) {
    SCOPED_TRACE(What);
    TSharedText Copy = Original;
    TSharedText Second;
    Second = Copy;
    EXPECT_TRUE(Copy.SharesWith(Original));
    EXPECT_TRUE(Second.SharesWith(Original));
    Edit(Copy);
    EXPECT_FALSE(Copy.SharesWith(Original));
    EXPECT_EQ(Original, std::string(100, 'x'));
    EXPECT_TRUE(Second.SharesWith(Original));
  }
}

// A text given itself, or a piece of itself, keeps what it was given.
TEST(SharedText, GivenItselfOrAPieceOfItself)
{
  TSharedText Text = "Hello, world";
  const TSharedText& Same = Text;
  Text = Same;
  EXPECT_EQ(Text, "Hello, world");
  Text = std::string_view(Text).substr(7);
  EXPECT_EQ(Text, "world");
  TSharedText Other = Text;
  Text = std::move(Other);
  EXPECT_EQ(Text, "world");
}

// It reads as the std::string it holds; an empty text holds nothing.
TEST(SharedText, ReadsAsAString)
{
  const TSharedText Empty;
  const TSharedText FromEmpty = std::string();
  EXPECT_TRUE(Empty.empty());
  EXPECT_TRUE(FromEmpty.empty());
  EXPECT_FALSE(FromEmpty.SharesWith(Empty)) << "no block for an empty text";
  EXPECT_EQ(Empty, "");
  EXPECT_STREQ(Empty.c_str(), "");

  const TSharedText Text = "cond_ok";
  EXPECT_EQ(Text.size(), 7u);
  EXPECT_EQ(AsString(Text), "cond_ok");
  EXPECT_EQ(AsView(Text), "cond_ok");
  EXPECT_EQ(Text, std::string("cond_ok"));
  EXPECT_EQ(std::string("cond_ok"), Text);
  EXPECT_NE(Text, "cond_no");
  EXPECT_EQ(Text, TSharedText(std::string("cond_ok"))) << "equal texts in blocks of their own";
  EXPECT_EQ(Text + "!", "cond_ok!");
  EXPECT_EQ("!" + Text, "!cond_ok");
  std::string Out = "script ";
  Out += Text;
  EXPECT_EQ(Out, "script cond_ok");
}

// Copies made and dropped on several threads at once count right: the last
// one frees the text, once (the sanitizers tell otherwise).
TEST(SharedText, CopiesOnManyThreadsCountRight)
{
  auto Shared = std::make_unique<TSharedText>(std::string(64, 'y'));
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Shared] {
      for (int I = 0; I < 20000; ++I) {
        TSharedText Copy = *Shared;
        TSharedText Again = Copy;
        Copy.clear();
      }
    });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(*Shared, std::string(64, 'y'));
  Shared.reset();
}

} // namespace
