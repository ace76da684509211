// The window that offers, at start, what a run that did not end left behind:
// one row per recovered document (its name, where it came from, when it was
// kept) with what to do with it: restore it, discard it, or keep it for a
// later start. A document that cannot be restored says why and offers only
// discard and keep. Closing the window keeps everything for later.
#pragma once

#include "Class_Recovery.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;
class TDocumentManager;

// What to do with a recovered document.
enum TRecoveryChoice { rvRestore, rvDiscard, rvKeep };

class TfmRecovery : public QDialog
{
  Q_OBJECT

public:
  TfmRecovery(std::vector<TRecoveredDocument> Documents, QWidget* Parent = nullptr);

  const std::vector<TRecoveredDocument>& Documents() const { return FDocuments; }
  TRecoveryChoice Choice(int Row) const;
  // Nothing for a choice the row does not offer (restoring a damaged one).
  void SetChoice(int Row, TRecoveryChoice Choice);

  QTreeWidget* lvRecovered;
  QPushButton* btOK;
  QPushButton* btLater;

private:
  QComboBox* ChoiceBox(int Row) const;

  std::vector<TRecoveredDocument> FDocuments;
};

namespace Recovery {

// Where a recovered document came from, in words.
QString OriginText(const TRecoveredDocument& Recovered);

// Offers what runs that are over left behind, and does what the user chose:
// restored documents become tabs of Documents. Returns the files the
// restored documents came from (containers for resources), which need not
// be reopened. Nothing is asked when nothing was left behind.
QStringList OfferLeftBehind(QWidget* Window, TDocumentManager& Documents);

} // namespace Recovery
