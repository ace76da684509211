/*
 * Checks a tree of typed fields and the value conversions behind it, using GoogleTest. The first
 * tests cover the small string that holds labels, then linking, lookup, paths, walking order and
 * destruction on trees built mostly by MakeListTree, and finally how one value is stored,
 * converted, rounded and turned into text. Small observer structs record the events a field
 * raises; they have to be detached before the field dies, because leftover observers are reported
 * as an assertion. Text conversion follows the process-wide numeric locale, so tests that compare
 * exact number texts pin it with LocaleGuard first.
 */
#include "Class_GffField.h"
#include "Header_KovaErrors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- small texts ----------------------------------------------------------

TEST(SmallString, SixteenCharactersStayInlineLongerTextsGoToTheHeap)
{
  // Sixteen characters must fit inline and still come back from c_str() as a terminated text, so
  // the terminator may not cost one of the sixteen places.
  TSmallString Label("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Label.size(), 16u);
  EXPECT_TRUE(Label.IsInline());
  EXPECT_STREQ(Label.c_str(), "ABCDEFGHIJKLMNOP");

  const std::string Long(40, 'x');
  TSmallString Heap(Long);
  EXPECT_FALSE(Heap.IsInline());
  EXPECT_EQ(Heap, Long);
  EXPECT_EQ(Heap.c_str()[40], '\0');

  // A copy must have its own buffer, hence the comparison of data pointers. A moved-from string
  // has to be empty, which is stricter than the "valid but unspecified" state that std::string
  // promises.
  TSmallString Copy = Heap;
  EXPECT_EQ(Copy, Heap);
  EXPECT_NE(Copy.data(), Heap.data());
  TSmallString Moved = std::move(Copy);
  EXPECT_EQ(Moved, Long);
  EXPECT_TRUE(Copy.empty());

  // Assigning a text that lies inside the string itself.
  Moved = std::string_view(Moved).substr(1, 3);
  // Characters 1 to 3 of forty x's are "xxx". The view reads from the buffer being assigned to, so
  // freeing or overwriting that buffer before the copy is finished would spoil the result.
  EXPECT_EQ(Moved, "xxx");
  Heap = Heap;
  EXPECT_EQ(Heap, Long);
  // Label was inline until here, so this assignment also covers the change from inline storage to
  // the heap.
  Label = Long;
  EXPECT_EQ(std::string(Label), Long);
  Label.clear();
  EXPECT_TRUE(Label.empty());
  EXPECT_TRUE(TSmallString("a") < TSmallString("b"));
}

// --- tree -----------------------------------------------------------------

// Records OnDestroy and OnChange notifications; detaches itself on OnDestroy.
struct TRecorder : TObject
{
  // Not owned: the vector must outlive the recorder, and the recorder must outlive its
  // attachments.
  std::vector<std::string>* Log;
  explicit TRecorder(std::vector<std::string>* L) : Log(L) {}
  void Destroyed(TObject* Sender)
  {
    // The static_cast holds only because the recorder is attached to events of TGffField, which
    // pass the field itself as Sender.
    auto* Field = static_cast<TGffField*>(Sender);
    // The node is still linked while its observers are told.
    Log->push_back(Field->Label.str() + "@" + (Field->Parent() ? Field->GetPath() : "free"));
    // Detaching from inside the handler means the event has to cope with its list shrinking while
    // it is being raised. Without this line the field would go on to die with an observer still
    // attached.
    Field->OnDestroy.Detach<&TRecorder::Destroyed>(this);
  }
  void Changed(TObject* Sender) { Log->push_back("change:" + static_cast<TGffField*>(Sender)->Label.str()); }
};

// A root with a list of Count elements, each with a Text field.
std::unique_ptr<TGffField> MakeListTree(int Count)
{
  // The returned pointer owns the root, and the nodes below die with it, so raw pointers taken
  // from the tree must not be used after the root is gone. A Count of 0 still yields the list,
  // just without elements. List elements have an empty label and are told apart by position;
  // StructId repeats that position.
  auto Root = std::make_unique<TGffField>();
  Root->FieldType = gffStruct;
  TGffField* List = Root->AddField("EntryList", gffList);
  for (int i = 0; i < Count; ++i) {
    TGffField* Element = List->AddField("", gffStruct);
    Element->StructId = i;
    Element->AddField("Text", gffLocString)->LocString().SetString(0, "line " + std::to_string(i));
  }
  return Root;
}

TEST(GffField, NewFieldDefaultsAndLinking)
{
  // A field made without arguments has no type and no parent. The -1 in LabelIndex and in StrRef
  // marks "none", since 0 would be an ordinary index.
  TGffField Root;
  EXPECT_EQ(Root.FieldType, gffINVALID);
  EXPECT_EQ(Root.LabelIndex, -1);
  EXPECT_EQ(Root.DataOffset, 0);
  EXPECT_EQ(Root.StructId, 0);
  EXPECT_EQ(Root.Count(), 0);
  EXPECT_EQ(Root.Parent(), nullptr);
  EXPECT_EQ(Root.LocString().StrRef, -1);
  EXPECT_FALSE(Root.IsValid());

  TGffField* A = Root.AddField("A", gffINT);
  // Constructing with a parent links the field as the last child, just as AddField does, but
  // leaves the type at gffINVALID until someone sets it.
  TGffField* B = new TGffField("B", &Root);
  TGffField* C = Root.AddField("C", gffString);
  EXPECT_EQ(B->FieldType, gffINVALID);
  EXPECT_EQ(Root.Count(), 3);
  EXPECT_EQ(Root.FirstChild(), A);
  EXPECT_EQ(Root.LastChild(), C);
  EXPECT_EQ(A->NextSibling(), B);
  EXPECT_EQ(C->PrevSibling(), B);
  EXPECT_EQ(B->Parent(), &Root);

  // Deleting a child makes it unlink itself from its parent. Middle, first and last position each
  // repair different pointers (both neighbours, FirstChild, LastChild), so the three deletions are
  // checked separately.
  delete B; // middle
  EXPECT_EQ(Root.Count(), 2);
  EXPECT_EQ(A->NextSibling(), C);
  EXPECT_EQ(C->PrevSibling(), A);
  delete A; // first
  EXPECT_EQ(Root.FirstChild(), C);
  EXPECT_EQ(C->PrevSibling(), nullptr);
  TGffField* D = Root.AddField("D", gffBYTE);
  delete D; // last
  EXPECT_EQ(Root.LastChild(), C);
  EXPECT_EQ(C->NextSibling(), nullptr);
  EXPECT_EQ(Root.Count(), 1);
  Root.Clear();
  EXPECT_FALSE(Root.HasChildren());
  EXPECT_EQ(Root.FirstChild(), nullptr);
  EXPECT_EQ(Root.LastChild(), nullptr);
}

TEST(GffField, LinkingTwiceOrIntoItsOwnSubtreeIsAnAssertion)
{
  auto Root = MakeListTree(1);
  TGffField* List = Root->FirstChild();
  TGffField Other;
  // List already hangs below Root. SetParent links a free field and does not move a linked one, so
  // the call throws instead of leaving List in two sibling chains.
  EXPECT_THROW(List->SetParent(&Other), EAssertionFailed);
  TGffField Free;
  TGffField* Child = Free.AddField("X", gffStruct);
  // Child lies below Free, so this link would close a cycle and walks up through the parents would
  // never end. The check after it makes sure that the refused call changed nothing.
  EXPECT_THROW(Free.SetParent(Child), EAssertionFailed);
  EXPECT_EQ(Free.Parent(), nullptr);
}

TEST(GffField, TypeTests)
{
  TGffField Root;
  Root.FieldType = gffStruct;
  TGffField* Labelled = Root.AddField("Sub", gffStruct);
  TGffField* List = Root.AddField("L", gffList);
  TGffField* Element = List->AddField("", gffStruct);
  // Root and Element are structs with an empty label, so they do not count as field entries, while
  // Sub does. The loop below shows that a parent is not needed for this: its F is free, yet its
  // label is enough for the valid types.
  EXPECT_FALSE(Root.IsFieldEntry());
  EXPECT_FALSE(Element->IsFieldEntry());
  EXPECT_TRUE(Labelled->IsFieldEntry());
  EXPECT_TRUE(List->IsFieldEntry());
  for (int T = 0; T < GffVarTypeCount; ++T) {
    TGffField F("F");
    F.FieldType = static_cast<TGffVarType>(T);
    // These expectations lean on the order of the enumerators: the types up to gffList are the
    // valid ones, and the text types lie between gffString and gffLocString. Inserting or moving
    // an enumerator shifts these ranges. The 64-bit integers are named one by one because they
    // count as complex although gffFLOAT is simple.
    EXPECT_EQ(F.IsValid(), T <= gffList) << T;
    EXPECT_EQ(F.IsFieldEntry(), T <= gffList) << T;
    EXPECT_EQ(F.IsText(), T >= gffString && T <= gffLocString) << T;
    EXPECT_EQ(F.IsSimple(), T <= gffINT || T == gffFLOAT) << T;
    EXPECT_EQ(F.IsComplex(), T == gffDWORD64 || T == gffINT64 || (T >= gffDOUBLE && T <= gffVoid)) << T;
  }
}

TEST(GffField, FindFieldByLabelAndType)
{
  TGffField Root;
  Root.FieldType = gffStruct;
  TGffField* First = Root.AddField("Text", gffLocString);
  TGffField* Second = Root.AddField("Text", gffLocString);
  TGffField* Str = Root.AddField("Name", gffString);
  // Labels need not be unique among siblings. Both fields stay in the tree, and a lookup by label
  // returns the one added first.
  EXPECT_NE(First, Second);
  for (const char* Name : {"Text", "TEXT", "text"})
    EXPECT_EQ(Root.FindField(Name), First) << Name;
  EXPECT_EQ(Root.FindField("Text", gffString), nullptr);
  EXPECT_EQ(Root.FindField("Text", gffLocString), First);
  EXPECT_EQ(Root.FindField("Name", gffString), Str);
  // Neither of these two types works as a wildcard; they find nothing although the label exists.
  // The wildcard is gffANY.
  EXPECT_EQ(Root.FindField("Text", gffUNSPECIFIED), nullptr);
  EXPECT_EQ(Root.FindField("Text", gffINVALID), nullptr);
  EXPECT_EQ(Root.FindField(""), nullptr);
  EXPECT_EQ(Root.FindField("Tex"), nullptr);
  EXPECT_EQ(First->FindField("Text"), nullptr); // no children
}

TEST(GffField, IndexedLookupsOnAList)
{
  auto Root = MakeListTree(5);
  TGffField* List = Root->FirstChild();
  struct TCase
  {
    const char* Name;
    int Element; // -1: nil
  };
  // With five elements, "_" and -1 both name the last one, index 4. A negative index that reaches
  // past the start, such as -7, settles on element 0, but one past the end, such as 5, finds
  // nothing. A leading $ is accepted in the number.
  const TCase Cases[] = {
      {"[0]", 0}, {"[_]", 4}, {"[-1]", 4}, {"[-7]", 0}, {"[5]", -1}, {"[4]", 4}, {"[2]", 2}, {"[$2]", 2},
  };
  for (const TCase& C : Cases) {
    TGffField* Found = List->FindField(C.Name);
    EXPECT_EQ(Found, C.Element < 0 ? nullptr : List->GetChild(C.Element)) << C.Name;
  }
  // A name with an index means a field of that element.
  EXPECT_EQ(List->FindField("Text[2]"), List->GetChild(2)->FirstChild());
  EXPECT_EQ(List->FindField("Text[_]"), List->GetChild(4)->FirstChild());
  // The index picks element 2 first and the name is then sought there, so a valid index does not
  // help a label that the element lacks.
  EXPECT_EQ(List->FindField("Nope[2]"), nullptr);
  // An index that is no integer is ignored; a plain label asks the first element.
  EXPECT_EQ(List->FindField("Text[x]"), List->GetChild(0)->FirstChild());
  EXPECT_EQ(List->FindField("Text"), List->GetChild(0)->FirstChild());
  // Brackets in the wrong order are part of the name.
  EXPECT_EQ(List->FindField("Text]0["), nullptr);

  // With no elements there is nothing to settle on, so even index 0 gives null.
  auto Empty = MakeListTree(0);
  EXPECT_EQ(Empty->FirstChild()->FindField("[0]"), nullptr);
}

TEST(GffField, RecursiveLookupSearchesOwnCandidatesFirstThenDepthFirst)
{
  auto Root = MakeListTree(3);
  TGffField* List = Root->FirstChild();
  TGffField* Script = List->GetChild(1)->AddField("Script", gffResRef);
  TGffField* Later = List->GetChild(2)->AddField("Script", gffResRef);
  // Without recursion a plain label on a list is asked of element 0 only, and Script exists just
  // in elements 1 and 2.
  EXPECT_EQ(List->FindField("Script"), nullptr);
  EXPECT_EQ(List->FindField("Script", gffANY, true), Script);
  EXPECT_EQ(Root->FindField("Script", gffANY, true), Script);
  // The type filter also holds at the deeper levels: both Script fields are gffResRef, so asking
  // for gffString finds nothing.
  EXPECT_EQ(Root->FindField("Script", gffString, true), nullptr);
  // A field of the node itself wins over deeper ones.
  TGffField* Top = Root->AddField("Script", gffResRef);
  // Top was added after EntryList and so comes later in a depth-first walk. It still wins, because
  // a node's own children are tried before the search goes down.
  EXPECT_EQ(Root->FindField("Script", gffANY, true), Top);
  (void)Later;

  // An index past this node's children is still asked of each child.
  auto Six = MakeListTree(6);
  // The root has a single child, so index 5 is out of range there. Only the recursive search hands
  // the same name on to EntryList, whose six elements include number 5.
  EXPECT_EQ(Six->FindField("Text[5]"), nullptr);
  EXPECT_EQ(Six->FindField("Text[5]", gffANY, true), Six->FirstChild()->GetChild(5)->FirstChild());
  EXPECT_EQ(Six->FindField("[3]", gffANY, true), Six->FirstChild()->GetChild(3));
}

TEST(GffField, PathsDepthsIndicesAndChildren)
{
  auto Root = MakeListTree(3);
  TGffField* List = Root->FirstChild();
  TGffField* Element = List->GetChild(2);
  TGffField* Text = Element->FirstChild();
  TGffField* Sub = Element->AddField("Sub", gffStruct);
  TGffField* Inner = Sub->AddField("Inner", gffINT);

  // The root has no label or position to show, so its path is the bare "@". Paths of the nodes
  // below it do not repeat that sign.
  EXPECT_EQ(Root->GetPath(), "@");
  EXPECT_EQ(List->GetPath(), "EntryList");
  EXPECT_EQ(Element->GetPath(), "EntryList/[2]");
  EXPECT_EQ(Text->GetPath(), "EntryList/[2]/Text");
  // A labelled struct below the root's children is addressed by position.
  EXPECT_EQ(Sub->GetPath(), "EntryList/[2]/[1]");
  EXPECT_EQ(Inner->GetPath(), "EntryList/[2]/[1]/Inner");
  // Directly below the root a labelled struct keeps its label in the path, unlike Sub further
  // down.
  TGffField* TopStruct = Root->AddField("Top", gffStruct);
  EXPECT_EQ(TopStruct->GetPath(), "Top");

  EXPECT_EQ(Root->GetDepth(), 0);
  EXPECT_EQ(Element->GetDepth(), 2);
  EXPECT_EQ(Inner->GetDepth(), 4);

  EXPECT_EQ(Text->GetIndex(), 0); // only child
  EXPECT_EQ(List->GetChild(1)->GetIndex(), 1);
  EXPECT_EQ(Element->GetIndex(), 2);
  // A field without a parent also reports index 0, so the index alone does not tell whether it is
  // linked.
  EXPECT_EQ(Root->GetIndex(), 0);

  // GetChild is strict: -1 gives null here, whereas FindField("[-1]") on a list returns the last
  // element.
  EXPECT_EQ(List->GetChild(-1), nullptr);
  EXPECT_EQ(List->GetChild(List->Count()), nullptr);
  EXPECT_EQ(List->GetChild(0), List->FirstChild());
  EXPECT_EQ(Inner->GetChild(0), nullptr);
}

TEST(GffField, PreOrderWalkBothWays)
{
  auto Root = MakeListTree(2);
  Root->AddField("After", gffBYTE);
  std::vector<std::string> Forward;
  std::vector<TGffField*> Nodes;
  // After a leaf without a next sibling, GetNext climbs until an ancestor has one: from
  // EntryList/[1]/Text it passes two levels and arrives at After. Past the last node it returns
  // null.
  for (TGffField* N = Root.get(); N != nullptr; N = N->GetNext()) {
    Forward.push_back(N->GetPath());
    Nodes.push_back(N);
  }
  EXPECT_EQ(Forward, (std::vector<std::string>{"@", "EntryList", "EntryList/[0]", "EntryList/[0]/Text",
                                               "EntryList/[1]", "EntryList/[1]/Text", "After"}));
  std::vector<TGffField*> Backward;
  // GetPrev has to undo GetNext exactly. From After it must go to the deepest last node below
  // EntryList, not to EntryList itself. Inserting at the front turns the backward walk round, so
  // the two vectors can be compared directly.
  for (TGffField* N = Nodes.back(); N != nullptr; N = N->GetPrev())
    Backward.insert(Backward.begin(), N);
  EXPECT_EQ(Backward, Nodes);
}

TEST(GffField, DestructionNotifiesParentFirstChildrenLastToFirst)
{
  std::vector<std::string> Log;
  TRecorder Recorder(&Log);
  auto Root = std::make_unique<TGffField>();
  Root->FieldType = gffStruct;
  TGffField* A = Root->AddField("A", gffStruct);
  TGffField* A1 = A->AddField("A1", gffINT);
  TGffField* A2 = A->AddField("A2", gffINT);
  TGffField* B = Root->AddField("B", gffINT);
  for (TGffField* F : {Root.get(), A, A1, A2, B})
    F->OnDestroy.Attach<&TRecorder::Destroyed>(&Recorder);
  Root.reset();
  // Each entry is label, "@" and path. The root has an empty label and no parent, hence "@free". B
  // comes before A because children are destroyed from last to first, and A is told before A2 and
  // A1. A's path is still intact while its children go, which is why theirs begin with "A/".
  EXPECT_EQ(Log, (std::vector<std::string>{"@free", "B@B", "A@A", "A2@A/A2", "A1@A/A1"}));
}

TEST(GffField, DestroyingAFieldWithObserversLeftIsReported)
{
  // The handler is a lambda without captures, so it can reach only static storage. The text is
  // cleared because a static keeps its value if the test is run again in the same process.
  static std::string Reported;
  Reported.clear();
  const auto Previous = SetDestructorAssertionHandler([](const EAssertionFailed& E) { Reported = E.what(); });
  std::vector<std::string> Log;
  TRecorder Recorder(&Log);
  {
    // The inner block makes the field die while the recording handler is installed. The recorder
    // stays attached on purpose and has to outlive the field.
    TGffField Field("X");
    Field.OnChange.Attach<&TRecorder::Changed>(&Recorder);
  }
  // Put back before the expectation, so that later tests report to the usual handler whatever the
  // outcome here.
  SetDestructorAssertionHandler(Previous);
  EXPECT_NE(Reported.find("Not all observers were detached."), std::string::npos) << Reported;
}

// --- values ---------------------------------------------------------------

// Pins the C locale's numeric category for the test's lifetime.
class LocaleGuard
{
public:
  explicit LocaleGuard(const char* Name)
  {
    // setlocale with a null name only asks. The text it returns may be overwritten by the next
    // call, so it is copied into Old before the switch.
    Old = std::setlocale(LC_NUMERIC, nullptr);
    // A locale that is not installed gives null and leaves the current one in force. Tests that
    // need the named locale therefore have to look at Ok first.
    Ok = std::setlocale(LC_NUMERIC, Name) != nullptr;
  }
  ~LocaleGuard() { std::setlocale(LC_NUMERIC, Old.c_str()); }
  bool Ok;

private:
  std::string Old;
};

TEST(GffFieldValues, NewFieldHasNoValue)
{
  TGffField F("F");
  // These are the fallbacks for a field without a type: -1 as integer but 0 as DWord and float, an
  // empty text, and for the variant whatever default the caller passes.
  EXPECT_EQ(F.GetAsInteger(), -1);
  EXPECT_EQ(F.GetAsDWord(), 0u);
  EXPECT_EQ(F.GetAsFloat(), 0.0f);
  EXPECT_EQ(F.GetAsString(), "");
  EXPECT_EQ(std::get<std::string>(F.GetAsVariant(std::string("dflt"))), "dflt");
}

TEST(GffFieldValues, IntegerSettersWrapAndReadBackSignedByKind)
{
  LocaleGuard Locale("C");
  struct TCase
  {
    TGffVarType Type;
    int32_t Value;
    int32_t AsInteger;
    uint32_t AsDWord;
    const char* AsString;
  };
  // Values are cut to the width of the type and read back with its sign. 300 in a byte is 300 -
  // 256 = 44; 200 in a gffCHAR is 200 - 256 = -56, and that sign carries into the DWord as
  // 4294967296 - 56 = 4294967240. Text kinds hold the digits but are not parsed by the number
  // getters, which give -1 and 0.
  const TCase Cases[] = {
      {gffBYTE, 300, 44, 44, "44"},
      {gffBYTE, -1, 255, 255, "255"},
      {gffCHAR, 200, -56, 4294967240u, "-56"},
      {gffCHAR, -128, -128, 4294967168u, "-128"},
      {gffWORD, 65536 + 7, 7, 7, "7"},
      {gffWORD, -1, 65535, 65535, "65535"},
      {gffSHORT, 40000, -25536, 4294941760u, "-25536"},
      {gffINT, -5, -5, 4294967291u, "-5"},
      {gffINT64, -5, -5, 4294967291u, "-5"},
      {gffDWORD64, 12, 12, 12, "12"},
      {gffFLOAT, 3, 3, 3, "3"},
      {gffDOUBLE, -3, -3, 4294967293u, "-3"},
      {gffString, -12, -1, 0, "-12"},
      {gffResRef, 12, -1, 0, "12"},
  };
  for (const TCase& C : Cases) {
    TGffField F("F");
    F.SetAsInteger(C.Value, C.Type);
    EXPECT_EQ(F.FieldType, C.Type);
    EXPECT_EQ(F.GetAsInteger(), C.AsInteger) << GffTypeName(C.Type) << " " << C.Value;
    EXPECT_EQ(F.GetAsDWord(), C.AsDWord) << GffTypeName(C.Type) << " " << C.Value;
    EXPECT_EQ(F.GetAsString(), C.AsString) << GffTypeName(C.Type) << " " << C.Value;
  }
}

TEST(GffFieldValues, StoresWriteOnlyTheirWidthAndGettersReadOnlyTheirs)
{
  TGffField F("F");
  // All eight bytes become FF, then PutByte replaces only the lowest. Setting FieldType directly
  // converts nothing; it just changes how many of the same bytes are read: 12 as a byte, FF12 as a
  // word, and FF...FF12 as a signed 64-bit value, which is 18 - 256 = -238.
  F.PutInt64(-1);
  F.PutByte(0x12);
  F.FieldType = gffBYTE;
  EXPECT_EQ(F.GetAsInteger(), 0x12);
  F.FieldType = gffWORD;
  EXPECT_EQ(F.GetAsInteger(), 0xFF12);
  F.FieldType = gffINT64;
  EXPECT_EQ(F.GetAsString(), "-238"); // 0xFFFF...FF12
  // Little-endian whatever the host.
  F.PutDWord(0x01020304);
  EXPECT_EQ(F.Data.Num[0], 0x04);
  EXPECT_EQ(F.Data.Num[3], 0x01);
  // Text slots are separate from each other and from the number.
  F.PutString("str");
  F.PutResRef("ref");
  F.FieldType = gffString;
  EXPECT_EQ(F.GetAsString(), "str");
  F.FieldType = gffResRef;
  EXPECT_EQ(F.GetAsString(), "ref");
  // Switching back to a number type shows that storing the two texts left the numeric bytes alone.
  F.FieldType = gffDWORD;
  EXPECT_EQ(F.GetAsDWord(), 0x01020304u);
}

TEST(GffFieldValues, RangeErrorsOfGetAsInteger)
{
  TGffField F("F");
  // In 32 bits -1 becomes 4294967295. That does not fit a signed 32-bit result, so GetAsInteger
  // throws instead of wrapping; 2147483647 is the last value that passes.
  F.SetAsInt64(-1, gffDWORD);
  EXPECT_EQ(F.GetAsDWord(), 4294967295u);
  EXPECT_EQ(F.GetAsString(), "4294967295");
  EXPECT_THROW(F.GetAsInteger(), ERangeError);
  F.SetAsInt64(2147483647, gffDWORD);
  EXPECT_EQ(F.GetAsInteger(), 2147483647);

  // 4294967296 is 2 to the power of 32, so its low word is 0. GetAsDWord cuts silently, while
  // GetAsInteger refuses the same value.
  F.SetAsInt64(4294967296LL, gffINT64);
  EXPECT_EQ(F.GetAsDWord(), 0u);
  EXPECT_THROW(F.GetAsInteger(), ERangeError);
  F.SetAsInt64(-2147483648LL, gffINT64);
  EXPECT_EQ(F.GetAsInteger(), -2147483647 - 1);
  F.SetAsInt64(-2147483649LL, gffDWORD64);
  EXPECT_THROW(F.GetAsInteger(), ERangeError);
  EXPECT_EQ(F.FieldType, gffDWORD64);

  // Rounding comes before the range check: 2147483647.4 rounds down to the limit and passes,
  // 2147483647.6 rounds up to 2147483648 and throws.
  F.SetAsFloat(2147483647.4, gffDOUBLE);
  EXPECT_EQ(F.GetAsInteger(), 2147483647);
  F.SetAsFloat(2147483647.6, gffDOUBLE);
  EXPECT_THROW(F.GetAsInteger(), ERangeError);
  F.SetAsFloat(-2147483648.5, gffDOUBLE); // halves to even: -2147483648
  EXPECT_EQ(F.GetAsInteger(), -2147483647 - 1);
  // NaN has no integer value, so GetAsInteger throws, but GetAsDWord has no error path here and
  // gives 0.
  F.SetAsFloat(NAN, gffDOUBLE);
  EXPECT_THROW(F.GetAsInteger(), ERangeError);
  EXPECT_EQ(F.GetAsDWord(), 0u);
}

TEST(GffFieldValues, FloatsRoundHalvesToEven)
{
  struct TCase
  {
    double Value;
    int32_t AsInteger;
    uint32_t AsDWord;
  };
  const TCase Cases[] = {
      {2.5, 2, 2}, {3.5, 4, 4}, {-2.5, -2, 4294967294u}, {0.5, 0, 0}, {1.4999, 1, 1}, {-0.6, -1, 4294967295u},
  };
  for (const TCase& C : Cases)
    for (TGffVarType T : {gffFLOAT, gffDOUBLE}) {
      TGffField F("F");
      F.SetAsFloat(C.Value, T);
      EXPECT_EQ(F.GetAsInteger(), C.AsInteger) << C.Value;
      EXPECT_EQ(F.GetAsDWord(), C.AsDWord) << C.Value;
    }
  // Rounded to 64 bits, then cut to the low word.
  TGffField F("F");
  F.SetAsFloat(4294967296.0 + 5, gffDOUBLE);
  EXPECT_EQ(F.GetAsDWord(), 5u);
  // 1e30 does not fit 64 bits either; the result is 0, not an error.
  F.SetAsFloat(1e30, gffDOUBLE);
  EXPECT_EQ(F.GetAsDWord(), 0u);
}

TEST(GffFieldValues, FloatsWidenAndNarrow)
{
  LocaleGuard Locale("C");
  TGffField F("F");
  F.SetAsFloat(0.1, gffFLOAT);
  // The single nearest to 0.1 is slightly too large. Widened to a double and written with 15
  // significant digits, the difference becomes visible; stored as a double, the same input prints
  // as 0.1.
  EXPECT_EQ(F.GetAsString(), "0.100000001490116");
  EXPECT_EQ(F.GetAsFloat(), 0.1f);
  F.SetAsFloat(0.1, gffDOUBLE);
  EXPECT_EQ(F.GetAsString(), "0.1");
  EXPECT_EQ(F.GetAsFloat(), 0.1f);
  EXPECT_EQ(std::get<double>(F.GetAsVariant()), 0.1);
  // 16777217 is 2 to the power of 24 plus 1, the first whole number a single cannot hold, so it is
  // rounded to 16777216.
  F.SetAsInteger(16777217, gffINT);
  EXPECT_EQ(F.GetAsFloat(), 16777216.0f);
}

TEST(GffFieldValues, FloatText)
{
  LocaleGuard Locale("C");
  ASSERT_TRUE(Locale.Ok);
  struct TCase
  {
    double Value;
    const char* Text;
  };
  // Texts carry at most 15 significant digits without trailing zeros. Plain notation ends at 1e15
  // on the large side, and 0.00001 is still plain while 0.0000099 becomes 9.9E-6. Exponents have
  // no plus sign and no padding.
  const TCase Cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {100, "100"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {-1.25e20, "-1.25E20"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.0000099, "9.9E-6"},
      {1e-300, "1E-300"},
      {123456789012345678.0, "1.23456789012346E17"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(FloatToText(C.Value), C.Text) << C.Value;
    // Preset to a value that does not occur in the table, so a conversion that reports success
    // without storing a result is noticed.
    double Back = -42;
    EXPECT_TRUE(TextToFloat(C.Text, Back)) << C.Text;
    EXPECT_DOUBLE_EQ(Back, std::stod(C.Text)) << C.Text;
  }
  double V = 7;
  for (const char* Bad : {"", "abc", "1,5", "1.5x", "e5", "1e", ".", "- 1", "1e999"})
    EXPECT_FALSE(TextToFloat(Bad, V)) << Bad;
  // A failed conversion must leave the output as it was, so callers can keep their old value.
  EXPECT_EQ(V, 7);
  const std::pair<const char*, double> Good[] = {{" 2.5 ", 2.5}, {"+2.5", 2.5},  {".5", 0.5},      {"5.", 5},
                                                 {"2.5e0", 2.5}, {"25E-1", 2.5}, {"2500e-3", 2.5}, {"-0", 0}};
  for (const auto& [Text, Expected] : Good) {
    EXPECT_TRUE(TextToFloat(Text, V)) << Text;
    EXPECT_EQ(V, Expected) << Text;
  }
  // Below the smallest double reads as zero.
  EXPECT_TRUE(TextToFloat("1e-999", V));
  EXPECT_EQ(V, 0);
  EXPECT_TRUE(TextToFloat(
      "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000001",
      V));
  // A one with 400 zeros lies beyond the largest double, about 1.8E308. Overflow is refused,
  // whereas underflow above is accepted as zero.
  EXPECT_FALSE(TextToFloat("1" + std::string(400, '0'), V));
}

TEST(GffFieldValues, EveryFloatTextReadsBackToItsValue)
{
  LocaleGuard Locale("C");
  ASSERT_TRUE(Locale.Ok);
  auto ReadsBack = [](double X) {
    double Back = 0;
    // NaN never equals itself, so it needs its own check; a plain comparison would call each NaN a
    // failure.
    return TextToFloat(FloatToText(X), Back) && (std::isnan(X) ? std::isnan(Back) : Back == X);
  };
  auto SingleReadsBack = [](float X) {
    double Back = 0;
    return TextToFloat(FloatToText(X), Back) &&
           (std::isnan(X) ? std::isnan(Back) : static_cast<float>(Back) == X);
  };
  // Every single, in steps through all bit patterns (both signs, denormals,
  // the non-numbers), and the extremes.
  for (uint64_t Bits = 0; Bits <= 0xFFFFFFFFu; Bits += 0x10001) {
    // The step 0x10001 gives the upper and lower half of the pattern the same value, from
    // 0x00000000 up to exactly 0xFFFFFFFF, 65536 patterns in total. The counter has 64 bits
    // because a 32-bit one would wrap past the last pattern and the loop would not end.
    const float X = std::bit_cast<float>(static_cast<uint32_t>(Bits));
    ASSERT_TRUE(SingleReadsBack(X)) << FloatToText(X);
  }
  for (float X : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), 0.1f})
    EXPECT_TRUE(SingleReadsBack(X)) << FloatToText(X);
  // Doubles whose 15 digits are exact, the two largest among them.
  for (double X : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.1})
    EXPECT_TRUE(ReadsBack(X)) << FloatToText(X);
  double V = 7;
  EXPECT_TRUE(TextToFloat(" -inf", V));
  EXPECT_EQ(V, -std::numeric_limits<double>::infinity());
  V = 7;
  // At 15 digits the largest double is rounded up to 1.79769313486232E308, slightly above its real
  // value, and the loop above requires that text to read back as the largest double. The next text
  // up, ending in 33, must already fail.
  for (const char* Bad : {"1.8E308", "1.79769313486233E308", "NAN1", "IN", "-"})
    EXPECT_FALSE(TextToFloat(Bad, V)) << Bad;
  EXPECT_EQ(V, 7);
}

// A bare machine has only the C locales; glibc can still load a German one
// compiled into a private folder from the locale sources, without touching
// the system's locale configuration.
static bool CompilePrivateCommaLocale()
{
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
    return false;
  const std::string Folder = MakeTempFolder("locale");
  const std::string Command = "localedef -i de_DE -f UTF-8 '" + Folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  // localedef can exit with an error code for mere warnings although it wrote the locale, so an
  // existing LC_NUMERIC file also counts as success.
  if (std::system(Command.c_str()) != 0 && !std::filesystem::exists(Folder + "/de_DE.UTF-8/LC_NUMERIC"))
    return false;
  // glibc looks in LOCPATH on later setlocale calls. The variable stays set for the rest of the
  // process, so the folder has to remain there as long.
  return setenv("LOCPATH", Folder.c_str(), 1) == 0;
}

TEST(GffFieldValues, FloatTextFollowsTheLocaleSeparator)
{
  const char* Candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",
                              "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
  {
    // The probe sits in its own block so that the previous locale is back in force before the
    // candidates are tried.
    LocaleGuard Probe("de_DE.UTF-8");
    if (!Probe.Ok)
      CompilePrivateCommaLocale();
  }
  for (const char* Name : Candidates) {
    LocaleGuard Locale(Name);
    // An installed locale may still use another separator, so the decimal point is checked and not
    // inferred from the name.
    if (!Locale.Ok || std::strcmp(std::localeconv()->decimal_point, ",") != 0)
      continue;
    EXPECT_EQ(FloatToText(-1.5), "-1,5");
    EXPECT_EQ(FloatToText(1.25e20), "1,25E20");
    double V = 0;
    EXPECT_TRUE(TextToFloat("2,5", V));
    EXPECT_EQ(V, 2.5);
    // With a comma in force the point is rejected, not taken as a second separator.
    EXPECT_FALSE(TextToFloat("2.5", V));
    TGffField F("F");
    F.SetAsString("0,25", 0, gffDOUBLE);
    EXPECT_EQ(F.GetAsString(), "0,25");
    // One locale with a comma is enough. Returning here also keeps the skip below for the case
    // where no candidate fitted.
    return;
  }
  GTEST_SKIP() << "no locale with a decimal comma is installed";
}

struct TChangeCounter : TObject
{
  int Count = 0;
  void Changed(TObject*) { ++Count; }
};

TEST(GffFieldValues, SetAsStringRetypesThenConvertsAndNotifiesOnce)
{
  LocaleGuard Locale("C");
  struct TCase
  {
    TGffVarType Type;
    const char* Text;
    const char* After; // GetAsString after the call
    int Changes;
  };
  // Text for whole numbers is parsed first and then cut to the type: "300" becomes 44 in a byte,
  // and "4294967296" becomes 0 in a DWORD. gffINT instead refuses what does not fit 32 bits. A
  // refused text keeps the 77 and raises no event. A resref keeps its first 16 characters, so 20
  // letters end at p. Void and list take no text.
  const TCase Cases[] = {
      {gffBYTE, "300", "44", 1},
      {gffCHAR, "-1", "-1", 1},
      {gffINT, "abc", "77", 0},        // no number: old value, no notification
      {gffINT, "4294967295", "77", 0}, // beyond 32 bits
      {gffDWORD, "-1", "4294967295", 1},
      {gffDWORD, "4294967296", "0", 1},
      {gffINT64, "-9223372036854775808", "-9223372036854775808", 1},
      {gffDOUBLE, "2.5E3", "2500", 1},
      {gffFLOAT, "x", "77", 0},
      {gffString, "Hello", "Hello", 1},
      {gffResRef, "12", "12", 1},
      {gffResRef, "abcdefghijklmnopqrst", "abcdefghijklmnop", 1},
      {gffVoid, "AB", "", 0},
      {gffList, "5", "", 0},
  };
  for (const TCase& C : Cases) {
    TGffField F("F");
    TChangeCounter Counter;
    // The type is set and 77 stored before the counter is attached, so only the call under test is
    // counted.
    F.FieldType = C.Type;
    if (C.Type == gffDOUBLE || C.Type == gffFLOAT)
      F.SetAsFloat(77);
    else
      F.SetAsInt64(77);
    F.OnChange.Attach<&TChangeCounter::Changed>(&Counter);
    F.SetAsString(C.Text, 0, C.Type);
    EXPECT_EQ(F.FieldType, C.Type) << C.Text;
    EXPECT_EQ(F.GetAsString(), C.After) << GffTypeName(C.Type) << " " << C.Text;
    EXPECT_EQ(Counter.Count, C.Changes) << GffTypeName(C.Type) << " " << C.Text;
    // Counter is declared after F and so is destroyed first; it must be gone from the event before
    // either of them dies.
    F.OnChange.Detach<&TChangeCounter::Changed>(&Counter);
  }
  TGffField ResRef("R");
  ResRef.SetAsString("12", 0, gffResRef);
  EXPECT_EQ(ResRef.GetAsInteger(), -1);
  EXPECT_EQ(ResRef.GetAsDWord(), 0u);
  EXPECT_EQ(ResRef.GetAsFloat(), 0.0f);
}

TEST(GffFieldValues, LocStringValues)
{
  TGffField F("F");
  TChangeCounter Counter;
  F.OnChange.Attach<&TChangeCounter::Changed>(&Counter);
  // A number goes into the first entry of a localized string. Here there is no entry yet, so
  // nothing is stored, although the change is still announced once.
  F.SetAsInteger(5, gffLocString);
  EXPECT_EQ(F.LocString().Count(), 0);
  EXPECT_EQ(Counter.Count, 1);

  F.SetAsString("Bonjour", 2);
  F.SetAsString("Hello", 0);
  EXPECT_EQ(Counter.Count, 3);
  // The text comes from the entry added first, language 2, not from the lowest language number.
  // SetAsInteger(5) below replaces that same entry.
  EXPECT_EQ(F.GetAsString(), "Bonjour");
  F.SetAsInteger(5);
  EXPECT_EQ(F.LocString().GetString(2), "5");
  EXPECT_EQ(F.LocString().GetString(0), "Hello");
  // An empty text removes the entry for its language, which leaves Hello as the first one.
  F.SetAsString("", 2);
  EXPECT_EQ(F.LocString().Count(), 1);
  EXPECT_EQ(F.GetAsString(), "Hello");
  EXPECT_EQ(F.GetAsInteger(), -1);
  EXPECT_EQ(std::get<std::string>(F.GetAsVariant()), "Hello");
  F.OnChange.Detach<&TChangeCounter::Changed>(&Counter);
}

TEST(GffFieldValues, VoidBytesAsText)
{
  TGffField F("F");
  F.FieldType = gffVoid;
  F.Data.Void = {0x41, 0x00, 0x42};
  const std::string Text = F.GetAsString();
  // The length is given explicitly because building the string from the bare literal would stop at
  // the zero byte.
  EXPECT_EQ(Text, std::string("A\0B", 3));
  EXPECT_EQ(std::get<std::vector<uint8_t>>(F.GetAsVariant()), F.Data.Void);
  EXPECT_EQ(F.GetAsInteger(), -1);
}

TEST(GffFieldValues, VariantsTravelAsText)
{
  LocaleGuard Locale("C");
  struct TCase
  {
    TGffVariant Value;
    const char* Text;
  };
  const TCase Cases[] = {
      {uint8_t{255}, "255"},
      {int8_t{-1}, "-1"},
      {uint16_t{65535}, "65535"},
      {int16_t{-2}, "-2"},
      {uint32_t{4294967295u}, "4294967295"},
      {int32_t{-3}, "-3"},
      {int64_t{-4}, "-4"},
      {2.5, "2.5"},
      {std::string("txt"), "txt"},
      {std::vector<uint8_t>{'a', 0, 'b'}, "a"},
  };
  // Both sides are compared as C strings, so the byte vector a, 0, b is checked only up to its
  // zero byte, as "a".
  for (const TCase& C : Cases)
    EXPECT_EQ(VariantToText(C.Value).c_str(), std::string(C.Text)) << C.Text;

  TGffField F("F");
  // The value reaches the field by way of its text, so the largest uint32_t arrives in the 64-bit
  // field as 4294967295 and not as -1.
  F.SetAsVariant(uint32_t{4294967295u}, gffINT64);
  EXPECT_EQ(F.GetAsString(), "4294967295");
  F.SetAsVariant(std::string("Hi"), gffLocString, 4);
  EXPECT_EQ(F.LocString().GetString(4), "Hi");
}

TEST(GffFieldValues, CombinationsBeyondTheUsualStillConvert)
{
  TGffField F("F");
  F.SetAsInt64(300, gffBYTE);
  EXPECT_EQ(F.GetAsInteger(), 44);
  F.SetAsInt64(-1, gffINT);
  EXPECT_EQ(F.GetAsInteger(), -1);
  F.SetAsInteger(7, gffFLOAT);
  EXPECT_EQ(F.GetAsFloat(), 7.0f);
  // 2.5 is a half and rounds to the even 2 before it is stored as a word. In the next step -1 is
  // cut to one byte and reads back as 255.
  F.SetAsFloat(2.5, gffWORD);
  EXPECT_EQ(F.GetAsInteger(), 2);
  F.SetAsFloat(-1, gffBYTE);
  EXPECT_EQ(F.GetAsInteger(), 255);
}

} // namespace

TEST(GffField, EventsAreMadeOnlyForThoseWhoListen)
{
  TGffField F("F");
  // The event object behind OnChange is created on the first Attach. Asking for Count or IndexOf,
  // or changing the value with nobody listening, must not create it.
  EXPECT_FALSE(F.OnChange.IsMade());
  EXPECT_EQ(F.OnChange.Count(), 0);
  TChangeCounter Counter;
  EXPECT_EQ(F.OnChange.IndexOf<&TChangeCounter::Changed>(&Counter), -1);
  F.SetAsInteger(1, gffINT);
  EXPECT_EQ(Counter.Count, 0);
  EXPECT_FALSE(F.OnChange.IsMade());
  F.OnChange.Attach<&TChangeCounter::Changed>(&Counter);
  EXPECT_TRUE(F.OnChange.IsMade());
  F.SetAsInteger(2);
  EXPECT_EQ(Counter.Count, 1);
  EXPECT_EQ(F.OnChange.IndexOf<&TChangeCounter::Changed>(&Counter), 0);
  F.OnChange.Detach<&TChangeCounter::Changed>(&Counter);
  EXPECT_EQ(F.OnChange.Count(), 0);
  // Detaching what was never attached is the same error as on any event.
  TGffField G("G");
  EXPECT_THROW(G.OnDestroy.Detach<&TChangeCounter::Changed>(&Counter), EAssertionFailed);
}

TEST(GffFieldValues, ACopiedRecordOwnsItsSlots)
{
  TGffField A("A");
  A.PutInt(7);
  A.PutString("text");
  A.PutResRef("ref");
  A.LocString().SetString(2, "loc");
  A.Data.Void = {1, 2};
  TGffField B("B");
  // Assigning Data must duplicate the texts and bytes, not share them. A is changed right
  // afterwards, so a shared slot would show up in B.
  B.Data = A.Data;
  A.PutString("changed");
  A.LocString().SetString(2, "");
  A.Data.Void = {9};
  EXPECT_EQ(B.Data.Str, "text");
  EXPECT_EQ(B.Data.ResRef, "ref");
  EXPECT_EQ(B.LocString().GetString(2), "loc");
  EXPECT_EQ(B.Data.Void, (std::vector<uint8_t>{1, 2}));
  // FieldType is not part of Data, so B needs its type set before the copied number can be read.
  B.FieldType = gffINT;
  EXPECT_EQ(B.GetAsInteger(), 7);
  // A record without texts empties the texts of the one it is copied into.
  TGffField Empty("E");
  B.Data = Empty.Data;
  EXPECT_EQ(B.Data.Str, "");
  EXPECT_EQ(B.LocString().Count(), 0);
  EXPECT_TRUE(B.Data.Void.empty());
}
