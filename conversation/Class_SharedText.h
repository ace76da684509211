// A text that its copies share until one of them is given another.
//
// A conversation holds a node for every path to a line: a line that several
// pointers reach is loaded once per path, and a link carries its line's
// values too. Each node's speaker, scripts, sound, quest and comments are
// such texts, so the copies of a line hold its texts once, and a node
// edited gets texts of its own, leaving the others as they were (copy on
// write). An empty text holds nothing at all.
//
// It reads as the std::string it holds: passed where a const std::string&
// or a std::string_view is taken, compared with texts, assigned from them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class TSharedText
{
public:
  TSharedText() noexcept = default;
  TSharedText(std::string_view Text) { Init(Text); }
  TSharedText(const std::string& Text) { Init(Text); }
  TSharedText(std::string&& Text) { Init(std::move(Text)); }
  TSharedText(const char* Text) { Init(std::string_view(Text)); }
  TSharedText(const TSharedText& Other) noexcept : FBlock(Other.FBlock)
  {
    if (FBlock)
      FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  TSharedText(TSharedText&& Other) noexcept : FBlock(Other.FBlock) { Other.FBlock = nullptr; }
  ~TSharedText() { Release(); }

  TSharedText& operator=(const TSharedText& Other) noexcept;
  TSharedText& operator=(TSharedText&& Other) noexcept;
  TSharedText& operator=(std::string_view Text);
  TSharedText& operator=(const std::string& Text) { return *this = std::string_view(Text); }
  TSharedText& operator=(std::string&& Text) { return *this = TSharedText(std::move(Text)); }
  TSharedText& operator=(const char* Text) { return *this = std::string_view(Text); }

  const std::string& str() const noexcept { return FBlock ? FBlock->Text : Empty(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  bool empty() const noexcept { return !FBlock; }
  size_t size() const noexcept { return str().size(); }
  size_t length() const noexcept { return size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  void clear() noexcept { Release(); }

  // Whether this and Other hold the very same text, not only equal ones.
  bool SharesWith(const TSharedText& Other) const noexcept { return FBlock && FBlock == Other.FBlock; }

  friend bool operator==(const TSharedText& A, const TSharedText& B) noexcept
  {
    return A.FBlock == B.FBlock || A.str() == B.str();
  }
  friend bool operator==(const TSharedText& A, std::string_view B) noexcept { return A.str() == B; }
  friend bool operator==(const TSharedText& A, const std::string& B) noexcept { return A.str() == B; }
  friend bool operator==(const TSharedText& A, const char* B) noexcept { return A.str() == B; }
  friend std::string operator+(const TSharedText& A, std::string_view B) { return A.str() + std::string(B); }
  friend std::string operator+(std::string_view A, const TSharedText& B) { return std::string(A) + B.str(); }

private:
  struct TBlock
  {
    std::atomic<uint32_t> Refs;
    std::string Text;
  };

  static const std::string& Empty() noexcept;
  void Init(std::string_view Text);
  void Init(std::string&& Text);
  void Release() noexcept;

  TBlock* FBlock = nullptr;
};
static_assert(sizeof(TSharedText) == sizeof(void*));
