// The window in which Find In Files is set up: what to find, with the find
// bar's options, and where: the open conversations, the container of the
// current one, or a container, conversation file or source folder named.
#pragma once

#include "Class_DlgSearch.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfmFindInFiles : public QDialog
{
  Q_OBJECT

public:
  enum TScope { fsOpenDocuments, fsCurrentContainer, fsPath };

  // CurrentContainer is the file of the current conversation's container;
  // empty when it comes from no container.
  TfmFindInFiles(QWidget* Parent, const TDlgSearchOptions& Options, const QString& CurrentContainer);

  TDlgSearchOptions Options() const;
  TScope Scope() const;
  // The file or folder to search: the container's for fsCurrentContainer,
  // the one named for fsPath.
  QString Path() const;

  QLineEdit* edPattern;
  QCheckBox* ckMatchCase;
  QCheckBox* ckWholeWords;
  QCheckBox* ckRegular;
  QRadioButton* rbOpenDocuments;
  QRadioButton* rbCurrentContainer;
  QRadioButton* rbPath;
  QLineEdit* edPath;
  QPushButton* btFile;
  QPushButton* btFolder;
  QPushButton* btFind;

private:
  void FollowState();

  TDlgSearchOptions FOptions;
  QString FCurrentContainer;
};
