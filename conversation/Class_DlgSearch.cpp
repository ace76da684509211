/*
 * Compiles a search pattern into an ICU matcher and runs it over the decoded fields of
 * conversation nodes. ForEachField alone decides which fields a node offers and in what order;
 * listing, reading and matching all go through it. FindInNode turns those fields into matches, and
 * the tree walks call it node by node in pre-order, forwards or backwards. The matcher holds its
 * current input and a prepared replacement between calls, so two calls on one matcher must not
 * overlap.
 */
#include "Class_DlgSearch.h"

#include "Class_CodePage.h"
#include "Class_DlgEdits.h"
#include "Class_ScriptParams.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <climits>

uint32_t DlgSearchWhereOf(TDlgSearchField Field)
{
  switch (Field) {
  case dsfText:
    return dswTexts;
  case dsfSpeaker:
    return dswSpeaker;
  case dsfCondition:
  case dsfAction:
    return dswScripts;
  case dsfConditionParamKey:
  case dsfConditionParamValue:
  case dsfActionParamKey:
  case dsfActionParamValue:
    return dswParams;
  case dsfComment:
    return dswComments;
  case dsfSound:
    return dswSound;
  case dsfQuest:
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumeration.
    break;
  }
  return dswQuest;
}

// ---------------------------------------------------------------------------
// The matcher

struct TDlgMatcher::TImpl
{
  // Declared before Matcher, so it is destroyed after it: an ICU matcher refers to the pattern
  // that made it.
  std::unique_ptr<icu::RegexPattern> Pattern;
  std::unique_ptr<icu::RegexMatcher> Matcher;
  // The replacement as ICU reads it: a plain one with $ and \ quoted.
  icu::UnicodeString QuotedReplacement;
  // The text QuotedReplacement was built from; replacing in many texts with the same words
  // prepares them once.
  std::u16string LastReplacement;
  bool HaveReplacement = false;
  // Aliases the text being searched; never owns it.
  icu::UnicodeString Input;

  // Points the matcher at Text; false for a text too long for ICU.
  bool Reset(std::u16string_view Text)
  {
    if (Text.size() > static_cast<size_t>(INT32_MAX))
      return false;
    // This aliases the caller's characters without copying, so they must stay alive until the
    // search call ends. The matcher in turn refers to Input, which is why Input is a member and
    // not a local.
    Input.setTo(false, Text.data(), static_cast<int32_t>(Text.size()));
    Matcher->reset(Input);
    return true;
  }

  const icu::UnicodeString& Replacement(std::u16string_view Text, bool Regular)
  {
    // Regular is no part of the cache key: callers pass the matcher's own option, which stays the
    // same for its lifetime.
    if (!HaveReplacement || LastReplacement != Text) {
      LastReplacement.assign(Text);
      HaveReplacement = true;
      QuotedReplacement.remove();
      for (const char16_t Ch : Text) {
        // A plain "$5" becomes "\$5"; unquoted, ICU would read it as a reference to group 5.
        if (!Regular && (Ch == u'$' || Ch == u'\\'))
          QuotedReplacement.append(char16_t(u'\\'));
        QuotedReplacement.append(Ch);
      }
    }
    return QuotedReplacement;
  }
};

namespace {

// A plain pattern as a regular expression: every ASCII character but letters,
// digits and blanks is quoted, which ICU reads as that character itself.
std::u16string QuotedPattern(std::u16string_view Pattern)
{
  std::u16string Out;
  Out.reserve(Pattern.size() * 2);
  for (const char16_t Ch : Pattern) {
    // Letters and digits must stay bare, since "\d" would mean any digit. Units from 0x80 up pass
    // unchanged, which also keeps surrogate pairs together. "a.b?" becomes "a\.b\?".
    const bool Plain = Ch >= 0x80 || (Ch >= u'0' && Ch <= u'9') || (Ch >= u'a' && Ch <= u'z') ||
                       (Ch >= u'A' && Ch <= u'Z') || Ch == u' ';
    if (!Plain && Ch >= 0x21 && Ch < 0x7F)
      Out.push_back(u'\\');
    Out.push_back(Ch);
  }
  return Out;
}

// A match is a whole word when no word character stands right before or after it.
constexpr std::u16string_view WordBefore = u"(?<![\\p{L}\\p{M}\\p{N}_])(?:";
// Closes the group WordBefore opens. Without the group, "cat|dog" would be checked on the left
// only for "cat" and on the right only for "dog".
constexpr std::u16string_view WordAfter = u")(?![\\p{L}\\p{M}\\p{N}_])";

} // namespace

// An empty or unreadable pattern leaves FImpl null, and the search methods test for that before
// anything else.
TDlgMatcher::TDlgMatcher(const TDlgSearchOptions& Options) : FOptions(Options)
{
  if (Options.Pattern.empty()) {
    FResult = dprEmpty;
    return;
  }
  std::u16string Source = Options.RegularExpression ? Options.Pattern : QuotedPattern(Options.Pattern);
  if (Options.WholeWords)
    Source = std::u16string(WordBefore) + Source + std::u16string(WordAfter);
  uint32_t Flags = 0;
  if (!Options.MatchCase)
    Flags |= UREGEX_CASE_INSENSITIVE;
  UParseError Parse{};
  UErrorCode Err = U_ZERO_ERROR;
  const icu::UnicodeString Text(false, Source.data(), static_cast<int32_t>(Source.size()));
  std::unique_ptr<icu::RegexPattern> Pattern(icu::RegexPattern::compile(Text, Flags, Parse, Err));
  std::unique_ptr<icu::RegexMatcher> Matcher;
  // A failed compile returns no pattern, so a matcher is asked for only after success.
  if (U_SUCCESS(Err))
    Matcher.reset(Pattern->matcher(Err));
  if (U_FAILURE(Err) || !Matcher) {
    FResult = dprBadExpression;
    FErrorName = u_errorName(Err);
    // The whole-words prefix is 26 units long, so an offset of 30 is reported as 4, and one inside
    // the prefix as 0.
    FErrorOffset = Parse.offset;
    // The offset counts in the pattern as compiled; give it in the user's.
    if (FErrorOffset >= 0 && Options.WholeWords)
      FErrorOffset = std::max<int32_t>(0, FErrorOffset - static_cast<int32_t>(WordBefore.size()));
    // Quoting adds backslashes the user never typed, so a position in a plain pattern would
    // mislead.
    if (!Options.RegularExpression)
      FErrorOffset = -1;
    return;
  }
  FImpl = std::make_unique<TImpl>();
  FImpl->Pattern = std::move(Pattern);
  FImpl->Matcher = std::move(Matcher);
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TDlgMatcher::~TDlgMatcher() = default;

void TDlgMatcher::FindAll(std::u16string_view Text, std::vector<TTextSpan>& Out)
{
  if (!FImpl || Text.empty() || !FImpl->Reset(Text))
    return;
  icu::RegexMatcher& M = *FImpl->Matcher;
  UErrorCode Err = U_ZERO_ERROR;
  while (M.find(Err) && U_SUCCESS(Err)) {
    const int32_t Start = M.start(Err);
    const int32_t End = M.end(Err);
    if (U_FAILURE(Err))
      break;
    // "x*" on "axb" also matches the empty text between letters; only {1, 1} is kept.
    if (End > Start)
      Out.push_back({Start, End - Start});
  }
}

bool TDlgMatcher::Contains(std::u16string_view Text)
{
  if (!FImpl || Text.empty() || !FImpl->Reset(Text))
    return false;
  icu::RegexMatcher& M = *FImpl->Matcher;
  UErrorCode Err = U_ZERO_ERROR;
  // Empty matches are passed over, so this is true exactly when FindAll would find something.
  while (M.find(Err) && U_SUCCESS(Err))
    if (M.end(Err) > M.start(Err))
      return true;
  return false;
}

int TDlgMatcher::ReplaceAll(std::u16string_view Text, std::u16string_view Replacement, std::u16string& Out)
{
  if (!FImpl || Text.empty() || !FImpl->Reset(Text))
    return 0;
  const icu::UnicodeString& With = FImpl->Replacement(Replacement, FOptions.RegularExpression);
  icu::RegexMatcher& M = *FImpl->Matcher;
  icu::UnicodeString Dest;
  UErrorCode Err = U_ZERO_ERROR;
  int Count = 0;
  while (M.find(Err) && U_SUCCESS(Err)) {
    // Skipping loses no text: the append position stays put, and the next append copies everything
    // since the last replacement.
    if (M.end(Err) == M.start(Err))
      continue;
    M.appendReplacement(Dest, With, Err);
    // A replacement can fail too, for example by naming a group the expression does not have; Out
    // is then left alone.
    if (U_FAILURE(Err))
      return 0;
    ++Count;
  }
  if (Count == 0 || U_FAILURE(Err))
    return 0;
  M.appendTail(Dest);
  // The result is complete before Out changes, so Text may be a view of Out itself.
  Out.assign(reinterpret_cast<const char16_t*>(Dest.getBuffer()), static_cast<size_t>(Dest.length()));
  return Count;
}

bool TDlgMatcher::ReplaceAt(std::u16string_view Text, TTextSpan Span, std::u16string_view Replacement,
                            std::u16string& Out, TTextSpan* Replaced)
{
  if (!FImpl || Text.empty() || Span.Length <= 0 || !FImpl->Reset(Text))
    return false;
  const icu::UnicodeString& With = FImpl->Replacement(Replacement, FOptions.RegularExpression);
  icu::RegexMatcher& M = *FImpl->Matcher;
  UErrorCode Err = U_ZERO_ERROR;
  // The walk starts at the beginning, not at Span, so that it meets the same matches as FindAll.
  // For "aa" in "aaa" a span at 1 is refused, because the match at 0 already covers that unit.
  while (M.find(Err) && U_SUCCESS(Err)) {
    const int32_t Start = M.start(Err);
    const int32_t End = M.end(Err);
    // Matches come in ascending order, so none can lie at Span once one starts beyond it.
    if (Start > Span.Start)
      return false;
    if (Start != Span.Start || End - Start != Span.Length)
      continue;
    icu::UnicodeString Dest;
    // Dest is still empty, so this first copies all text before the match, earlier matches
    // included, unchanged.
    M.appendReplacement(Dest, With, Err);
    if (U_FAILURE(Err))
      return false;
    // Taken before the tail is added. Replacing "cat" at {4, 3} in "the cat" with "horse" gives
    // length 9 here, so Replaced is {4, 5}.
    const int32_t ReplacedEnd = Dest.length();
    M.appendTail(Dest);
    Out.assign(reinterpret_cast<const char16_t*>(Dest.getBuffer()), static_cast<size_t>(Dest.length()));
    if (Replaced)
      *Replaced = {Start, ReplacedEnd - Start};
    return true;
  }
  return false;
}

std::u16string Utf8ToUtf16(std::string_view Utf8)
{
  // ICU takes a 32-bit length; longer input gives an empty string, not a shortened one.
  if (Utf8.size() > static_cast<size_t>(INT32_MAX))
    return {};
  const icu::UnicodeString Text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(Utf8.data(), static_cast<int32_t>(Utf8.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(Text.getBuffer()), static_cast<size_t>(Text.length()));
}

// ---------------------------------------------------------------------------
// The fields of a line

namespace {

// Calls Visit(Ref, Bytes, LanguageId) for every non-empty field of Node that
// Where covers, in the order the header gives.
template <class F> void ForEachField(const TDlgNode& Node, uint32_t Where, F&& Visit)
{
  // Counts only the non-empty fields offered under this Where, so slots compare only between walks
  // of a node with the same Where.
  int32_t Slot = 0;
  const auto Offer = [&](TDlgSearchField Field, int32_t Language, int32_t Row, const std::string& Bytes,
                         int LanguageId) {
    if (!Bytes.empty())
      Visit(TDlgFieldRef{Field, Language, Row, Slot++}, Bytes, LanguageId);
  };
  const bool Own = !Node.IsLink;
  if (Own && (Where & dswTexts))
    for (const TGffLocEntry& Entry : Node.Text.Entries())
      Offer(dsfText, Entry.Lang, -1, Entry.Text, Entry.Lang / 2);
  if (Own && (Where & dswSpeaker))
    Offer(dsfSpeaker, -1, -1, Node.Speaker, NoLanguage);
  // Row is the index in the full list: an empty key or value is left out but does not shift the
  // rows after it.
  const auto OfferParams = [&](const TScriptParams& Params, TDlgSearchField Key, TDlgSearchField Value) {
    for (size_t i = 0; i < Params.size(); ++i) {
      Offer(Key, -1, static_cast<int32_t>(i), Params[i].Key, NoLanguage);
      Offer(Value, -1, static_cast<int32_t>(i), Params[i].Value, NoLanguage);
    }
  };
  // Not bound to Own: the condition belongs to the pointer, so a link has its own.
  if (Where & dswScripts)
    Offer(dsfCondition, -1, -1, Node.Active, NoLanguage);
  if ((Where & dswParams) && Node.PointerExtras)
    OfferParams(ConditionParamsOf(Node), dsfConditionParamKey, dsfConditionParamValue);
  if (Own && (Where & dswScripts))
    Offer(dsfAction, -1, -1, Node.Script, NoLanguage);
  if (Own && (Where & dswParams) && Node.LineExtras)
    OfferParams(ActionParamsOf(Node), dsfActionParamKey, dsfActionParamValue);
  if (Where & dswComments)
    Offer(dsfComment, -1, -1, Node.Comment, NoLanguage);
  if (Own && (Where & dswSound))
    Offer(dsfSound, -1, -1, Node.Sound, NoLanguage);
  if (Own && (Where & dswQuest))
    Offer(dsfQuest, -1, -1, Node.Quest, NoLanguage);
}

bool SameField(const TDlgFieldRef& A, const TDlgFieldRef& B)
{
  // Slot is left out on purpose. DlgFieldBytes walks with one field's bit, so a comment in slot 5
  // of a full search may have slot 0 there.
  return A.Field == B.Field && A.Language == B.Language && A.Row == B.Row;
}

} // namespace

void SearchableFields(const TDlgNode& Node, uint32_t Where, std::vector<TDlgFieldRef>& Out)
{
  ForEachField(Node, Where, [&](const TDlgFieldRef& Ref, const std::string&, int) { Out.push_back(Ref); });
}

std::string DlgFieldBytes(const TDlgNode& Node, const TDlgFieldRef& Ref)
{
  std::string Out;
  ForEachField(Node, DlgSearchWhereOf(Ref.Field), [&](const TDlgFieldRef& R, const std::string& Bytes, int) {
    if (SameField(R, Ref))
      Out = Bytes;
  });
  return Out;
}

std::u16string DlgFieldText(const TDlgNode& Node, const TDlgFieldRef& Ref)
{
  // Must give the same language id as ForEachField, or match positions would not fit this text:
  // keys 4 and 5 both give 2.
  const int LanguageId = Ref.Field == dsfText ? Ref.Language / 2 : NoLanguage;
  return DecodeText(DlgFieldBytes(Node, Ref), LanguageId);
}

// ---------------------------------------------------------------------------
// Matches in a tree

void FindInNode(TDlgMatcher& Matcher, TDlgTreeNode* Node, std::vector<TDlgMatch>& Out)
{
  const TDlgNode* Data = Node ? Node->Data() : nullptr;
  if (!Data || !Matcher.IsValid())
    return;
  std::vector<TTextSpan> Spans;
  ForEachField(*Data, Matcher.Options().Where,
               [&](const TDlgFieldRef& Ref, const std::string& Bytes, int LanguageId) {
                 // FindAll appends, so spans left from the previous field would be credited to
                 // this one.
                 Spans.clear();
                 Matcher.FindAll(DecodeText(Bytes, LanguageId), Spans);
                 for (const TTextSpan& Span : Spans)
                   Out.push_back({Node, Ref, Span});
               });
}

void FindInTree(TDlgMatcher& Matcher, const TDlgTree& Tree, const std::function<bool(const TDlgMatch&)>& OnMatch)
{
  std::vector<TDlgMatch> Matches;
  for (TDlgTreeNode* N = Tree.FirstTopLevel(); N; N = N->GetNext()) {
    Matches.clear();
    FindInNode(Matcher, N, Matches);
    // The walk goes on from N after these calls, so OnMatch must not remove that node.
    for (const TDlgMatch& Match : Matches)
      if (!OnMatch(Match))
        return;
  }
}

namespace {

TDlgTreeNode* LastInTree(const TDlgTree& Tree)
{
  const int Count = Tree.TopLevelCount();
  TDlgTreeNode* N = Count > 0 ? Tree.TopLevel(Count - 1) : nullptr;
  // The last node in pre-order is the deepest last child of the last top-level node.
  while (N && N->HasChildren())
    N = N->LastChild();
  return N;
}

// The pre-order predecessor; nullptr before the first node.
TDlgTreeNode* Previous(const TDlgTreeNode* Node)
{
  // With A holding a1 and a2, followed by B, the node before B is a2 and the node before a1 is A.
  if (TDlgTreeNode* Prev = Node->PrevSibling()) {
    while (Prev->HasChildren())
      Prev = Prev->LastChild();
    return Prev;
  }
  return Node->Parent();
}

TDlgTreeNode* Step(const TDlgTreeNode* Node, bool Backward)
{
  return Backward ? Previous(Node) : Node->GetNext();
}

// The first match of Node, or its last one backwards.
std::optional<TDlgMatch> EdgeMatch(TDlgMatcher& Matcher, TDlgTreeNode* Node, bool Backward,
                                   std::vector<TDlgMatch>& Scratch)
{
  Scratch.clear();
  FindInNode(Matcher, Node, Scratch);
  if (Scratch.empty())
    return std::nullopt;
  return Backward ? Scratch.back() : Scratch.front();
}

} // namespace

TDlgFindResult FindNextLine(TDlgMatcher& Matcher, const TDlgTree& Tree, const TDlgTreeNode* From, bool Backward)
{
  TDlgFindResult Result;
  if (!Matcher.IsValid())
    return Result;
  std::vector<TDlgMatch> Scratch;
  TDlgTreeNode* const Start = Backward ? LastInTree(Tree) : Tree.FirstTopLevel();
  // With no usable starting line the whole tree is searched once, and a match does not count as
  // wrapped.
  if (!From || !From->Data() || !From->IsInTree() || From->Tree() != &Tree) {
    for (TDlgTreeNode* N = Start; N; N = Step(N, Backward))
      if ((Result.Match = EdgeMatch(Matcher, N, Backward, Scratch)))
        return Result;
    return Result;
  }
  for (TDlgTreeNode* N = Step(From, Backward); N; N = Step(N, Backward))
    if ((Result.Match = EdgeMatch(Matcher, N, Backward, Scratch)))
      return Result;
  // Set ahead of the second pass, so that a match found there carries it.
  Result.Wrapped = true;
  for (TDlgTreeNode* N = Start; N; N = Step(N, Backward)) {
    if ((Result.Match = EdgeMatch(Matcher, N, Backward, Scratch)))
      return Result;
    // Tested after From has been searched, so a line holding the only match is found again, as
    // wrapped.
    if (N == From)
      break;
  }
  Result.Wrapped = false;
  return Result;
}

TDlgFindResult FindNextMatch(TDlgMatcher& Matcher, const TDlgTree& Tree, const TDlgMatch& From, bool Backward)
{
  TDlgFindResult Result;
  if (!Matcher.IsValid())
    return Result;
  if (From.Node && From.Node->IsInTree() && From.Node->Tree() == &Tree) {
    std::vector<TDlgMatch> Matches;
    // The line is searched afresh, so From serves only as a position and its text may have changed
    // since. Its Slot must come from a search with the same Where.
    FindInNode(Matcher, From.Node, Matches);
    const int32_t FromEnd = From.Span.Start + std::max<int32_t>(1, From.Span.Length);
    // From slot 2, start 4, length 3, the next match must start at 7 or later in slot 2, or lie in
    // a higher slot.
    const auto After = [&](const TDlgMatch& M) {
      return M.Ref.Slot > From.Ref.Slot || (M.Ref.Slot == From.Ref.Slot && M.Span.Start >= FromEnd);
    };
    const auto Before = [&](const TDlgMatch& M) {
      return M.Ref.Slot < From.Ref.Slot ||
             (M.Ref.Slot == From.Ref.Slot && M.Span.Start + M.Span.Length <= From.Span.Start);
    };
    if (!Backward) {
      for (const TDlgMatch& M : Matches)
        if (After(M)) {
          Result.Match = M;
          return Result;
        }
    } else {
      // Reversed, so that the nearest earlier match is met first.
      for (auto It = Matches.rbegin(); It != Matches.rend(); ++It)
        if (Before(*It)) {
          Result.Match = *It;
          return Result;
        }
    }
  }
  // Nothing more in this line. The line search returns to it last, so a lone match is found again
  // with Wrapped set.
  return FindNextLine(Matcher, Tree, From.Node, Backward);
}

// ---------------------------------------------------------------------------
// Paths

std::vector<int32_t> DlgNodePath(const TDlgTreeNode* Node)
{
  std::vector<int32_t> Path;
  // Stops at the node without a parent and leaves its row out; rows are gathered from the bottom
  // up, hence the reversal.
  for (const TDlgTreeNode* N = Node; N && N->Parent(); N = N->Parent())
    Path.push_back(N->Row());
  std::reverse(Path.begin(), Path.end());
  return Path;
}

TDlgTreeNode* DlgNodeAtPath(const TDlgTree& Tree, const std::vector<int32_t>& Path)
{
  // An empty path gives the root itself, the counterpart of DlgNodePath.
  TDlgTreeNode* N = DialogRoot(Tree);
  for (const int32_t Row : Path) {
    if (!N)
      return nullptr;
    N = N->Child(Row);
  }
  return N;
}

std::string DlgPathText(const std::vector<int32_t>& Path)
{
  std::string Out;
  for (const int32_t Row : Path) {
    if (!Out.empty())
      Out += '.';
    // Widened before adding 1, so the largest row cannot overflow. {1, 0, 2} reads "2.1.3".
    Out += std::to_string(static_cast<int64_t>(Row) + 1);
  }
  return Out;
}
