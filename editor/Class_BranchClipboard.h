// A branch of a conversation on the system clipboard, in two forms: the JSON
// form of GFF that module sources use, for another Murmelo (made and read by
// the conversation library, Class_DlgBranchJson.h: this class only moves its
// bytes), and plain text (the lines' texts, indented by depth) for a text
// editor or a review comment.
#pragma once

#include "Class_DlgBranch.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QMimeData;

// The clipboard format of the JSON form.
inline constexpr const char* BranchMimeType = "application/x-murmelo-branch+json";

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
