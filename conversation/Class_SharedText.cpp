/*
 * Creates, shares and frees the counted block behind a text. An empty text has no block, so a null
 * pointer stands for it throughout; assignment either adds a count or takes one over from its
 * source.
 */
#include "Class_SharedText.h"

#include <utility>

const std::string& TSharedText::Empty() noexcept
{
  static const std::string None;
  return None;
}

void TSharedText::Init(std::string_view Text)
{
  if (!Text.empty())
    FBlock = new TBlock{{1}, std::string(Text)};
}

void TSharedText::Release() noexcept
{
  // fetch_sub returns the count before the subtraction, so 1 means this was the last holder and
  // the block goes with it.
  if (FBlock && FBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete FBlock;
  FBlock = nullptr;
}

void TSharedText::Init(std::string&& Text)
{
  if (!Text.empty())
    FBlock = new TBlock{{1}, std::move(Text)};
}

TSharedText& TSharedText::operator=(const TSharedText& Other) noexcept
{
  if (FBlock != Other.FBlock) {
    if (Other.FBlock)
      Other.FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    FBlock = Other.FBlock;
  }
  return *this;
}

TSharedText& TSharedText::operator=(TSharedText&& Other) noexcept
{
  if (this != &Other) {
    Release();
    FBlock = Other.FBlock;
    Other.FBlock = nullptr;
  }
  return *this;
}

TSharedText& TSharedText::operator=(std::string_view Text)
{
  // Text may lie in this very block: the new one is made before the old goes.
  TSharedText Fresh(Text);
  return *this = std::move(Fresh);
}
