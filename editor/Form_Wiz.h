// The open and save wizard: the small modal window through which Open and
// Save ask where a conversation comes from or goes to, a standalone .dlg file
// or a container of the ERF family together with the dialog's name inside it.
// It opens the chosen file with the resource file opener and lists the
// dialogs of a container; it never loads or saves a conversation itself.
//
// How a command runs it (the window is made, run and freed by that command):
//
//   Open:
//     TfmWiz Wiz(this);
//     Wiz.StartOpen();
//     if (Dialogs().RunModal(Wiz) == QDialog::Accepted) {
//       std::unique_ptr<TKovaFile> File = Wiz.TakeFile();
//       // a standalone GFF: File->IsGff(); a container: File->IsContainer()
//       // and Wiz.SelectedNames() are the dialogs to open (without ".dlg"),
//       // possibly none; Name.toLatin1() + ".dlg" is the resource to pick.
//     }
//
//   Save:
//     TfmWiz Wiz(this);
//     Wiz.StartSave(ResName);
//     if (Dialogs().RunModal(Wiz) == QDialog::Accepted) {
//       if (Wiz.SaveAsDlg())  // a standalone file named Wiz.FileName()
//         ...
//       else                  // into the container Wiz.TakeFile(), as Wiz.ResName()
//         ...
//     }
//
//   A file named elsewhere (the command line): Wiz.StartPick(FileName) opens
//   it as the first page would; for a container it shows the pick page, to be
//   run as above; for a standalone file the wizard is already finished
//   (result() == Accepted) and need not be run.
//
//   A module source folder (the third choice of the first page, or a folder
//   given to StartPick) lists its conversation files on the pick page and
//   opens no file: IsSourceFolder() is true, TakeFile() gives nothing, and
//   SelectedFiles() are the paths of the files to open, each on its own.
//
// A file the wizard opened and nobody took over goes with the wizard.
#pragma once

#include "Class_KovaFile.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QWidget;

class TfmWiz : public QDialog
{
  Q_OBJECT

public:
  // The pages, by index.
  enum { piOpen = 0, piPickOpen = 1, piSave = 2, piPickSave = 3 };

  explicit TfmWiz(QWidget* Owner = nullptr);
  ~TfmWiz() override;

  // The start of the open flow, and of the save flow with the document's name.
  void StartOpen();
  // SavedFrom, when known, is the file the document came from or was last
  // saved to: the save pages' file dialogs start there.
  void StartSave(const QString& ResName, const QString& SavedFrom = QString());
  // Opens FileName as the first page does after its file dialog; false when
  // it cannot be opened, which the caller tells (OpenResult says why): the
  // files of a command line are told together.
  bool StartPick(const QString& FileName);

  // Shows page Index; with Finish, btNext reads "&Finish".
  void GotoPage(int Index, bool Finish);
  int CurrentPage() const;

  // The results.
  const QString& FileName() const { return FFileName; }
  // The opener's answer to the last file the wizard tried to open.
  TResultCode OpenResult() const { return FOpenResult; }
  // Why the JSON form could not be read, when OpenResult is rcBadJson.
  const TGffJsonError& JsonError() const { return FJsonError; }
  TKovaFile* File() const { return FFile.get(); }
  std::unique_ptr<TKovaFile> TakeFile() { return std::move(FFile); }
  // The captions of the selected items of lvPickOpen, in list order.
  QStringList SelectedNames() const;
  // Whether the pick page lists a module source folder's conversations.
  bool IsSourceFolder() const { return !FSourceFolder.isEmpty(); }
  // The files of the selected items of a source folder, in list order.
  QStringList SelectedFiles() const;
  bool SaveAsDlg() const;
  QString ResName() const;

  QWidget* pnTrim;
  QLabel* imgTrim01;
  QLabel* imgTrim02;
  QLabel* imgTrim03;
  QLabel* imgTrim04;
  QWidget* pnArea;
  QStackedWidget* jpcWiz;
  QWidget* tsOpen;
  QRadioButton* rbOpenMod;
  QRadioButton* rbOpenDlg;
  QRadioButton* rbOpenFolder;
  // The recent files, each opened as the file dialog's choice would be.
  QToolButton* btRecent;
  QWidget* tsPickOpen;
  // Narrows lvPickOpen to the names holding what is typed into it.
  QLineEdit* edPickFilter;
  // Sorts the name lists by name rather than in the container's order; kept
  // between runs.
  QCheckBox* cbSortByName;
  QListWidget* lvPickOpen;
  // Tells how many resources of the container could not be read; hidden for
  // a whole container.
  QLabel* lbLeftOut;
  QWidget* tsSave;
  QRadioButton* rbSaveMod;
  QRadioButton* rbSaveDlg;
  QWidget* tsPickSave;
  QLineEdit* leResName;
  // Says what a name may hold, once the box has refused something.
  QLabel* lbResNameHint;
  QListWidget* lvPickSave;
  // Shown while a container is being read.
  QProgressBar* pbProgress;
  QPushButton* btCancel;
  QPushButton* btBack;
  QPushButton* btNext;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private Q_SLOTS:
  void btNextClick();
  void btBackClick();
  void leResNameChange();
  void lvPickSaveSelectItem();
  void edPickFilterChange();
  void cbSortByNameClick();

private:
  void FormCreate();
  QWidget* CreatePickOpenPage();
  QWidget* CreatePickSavePage();
  void tsPickOpenShow();
  void tsPickSaveShow();
  void leResNameKeyPress();

  // The open step of pages 0 and 2: opens FFileName as FFile; false (FFile
  // none) when the file cannot be opened at all.
  bool OpenChosenFile();
  // Shows the pick page over the conversations of the source folder Folder.
  void OpenSourceFolder(const QString& Folder);
  // Lists the source folder's conversation files into FResList and
  // FFolderFiles.
  void ListFolderDialogs();
  // Offers to make the missing container FFileName; false when it is not made.
  bool StartNewContainer();
  void FillRecent();
  void OpenRecent(QAction* Chosen);
  // Opens FileName as the file page does with a chosen file: a standalone
  // dialog finishes, a container goes to the pick page.
  void OpenNamedFile(const QString& FileName);
  // Where the file dialog of a save as a DLG file (AsDlg) or into a
  // container starts.
  QString SaveStart(bool AsDlg) const;
  // Percent is the share last painted.
  void ShowProgress(int Stage, int Position, int Total, int& Percent);
  void ShowOpenError();
  // Lists the container's dialogs without ".dlg" into FResList.
  void ListDialogs();
  // Fills List with the container's names (FResList) in the chosen order.
  void FillNameList(QListWidget* List);

  QStackedLayout* FTrimLayout;
  QString FFileName;
  // Where the document came from; the save dialogs start beside it.
  QString FSavedFrom;
  std::unique_ptr<TKovaFile> FFile;
  // The module source folder the pick page lists; empty for none.
  QString FSourceFolder;
  // Of a source folder: each caption of the pick list with its file.
  QHash<QString, QString> FFolderFiles;
  std::optional<QStringList> FResList;
  TResultCode FOpenResult = rcNoFile;
  TGffJsonError FJsonError;
};

// The wizard's text of a file that cannot be opened.
inline constexpr const char* OpenErrorText =
    "The file could not be opened. It is either corrupt, or already in use.\n\n"
    "If you have the file open (in the Toolset, for instance), close it, then try again.";

// The file dialog filters of the wizard.
inline constexpr const char* OpenModFilter = "Resource files (*.mod *.sav *.erf *.hak *.nwm)";
inline constexpr const char* OpenDlgFilter = "DLG files (*.dlg *.dlg.json)";
// The form follows the name chosen: ".dlg.json" for the JSON form.
inline constexpr const char* SaveDlgFilter = "DLG file (*.dlg);;DLG file, JSON form (*.dlg.json)";
inline constexpr const char* SaveModFilter = "Resource file (*.mod *.sav *.erf *.hak *.nwm)";
