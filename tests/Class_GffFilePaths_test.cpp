/*
 * Exercises path lookups, metadata queries and path-based writes on an in-memory GFF tree. The
 * lookup tests share a fixture that rebuilds one small conversation for each test, while the write
 * tests start from an empty TGffFile. Lookups return either a node of the tree, NullField, or
 * ResultField, which is a scratch node owned by the file and holding query answers and error
 * texts. Writes pass through the same ResultField: the value is put there first and then copied
 * into the target node, so its contents change from call to call and have to be read before the
 * next query or write.
 */
#include "Class_GffFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A small conversation: DelayEntry, EntryList with three elements (ids 10,
// 11, 12), each with a Text, and an empty ReplyList.
class GffPaths : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The creation order matters to the query table: DelayEntry gets index 0, EntryList 1 and
    // ReplyList 2, and ReplyList is the last node of the whole tree.
    Gff.RootStruct->AddField("DelayEntry", gffDWORD)->SetAsInteger(7);
    EntryList = Gff.RootStruct->AddField("EntryList", gffList);
    for (int i = 0; i < 3; ++i) {
      TGffField* Element = EntryList->AddField("", gffStruct);
      Element->StructId = 10 + i;
      TGffField* Text = Element->AddField("Text", gffLocString);
      // Only element 0 has a real StrRef, so the strref queries see both 4711 and the -1 of a text
      // without one.
      Text->LocString().StrRef = i == 0 ? 4711 : -1;
      Text->LocString().SetString(0, "line " + std::to_string(i));
    }
    ReplyList = Gff.RootStruct->AddField("ReplyList", gffList);
  }

  TGffField* Element(int i) { return EntryList->GetChild(i); }
  // Text is the element's sole field, so the first child is enough and the helper does not depend
  // on the path lookup under test.
  TGffField* Text(int i) { return Element(i)->FirstChild(); }
  // The text of a query, checking that it answered with ResultField.
  std::string Ask(std::string_view Path, TGffField* Root = nullptr)
  {
    // The fourth argument asks for failures to be reported as text in ResultField instead of as
    // NullField, so both answers and errors can be read with GetAsString.
    TGffField* Result = Gff.GetField(Path, Root, gffANY, true);
    EXPECT_EQ(Result, Gff.ResultField) << Path;
    return Result->GetAsString();
  }

  TGffFile Gff;
  TGffField* EntryList = nullptr;
  TGffField* ReplyList = nullptr;
};

TEST_F(GffPaths, NodesByPath)
{
  struct TCase
  {
    const char* Path;
    TGffField* Expected;
  };
  // An index may stand before the label or behind it: [1]/Text and Text[1] name the same node.
  // Case and doubled slashes make no difference, and [_] is the last element, here 2. A trailing
  // slash steps to the first child, so "EntryList/" gives element 0, while the empty ReplyList has
  // none and gives NullField.
  const TCase Cases[] = {
      {"EntryList/[1]/Text", Text(1)}, {"EntryList/Text[1]", Text(1)},
      {"entrylist/[1]/TEXT", Text(1)}, {"EntryList//[1]//Text", Text(1)},
      {"EntryList/[_]/Text", Text(2)}, {"EntryList/", Element(0)},
      {"EntryList/[2]/", Element(2)},  {"EntryList", EntryList},
      {"/EntryList", EntryList},       {"/", Gff.RootStruct},
      {"@", Gff.RootStruct},           {"EntryList/[3]/Text", Gff.NullField},
      {"Nope", Gff.NullField},         {"", Gff.NullField},
      {"ReplyList/", Gff.NullField},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Gff.GetField(C.Path), C.Expected) << C.Path;
  // Every node's own path leads back to it.
  for (TGffField* N = Gff.RootStruct; N != nullptr; N = N->GetNext())
    EXPECT_EQ(Gff.GetField(N->GetPath()), N) << N->GetPath();
  // NullField is one shared node, so it must still be invalid after all these failed lookups.
  EXPECT_FALSE(Gff.NullField->IsValid());
}

TEST_F(GffPaths, RelativePathsAndTheTypeFilter)
{
  // A leading ~ starts at the node passed as second argument, and the slash behind it is optional.
  EXPECT_EQ(Gff.GetField("~Text", Element(1)), Text(1));
  EXPECT_EQ(Gff.GetField("~/Text", Element(2)), Text(2));
  EXPECT_EQ(Gff.GetField("~", Element(2)), Element(2));
  EXPECT_EQ(Gff.GetField("~EntryList"), EntryList); // no base node: the top level
  // The filter applies to every component, so typed lookups only work one level deep.
  EXPECT_EQ(Gff.GetField("EntryList/[0]/Text", nullptr, gffLocString), Gff.NullField);
  // With a single component the filter meets only the Text node itself. In the lookup above it
  // already rejects EntryList, which is a list and not a LocString.
  EXPECT_EQ(Gff.GetField("~Text", Element(0), gffLocString), Text(0));
  // The filter compares the exact type: a DWORD is not found as an INT, even though its 7 would
  // fit.
  EXPECT_EQ(Gff.GetField("DelayEntry", nullptr, gffINT), Gff.NullField);
  EXPECT_EQ(Gff.GetField("DelayEntry", nullptr, gffDWORD)->GetAsInteger(), 7);
}

TEST_F(GffPaths, Errors)
{
  struct TCase
  {
    const char* Path;
    const char* Error;
  };
  // The message names the first component that fails, not the last: for
  // "EntryList/[0]/Nope/Deeper" that is Nope. A query suffix is cut off before the name is
  // reported, and an empty path has no name to give, so its text ends in a full stop.
  const TCase Cases[] = {
      {"", "Invalid field."},
      {"Nope", "Invalid field: Nope"},
      {"EntryList/[0]/Nope/Deeper", "Invalid field: Nope"},
      {"EntryList/[3]/Text", "Invalid field: [3]"},
      {"Nope?count", "Invalid field: Nope"},
      {"Nope#", "Invalid field: Nope"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Ask(C.Path), C.Error) << C.Path;
  // A path that resolves still leaves the error text behind in ResultField.
  EXPECT_EQ(Gff.GetField("EntryList", nullptr, gffANY, true), EntryList);
  // The generic text is there although nothing failed, so a caller must compare the returned
  // pointer with ResultField and not judge by the text.
  EXPECT_EQ(Gff.ResultField->GetAsString(), "Invalid field.");
  EXPECT_EQ(Gff.ResultField->FieldType, gffString);
}

TEST_F(GffPaths, Queries)
{
  struct TCase
  {
    const char* Path;
    const char* Answer;
  };
  // A question that does not fit the node, or is unknown, answers with an empty string, which
  // differs from "False": DelayEntry has no children, but haslangs does not apply to it. A loc
  // string's languages count for count and haschildren, yet they are no nodes, so its firstchild
  // is empty. Next and previous follow document order, parents before children: after [1] comes
  // its own Text, and before it the Text of [0]. Depth starts at 0 for the root, giving EntryList
  // 1 and its elements 2.
  const TCase Cases[] = {
      {"EntryList#", "3"},
      {"EntryList?count", "3"},
      {"EntryList/@?count", "3"},
      {"EntryList/?count", "3"}, // a name-less query asks the base node: three top-level fields
      {"EntryList/[0]/Text?type", "LocString"},
      {"EntryList/[0]/Text?count", "1"},
      {"EntryList/[0]/Text?strref", "4711"},
      {"EntryList/[1]/Text?strref", "-1"},
      {"EntryList/[0]/Text?haslangs", "True"},
      {"EntryList/[0]/Text?haschildren", "True"},
      {"EntryList/[1]/@?id", "11"},
      {"EntryList/[1]/@?path", "EntryList/[1]"},
      {"EntryList/[1]/@?parent", "EntryList"},
      {"EntryList/[1]/@?index", "1"},
      {"EntryList/[1]/@?depth", "2"},
      {"EntryList/[1]/@?parentindex", "1"},
      {"EntryList/[1]/@?next", "EntryList/[1]/Text"},
      {"EntryList/[1]/@?previous", "EntryList/[0]/Text"},
      {"EntryList/[1]/@?nextsibling", "EntryList/[2]"},
      {"EntryList/[1]/@?prevsibling", "EntryList/[0]"},
      {"EntryList/[1]/@?hasnextsib", "True"},
      {"EntryList/[2]/@?hasnextsib", "False"},
      {"EntryList/[0]/@?hasprevsib", "False"},
      {"EntryList/[1]/@?firstchild", "EntryList/[1]/Text"},
      {"EntryList/[1]/@?lastchild", "EntryList/[1]/Text"},
      {"EntryList/[1]/Text?firstchild", ""},
      {"EntryList/[1]/Text?haschildren", "True"},
      {"DelayEntry?haschildren", "False"},
      {"DelayEntry?haslangs", ""},
      {"DelayEntry?strref", ""},
      {"DelayEntry?type", "DWORD"},
      {"DelayEntry?name", "DelayEntry"},
      {"ReplyList?hasnext", "False"},
      {"ReplyList?next", ""},
      {"ReplyList?hasprevious", "True"},
      {"@?hasparent", "False"},
      {"@?parent", ""},
      {"@?parentindex", ""},
      {"@?previous", ""},
      {"@?hasprevious", "False"},
      {"@?path", "@"},
      {"@?type", "Struct"},
      {"EntryList?Count", ""}, // names are lower case
      {"EntryList?nosuch", ""},
      {"EntryList?count/ignored/after", "3"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Ask(C.Path), C.Answer) << C.Path;
  // List elements carry no label, so the name is empty although the node is valid.
  EXPECT_EQ(Ask("?name", Element(1)), "");
  EXPECT_EQ(Ask("?id", Element(2)), "12");
  // Called directly on NullField, even questions that every real node here can answer give an
  // empty string.
  EXPECT_EQ(Gff.NullField->GetMeta("type"), "");
  EXPECT_EQ(Gff.NullField->GetMeta("count"), "");
}

// MakeResult reuses the one ResultField, changing type and value together, and listeners hear of
// it once.
TEST_F(GffPaths, MakeResultRetypesAndNotifies)
{
  struct TCounter : TObject
  {
    int Count = 0;
    void Changed(TObject*) { ++Count; }
  } Counter;
  // Starting from an INT makes the change to gffString visible. The listener is attached only
  // afterwards, so this assignment is not counted.
  Gff.ResultField->SetAsInteger(5, gffINT);
  Gff.ResultField->OnChange.Attach<&TCounter::Changed>(&Counter);
  EXPECT_EQ(Gff.MakeResult("abc"), Gff.ResultField);
  EXPECT_EQ(Gff.ResultField->FieldType, gffString);
  EXPECT_EQ(Gff.ResultField->GetAsString(), "abc");
  EXPECT_EQ(Counter.Count, 1);
  // Counter dies at the end of this body, before the fixture's Gff does, so it must be detached or
  // ResultField would keep a pointer to a dead object.
  Gff.ResultField->OnChange.Detach<&TCounter::Changed>(&Counter);
}

TEST(GffPathWrites, TopLevelFieldsOnAnEmptyDocument)
{
  TGffFile Gff;
  // The fifth argument is Overwrite. With it, a write reuses a field of that name if there is one
  // and creates it otherwise.
  TGffField* F = Gff.SetFieldInteger(gffBYTE, "PreventZoomIn", 0, nullptr, true, false);
  EXPECT_TRUE(Gff.Modified);
  EXPECT_EQ(Gff.RootStruct->Count(), 1);
  EXPECT_EQ(F->Parent(), Gff.RootStruct);
  EXPECT_EQ(F->Label, "PreventZoomIn");
  EXPECT_EQ(F->FieldType, gffBYTE);
  EXPECT_EQ(F->GetAsInteger(), 0);

  EXPECT_EQ(Gff.SetFieldInteger(gffBYTE, "PreventZoomIn", 1, nullptr, true, false), F);
  EXPECT_EQ(F->GetAsInteger(), 1);
  EXPECT_EQ(Gff.RootStruct->Count(), 1);
  // Labels need not be unique in a struct: without Overwrite a second PreventZoomIn is added
  // beside the first.
  TGffField* Second = Gff.SetFieldInteger(gffBYTE, "PreventZoomIn", 1, nullptr, false, false);
  EXPECT_NE(Second, F);
  EXPECT_EQ(Gff.RootStruct->Count(), 2);
  // A true last argument adds a new field even though Overwrite is set.
  EXPECT_NE(Gff.SetFieldInteger(gffBYTE, "PreventZoomIn", 1, nullptr, true, true), F);
  EXPECT_EQ(Gff.RootStruct->Count(), 3);

  // An existing field keeps its type; the value arrives as text and is converted.
  TGffField* Delay = Gff.SetFieldInt64(gffDWORD, "DelayEntry", 4294967295LL);
  EXPECT_EQ(Delay->GetAsDWord(), 4294967295u);
  EXPECT_EQ(Gff.SetFieldInteger(gffINT, "DelayEntry", 300), Delay);
  EXPECT_EQ(Delay->FieldType, gffDWORD);
  EXPECT_EQ(Delay->GetAsInteger(), 300);
  // The value is first held in the given type: a BYTE wraps before it travels.
  Gff.SetFieldInteger(gffBYTE, "DelayEntry", 300);
  // 300 - 256 = 44: the wrap comes from the BYTE given in the call, since the DWORD field itself
  // could hold 300.
  EXPECT_EQ(Delay->GetAsInteger(), 44);
  TGffField* Script = Gff.SetFieldString(gffResRef, "EndConversation", "nw_end_script_too_long");
  // A ResRef holds 16 characters, and the rest of the text is dropped.
  EXPECT_EQ(Script->GetAsString(), "nw_end_script_to");
  // An index in a top-level name is cut off and ignored.
  EXPECT_EQ(Gff.SetFieldString(gffString, "Comment[3]", "note")->Label, "Comment");
}

TEST(GffPathWrites, ListsAndElements)
{
  TGffFile Gff;
  TGffField* List = Gff.SetFieldOfType(gffList, "EntryList", nullptr, true, false);
  EXPECT_EQ(List->FieldType, gffList);
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(List->Parent(), Gff.RootStruct);

  // Without Overwrite every write starts a new element.
  for (int i = 0; i < 2; ++i)
    Gff.SetFieldString(gffResRef, "EntryList/Script", "s" + std::to_string(i), nullptr, 0, false, false);
  EXPECT_EQ(List->Count(), 2);
  EXPECT_EQ(Gff.GetField("EntryList/[1]/Script")->GetAsString(), "s1");

  // With Overwrite a plain label asked of a list finds the first element's field.
  TGffFile Other;
  TGffField* List2 = Other.SetFieldOfType(gffList, "EntryList");
  TGffField* First = Other.SetFieldString(gffResRef, "EntryList/Script", "a");
  EXPECT_EQ(List2->Count(), 1);
  EXPECT_EQ(Other.SetFieldString(gffResRef, "EntryList/Script", "b"), First);
  EXPECT_EQ(List2->Count(), 1);
  EXPECT_EQ(First->GetAsString(), "b");

  // [_] writes into the last element, or a new one on an empty list.
  TGffFile Third;
  TGffField* L = Third.SetFieldOfType(gffList, "EntryList");
  TGffField* Made = Third.SetFieldString(gffResRef, "EntryList/Script[_]", "x");
  EXPECT_EQ(L->Count(), 1);
  // The new last element has no Script yet, so the next write has to create the field there
  // without adding another element.
  L->AddField("", gffStruct);
  const int Elements = L->Count();
  TGffField* Last = Third.SetFieldString(gffResRef, "EntryList/Script[_]", "y");
  EXPECT_EQ(L->Count(), Elements);
  EXPECT_EQ(Last->Parent(), L->LastChild());
  EXPECT_EQ(Third.SetFieldString(gffResRef, "EntryList/Script[_]", "z"), Last);
  EXPECT_EQ(Last->GetAsString(), "z");
  EXPECT_EQ(Made->GetAsString(), "x");
  // [0] picks an existing element.
  EXPECT_EQ(Third.SetFieldString(gffString, "EntryList/Speaker[0]", "npc")->Parent(), L->FirstChild());
  // A text index that is no integer picks nothing: a new element.
  const int Before = L->Count();
  // Overwrite is off here, and the index is text, so nothing existing can be chosen.
  Third.SetFieldString(gffString, "EntryList/Speaker[x]", "npc", nullptr, 0, false);
  EXPECT_EQ(L->Count(), Before + 1);
}

TEST(GffPathWrites, LocStringsTravelByLanguage)
{
  TGffFile Gff;
  Gff.SetFieldOfType(gffList, "EntryList");
  // The fifth argument is the language of the string. Writing language 2 below reaches the same
  // node and adds to it, leaving language 0 in place.
  TGffField* Text = Gff.SetFieldString(gffLocString, "EntryList/Text", "Hello", nullptr, 0);
  EXPECT_EQ(Text->LocString().GetString(0), "Hello");
  EXPECT_EQ(Gff.SetFieldString(gffLocString, "EntryList/Text", "Bonjour", nullptr, 2), Text);
  EXPECT_EQ(Text->LocString().Count(), 2);
  EXPECT_EQ(Text->LocString().GetString(2), "Bonjour");
  // Only the text of the language travels; ResultField keeps the others.
  EXPECT_EQ(Gff.ResultField->LocString().Count(), 2);
  TGffField* Other = Gff.SetFieldString(gffLocString, "Other", "Hallo", nullptr, 4);
  // ResultField held the strings of languages 0 and 2 just before this write, and neither may leak
  // into the new field.
  EXPECT_EQ(Other->LocString().Count(), 1);
  EXPECT_EQ(Other->LocString().GetString(4), "Hallo");
}

// Each refused write returns NullField and must leave the tree and the Modified flag untouched.
TEST(GffPathWrites, RefusedWrites)
{
  TGffFile Gff;
  Gff.SetFieldInteger(gffINT, "Value", 5);
  // Creating Value set the flag, so it is cleared to make any later change show.
  Gff.Modified = false;
  // The parent does not resolve: nothing is created.
  EXPECT_EQ(Gff.SetFieldString(gffString, "Missing/Text", "x"), Gff.NullField);
  EXPECT_FALSE(Gff.Modified);
  // Nor does an empty parent path; an existing field of that path is still written.
  EXPECT_EQ(Gff.SetFieldString(gffString, "/Text", "x"), Gff.NullField);
  EXPECT_FALSE(Gff.Modified);
  EXPECT_EQ(Gff.SetFieldInteger(gffINT, "/Value", 6), Gff.GetField("Value"));
  EXPECT_EQ(Gff.GetField("Value")->GetAsInteger(), 6);
  // The accepted write above changed the value and the flag; both are put back for the checks at
  // the end.
  Gff.SetFieldInteger(gffINT, "Value", 5);
  Gff.Modified = false;
  // A value field holds no fields.
  EXPECT_EQ(Gff.SetFieldString(gffString, "Value/Text", "x"), Gff.NullField);
  EXPECT_EQ(Gff.GetField("Value")->Count(), 0);
  // A query would overwrite the value on its way.
  EXPECT_EQ(Gff.SetFieldString(gffString, "Value?count", "x"), Gff.NullField);
  EXPECT_EQ(Gff.SetFieldString(gffString, "Value#", "x"), Gff.NullField);
  EXPECT_FALSE(Gff.Modified);
  EXPECT_EQ(Gff.RootStruct->Count(), 1);
  EXPECT_EQ(Gff.GetField("Value")->GetAsInteger(), 5);
}

TEST(GffPathWrites, NonNumbersAndTheLargestFloatsCopyAsThemselves)
{
  for (TGffVarType Type : {gffFLOAT, gffDOUBLE}) {
    // The limit depends on the type because casting the largest double to float would be out of
    // range, which is undefined behaviour.
    const double Largest =
        Type == gffFLOAT ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max();
    for (double Value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), Largest, -Largest, 0.1}) {
      // A FLOAT keeps single precision only, so 0.1 comes back as the nearest float and not as the
      // double 0.1.
      const double Expected = Type == gffFLOAT ? static_cast<float>(Value) : Value;
      TGffFile Gff;
      // SetField copies whatever ResultField holds, type included, so it has to be filled first.
      Gff.ResultField->SetAsFloat(Value, Type);
      const TGffField* Copy = Gff.SetField("X");
      ASSERT_EQ(Copy->FieldType, Type);
      // Both types are delivered as a double in the variant; any other alternative would make
      // std::get throw.
      const double Got = std::get<double>(Copy->GetAsVariant());
      // NaN is unequal to itself, so an equality check could never succeed for it.
      if (std::isnan(Expected))
        EXPECT_TRUE(std::isnan(Got)) << GffTypeName(Type);
      else
        EXPECT_EQ(Got, Expected) << GffTypeName(Type) << " " << Value;
    }
  }
}

TEST(GffPathWrites, RelativeWritesGoBelowTheBaseNode)
{
  TGffFile Gff;
  TGffField* Element = Gff.SetFieldOfType(gffList, "EntryList")->AddField("", gffStruct);
  TGffField* A = Gff.SetFieldString(gffString, "~/Speaker", "a", Element);
  EXPECT_EQ(A->Parent(), Element);
  TGffField* B = Gff.SetFieldString(gffString, "~Listener", "b", Element);
  EXPECT_EQ(B->Parent(), Element);
  EXPECT_EQ(B->Label, "Listener");
  // Both spellings, with and without the slash, lead to the same field, so this overwrites A
  // instead of adding a second Speaker.
  EXPECT_EQ(Gff.SetFieldString(gffString, "~Speaker", "c", Element), A);
  EXPECT_EQ(A->GetAsString(), "c");
}

} // namespace
