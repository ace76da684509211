// The field tree: the small inline texts of labels, linking and unlinking,
// lookups by label and index, navigation, and the meta-properties. Values
// live in Class_GffFieldValues.cpp, localized strings in Class_GffLocString.cpp.
#include "Class_GffField.h"

#include "Header_KovaErrors.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

// ---------------------------------------------------------------------------
// TSmallString

TSmallString::TSmallString(TSmallString&& Other) noexcept
{
  std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
  FSize = Other.FSize;
  Other.FSize = 0;
  Other.FBuf[0] = '\0';
}

TSmallString& TSmallString::operator=(const TSmallString& Other)
{
  if (this != &Other)
    *this = Other.view();
  return *this;
}

TSmallString& TSmallString::operator=(TSmallString&& Other) noexcept
{
  if (this != &Other) {
    Release();
    std::memcpy(FBuf, Other.FBuf, sizeof FBuf);
    FSize = Other.FSize;
    Other.FSize = 0;
    Other.FBuf[0] = '\0';
  }
  return *this;
}

TSmallString& TSmallString::operator=(std::string_view Text)
{
  // Text may point into this string: copy it before anything is released.
  TSmallString Copy(Text);
  return *this = std::move(Copy);
}

void TSmallString::clear() noexcept
{
  Release();
  FSize = 0;
  FBuf[0] = '\0';
}

void TSmallString::Init(std::string_view Text)
{
  if (Text.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("TSmallString: text too long");
  FSize = static_cast<uint32_t>(Text.size());
  if (FSize <= InlineCapacity) {
    if (FSize > 0)
      std::memcpy(FBuf, Text.data(), FSize);
    FBuf[FSize] = '\0';
    return;
  }
  char* Block = new char[FSize + 1];
  std::memcpy(Block, Text.data(), FSize);
  Block[FSize] = '\0';
  std::memcpy(FBuf, &Block, sizeof Block);
}

void TSmallString::Release() noexcept
{
  if (!IsInline())
    delete[] HeapPtr();
}

char* TSmallString::HeapPtr() const noexcept
{
  char* Block;
  std::memcpy(&Block, FBuf, sizeof Block);
  return Block;
}

std::ostream& operator<<(std::ostream& Out, const TSmallString& Text)
{
  return Out << Text.view();
}

// ---------------------------------------------------------------------------
// TGffField: tree

TGffField::TGffField(std::string_view Label, TGffField* Parent) : Label(Label)
{
  if (Parent != nullptr)
    SetParent(Parent);
}

TGffField::~TGffField()
{
  // Observers see the node whole and still linked.
  try {
    NotifyDestroy();
  } catch (const std::exception& Error) {
    ReportDestructorAssertion(Error.what(), __FILE__, __LINE__);
  } catch (...) {
    ReportDestructorAssertion("An OnDestroy observer raised an error.", __FILE__, __LINE__);
  }
  Clear();
  if (FParent != nullptr)
    SetParent(nullptr);
  Data.LocString.Clear();
  std::string().swap(Data.Str);
  std::vector<uint8_t>().swap(Data.Void);
  Data.ResRef.clear();
  // OnChange, then OnDestroy, go with the members; one with observers left
  // reports through the destructor assertion handler.
}

TGffField* TGffField::AddField(std::string_view Label, TGffVarType FieldType)
{
  TGffField* Field = new TGffField(Label, this);
  Field->FieldType = FieldType;
  return Field;
}

void TGffField::SetParent(TGffField* NewParent)
{
  if (NewParent == nullptr) {
    if (FParent == nullptr)
      return;
    if (FPrevSibling != nullptr)
      FPrevSibling->FNextSibling = FNextSibling;
    else
      FParent->FFirstChild = FNextSibling;
    if (FNextSibling != nullptr)
      FNextSibling->FPrevSibling = FPrevSibling;
    else
      FParent->FLastChild = FPrevSibling;
    --FParent->FCount;
    FParent = nullptr;
    FPrevSibling = nullptr;
    FNextSibling = nullptr;
    return;
  }
  KOVA_ASSERT(FParent == nullptr, "The field is already linked to a parent.");
  for (const TGffField* Up = NewParent; Up != nullptr; Up = Up->FParent)
    KOVA_ASSERT(Up != this, "A field cannot become a child of its own subtree.");
  FParent = NewParent;
  FPrevSibling = NewParent->FLastChild;
  FNextSibling = nullptr;
  if (FPrevSibling != nullptr)
    FPrevSibling->FNextSibling = this;
  else
    NewParent->FFirstChild = this;
  NewParent->FLastChild = this;
  ++NewParent->FCount;
}

void TGffField::Clear()
{
  while (FLastChild != nullptr)
    delete FLastChild;
}

TGffField* TGffField::GetChild(int32_t Index) const
{
  if (FCount == 0 || static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount))
    return nullptr;
  // Walking from the nearer end finds the same child.
  if (Index < FCount / 2) {
    TGffField* Child = FFirstChild;
    for (int32_t i = 0; i < Index; ++i)
      Child = Child->FNextSibling;
    return Child;
  }
  TGffField* Child = FLastChild;
  for (int32_t i = FCount - 1; i > Index; --i)
    Child = Child->FPrevSibling;
  return Child;
}

int32_t TGffField::GetIndex() const
{
  if (FPrevSibling == nullptr || FParent == nullptr)
    return 0;
  if (FNextSibling == nullptr)
    return FParent->FCount - 1;
  int32_t Index = 0;
  for (const TGffField* Sibling = FPrevSibling; Sibling != nullptr; Sibling = Sibling->FPrevSibling)
    ++Index;
  return Index;
}

int32_t TGffField::GetDepth() const
{
  int32_t Depth = 0;
  for (const TGffField* Up = FParent; Up != nullptr; Up = Up->FParent)
    ++Depth;
  return Depth;
}

std::string TGffField::GetPath() const
{
  if (FParent == nullptr)
    return "@";
  // Built from the root down without recursion: trees of damaged files can be deep.
  std::vector<const TGffField*> Chain;
  for (const TGffField* Node = this; Node->FParent != nullptr; Node = Node->FParent)
    Chain.push_back(Node);
  std::string Path(Chain.back()->Label.view());
  for (size_t i = Chain.size() - 1; i-- > 0;) {
    const TGffField* Node = Chain[i];
    if (Node->FieldType == gffStruct) {
      Path += "/[";
      Path += std::to_string(Node->GetIndex());
      Path += ']';
    } else {
      Path += '/';
      Path += Node->Label.view();
    }
  }
  return Path;
}

TGffField* TGffField::GetNext() const
{
  if (FFirstChild != nullptr)
    return FFirstChild;
  for (const TGffField* Node = this; Node != nullptr; Node = Node->FParent)
    if (Node->FNextSibling != nullptr)
      return Node->FNextSibling;
  return nullptr;
}

TGffField* TGffField::GetPrev() const
{
  if (FPrevSibling == nullptr)
    return FParent;
  TGffField* Node = FPrevSibling;
  while (Node->FLastChild != nullptr)
    Node = Node->FLastChild;
  return Node;
}

namespace {

TGffField* SearchChildren(const TGffField* Parent, std::string_view Name, TGffVarType Type)
{
  for (TGffField* Child = Parent->FirstChild(); Child != nullptr; Child = Child->NextSibling())
    if ((Type == gffANY || Child->FieldType == Type) && EqualsIgnoringAsciiCase(Child->Label.view(), Name))
      return Child;
  return nullptr;
}

} // namespace

TGffField* TGffField::FindField(std::string_view Name, TGffVarType Type, bool Recursive) const
{
  if (Name.empty() || FCount == 0 || !IsLookupFilter(Type))
    return nullptr;

  const size_t Open = Name.find('[');
  const size_t Close = Name.find(']');
  const bool HasIndexText = Open != std::string_view::npos && Close != std::string_view::npos && Close > Open;
  std::string_view SearchName = Name;
  TGffField* Result = nullptr;
  bool Indexed = false;
  if (HasIndexText) {
    const std::string_view IndexText = Name.substr(Open + 1, Close - Open - 1);
    SearchName = Name.substr(0, Open);
    int32_t Index = -1;
    Indexed = IndexText == "_" || TextToInt(IndexText, Index);
    if (Indexed) {
      if (Index < -1)
        Index = 0;
      else if (Index == -1)
        Index = FCount - 1;
      // An index past the last child finds nothing here, but a recursive
      // lookup still asks the children below.
      if (TGffField* Chosen = GetChild(Index)) {
        if (SearchName.empty())
          return Chosen;
        Result = SearchChildren(Chosen, SearchName, Type);
      }
    }
  }
  if (!Indexed) {
    // A plain label asked of a list means a field of its first element.
    const TGffField* Candidates = (FieldType == gffList) ? FFirstChild : this;
    Result = SearchChildren(Candidates, SearchName, Type);
  }

  if (Result == nullptr && Recursive)
    for (const TGffField* Child = FFirstChild; Child != nullptr && Result == nullptr;
         Child = Child->FNextSibling)
      Result = Child->FindField(Name, Type, true);
  return Result;
}

bool TGffField::IsFieldEntry() const
{
  return IsValid() && !(FieldType == gffStruct && Label.empty());
}

void TGffField::NotifyChange()
{
  OnChange.Notify(this);
}

void TGffField::NotifyDestroy()
{
  OnDestroy.Notify(this);
}

// ---------------------------------------------------------------------------
// TGffField: meta-properties

std::string TGffField::GetMeta(std::string_view Name) const
{
  if (!IsValid())
    return std::string();
  const auto Bool = [](bool Value) { return std::string(Value ? "True" : "False"); };
  const auto PathOf = [](const TGffField* Node) { return Node != nullptr ? Node->GetPath() : std::string(); };
  const bool IsLoc = FieldType == gffLocString;

  if (Name == "count")
    return std::to_string(IsLoc ? Data.LocString.Count() : FCount);
  if (Name == "haschildren")
    return Bool(IsLoc ? Data.LocString.Count() > 0 : HasChildren());
  if (Name == "haslangs")
    return IsLoc ? Bool(Data.LocString.Count() > 0) : std::string();
  if (Name == "strref")
    return IsLoc ? std::to_string(Data.LocString.StrRef) : std::string();
  if (Name == "type")
    return GffTypeName(FieldType, true);
  if (Name == "name")
    return Label.str();
  if (Name == "index")
    return std::to_string(GetIndex());
  if (Name == "depth")
    return std::to_string(GetDepth());
  if (Name == "id")
    return std::to_string(StructId);
  if (Name == "path")
    return GetPath();
  if (Name == "hasparent")
    return Bool(FParent != nullptr);
  if (Name == "parent")
    return PathOf(FParent);
  if (Name == "parentindex")
    return FParent != nullptr ? std::to_string(FParent->GetIndex()) : std::string();
  if (Name == "firstchild")
    return PathOf(FFirstChild);
  if (Name == "lastchild")
    return PathOf(FLastChild);
  if (Name == "next")
    return PathOf(GetNext());
  if (Name == "previous")
    return PathOf(GetPrev());
  if (Name == "hasnext")
    return Bool(GetNext() != nullptr);
  if (Name == "hasprevious")
    return Bool(GetPrev() != nullptr);
  if (Name == "nextsibling")
    return PathOf(FNextSibling);
  if (Name == "prevsibling")
    return PathOf(FPrevSibling);
  if (Name == "hasnextsib")
    return Bool(FNextSibling != nullptr);
  if (Name == "hasprevsib")
    return Bool(FPrevSibling != nullptr);
  return std::string();
}
