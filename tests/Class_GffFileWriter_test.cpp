/*
 * Checks the binary form a TGffFile is written in, by saving trees to memory, looking at header
 * words and raw bytes, and loading the result again. Most tests build a tree, pass it through
 * Save, and either compare sizes and offsets or hand the bytes to Load and compare the trees node
 * by node. Further tests cover label numbering, repeated saves from one object, children that
 * cannot be written, and saving to disk, including failures that must not harm what is already
 * there. Several rely on byte equality, so the writer's order of structs, fields and labels is
 * part of what is fixed here.
 */
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A null Start writes from the root, and an empty Type leaves the file's own FileType in force.
std::vector<uint8_t> Save(TGffFile& Gff, TGffField* Start = nullptr, std::string_view Type = {})
{
  TMemoryStream Out;
  Gff.SaveToStream(&Out, Start, Type);
  return Out.Bytes();
}

TResultCode Load(TGffFile& Gff, const std::vector<uint8_t>& Bytes)
{
  TMemoryStream In(Bytes);
  return Gff.LoadFromStream(&In);
}

// memcpy copes with any alignment, and the value is taken in the host's byte order. At + 4 must
// lie within Bytes, as nothing is checked here; callers assert the size or use offsets from the
// header.
int32_t Word(const std::vector<uint8_t>& Bytes, size_t At)
{
  int32_t V = 0;
  std::memcpy(&V, Bytes.data() + At, 4);
  return V;
}

// Header word k (0 = StructOffset ... 11 = ListIndicesCount).
int32_t HeaderWord(const std::vector<uint8_t>& Bytes, int K)
{
  // Eight bytes of file type and version come before the twelve words, so word 11 starts at byte
  // 52 and the header ends at 56.
  return Word(Bytes, 8 + 4 * static_cast<size_t>(K));
}

// Sections come as pairs, with the offset in the even word and the count in the odd one after it.
// Structs, fields and labels are counted in entries, but data, field indices and list indices in
// bytes.
enum {
  hStructCount = 1,
  hFieldCount = 3,
  hLabelOffset = 4,
  hLabelCount = 5,
  hDataCount = 7,
  hIndicesCount = 9,
  hListCount = 11
};

// Labels, types, values, order and struct ids of two trees.
void ExpectSameTree(const TGffField& A, const TGffField& B, const std::string& Where = "@")
{
  ASSERT_EQ(A.FieldType, B.FieldType) << Where;
  ASSERT_EQ(A.Label, B.Label) << Where;
  // The loop at the end moves through both child lists and tests only X, so unequal counts must
  // stop here or Y would become null. A failed ASSERT leaves just this call; the callers go on
  // with the siblings.
  ASSERT_EQ(A.Count(), B.Count()) << Where;
  if (A.IsStruct()) {
    EXPECT_EQ(A.StructId, B.StructId) << Where;
  } else if (A.FieldType == gffLocString) {
    EXPECT_EQ(A.LocString().StrRef, B.LocString().StrRef) << Where;
    ASSERT_EQ(A.LocString().Count(), B.LocString().Count()) << Where;
    for (int i = 0; i < A.LocString().Count(); ++i) {
      EXPECT_EQ(A.LocString().GetLanguage(i), B.LocString().GetLanguage(i)) << Where;
      EXPECT_EQ(A.LocString().GetByIndex(i), B.LocString().GetByIndex(i)) << Where;
    }
  } else if (A.FieldType == gffVoid) {
    // Raw bytes are compared directly, so zeros inside them count too.
    EXPECT_EQ(A.Data.Void, B.Data.Void) << Where;
  } else if (A.IsValid() && !A.IsList()) {
    // Other values are compared as text, which covers numbers, strings and ResRefs alike.
    EXPECT_EQ(A.GetAsString(), B.GetAsString()) << Where;
  }
  // The position goes into the trace, so a failure reads like "@/2:Zeta" and stays clear when
  // labels repeat or are empty.
  int i = 0;
  for (const TGffField *X = A.FirstChild(), *Y = B.FirstChild(); X;
       X = X->NextSibling(), Y = Y->NextSibling())
    ExpectSameTree(*X, *Y, Where + "/" + std::to_string(i++) + ":" + X->Label.str());
}

std::vector<uint8_t> FileBytes(const std::string& Path)
{
  std::vector<uint8_t> Out;
  ReadWholeFile(Path, Out);
  return Out;
}

void WriteFile(const std::string& Path, const std::string& Text)
{
  // The temporary stream is closed at the end of the statement, so the content is written out
  // before the function returns.
  std::ofstream(Path, std::ios::binary) << Text;
}

} // namespace

// --- layout ----------------------------------------------------------------------

TEST(GffFileWrite, EmptyTreeIsSixtyEightBytes)
{
  TGffFile Gff;
  const auto Out = Save(Gff);
  // 56 bytes of header plus one struct of 12. The size is asserted because the reads below would
  // otherwise run past the end.
  ASSERT_EQ(Out.size(), 68u);
  EXPECT_EQ(std::string(Out.begin(), Out.begin() + 8), "BIC V3.2") << "no file type of its own";
  // One struct at 56, and every other section empty at 68, right behind it.
  const int32_t Expected[12] = {56, 1, 68, 0, 68, 0, 68, 0, 68, 0, 68, 0};
  for (int k = 0; k < 12; ++k)
    EXPECT_EQ(HeaderWord(Out, k), Expected[k]) << "header word " << k;
  EXPECT_EQ(Word(Out, 56), 0) << "StructId of a new root";
  // With no fields the data word is -1, as there is neither a field index nor an offset to give.
  EXPECT_EQ(Word(Out, 60), -1);
  EXPECT_EQ(Word(Out, 64), 0);

  TGffFile Back;
  EXPECT_EQ(Load(Back, Out), rcOK);
  EXPECT_EQ(Back.RootStruct->Count(), 0);
}

TEST(GffFileWrite, FileTypeAndVersion)
{
  TGffFile Gff;
  // The type is put in upper case and padded with a space to four characters; the version is
  // likewise cut to four, so "v3.3x" becomes "V3.3".
  Gff.FileType = "dlg";
  auto Out = Save(Gff);
  EXPECT_EQ(std::string(Out.begin(), Out.begin() + 8), "DLG V3.2");
  Out = Save(Gff, nullptr, "utc");
  EXPECT_EQ(std::string(Out.begin(), Out.begin() + 4), "UTC ") << "the argument wins";
  Gff.Version = "v3.3x";
  Out = Save(Gff);
  EXPECT_EQ(std::string(Out.begin() + 4, Out.begin() + 8), "V3.3");
}

TEST(GffFileWrite, SizesOfSectionsAndValues)
{
  struct Case
  {
    const char* What;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*Build)(TGffField& Root);
    int32_t Fields, Indices, Lists, Data;
  };
  // A ResRef takes one length byte plus its text, 1 + 16 = 17, and a string a four-byte length. A
  // loc string starts with total size, StrRef and entry count, 3 * 4 = 12, and each entry adds
  // language, length and text: 4 + 4 + 3 = 11, giving 23. An INT goes into its field entry itself
  // and needs no data bytes.
  const Case Cases[] = {
      {"one field: its index is the data word", [](TGffField& R) { R.AddField("A", gffINT); }, 1, 0, 0, 0},
      {"two fields: 8 bytes of field indices",
       [](TGffField& R) {
         R.AddField("A", gffINT);
         R.AddField("B", gffINT);
       },
       2, 8, 0, 0},
      {"an empty list: 4 bytes of list indices", [](TGffField& R) { R.AddField("L", gffList); }, 1, 0, 4, 0},
      {"a ResRef of 16 characters: 17 bytes",
       [](TGffField& R) { R.AddField("R", gffResRef)->PutResRef("abcdefghijklmnop"); }, 1, 0, 0, 17},
      {"an empty string: 4 bytes", [](TGffField& R) { R.AddField("S", gffString); }, 1, 0, 0, 4},
      {"a loc string without entries: 12 bytes", [](TGffField& R) { R.AddField("T", gffLocString); }, 1, 0, 0,
       12},
      {"a loc string with one three-character entry: 23 bytes",
       [](TGffField& R) { R.AddField("T", gffLocString)->LocString().SetString(0, "abc"); }, 1, 0, 0, 23},
      {"an INT64: 8 bytes", [](TGffField& R) { R.AddField("N", gffINT64); }, 1, 0, 0, 8},
  };
  for (const Case& C : Cases) {
    TGffFile Gff;
    C.Build(*Gff.RootStruct);
    const auto Out = Save(Gff);
    EXPECT_EQ(HeaderWord(Out, hFieldCount), C.Fields) << C.What;
    EXPECT_EQ(HeaderWord(Out, hIndicesCount), C.Indices) << C.What;
    EXPECT_EQ(HeaderWord(Out, hListCount), C.Lists) << C.What;
    EXPECT_EQ(HeaderWord(Out, hDataCount), C.Data) << C.What;
    if (C.Fields == 1) {
      EXPECT_EQ(Word(Out, 60), 0) << C.What << ": the root's data word is its one field's index";
    }
  }

  TGffFile Loc;
  Loc.RootStruct->AddField("T", gffLocString)->LocString().SetString(0, "abc");
  const auto Out = Save(Loc);
  // Word 6 is the offset of the field data section, where the only value starts.
  const size_t Data = static_cast<size_t>(HeaderWord(Out, 6));
  // The total size does not count its own four bytes: 23 - 4 = 19.
  EXPECT_EQ(Word(Out, Data), 19) << "total size";
}

TEST(GffFileWrite, ValuesReadBack)
{
  TGffFile Gff;
  TGffField* R = Gff.RootStruct;
  R->StructId = 0x1234;
  // The integers are chosen near the limits or below zero, so a wrong width or sign would show:
  // 200 read as a signed byte would be -56.
  R->AddField("Byte", gffBYTE)->SetAsInteger(200);
  R->AddField("Char", gffCHAR)->SetAsInteger(-5);
  R->AddField("Word", gffWORD)->SetAsInteger(65535);
  R->AddField("Short", gffSHORT)->SetAsInteger(-300);
  R->AddField("DWord", gffDWORD)->SetAsInt64(4294967295LL);
  R->AddField("Int", gffINT)->SetAsInteger(-7);
  R->AddField("Big", gffDWORD64)->SetAsInt64(1LL << 40);
  R->AddField("Int64", gffINT64)->SetAsInt64(-(1LL << 40));
  // 0.25 is exact in single precision, so no rounding can disturb the comparison.
  R->AddField("Float", gffFLOAT)->SetAsFloat(0.25);
  R->AddField("Double", gffDOUBLE)->SetAsFloat(-1e300);
  R->AddField("Str", gffString)->PutString("quote \" and \n");
  R->AddField("Res", gffResRef)->PutResRef("nw_it_gold001");
  TGffField* Loc = R->AddField("Loc", gffLocString);
  Loc->LocString().StrRef = 1234;
  // Language 9 is set before 0, and the comparison goes by position, so the order of the entries
  // has to survive as well.
  Loc->LocString().SetString(9, "elle");
  Loc->LocString().SetString(0, "he");
  R->AddField("Raw", gffVoid)->Data.Void = {0, 1, 0xFF};
  TGffField* S = R->AddField("Sub", gffStruct);
  S->StructId = 7;
  S->AddField("Inner", gffINT)->SetAsInteger(1);
  TGffField* L = R->AddField("List", gffList);
  for (int i = 0; i < 3; ++i) {
    TGffField* E = L->AddField({}, gffStruct);
    E->StructId = 100 + i;
    // The elements get 0, 1 and 2 fields, covering the three meanings of a struct's data word: -1,
    // a field index, and an offset into the field indices.
    for (int k = 0; k < i; ++k)
      E->AddField("K" + std::to_string(k), gffINT)->SetAsInteger(k);
  }

  const auto Out = Save(Gff);
  TGffFile Back;
  ASSERT_EQ(Load(Back, Out), rcOK);
  ExpectSameTree(*Gff.RootStruct, *Back.RootStruct);
  EXPECT_EQ(Back.RootStruct->FindField("DWord")->GetAsDWord(), 4294967295u);
  EXPECT_EQ(Back.RootStruct->FindField("Char")->GetAsInteger(), -5);

  // The write counters end equal to the header's counts.
  const TGffWriteCounters& C = Gff.WriteCounters();
  EXPECT_EQ(C.StructCount, HeaderWord(Out, hStructCount));
  EXPECT_EQ(C.FieldCount, HeaderWord(Out, hFieldCount));
  EXPECT_EQ(C.LabelCount, HeaderWord(Out, hLabelCount));
  EXPECT_EQ(C.FieldDataCount, HeaderWord(Out, hDataCount));
  EXPECT_EQ(C.FieldIndicesCount, HeaderWord(Out, hIndicesCount));
  EXPECT_EQ(C.ListIndicesCount, HeaderWord(Out, hListCount));
  EXPECT_EQ(C.StructCount, 5) << "root, Sub and three elements";
  EXPECT_EQ(Save(Back), Out) << "a tree read from this writer's output is written byte for byte";
}

// Numbers are given parents first, in one walk, with separate counters for fields and structs. A
// list element is a struct but not a field, so E gets StructIndex 2 and uses up no field number,
// and Y follows L directly with 3.
TEST(GffFileWrite, NumberTreeGivesTheEmittedPositions)
{
  TGffFile Gff;
  TGffField* A = Gff.RootStruct->AddField("A", gffStruct);
  TGffField* X = A->AddField("X", gffINT);
  TGffField* L = Gff.RootStruct->AddField("L", gffList);
  TGffField* E = L->AddField({}, gffStruct);
  TGffField* Y = E->AddField("Y", gffINT);
  Y->LabelIndex = 4;
  Gff.NumberTree(Gff.RootStruct);
  EXPECT_EQ(Gff.RootStruct->StructIndex, 0);
  EXPECT_EQ(A->FieldIndex, 0);
  EXPECT_EQ(A->StructIndex, 1);
  EXPECT_EQ(X->FieldIndex, 1);
  EXPECT_EQ(L->FieldIndex, 2);
  EXPECT_EQ(E->StructIndex, 2);
  EXPECT_EQ(Y->FieldIndex, 3);
  EXPECT_EQ(Gff.WriteCounters().LabelCount, 5) << "the highest label index plus 1";
}

// Only the chosen struct and what lies below it are written, with its own StructId; the sibling
// Before must not appear.
TEST(GffFileWrite, SubtreeAsTopLevelStruct)
{
  TGffFile Gff;
  Gff.RootStruct->AddField("Before", gffINT);
  TGffField* Sub = Gff.RootStruct->AddField("Sub", gffStruct);
  Sub->StructId = 9;
  Sub->AddField("P", gffINT)->SetAsInteger(1);
  Sub->AddField("Q", gffINT)->SetAsInteger(2);
  TGffFile Back;
  ASSERT_EQ(Load(Back, Save(Gff, Sub)), rcOK);
  EXPECT_EQ(Back.RootStruct->StructId, 9);
  ASSERT_EQ(Back.RootStruct->Count(), 2);
  EXPECT_EQ(Back.RootStruct->GetChild(0)->Label, "P");
  EXPECT_EQ(Back.RootStruct->GetChild(1)->GetAsInteger(), 2);
}

// --- labels ----------------------------------------------------------------------

TEST(GffFileWrite, LabelIndicesKeptAndGapsFilled)
{
  TGffFile Gff;
  TGffField* A = Gff.RootStruct->AddField("Alpha", gffINT);
  TGffField* B = Gff.RootStruct->AddField("Beta", gffINT);
  A->LabelIndex = 0;
  B->LabelIndex = 5;
  const auto Out = Save(Gff);
  // Label indices 0 and 5 are kept as they are, so the table needs 5 + 1 = 6 slots, and the four
  // between them are filled with zeros.
  ASSERT_EQ(HeaderWord(Out, hLabelCount), 6);
  // Each label takes 16 bytes. Alpha is shorter, so the zeros behind it end the C string.
  const size_t Labels = static_cast<size_t>(HeaderWord(Out, hLabelOffset));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.data() + Labels)), "Alpha");
  for (size_t i = 1; i < 5; ++i)
    EXPECT_EQ(std::vector<uint8_t>(Out.begin() + Labels + 16 * i, Out.begin() + Labels + 16 * i + 16),
              std::vector<uint8_t>(16, 0));
  TGffFile Back;
  ASSERT_EQ(Load(Back, Out), rcOK);
  EXPECT_EQ(Back.RootStruct->GetChild(1)->Label, "Beta");
  EXPECT_EQ(Back.RootStruct->GetChild(1)->LabelIndex, 5);
}

TEST(GffFileWrite, RenumberLabelsSharesCaseInsensitiveLabels)
{
  TGffFile Gff;
  TGffField* First = Gff.RootStruct->AddField("Text", gffINT);
  // A high index from before shows that renumbering starts afresh and does not continue from old
  // values.
  First->LabelIndex = 9;
  TGffField* L = Gff.RootStruct->AddField("Items", gffList);
  TGffField* E = L->AddField({}, gffStruct);
  TGffField* Later = E->AddField("TEXT", gffINT);
  Gff.RenumberLabels();
  EXPECT_EQ(First->LabelIndex, 0);
  EXPECT_EQ(L->LabelIndex, 1);
  EXPECT_EQ(Later->LabelIndex, 0);
  EXPECT_EQ(E->LabelIndex, -1) << "unlabelled nodes keep theirs";

  const auto Out = Save(Gff);
  EXPECT_EQ(HeaderWord(Out, hLabelCount), 2);
  TGffFile Back;
  ASSERT_EQ(Load(Back, Out), rcOK);
  EXPECT_EQ(Back.RootStruct->GetChild(0)->Label, "TEXT") << "the later spelling is stored";
  EXPECT_EQ(Back.RootStruct->GetChild(1)->GetChild(0)->GetChild(0)->Label, "TEXT");
}

// --- saving again -------------------------------------------------------------------------

// A long string, a list of two elements and a struct, every field with a
// label index of its own (so that no save numbers one), 1, 2 and 4 unused.
void BuildForResave(TGffFile& Gff)
{
  TGffField* R = Gff.RootStruct;
  TGffField* A = R->AddField("Alpha", gffString);
  // The length matters: after the edit to "short", bytes left over from this value would show in
  // the second save.
  A->PutString("a rather long text, longer than any written later");
  A->LabelIndex = 0;
  R->AddField("Gamma", gffINT)->LabelIndex = 3;
  TGffField* L = R->AddField("Zeta", gffList);
  L->LabelIndex = 5;
  for (int i = 0; i < 2; ++i) {
    TGffField* E = L->AddField({}, gffStruct)->AddField("Alpha", gffResRef);
    E->PutResRef("res" + std::to_string(i));
    // Shares index 0 with the top-level Alpha, so one label slot serves three fields.
    E->LabelIndex = 0;
  }
  TGffField* S = R->AddField("Sub", gffStruct);
  S->StructId = 4;
  S->LabelIndex = 6;
  TGffField* Inner = S->AddField("Inner", gffDWORD);
  Inner->SetAsInt64(7);
  Inner->LabelIndex = 7;
}

// A file keeps the memory of its last save's sections for the next one; a
// save after an edit must still write exactly what a file saving that tree
// for the first time writes: nothing of the earlier save's values, labels or
// sizes shows through.
TEST(GffFileWrite, ASaveAfterAnEditWritesWhatAFreshFileWrites)
{
  struct TCase
  {
    const char* Name;
    void (*Edit)(TGffField& Root);
    const char* Start; // the top-level struct written, by label; nullptr: the root
  };
  // Deleting a node also takes it out of its parent. Without Gamma, slot 3 is unused while the
  // table still reaches up to index 7, so the slot must be zero and not hold the name from the
  // first save.
  const TCase Cases[] = {
      {"unchanged", [](TGffField&) {}, nullptr},
      {"a labelled field removed, leaving a gap in the label indices",
       [](TGffField& R) { delete R.GetChild(1); }, nullptr},
      {"a shorter value and a list element fewer",
       [](TGffField& R) {
         R.GetChild(0)->PutString("short");
         delete R.GetChild(2)->GetChild(1);
       },
       nullptr},
      {"a subtree alone", [](TGffField&) {}, "Sub"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGffFile Again;
    BuildForResave(Again);
    // The output is dropped; this save only fills the memory that the next one reuses.
    Save(Again);
    Case.Edit(*Again.RootStruct);
    TGffFile Fresh;
    BuildForResave(Fresh);
    Case.Edit(*Fresh.RootStruct);
    // Nodes belong to one file, so the start has to be looked up in each tree separately.
    const auto StartOf = [&](TGffFile& Gff) {
      return Case.Start ? Gff.RootStruct->FindField(Case.Start) : nullptr;
    };
    const auto Expected = Save(Fresh, StartOf(Fresh));
    EXPECT_EQ(Save(Again, StartOf(Again)), Expected);
    EXPECT_EQ(Save(Again, StartOf(Again)), Expected) << "a third save";
  }
}

// A save at a stream's position leaves what stands before it, and the stream
// ends where the file does, whether it was longer or shorter before.
TEST(GffFileWrite, ASaveIntoAStreamEndsItWhereTheFileEnds)
{
  TGffFile Gff;
  BuildForResave(Gff);
  const auto Alone = Save(Gff);
  // Behind the seven leading bytes the old stream holds nothing, one byte too few, or 500 too
  // many, so the save must extend it in two cases and cut it in the third.
  for (const size_t Before : {size_t{0}, Alone.size() - 1, Alone.size() + 500}) {
    SCOPED_TRACE(Before);
    std::vector<uint8_t> Old(Before + 7, 0xAB);
    TMemoryStream Out(Old);
    Out.Seek(7, soBeginning);
    Gff.SaveToStream(&Out);
    std::vector<uint8_t> Expected(7, 0xAB);
    Expected.insert(Expected.end(), Alone.begin(), Alone.end());
    EXPECT_EQ(Out.Bytes(), Expected);
  }
}

// --- children the format cannot express ----------------------------------------------

TEST(GffFileWrite, UnwritableChildrenAreLeftOutConsistently)
{
  TGffFile Gff;
  TGffField* R = Gff.RootStruct;
  R->AddField("Keep1", gffINT)->SetAsInteger(1);
  // A type number the format does not know, so the field can have no entry.
  R->AddField("Odd", static_cast<TGffVarType>(44));
  TGffField* L = R->AddField("List", gffList);
  L->AddField({}, gffStruct)->AddField("In", gffINT)->SetAsInteger(3);
  // List elements are stored without a label or a type of their own, so a labelled struct and an
  // INT cannot be expressed. The labelled one is dropped with everything below it, and Gone must
  // not be counted as a field or a label either.
  L->AddField("Named", gffStruct)->AddField("Gone", gffINT);
  L->AddField({}, gffINT);
  L->AddField({}, gffStruct)->StructId = 42;
  R->AddField("Keep2", gffString)->PutString("end");

  const auto Out = Save(Gff);
  TGffFile Back;
  ASSERT_EQ(Load(Back, Out), rcOK);
  const TGffField* B = Back.RootStruct;
  ASSERT_EQ(B->Count(), 3);
  EXPECT_EQ(B->GetChild(0)->Label, "Keep1");
  EXPECT_EQ(B->GetChild(1)->Label, "List");
  EXPECT_EQ(B->GetChild(2)->Data.Str, "end");
  const TGffField* BL = B->GetChild(1);
  ASSERT_EQ(BL->Count(), 2);
  EXPECT_EQ(BL->GetChild(0)->GetChild(0)->GetAsInteger(), 3);
  EXPECT_EQ(BL->GetChild(1)->StructId, 42);
  EXPECT_EQ(HeaderWord(Out, hFieldCount), 4) << "Keep1, List, In, Keep2";
  // The root and the two unlabelled elements. Counting a dropped struct would shift the struct
  // indices that the list refers to.
  EXPECT_EQ(HeaderWord(Out, hStructCount), 3);
  EXPECT_EQ(HeaderWord(Out, hLabelCount), 4);
}

TEST(GffFileWrite, FieldsWithEmptyLabelsAreWrittenWithTheirSubtrees)
{
  TGffFile Gff;
  TGffField* R = Gff.RootStruct;
  TGffField* Bare = R->AddField({}, gffStruct);
  Bare->StructId = 7;
  Bare->AddField("Hidden", gffINT)->SetAsInteger(5);
  Bare->AddField({}, gffStruct)->AddField("Deep", gffString)->PutString("d");
  R->AddField({}, gffINT)->SetAsInteger(9);
  R->AddField("After", gffINT)->SetAsInteger(1);

  const auto Out = Save(Gff);
  // Bare, Hidden, the struct inside Bare, Deep, the INT 9 and After. Unlike in a list, an empty
  // label directly in a struct is no reason to leave a child out.
  EXPECT_EQ(HeaderWord(Out, hFieldCount), 6);
  EXPECT_EQ(HeaderWord(Out, hLabelCount), 4) << "one empty label shared by the three";
  TGffFile Back;
  ASSERT_EQ(Load(Back, Out), rcOK);
  ExpectSameTree(*Gff.RootStruct, *Back.RootStruct);
  EXPECT_EQ(Save(Back), Out) << "written again unchanged";

  // Renumbering gives the empty label an index of its own, so that no other
  // label takes over the one such a field kept from its file.
  TGffFile Mixed;
  // If Foo were renumbered to 0 while this field kept its 0, both would share one slot and the
  // field would read back as Foo.
  Mixed.RootStruct->AddField({}, gffINT)->LabelIndex = 0;
  Mixed.RootStruct->AddField("Foo", gffINT)->LabelIndex = 3;
  Mixed.RenumberLabels();
  TGffFile MixedBack;
  ASSERT_EQ(Load(MixedBack, Save(Mixed)), rcOK);
  ExpectSameTree(*Mixed.RootStruct, *MixedBack.RootStruct);
}

// --- the fixture dialogs ---------------------------------------------------------------

TEST(GffFileWrite, FixtureDialogsSurviveARoundTrip)
{
  NEED_FIXTURES();
  for (const auto& Name : FixtureFiles("dlg")) {
    const auto Original = ReadFixture("dlg/" + Name);
    TGffFile Gff;
    ASSERT_EQ(Load(Gff, Original), rcOK) << Name;
    // Two levels are checked: saving a reloaded file must reproduce First for every dialog, and
    // First must equal the original bytes for all but the one named below.
    const auto First = Save(Gff);
    TGffFile Back;
    ASSERT_EQ(Load(Back, First), rcOK) << Name;
    ExpectSameTree(*Gff.RootStruct, *Back.RootStruct, Name);
    EXPECT_EQ(Back.FileType, "DLG ") << Name;
    EXPECT_EQ(Save(Back), First) << Name << ": not reproduced byte for byte";
    if (Name != "ta_dibbler_params.dlg") {
      EXPECT_EQ(First, Original) << Name << ": the Toolset's own layout";
    }
  }
}

// --- files ---------------------------------------------------------------------------------

TEST(GffFileWrite, SaveToFile)
{
  const std::string Folder = MakeTempFolder("gffwrite");
  TGffFile Gff;
  Gff.FileType = "DLG ";
  Gff.RootStruct->AddField("A", gffINT)->SetAsInteger(5);
  const std::string Path = Folder + "/a.dlg";
  ASSERT_EQ(Gff.SaveToFile(Path), rcOK);
  EXPECT_EQ(Gff.FileName, Path);
  EXPECT_EQ(FileBytes(Path), Save(Gff));
  // An empty name means the file's own.
  Gff.RootStruct->GetChild(0)->SetAsInteger(6);
  ASSERT_EQ(Gff.SaveToFile(), rcOK);
  TGffFile Back;
  ASSERT_EQ(Load(Back, FileBytes(Path)), rcOK);
  EXPECT_EQ(Back.RootStruct->GetChild(0)->GetAsInteger(), 6);
  // No name was ever given, so there is nothing to fall back on and the save reports an error.
  TGffFile Nameless;
  EXPECT_EQ(Nameless.SaveToFile(), rcFileError);
}

TEST(GffFileWrite, FailedSaveLeavesTheOldFileAlone)
{
  const std::string Folder = MakeTempFolder("gffwritefail");
  TGffFile Gff;
  Gff.RootStruct->AddField("A", gffINT);

  // A folder path that is a regular file: even root cannot create below it.
  const std::string NotAFolder = Folder + "/plain";
  WriteFile(NotAFolder, "keep me");
  EXPECT_EQ(Gff.SaveToFile(NotAFolder + "/x.dlg"), rcFileError);
  EXPECT_EQ(Gff.FileName, NotAFolder + "/x.dlg") << "the name is taken even when the save fails";
  EXPECT_EQ(FileBytes(NotAFolder), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  // A target that is a folder cannot be replaced by a file.
  const std::string Dir = Folder + "/taken.dlg";
  std::filesystem::create_directory(Dir);
  // The file inside shows that the folder is left with its contents, not emptied or replaced.
  WriteFile(Dir + "/inside", "x");
  EXPECT_EQ(Gff.SaveToFile(Dir), rcFileError);
  EXPECT_TRUE(std::filesystem::is_directory(Dir));
  EXPECT_TRUE(std::filesystem::exists(Dir + "/inside"));
  // A missing parent folder is not created on the way.
  EXPECT_EQ(Gff.SaveToFile(Folder + "/missing/x.dlg"), rcFileError);

  // A folder without write permission; root is not stopped by it.
  const std::string Locked = Folder + "/locked";
  std::filesystem::create_directory(Locked);
  const std::string Old = Locked + "/old.dlg";
  WriteFile(Old, "old content");
  // Read and search rights stay, so the file can still be read and the folder listed below, but
  // nothing can be created, renamed or removed in it.
  chmod(Locked.c_str(), 0555);
  if (geteuid() != 0) {
    EXPECT_EQ(Gff.SaveToFile(Old), rcFileError);
    EXPECT_EQ(FileBytes(Old), std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    // Counts the directory entries; only old.dlg may be there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Locked), {}), 1) << "no temporary file left";
  }
  // Write permission is given back so that the folder's contents can be deleted later. The checks
  // above use EXPECT, which does not leave the test, so this line is reached even when they fail.
  chmod(Locked.c_str(), 0755);
}

TEST(GffFileWrite, NoStream)
{
  TGffFile Gff;
  // A null stream is accepted and nothing is written; the loc string reports 0 bytes for it.
  Gff.SaveToStream(nullptr);
  EXPECT_EQ(TGffLocString().WriteToStream(nullptr), 0);
  TMemoryStream Out;
  TGffLocString Loc;
  Loc.SetString(2, "ab");
  // The result is the number of bytes written: 12 for the fixed part, then 4 + 4 + 2 for the one
  // entry.
  EXPECT_EQ(Loc.WriteToStream(&Out), 22);
  EXPECT_EQ(Out.GetSize(), 22);
}
