// Writes a small module of our own, "The Cracked Tankard", so that there is
// something to open at once: three tavern conversations with conditions,
// actions, script parameters, links, journal updates and texts in English and
// French; the NWScript sources of every script they name; the journal whose
// quests they update; and a minimal module.ifo. A few of the cook's lines
// have no text of their own but a reference into the module's own talk
// table, "cracked_tankard", which is written beside the module as
// tlk/cracked_tankard.tlk, where the editor finds it. Built with the resource
// library only: GFF trees from fields, the container from those trees, saved
// crash-safely by the container itself.
//
//   example_make_sample_module OUT.mod
#include "Class_CodePage.h"
#include "Class_ErfFile.h"
#include "Class_GffField.h"
#include "Class_GffFile.h"
#include "Class_Stream.h"
#include "Class_TlkWriter.h"
#include "Header_KovaTypes.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Both languages of the module are stored in Windows-1252.
constexpr int English = 0;
// The number serves in two ways: as it stands for the code page and the container's description,
// and doubled as the key of a string inside a localized text.
constexpr int French = 1;

// The module's own talk table, and the references into it: the custom bit
// and the entry's index.
constexpr const char* CustomTlkName = "cracked_tankard";
constexpr int32_t CustomRef = 0x01000000;

// A text's position is its index in the talk table, and BuildCook refers to it as CustomRef plus
// that position. Inserting one in the middle would shift the references after it; add new ones at
// the end. The texts go to SaveTlkFile without InCodePage, so they are kept to plain ASCII, which
// reads the same in Windows-1252.
const TTlkString CustomTexts[] = {
    {"Why is this place called the Cracked Tankard?", "", 0},
    {"Marta's grandfather cracked the first tankard on a troll's head. It has hung above the bar ever since.",
     "tv_bram_troll", 4.5f},
    {"A troll? Really?", "", 0},
    {"So he always said. The troll never came back to tell it otherwise.", "", 0},
};

// The animation codes the game's conversation lines use.
constexpr uint32_t AnimGreeting = 29;
constexpr uint32_t AnimListen = 30;
constexpr uint32_t AnimBow = 35;
constexpr uint32_t AnimTalkForceful = 40;
constexpr uint32_t AnimTalkLaughing = 41;
constexpr uint32_t AnimDrink = 70;

// The texts are written here as Unicode and stored in their language's code
// page; a text that does not fit is a mistake in this file, not in any input.
std::string InCodePage(std::u16string_view Text, int LanguageId)
{
  std::string Bytes;
  std::u16string Unstorable;
  // A failure throws while the module is still being built in memory, so main reports it and ends
  // before any file is written.
  if (!EncodeText(Text, LanguageId, Bytes, Unstorable))
    throw std::logic_error("a sample text does not fit its language's code page");
  return Bytes;
}

// A text in both languages. The views point at string literals, which live as long as the program;
// a view of a temporary string would dangle by the time the line is written. An empty Fr means
// that no French string is stored.
struct TText
{
  std::u16string_view En;
  std::u16string_view Fr;
};

void PutLocText(TGffField* Field, const TText& Text)
{
  TGffLocString& Loc = Field->LocString();
  // Clears the reference each time; WriteLine sets its own after this call, and the order matters
  // there.
  Loc.StrRef = -1;
  // Strings are keyed by twice the language, so English goes under 0 and French under 2.
  Loc.SetString(English * 2, InCodePage(Text.En, English));
  if (!Text.Fr.empty())
    Loc.SetString(French * 2, InCodePage(Text.Fr, French));
}

// Appends a struct to List and gives it its position as id. The count is read after the struct was
// added: the first one sees a count of 1 and gets 0, the next gets 1.
TGffField* AddStruct(TGffField* List)
{
  TGffField* Struct = List->AddField({}, gffStruct);
  Struct->StructId = List->Count() - 1;
  return Struct;
}

// Script parameters, read by the scripts with GetScriptParam. The Toolset
// writes the list also when it is empty, and so do we.
using TParams = std::vector<std::pair<std::string_view, std::string_view>>;

void AddParams(TGffField* Struct, std::string_view Label, const TParams& Params)
{
  // The list is made before the loop, so that a line without parameters still gets an empty one.
  TGffField* List = Struct->AddField(Label, gffList);
  for (const auto& [Key, Value] : Params) {
    // Added directly and not by AddStruct, so a parameter's struct keeps the id AddField gave it
    // and is not numbered by position.
    TGffField* Param = List->AddField({}, gffStruct);
    Param->AddField("Key", gffString)->PutString(Key);
    Param->AddField("Value", gffString)->PutString(Value);
  }
}

// What a conversation line says and does.
struct TLineValues
{
  // The conversations name these fields in their initializers, and C++ wants such names in the
  // order of declaration. Moving a field here breaks every line that names it out of the new
  // order.
  TText Text{};
  std::string_view Speaker{};
  uint32_t Animation = 0;
  std::string_view Script{};
  TParams ActionParams{};
  std::string_view Comment{};
  std::string_view Sound{};
  std::string_view Quest{};
  uint32_t QuestEntry = 0;
  // A reference into a talk table; a line with one may have no text.
  int32_t StrRef = -1;
};

// The condition a pointer puts on the line it leads to.
struct TCondition
{
  // An empty Script sets no condition. Such a pointer stands last among its fellows where it
  // serves as the fallback, since the game tries NPC lines in order and takes the first that
  // passes.
  std::string_view Script{};
  TParams Params{};
};

// A line as the builder knows it: its place among the lines of its kind in
// the order they were made.
struct TLine
{
  // Index is not the index in the file, which is settled in Number. Entries and replies count
  // separately, so the first of each has Index 0 and IsReply tells them apart. A TLine is good for
  // the builder that returned it and no other.
  uint32_t Index = 0;
  bool IsReply = false;
};

// Builds a conversation tree line by line: lines first, then the pointers
// that join them, so that a line can be reached from several places.
//
// The lines are written when the conversation is finished, numbered as the
// Toolset numbers them: in pre-order from the last starting line to the
// first, each line's pointers from the last to the first, a link leading
// nowhere further. The editor writes a conversation in that order, so a
// dialog of this module that it saves changes only where it was edited.
class TDialogBuilder
{
public:
  // Keeps a view of the script's name, not a copy, so the name must outlive the call to Finish.
  explicit TDialogBuilder(std::string_view EndScript) : FEndScript(EndScript) {}

  // The two differ in the flag alone, which also picks the array the line is stored in: 0 for
  // entries, 1 for replies.
  TLine Entry(const TLineValues& Values) { return AddLine(Values, false); }
  TLine Reply(const TLineValues& Values) { return AddLine(Values, true); }

  // A line the conversation can open with.
  void Start(const TLine& To, const TCondition& Condition = {})
  {
    // Pointers in the starting list are written as indexes into EntryList, so a reply here would
    // end up naming some unrelated entry.
    if (To.IsReply)
      throw std::logic_error("a conversation starts with an NPC line");
    // The order of the calls is the order in the file, and so the order in which the game tries
    // the starting lines.
    FStarts.push_back({To, Condition, false, {}});
  }
  void Child(const TLine& From, const TLine& To, const TCondition& Condition = {})
  {
    // Checked before anything is stored, so a wrong pair leaves the line's pointers as they were.
    CheckTurn(From, To);
    // Makes To a branch of From. Each line needs exactly one such way in, by Child or by Start;
    // Number throws for a line with none or with two.
    LineOf(From).Pointers.push_back({To, Condition, false, {}});
  }
  // A second way to a line that an ordinary pointer already reaches.
  void Link(const TLine& From, const TLine& To, std::string_view Comment, const TCondition& Condition = {})
  {
    CheckTurn(From, To);
    // A link is stored among the same pointers as the children, so it takes its place in their
    // order, but Number does not follow it.
    LineOf(From).Pointers.push_back({To, Condition, true, Comment});
  }

  // Numbers the lines and writes the whole tree. The result belongs to the builder and must not be
  // used after it is gone. Call it once: the lines stay marked as reached, so a second call for a
  // conversation with a start throws.
  TGffFile& Finish()
  {
    // Must come before any writing, because a pointer can name a line that is written later:
    // entries come first, yet their pointers already need the indexes of the replies.
    Number();
    // The tree is made here and not read from a file, so its type, version and loaded state are
    // set by hand.
    FGff.FileType = "DLG ";
    FGff.Version = "V3.2";
    FGff.Loaded = true;
    TGffField* Root = FGff.RootStruct;
    Root->StructId = -1;
    Root->AddField("DelayEntry", gffDWORD)->PutDWord(0);
    Root->AddField("DelayReply", gffDWORD)->PutDWord(0);
    // Added here for its place among the fields and filled at the end. The pointer is kept while
    // further fields are added to Root, so it relies on existing fields not moving in memory.
    TGffField* NumWords = Root->AddField("NumWords", gffDWORD);
    Root->AddField("EndConversation", gffResRef)->PutResRef(FEndScript);
    Root->AddField("EndConverAbort", gffResRef)->PutResRef(FEndScript);
    Root->AddField("PreventZoomIn", gffBYTE)->PutByte(0);
    // The flag is also the array index, so false writes the entries and then true the replies.
    for (const bool IsReply : {false, true}) {
      TGffField* List = Root->AddField(IsReply ? "ReplyList" : "EntryList", gffList);
      // Going through the writing order puts each line at the position Number promised: the line
      // whose Written is 4 becomes the fifth struct of its list, which is where Index 4 points.
      for (const uint32_t Made : FWritingOrder[IsReply])
        WriteLine(List, FLines[IsReply][Made], IsReply);
    }
    // Written first to last, as the starts were added, although Number walks them from the last.
    TGffField* Starts = Root->AddField("StartingList", gffList);
    for (const TPointer& P : FStarts)
      WritePointer(Starts, P, true);
    NumWords->PutDWord(FWords);
    return FGff;
  }

private:
  // One way to a line, owned by the line it leaves or by the list of starts. The condition sits
  // here and not on the line, so two ways to the same line can ask for different things.
  struct TPointer
  {
    TLine To;
    TCondition Condition;
    bool IsLink = false;
    std::string_view LinkComment;
  };
  // A line with its outgoing pointers. Written and Reached hold nothing useful until Number has
  // run.
  struct TLineRecord
  {
    TLineValues Values;
    std::vector<TPointer> Pointers;
    uint32_t Written = 0; // its index in the file
    bool Reached = false;
  };

  static void CheckTurn(const TLine& From, const TLine& To)
  {
    // An entry may lead to replies and a reply to entries. The file relies on this: a pointer
    // stores a bare index, and its list alone tells which kind is meant.
    if (From.IsReply == To.IsReply)
      throw std::logic_error("NPC and player lines must take turns");
  }

  // Line must come from this builder's Entry or Reply, as its Index is used as it stands. The
  // reference ends with the next line added of that kind, since the vector may move; the callers
  // here use it at once.
  TLineRecord& LineOf(const TLine& Line) { return FLines[Line.IsReply][Line.Index]; }

  TLine AddLine(const TLineValues& Values, bool IsReply)
  {
    // The size before the push is the index the new line will have.
    TLine Line{static_cast<uint32_t>(FLines[IsReply].size()), IsReply};
    FLines[IsReply].push_back({Values, {}});
    // English alone is counted. Lines told from the talk table have no English text here and add
    // nothing to NumWords.
    CountWords(Values.Text.En);
    return Line;
  }

  // The Toolset's numbering; every line must be reached by a pointer that
  // is no link.
  void Number()
  {
    // Holds addresses inside FStarts and the lines' Pointers, which stay good because nothing is
    // added to those vectors during the walk.
    std::vector<const TPointer*> Stack;
    for (const TPointer& P : FStarts)
      Stack.push_back(&P);
    // The last pointer pushed is the first popped, which gives the order from last to first. For
    // Marta, Greeting is popped before FirstGreeting and becomes entry 0; its three links are
    // skipped, FirstGreeting becomes entry 1, then Goodbye reply 0 and AskNews reply 1, followed
    // by everything below AskNews, before AskRoom gets reply 5.
    while (!Stack.empty()) {
      const TPointer* P = Stack.back();
      Stack.pop_back();
      // Following links would number a line from the wrong place: Greeting's link would claim
      // AskRoom first, and the real pointer from FirstGreeting would then throw as the second.
      // Skipping them also lets a link lead back up the tree without an endless walk.
      if (P->IsLink)
        continue;
      TLineRecord& Line = LineOf(P->To);
      // This also stops a loop made of ordinary pointers, which comes back to a line already
      // reached.
      if (Line.Reached)
        throw std::logic_error("a line is reached by two pointers that are no links");
      Line.Reached = true;
      // Entries and replies are numbered apart, so the size of the kind's own order is the next
      // free index.
      Line.Written = static_cast<uint32_t>(FWritingOrder[P->To.IsReply].size());
      FWritingOrder[P->To.IsReply].push_back(P->To.Index);
      // Pushed above everything still waiting, so the whole branch below this line is numbered
      // before its siblings.
      for (const TPointer& Next : Line.Pointers)
        Stack.push_back(&Next);
    }
    // Catches a line that was made but not joined, and one that links alone lead to. Left in, it
    // would be missing from the file, while its Written of 0 would send links to the first line of
    // its kind.
    for (const auto& Kind : FLines)
      for (const TLineRecord& Line : Kind)
        if (!Line.Reached)
          throw std::logic_error("a line that no pointer reaches");
  }

  void WriteLine(TGffField* List, const TLineRecord& Line, bool IsReply)
  {
    const TLineValues& Values = Line.Values;
    TGffField* S = AddStruct(List);
    // Replies are the player's, so they carry no Speaker field at all, whatever Values holds.
    if (!IsReply)
      S->AddField("Speaker", gffString)->PutString(Values.Speaker);
    S->AddField("Animation", gffDWORD)->PutDWord(Values.Animation);
    S->AddField("AnimLoop", gffBYTE)->PutByte(1);
    TGffField* Text = S->AddField("Text", gffLocString);
    PutLocText(Text, Values.Text);
    // Has to follow PutLocText, which sets the reference to -1; the other way round, the lines
    // told from the talk table would lose theirs.
    Text->LocString().StrRef = Values.StrRef;
    S->AddField("Script", gffResRef)->PutResRef(Values.Script);
    AddParams(S, "ActionParams", Values.ActionParams);
    S->AddField("Delay", gffDWORD)->PutDWord(0xFFFFFFFF);
    S->AddField("Comment", gffString)->PutString(Values.Comment);
    S->AddField("Sound", gffResRef)->PutResRef(Values.Sound);
    S->AddField("Quest", gffString)->PutString(Values.Quest);
    // QuestEntry is written for a line that names a quest; without one, the number is left out of
    // the file, not stored as 0.
    if (!Values.Quest.empty())
      S->AddField("QuestEntry", gffDWORD)->PutDWord(Values.QuestEntry);
    // The list is named for the lines it leads to: a reply leads to entries, an entry to replies.
    TGffField* Pointers = S->AddField(IsReply ? "EntriesList" : "RepliesList", gffList);
    for (const TPointer& P : Line.Pointers)
      WritePointer(Pointers, P, false);
  }

  // Writes one pointer into List, for the starting list and for the lists of the lines alike.
  // Number must have run, since the index comes from the target's Written.
  void WritePointer(TGffField* List, const TPointer& Pointer, bool Starting)
  {
    TGffField* P = AddStruct(List);
    P->AddField("Index", gffDWORD)->PutDWord(LineOf(Pointer.To).Written);
    P->AddField("Active", gffResRef)->PutResRef(Pointer.Condition.Script);
    AddParams(P, "ConditionParams", Pointer.Condition.Params);
    // A starting pointer ends here: it has neither IsChild nor a comment, as Start makes no links.
    if (Starting)
      return;
    // The value runs against the name: 1 marks a link and 0 an ordinary child.
    P->AddField("IsChild", gffBYTE)->PutByte(Pointer.IsLink ? 1 : 0);
    if (Pointer.IsLink)
      P->AddField("LinkComment", gffString)->PutString(Pointer.LinkComment);
  }

  void CountWords(std::u16string_view Text)
  {
    bool InWord = false;
    for (const char16_t C : Text) {
      const bool Blank = C == u' ' || C == u'\n';
      // A word counts at its first character, so several blanks in a row add nothing and a word at
      // the very end needs no blank after it.
      if (!Blank && !InWord)
        ++FWords;
      InWord = !Blank;
    }
  }

  TGffFile FGff;
  std::string_view FEndScript;
  // Entries [0] and replies [1], in the order they were made.
  std::vector<TLineRecord> FLines[2];
  // Of each kind, the lines (by the order they were made) as they are written.
  std::vector<uint32_t> FWritingOrder[2];
  // In the order of the Start calls, which is also the order written.
  std::vector<TPointer> FStarts;
  uint32_t FWords = 0;
};

// Marta keeps the inn: a room for gold, the rats in her cellar, and a shout
// from Bram in the kitchen.
void BuildInnkeeper(TDialogBuilder& D)
{
  const TLine FirstGreeting = D.Entry({
      .Text = {u"Welcome to the Cracked Tankard, stranger! First time under my roof? I'm Marta.",
               u"Bienvenue à la Chope Fêlée, étranger ! C'est la première fois sous mon toit ? Je "
               u"suis Marta."},
      .Animation = AnimGreeting,
      .Script = "tv_set_local",
      .ActionParams = {{"name", "tv_met_marta"}, {"value", "1"}},
      .Comment = "Only on the first visit; remembers the PC from then on.",
  });
  const TLine Greeting = D.Entry({
      .Text = {u"Back again, friend? What'll it be?", u"Déjà de retour, l'ami ? Qu'est-ce que ce sera ?"},
      .Animation = AnimGreeting,
  });
  const TLine AskRoom = D.Reply({
      .Text = {u"A room for the night, if you have one.", u"Une chambre pour la nuit, si vous en avez une."},
  });
  const TLine AskNews = D.Reply({.Text = {u"Any news around here?", u"Quelles sont les nouvelles ?"}});
  const TLine Goodbye = D.Reply({
      .Text = {u"Just looking around. Goodbye.", u"Je ne fais que passer. Au revoir."},
  });
  const TLine RoomOffer = D.Entry({
      .Text = {u"Five gold pieces, and the bed is yours. Breakfast included.",
               u"Cinq pièces d'or, et le lit est à vous. Petit-déjeuner compris."},
  });
  const TLine RoomRefused = D.Entry({
      .Text = {u"Rooms cost five gold. Come back when your purse is heavier.",
               u"Les chambres coûtent cinq pièces d'or. Revenez quand votre bourse sera plus lourde."},
      .Comment = "The PC cannot pay.",
  });
  // The amount must match the condition on the way to RoomOffer: 5 gold is asked for there and
  // taken here.
  const TLine Pay = D.Reply({
      .Text = {u"Here you are.", u"Voilà."},
      .Script = "tv_take_gold",
      .ActionParams = {{"gold", "5"}},
  });
  const TLine NoThanks = D.Reply({.Text = {u"On second thought, no.", u"Réflexion faite, non."}});
  const TLine SleepWell = D.Entry({
      .Text = {u"Sleep well. Bram makes the porridge at dawn.",
               u"Dormez bien. Bram prépare la bouillie à l'aube."},
      .Animation = AnimBow,
  });
  const TLine Rats = D.Entry({
      .Text = {u"News? Rats! Big ones, down in my cellar. They've eaten half a wheel of cheese.",
               u"Des nouvelles ? Des rats ! Des gros, dans ma cave. Ils ont mangé la moitié d'une meule "
               u"de fromage."},
      .Animation = AnimTalkForceful,
  });
  const TLine Reward = D.Entry({
      .Text = {u"You killed them all? Here, take this, with my thanks.",
               u"Vous les avez tous tués ? Tenez, prenez ceci, avec mes remerciements."},
      .Script = "tv_quest_reward",
      .ActionParams = {{"quest", "tv_cellar"}},
      .Quest = "tv_cellar",
      .QuestEntry = 3,
  });
  const TLine NothingNew = D.Entry({
      .Text = {u"Nothing new. The rats are still there, and so is my cheese, what's left of it.",
               u"Rien de neuf. Les rats sont toujours là, et mon fromage aussi, ce qu'il en reste."},
  });
  const TLine TakeQuest = D.Reply({
      .Text = {u"I'll deal with your rats.", u"Je m'occupe de vos rats."},
      .Quest = "tv_cellar",
      .QuestEntry = 1,
  });
  const TLine DeclineQuest = D.Reply({.Text = {u"Not my problem.", u"Ce n'est pas mon problème."}});
  const TLine CellarDoor = D.Entry({
      .Text = {u"Bless you! The cellar door is behind the bar. Mind the third step.",
               u"Soyez béni ! La porte de la cave est derrière le comptoir. Attention à la troisième "
               u"marche."},
      .Sound = "tv_door_creak",
  });
  const TLine CheeseLost = D.Entry({
      .Text = {u"Then the cheese is theirs, I suppose.", u"Alors le fromage est à eux, je suppose."},
  });
  const TLine AnythingElse = D.Reply({
      .Text = {u"Anything else I should know?", u"Autre chose que je devrais savoir ?"},
  });
  // The one line with a Speaker, the tag of another creature. Where it is empty, the creature the
  // player talks to speaks the line.
  const TLine Ladle = D.Entry({
      .Text = {u"Bring back my good ladle if you find it down there!",
               u"Rapportez ma bonne louche si vous la trouvez là-dessous !"},
      .Speaker = "tv_bram",
      .Comment = "Bram shouts from the kitchen.",
  });

  // A local integer that was not set reads as 0, so this start passes on the first visit. The
  // line's own action then sets tv_met_marta to 1, and from the next visit on the conversation
  // opens with Greeting.
  D.Start(FirstGreeting, {"tv_local_is", {{"name", "tv_met_marta"}, {"value", "0"}}});
  D.Start(Greeting);
  D.Child(FirstGreeting, AskRoom);
  D.Child(FirstGreeting, AskNews);
  D.Child(FirstGreeting, Goodbye);
  // Greeting has links alone and no children of its own. The three replies belong to
  // FirstGreeting, so their texts and everything below them exist once and serve both openings.
  D.Link(Greeting, AskRoom, "Same choices as on the first visit.");
  D.Link(Greeting, AskNews, "");
  D.Link(Greeting, Goodbye, "");
  // With 5 gold or more the offer comes up; with 4 the condition fails and the unconditional
  // RoomRefused below is taken, so the order of these two matters.
  D.Child(AskRoom, RoomOffer, {"tv_has_gold", {{"gold", "5"}}});
  D.Child(AskRoom, RoomRefused);
  D.Child(RoomOffer, Pay);
  D.Child(RoomOffer, NoThanks);
  D.Child(Pay, SleepWell);
  // The journal entry picks Marta's answer: 2 leads to the reward, 0 to the tale of the rats, and
  // anything else falls to NothingNew. Reward moves the journal to 3, so asking again does not pay
  // a second time.
  D.Child(AskNews, Reward, {"tv_quest_at", {{"quest", "tv_cellar"}, {"entry", "2"}}});
  D.Child(AskNews, Rats, {"tv_quest_at", {{"quest", "tv_cellar"}, {"entry", "0"}}});
  D.Child(AskNews, NothingNew);
  D.Child(Rats, TakeQuest);
  D.Child(Rats, DeclineQuest);
  D.Child(TakeQuest, CellarDoor);
  D.Child(DeclineQuest, CheeseLost);
  D.Child(CellarDoor, AnythingElse);
  D.Child(AnythingElse, Ladle);
}

// Elouan plays for coins and has lost the last verse of his song.
void BuildBard(TDialogBuilder& D)
{
  const TLine Found = D.Entry({
      .Text = {u"Is that... my lost verse? You found it!",
               u"Est-ce... mon couplet perdu ? Vous l'avez trouvé !"},
      .Animation = AnimListen,
  });
  // Taking the item also switches the opening: once the verse is gone from the player's pack, the
  // condition on Found fails and the bard starts with Busk.
  const TLine HandOver = D.Reply({
      .Text = {u"Here. It was under a barrel in Marta's cellar.",
               u"Tenez. Il était sous un tonneau, dans la cave de Marta."},
      .Script = "tv_take_item",
      .ActionParams = {{"item", "tv_lost_verse"}},
      .Quest = "tv_song",
      .QuestEntry = 2,
  });
  const TLine SongWhole = D.Entry({
      .Text = {u"Listen, then: the song is whole again!",
               u"Écoutez donc : la chanson est de nouveau complète !"},
      .Animation = AnimTalkLaughing,
      .Script = "tv_quest_reward",
      .ActionParams = {{"quest", "tv_song"}},
  });
  const TLine Busk = D.Entry({
      .Text = {u"A coin for a song, traveller?", u"Une pièce pour une chanson, voyageur ?"},
      .Animation = AnimBow,
      .Sound = "tv_lute_strum",
  });
  const TLine PayCoin = D.Reply({
      .Text = {u"Here's a coin. Play something cheerful.",
               u"Voici une pièce. Jouez-nous quelque chose de gai."},
      .Script = "tv_take_gold",
      .ActionParams = {{"gold", "1"}},
  });
  const TLine Duet = D.Reply({
      .Text = {u"I'm a bard myself. Shall we play together?",
               u"Je suis barde moi aussi. Et si nous jouions ensemble ?"},
  });
  const TLine NotNow = D.Reply({.Text = {u"Not now.", u"Pas maintenant."}});
  const TLine Song = D.Entry({
      .Text = {u"\"Oh, the Tankard's cracked but the ale is sweet, and Marta's stew can't be beat...\"",
               u"« Oh, la Chope est fêlée mais la bière est douce, et le ragoût de Marta n'a pas son "
               u"pareil... »"},
      .Animation = AnimTalkLaughing,
      .Comment = "The song breaks off before its last verse.",
  });
  const TLine Bravo = D.Reply({.Text = {u"Bravo!", u"Bravo !"}});
  const TLine WhyStop = D.Reply({
      .Text = {u"Why does the song stop there?", u"Pourquoi la chanson s'arrête-t-elle là ?"},
  });
  const TLine LostVerse = D.Entry({
      .Text = {u"I lost the last verse. I wrote it on a scrap of paper, and Marta swept the floor that "
               u"night...",
               u"J'ai perdu le dernier couplet. Je l'avais écrit sur un bout de papier, et Marta a balayé "
               u"le sol ce soir-là..."},
  });
  const TLine Promise = D.Reply({
      .Text = {u"I'll keep an eye out for it.", u"Je garderai l'œil ouvert."},
      .Quest = "tv_song",
      .QuestEntry = 1,
  });
  const TLine BadLuck = D.Reply({.Text = {u"Bad luck.", u"Pas de chance."}});
  const TLine Thanks = D.Entry({.Text = {u"Would you? Bless your boots.", u"Vraiment ? Béni soyez-vous."}});
  const TLine Drum = D.Entry({
      .Text = {u"A colleague! Take the drum, and try to keep up.",
               u"Un confrère ! Prenez le tambour, et tâchez de suivre."},
      .Animation = AnimTalkLaughing,
  });

  D.Start(Found, {"tv_has_item", {{"item", "tv_lost_verse"}}});
  D.Start(Busk);
  D.Child(Found, HandOver);
  D.Child(HandOver, SongWhole);
  // These are replies, so all that pass are offered together and not just the first. Without a
  // coin, PayCoin is missing from the choices and NotNow still leaves a way out.
  D.Child(Busk, PayCoin, {"tv_has_gold", {{"gold", "1"}}});
  // A script without parameters still gets an empty ConditionParams list in the file.
  D.Child(Busk, Duet, {"tv_is_bard", {}});
  D.Child(Busk, NotNow);
  D.Child(PayCoin, Song);
  D.Child(Song, Bravo);
  D.Child(Song, WhyStop);
  D.Child(WhyStop, LostVerse);
  // Promise is offered while the quest has not begun. It sets entry 1, so later BadLuck stands
  // alone.
  D.Child(LostVerse, Promise, {"tv_quest_at", {{"quest", "tv_song"}, {"entry", "0"}}});
  D.Child(LostVerse, BadLuck);
  D.Child(Promise, Thanks);
  D.Child(Duet, Drum);
  // WhyStop belongs to Song, which gives it its number; from here it is a second way in, so the
  // talk about the verse is not written twice.
  D.Link(Drum, WhyStop, "After the duet the PC may ask about the verse too.");
}

// Bram runs the kitchen and wants his ladle back.
void BuildCook(TDialogBuilder& D)
{
  const TLine MyLadle = D.Entry({
      .Text = {u"My ladle! Where did you find it?", u"Ma louche ! Où l'avez-vous trouvée ?"},
      .Animation = AnimTalkLaughing,
  });
  const TLine UnderBarrel = D.Reply({
      .Text = {u"Under a barrel in the cellar, next to a very dead rat.",
               u"Sous un tonneau dans la cave, à côté d'un rat bien mort."},
      .Script = "tv_take_item",
      .ActionParams = {{"item", "tv_ladle"}},
  });
  const TLine Stew = D.Entry({
      .Text = {u"Then it gets a good wash first. Here, a bowl of stew on the house.",
               u"Alors elle aura d'abord droit à un bon lavage. Tenez, un bol de ragoût, c'est la maison "
               u"qui offre."},
      .Animation = AnimDrink,
  });
  const TLine ThanksBram = D.Reply({.Text = {u"Thanks, Bram.", u"Merci, Bram."}});
  const TLine Shoo = D.Entry({
      .Text = {u"Out of my kitchen, unless you've come to peel potatoes!",
               u"Hors de ma cuisine, à moins que vous ne veniez éplucher les pommes de terre !"},
      .Animation = AnimTalkForceful,
  });
  const TLine Cooking = D.Reply({.Text = {u"What's cooking?", u"Qu'est-ce qui mijote ?"}});
  const TLine Work = D.Reply({.Text = {u"I'm looking for work.", u"Je cherche du travail."}});
  const TLine Leaving = D.Reply({.Text = {u"Sorry, I'm leaving.", u"Pardon, je m'en vais."}});
  const TLine Mutton = D.Entry({
      .Text = {u"Mutton stew with leeks. Same as yesterday, same as tomorrow.",
               u"Ragoût de mouton aux poireaux. Comme hier, comme demain."},
  });
  const TLine Smells = D.Reply({.Text = {u"Smells wonderful.", u"Ça sent délicieusement bon."}});
  const TLine Flattery = D.Entry({
      .Text = {u"Flattery won't get you a second bowl.", u"La flatterie ne vous vaudra pas un second bol."},
  });
  const TLine AskMarta = D.Entry({
      .Text = {u"Ask Marta. She's been grumbling about the cellar all week.",
               u"Demandez à Marta. Elle ronchonne à propos de la cave depuis une semaine."},
  });
  const TLine Hunting = D.Entry({
      .Text = {u"You're already hunting rats. Go on, shoo!", u"Vous chassez déjà les rats. Allez, ouste !"},
      .Comment = "The cellar quest is under way.",
  });
  // Told from the module's talk table.
  const TLine WhyCracked = D.Reply({.StrRef = CustomRef + 0});
  // The reference is 0x01000001, the second of CustomTexts. The sound is named both here and in
  // that table entry, so change the two together.
  const TLine Troll = D.Entry({.Animation = AnimTalkLaughing, .Sound = "tv_bram_troll", .StrRef = CustomRef + 1});
  const TLine Really = D.Reply({.StrRef = CustomRef + 2});
  const TLine SoHeSaid = D.Entry({.StrRef = CustomRef + 3});

  // UnderBarrel takes the ladle away, so on the next visit this start fails and Shoo opens the
  // talk.
  D.Start(MyLadle, {"tv_has_item", {{"item", "tv_ladle"}}});
  D.Start(Shoo);
  D.Child(MyLadle, UnderBarrel);
  D.Child(UnderBarrel, Stew);
  D.Child(Stew, ThanksBram);
  D.Child(Shoo, Cooking);
  D.Child(Shoo, Work);
  D.Child(Shoo, WhyCracked);
  D.Child(Shoo, Leaving);
  D.Child(WhyCracked, Troll);
  D.Child(Troll, Really);
  D.Child(Really, SoHeSaid);
  // Cooking is a child of Shoo, and three links lead back to it: from here, from AskMarta and from
  // Hunting. Made with Child, any of them would make Number throw.
  D.Link(SoHeSaid, Cooking, "");
  D.Child(Cooking, Mutton);
  D.Child(Mutton, Smells);
  D.Child(Smells, Flattery);
  // Before the cellar quest is given Bram sends the player to Marta; at any other entry Hunting
  // answers.
  D.Child(Work, AskMarta, {"tv_quest_at", {{"quest", "tv_cellar"}, {"entry", "0"}}});
  D.Child(Work, Hunting);
  D.Link(AskMarta, Cooking, "Back to the kitchen talk.");
  D.Link(Hunting, Cooking, "");
}

// One step of a quest. Id is the number that a line's QuestEntry and the "entry" parameter of
// tv_quest_at refer to, and End marks the step that closes the quest.
struct TJournalEntry
{
  uint32_t Id;
  bool End;
  TText Text;
};

// The table below fills these fields by position. Priority and XP have the same type, so swapping
// them would compile without a word and change both values.
struct TQuest
{
  std::string_view Tag;
  TText Name;
  uint32_t Priority;
  uint32_t XP;
  std::string_view Comment;
  std::vector<TJournalEntry> Entries;
};

// The quests the conversations' Quest and QuestEntry name.
void BuildJournal(TGffFile& Gff)
{
  // The tags and ids are repeated as plain text in the conversations' Quest fields and script
  // parameters, and nothing here compares them; rename them in all places at once. XP is what
  // tv_quest_reward looks up and gives, 100 for the cellar and 50 for the song.
  const std::vector<TQuest> Quests = {
      {"tv_cellar",
       {u"Rats in the Cellar", u"Des rats dans la cave"},
       2,
       100,
       "Given by Marta (innkeeper.dlg).",
       {{1,
         false,
         {u"Marta, the innkeeper of the Cracked Tankard, asked me to rid her cellar of rats.",
          u"Marta, l'aubergiste de la Chope Fêlée, m'a demandé de débarrasser sa cave des rats."}},
        {2,
         false,
         {u"The cellar is clear of rats. I should tell Marta.",
          u"La cave est débarrassée des rats. Je devrais prévenir Marta."}},
        {3,
         true,
         {u"Marta rewarded me for clearing her cellar.",
          u"Marta m'a récompensé pour avoir nettoyé sa cave."}}}},
      {"tv_song",
       {u"The Lost Verse", u"Le couplet perdu"},
       3,
       50,
       "Given by Elouan (bard.dlg).",
       {{1,
         false,
         {u"Elouan the bard lost the last verse of his song. He thinks it was swept away in the tavern.",
          u"Elouan le barde a perdu le dernier couplet de sa chanson. Il pense qu'il a été balayé dans la "
          u"taverne."}},
        {2,
         true,
         {u"I gave Elouan his lost verse, and the song is whole again.",
          u"J'ai rendu son couplet perdu à Elouan, et la chanson est de nouveau complète."}}}},
  };

  Gff.FileType = "JRL ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  Gff.RootStruct->StructId = -1;
  TGffField* Categories = Gff.RootStruct->AddField("Categories", gffList);
  for (const TQuest& Quest : Quests) {
    TGffField* C = AddStruct(Categories);
    PutLocText(C->AddField("Name", gffLocString), Quest.Name);
    C->AddField("Tag", gffString)->PutString(Quest.Tag);
    C->AddField("Priority", gffDWORD)->PutDWord(Quest.Priority);
    C->AddField("XP", gffDWORD)->PutDWord(Quest.XP);
    C->AddField("Comment", gffString)->PutString(Quest.Comment);
    C->AddField("Picture", gffWORD)->PutWord(0xFFFF);
    TGffField* Entries = C->AddField("EntryList", gffList);
    for (const TJournalEntry& Entry : Quest.Entries) {
      TGffField* E = AddStruct(Entries);
      // The id comes from the table and not from the position: the step with ID 1 is the first
      // struct and has struct id 0.
      E->AddField("ID", gffDWORD)->PutDWord(Entry.Id);
      E->AddField("End", gffWORD)->PutWord(Entry.End ? 1 : 0);
      PutLocText(E->AddField("Text", gffLocString), Entry.Text);
    }
  }
}

// Just enough of a module description to name the module.
void BuildModuleInfo(TGffFile& Gff)
{
  Gff.FileType = "IFO ";
  Gff.Version = "V3.2";
  Gff.Loaded = true;
  TGffField* Root = Gff.RootStruct;
  Root->StructId = -1;
  Root->AddField("Mod_ID", gffVoid)->Data.Void.assign(16, 0);
  Root->AddField("Mod_MinGameVer", gffString)->PutString("1.69");
  Root->AddField("Mod_Creator_ID", gffINT)->PutInt(2);
  Root->AddField("Mod_Version", gffDWORD)->PutDWord(3);
  Root->AddField("Expansion_Pack", gffWORD)->PutWord(0);
  PutLocText(Root->AddField("Mod_Name", gffLocString), {u"The Cracked Tankard", u"La Chope Fêlée"});
  Root->AddField("Mod_Tag", gffString)->PutString("tv_tankard");
  PutLocText(Root->AddField("Mod_Description", gffLocString),
             {u"A small tavern scene: Marta the innkeeper, Elouan the bard and Bram the cook.",
              u"Une petite scène de taverne : Marta l'aubergiste, Elouan le barde et Bram le cuisinier."});
  Root->AddField("Mod_IsSaveGame", gffBYTE)->PutByte(0);
  // The bare name, without folder or extension; main adds both when it writes the table.
  Root->AddField("Mod_CustomTlk", gffString)->PutString(CustomTlkName);
  Root->AddField("Mod_Entry_Area", gffResRef)->PutResRef("");
  Root->AddField("Mod_HakList", gffList);
}

// Name is what the conversations write in their script fields, so the two must agree letter for
// letter. Source becomes the resource as it stands.
struct TScript
{
  std::string_view Name;
  std::string_view Source;
};

// The sources of every script the conversations name, conditions first.
const TScript Scripts[] = {
    {"tv_has_gold", R"(// Text appears when the PC carries at least "gold" gold pieces.
int StartingConditional()
{
    int nGold = StringToInt(GetScriptParam("gold"));
    return GetGold(GetPCSpeaker()) >= nGold;
}
)"},
    {"tv_has_item", R"(// Text appears when the PC carries an item tagged "item".
int StartingConditional()
{
    object oItem = GetItemPossessedBy(GetPCSpeaker(), GetScriptParam("item"));
    return GetIsObjectValid(oItem);
}
)"},
    {"tv_is_bard", R"(// Text appears when the PC has at least one level of bard.
int StartingConditional()
{
    return GetLevelByClass(CLASS_TYPE_BARD, GetPCSpeaker()) > 0;
}
)"},
    {"tv_local_is", R"(// Text appears when the PC's local integer "name" equals "value".
int StartingConditional()
{
    string sName = GetScriptParam("name");
    int nValue = StringToInt(GetScriptParam("value"));
    return GetLocalInt(GetPCSpeaker(), sName) == nValue;
}
)"},
    {"tv_quest_at", R"(// Text appears when the PC's journal holds entry "entry" of quest "quest"
// (0: the quest was never given).
int StartingConditional()
{
    string sQuest = GetScriptParam("quest");
    int nEntry = StringToInt(GetScriptParam("entry"));
    return GetLocalInt(GetPCSpeaker(), "NW_JOURNAL_ENTRY" + sQuest) == nEntry;
}
)"},
    {"tv_bard_play", R"(// The bard goes back to his music when a conversation with him ends.
void main()
{
    ClearAllActions();
    ActionPlayAnimation(ANIMATION_LOOPING_TALK_LAUGHING, 1.0, 6.0);
}
)"},
    {"tv_quest_reward", R"(// Gives the PC the experience the journal sets for quest "quest".
void main()
{
    object oPC = GetPCSpeaker();
    int nXP = GetJournalQuestExperience(GetScriptParam("quest"));
    GiveXPToCreature(oPC, nXP);
}
)"},
    {"tv_set_local", R"(// Sets the PC's local integer "name" to "value".
void main()
{
    string sName = GetScriptParam("name");
    int nValue = StringToInt(GetScriptParam("value"));
    SetLocalInt(GetPCSpeaker(), sName, nValue);
}
)"},
    {"tv_take_gold", R"(// Takes "gold" gold pieces from the PC.
void main()
{
    int nGold = StringToInt(GetScriptParam("gold"));
    TakeGoldFromCreature(nGold, GetPCSpeaker(), TRUE);
}
)"},
    {"tv_take_item", R"(// Takes the item tagged "item" from the PC.
void main()
{
    object oItem = GetItemPossessedBy(GetPCSpeaker(), GetScriptParam("item"));
    if (GetIsObjectValid(oItem))
        DestroyObject(oItem);
}
)"},
};

// Build fills a tree that lives for this call alone, so AddGff has to take what it needs from it
// before it returns.
void AddGffResource(TErfFile& Module, const std::string& Name, const std::string& Ext,
                    void (*Build)(TGffFile&))
{
  TGffFile Gff;
  Build(Gff);
  Module.AddGff(&Gff, Name, Ext);
}

void AddDialog(TErfFile& Module, const std::string& Name, std::string_view EndScript,
               void (*Build)(TDialogBuilder&))
{
  TDialogBuilder Dialog(EndScript);
  Build(Dialog);
  // Finish runs before AddGff is entered, so a conversation with a mistake throws without leaving
  // anything of itself in the module. The tree belongs to Dialog and goes with it at the end of
  // this call.
  Module.AddGff(&Dialog.Finish(), Name, "DLG");
}

// Puts the whole module together in memory; nothing touches the disk until main saves it.
void BuildModule(TErfFile& Module)
{
  Module.FileType = "MOD ";
  Module.Version = "V1.0";
  Module.Loaded = true;
  // The language goes in as it is, not doubled as in PutLocText: French is 1 here and 2 there.
  Module.SetDescription(English, InCodePage(u"The Cracked Tankard: a small tavern scene.", English));
  Module.SetDescription(French, InCodePage(u"La Chope Fêlée : une petite scène de taverne.", French));

  AddGffResource(Module, "module", "IFO", BuildModuleInfo);
  AddGffResource(Module, "module", "JRL", BuildJournal);
  AddDialog(Module, "innkeeper", "", BuildInnkeeper);
  // The end script runs both when the talk ends normally and when it is broken off, as Finish
  // writes it to both fields. The other two conversations have none.
  AddDialog(Module, "bard", "tv_bard_play", BuildBard);
  AddDialog(Module, "cook", "", BuildCook);
  for (const TScript& Script : Scripts) {
    // The bytes are copied as they are, with no change of code page, so the script sources have to
    // stay plain ASCII.
    TMemoryStream Source(std::vector<uint8_t>(Script.Source.begin(), Script.Source.end()));
    Module.AddStream(&Source, std::string(Script.Name), "NSS");
  }
}

} // namespace

// Builds and saves the module, then its talk table. Returns 0 when both were written, 1 for a
// wrong command line and 2 for any failure while building or saving.
int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.mod\n", argv[0]);
    return 1;
  }
  try {
    TErfFile Module;
    // Inside the try because the builders report their mistakes by throwing; those are caught
    // below, before SaveToFile has run.
    BuildModule(Module);
    const TResultCode Result = Module.SaveToFile(argv[1]);
    if (Result != rcOK) {
      std::fprintf(stderr, "%s: %s\n", argv[1], ResultCodeName(Result));
      return 2;
    }
    // Where the editor looks for a module's table: the "tlk" folder beside it.
    const std::filesystem::path Tlk =
        std::filesystem::absolute(argv[1]).parent_path() / "tlk" / (std::string(CustomTlkName) + ".tlk");
    // A folder that already exists is no error. A real failure throws a filesystem error, which
    // the catch below reports.
    std::filesystem::create_directories(Tlk.parent_path());
    // The module is already on disk at this point, so a failure here concerns the talk table
    // alone.
    if (!SaveTlkFile(Tlk.string(), English, CustomTexts)) {
      std::fprintf(stderr, "%s: cannot be written\n", Tlk.string().c_str());
      return 2;
    }
    // The module holds 15 resources, from the description, the journal, three conversations and
    // ten scripts, and the table 4 texts.
    std::printf("%s: %d resources\n%s: %zu texts\n", argv[1], Module.Count(), Tlk.string().c_str(),
                std::size(CustomTexts));
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], Error.what());
    return 2;
  }
  return 0;
}
