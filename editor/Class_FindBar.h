// The find bar: Find, Find Next and Replace in the current conversation.
//
// A small bar that stays open beside the work (it is no modal window): the
// pattern, its options, where to look, and with Replace the replacement. It
// searches the one document it is given, from the line the window says is
// current, and tells which match to show by a signal; the window selects the
// line and the text in the panel. Replacements are steps of the document's
// undo stack. The match last shown is remembered for Replace until the
// document changes in any other way.
#pragma once

#include "Class_DlgSearch.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QAction;
class TDlgDocument;

// What Replace and Replace All say of a replacement that a code page cannot
// store: the panel's words for the same characters, and that nothing changed.
QString UnstorableReplacementText(int32_t LanguageKey, const std::u16string& Characters);

class TFindBar : public QWidget
{
  Q_OBJECT

public:
  explicit TFindBar(QWidget* Parent = nullptr);

  // Shows the bar, with the replacement row when WithReplace; the pattern
  // box takes the focus with its text selected.
  void Open(bool WithReplace);
  // The document searched (nullptr for none) and the way to learn its
  // current line.
  void SetDocument(TDlgDocument* Document);
  void SetCurrentLine(std::function<TDlgTreeNode*()> CurrentLine);

  TDlgSearchOptions Options() const;
  // Puts Options into the bar's controls.
  void SetOptions(const TDlgSearchOptions& Options);
  bool IsReplacing() const;

  // Find Next (F3) and Find Previous (Shift+F3): the next matching line.
  void FindNext(bool Backward);
  // The match shown replaced, then the next one shown; with no match shown
  // on the current line, the next one is only shown.
  void Replace();
  // Every match of the document replaced, as one step.
  void ReplaceAll();

  QLineEdit* edFind;
  QLineEdit* edReplace;
  QCheckBox* ckMatchCase;
  QCheckBox* ckWholeWords;
  QCheckBox* ckRegular;
  // Its menu says where to look.
  QToolButton* btWhere;
  QPushButton* btNext;
  QPushButton* btPrevious;
  QPushButton* btReplace;
  QPushButton* btReplaceAll;
  QToolButton* btCloseBar;
  // What the last command found, or why it did not.
  QLabel* lbInfo;

Q_SIGNALS:
  // A match to show: its line, its field and where in the field's text.
  void Found(TDlgTreeNode* Node, const TDlgFieldRef& Ref, const TTextSpan& Span);
  // A text for the status bar.
  void Status(const QString& Text);

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  // The matcher of the bar's options; nullptr, with the reason told, when
  // the pattern cannot be used.
  std::unique_ptr<TDlgMatcher> MakeMatcher();
  void Tell(const QString& Text);
  void Show(const TDlgFindResult& Result, bool Backward);
  void Forget();

  TDlgDocument* FDocument = nullptr;
  std::function<TDlgTreeNode*()> FCurrentLine;
  // The match shown last, while the document has not changed since.
  std::optional<TDlgMatch> FShown;
  // One per TDlgSearchWhere bit, in the order of the bits.
  std::vector<QAction*> FWhere;
  QWidget* FReplaceRow;
};
