// A branch of a conversation on the system clipboard, in two forms: the JSON
// form of GFF that module sources use, for another Murmelo, and plain text
// (the lines' texts, indented by depth) for a text editor or a review
// comment.
//
// The JSON is one list of line structs, in the branch's order, the lines
// outside the branch that its links point at after them:
//   {"type": "list", "value": [ {"__struct_id": 0, "Text": {...}, ...}, ... ]}
// Every field is {"type": T, "value": V} as in a module's sources. A line
// carries the fields of its struct in a conversation file (Speaker, Text,
// Script, Animation, AnimLoop, Delay, Comment, Sound, Quest, QuestEntry),
// the fields of the pointer that leads to it (Active, IsChild, LinkComment)
// and three of its own: IsReply, Parent (its parent's position, -1 for the
// top) and, for a link, Index (its target's position). __struct_id is 0 for
// a line of the branch and 1 for a line outside it. Texts are the bytes of
// the file read as Windows-1252, where every byte has a character of its
// own, so each language's bytes come back as they went, whatever its code
// page. Fields unknown to this form (script parameters, other tools') do not
// travel.
//
// Reading trusts nothing: a clipboard is anybody's. A text that is not such
// a list, a field of the wrong type, a position out of range or a branch
// that is not well formed gives nullptr.
#pragma once

#include "Class_DlgBranch.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QMimeData;

// The clipboard format of the JSON form.
inline constexpr const char* BranchMimeType = "application/x-murmelo-branch+json";

QByteArray BranchToJson(const TDlgBranch& Branch);
std::unique_ptr<TDlgBranch> BranchFromJson(const QByteArray& Json);
QString BranchToPlainText(const TDlgBranch& Branch);

// The system clipboard as the window uses it: what it put there last, and
// whether the clipboard now holds a branch from somewhere else (another
// Murmelo), which Paste then takes.
class TBranchClipboard : public QObject
{
  Q_OBJECT

public:
  explicit TBranchClipboard(QObject* Parent = nullptr);

  // Both forms of Branch onto the clipboard.
  void Put(const TDlgBranch& Branch);
  // The branch the clipboard holds that this window did not put there;
  // nullptr for none.
  std::shared_ptr<const TDlgBranch> Foreign() const;
  bool HasForeign() const;

Q_SIGNALS:
  void Changed();

private:
  QByteArray FPut;
};
