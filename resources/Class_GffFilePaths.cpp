// Field paths and queries of a GFF document.
//
// A path names a node by text, as TGffField::GetPath prints it: labels
// joined by "/", list elements (and structs below the top level) by their
// position in brackets, "[_]" for the last. "EntryList/" means the list's
// first element. A component "name?prop" asks a meta-property of the named
// node ("@?prop" of the node reached so far, "?prop" of the base node) and
// ends the path; "name#" is short for "name?count". Answers and the value of
// a path write travel through the document's one ResultField, as text: the
// target converts it by its own type.
#include "Class_GffFile.h"

#include <string>
#include <vector>

TGffField* TGffFile::MakeResult(std::string_view Text)
{
  ResultField->FieldType = gffString;
  ResultField->SetAsString(Text);
  return ResultField;
}

TGffField* TGffFile::GetField(std::string_view Path, TGffField* Root, TGffVarType FieldType, bool WantError)
{
  TGffField* Failure = WantError ? MakeResult("Invalid field.") : NullField;
  if (Path.empty())
    return Failure;
  if (Path == "/" || Path == "@")
    return RootStruct;

  std::string Text(Path);
  if (Text.back() == '/' && !Text.ends_with("]/"))
    Text += "[0]/";
  TGffField* Current = RootStruct;
  if (Root == nullptr)
    Root = RootStruct;
  std::string_view Rest(Text);
  if (Rest.front() == '~') {
    Rest.remove_prefix(1);
    if (!Rest.empty() && Rest.front() == '/')
      Rest.remove_prefix(1);
    Current = Root;
  }

  std::string Failed;
  while (Current != nullptr && !Rest.empty()) {
    const size_t Slash = Rest.find('/');
    std::string Component(Rest.substr(0, Slash));
    Rest = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash + 1);
    if (Component.empty())
      continue;
    if (Component.back() == '#') {
      Component.pop_back();
      Component += "?count";
    }
    const size_t Query = Component.find('?');
    if (Query == std::string::npos) {
      TGffField* Next = Current->FindField(Component, FieldType, false);
      if (Next == nullptr)
        Failed = Component;
      Current = Next;
      continue;
    }
    const std::string Name = Component.substr(0, Query);
    const std::string Property = Component.substr(Query + 1);
    if (Name == "@") {
      Current = MakeResult(Current->GetMeta(Property));
    } else if (Name.empty()) {
      Current = MakeResult(Root->GetMeta(Property));
    } else if (TGffField* Asked = Current->FindField(Name, FieldType, false)) {
      Current = MakeResult(Asked->GetMeta(Property));
    } else {
      Failed = Name;
      Current = nullptr;
    }
    break; // a query ends the path
  }
  if (Current != nullptr)
    return Current;
  return WantError ? MakeResult("Invalid field: " + Failed) : NullField;
}

namespace {

// A write path holding a query would overwrite ResultField, the very value
// to be written, before it is copied.
bool HoldsQuery(std::string_view Path)
{
  if (Path.find('?') != std::string_view::npos)
    return true;
  for (size_t Pos = Path.find('#'); Pos != std::string_view::npos; Pos = Path.find('#', Pos + 1))
    if (Pos + 1 == Path.size() || Path[Pos + 1] == '/')
      return true;
  return false;
}

} // namespace

TGffField* TGffFile::SetField(std::string_view Path, TGffField* Root, bool Overwrite, bool AlwaysAdd,
                              int32_t Lang)
{
  if (HoldsQuery(Path))
    return NullField;

  // The value travels as text and the target converts it by its own type.
  const auto CopyValue = [this, Lang](TGffField* Target) {
    if (ResultField->FieldType == gffLocString)
      Target->SetAsString(ResultField->LocString().GetString(Lang), Lang, gffUNSPECIFIED);
    else
      Target->SetAsVariant(ResultField->GetAsVariant(uint8_t{0}), gffUNSPECIFIED, 0);
    Modified = true;
    return Target;
  };

  TGffField* Found = GetField(Path, Root, gffANY, false);
  if (Found->IsValid() && !AlwaysAdd && Overwrite)
    return CopyValue(Found);

  const size_t Slash = Path.rfind('/');
  if (Slash == std::string_view::npos) {
    std::string_view Label = Path;
    TGffField* Parent = RootStruct;
    // A relative name belongs to the base node, not to the top level.
    if (Label.starts_with('~') && Root != nullptr) {
      Label.remove_prefix(1);
      Parent = Root;
    }
    const size_t Open = Label.rfind('[');
    if (Open != std::string_view::npos)
      Label = Label.substr(0, Open);
    if (!Parent->IsStruct())
      return NullField;
    return CopyValue(Parent->AddField(Label, ResultField->FieldType));
  }

  const std::string_view ParentPath = Path.substr(0, Slash);
  std::string_view Label = Path.substr(Slash + 1);
  // An empty parent path ("/Name") names no parent: nothing is created.
  TGffField* Parent = GetField(ParentPath, Root, gffANY, false);
  if (!Parent->IsValid())
    return NullField;

  int32_t Index = -1;
  const size_t Open = Label.rfind('[');
  const size_t Close = Label.rfind(']');
  if (Open != std::string_view::npos && Close != std::string_view::npos && Close >= Open + 2) {
    const std::string_view IndexText = Label.substr(Open + 1, Close - Open - 1);
    // Text that is no integer picks no element: the write starts a new one.
    if (IndexText == "_")
      Index = Parent->Count() - 1;
    else if (!TextToInt(IndexText, Index))
      Index = -1;
    Label = Label.substr(0, Open);
  }
  if (Index < 0 || Index >= Parent->Count())
    Index = -1;

  if (Index >= 0)
    Parent = Parent->GetChild(Index);
  else if (Parent->IsList())
    Parent = Parent->AddField("", gffStruct);
  // Only structs hold fields; anything else would make a tree no file can hold.
  if (!Parent->IsStruct())
    return NullField;
  return CopyValue(Parent->AddField(Label, ResultField->FieldType));
}

TGffField* TGffFile::SetFieldString(TGffVarType FieldType, std::string_view Path, std::string_view Value,
                                    TGffField* Root, int32_t Lang, bool Overwrite, bool AlwaysAdd)
{
  ResultField->SetAsString(Value, Lang, FieldType);
  return SetField(Path, Root, Overwrite, AlwaysAdd, Lang);
}

TGffField* TGffFile::SetFieldInteger(TGffVarType FieldType, std::string_view Path, int32_t Value,
                                     TGffField* Root, bool Overwrite, bool AlwaysAdd)
{
  ResultField->SetAsInteger(Value, FieldType);
  return SetField(Path, Root, Overwrite, AlwaysAdd, 0);
}

TGffField* TGffFile::SetFieldInt64(TGffVarType FieldType, std::string_view Path, int64_t Value,
                                   TGffField* Root, bool Overwrite, bool AlwaysAdd)
{
  ResultField->SetAsInt64(Value, FieldType);
  return SetField(Path, Root, Overwrite, AlwaysAdd, 0);
}

TGffField* TGffFile::SetFieldOfType(TGffVarType FieldType, std::string_view Path, TGffField* Root,
                                    bool Overwrite, bool AlwaysAdd)
{
  ResultField->FieldType = FieldType;
  return SetField(Path, Root, Overwrite, AlwaysAdd, 0);
}
