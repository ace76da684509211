// The Options window and the options themselves. Every option is kept in the
// settings store the moment it changes and applies at once: the window tells
// its owner through OptionsChanged, and the owner reads the options back
// through the functions below, which a new window uses as well.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The look of the whole application.
enum TTheme { thSystem = 0, thLight = 1, thDark = 2 };

class QWidget;

namespace Options {

// The language id a line's first text takes (its masculine form); -1: the
// language of the conversation's first text.
inline constexpr int FollowConversation = -1;
int NewTextLanguage();
void SetNewTextLanguage(int LanguageId);

// An empty family leaves the application's font in place.
QFont TreeFont(const QFont& Default);
QFont PanelFont(const QFont& Default);

TTheme Theme();
// Puts the theme's palette on the application; the system's palette is the
// one the application started with.
void ApplyTheme(TTheme Theme);

bool ReopenLastFiles();
// The files open when the editor was closed last.
QStringList LastOpenFiles();
void KeepOpenFiles(const QStringList& FileNames);
// The files open in a run that has not ended yet: what is left of them at
// start tells that the last run ended without its window being closed.
QStringList SessionFiles();
void KeepSessionFiles(const QStringList& FileNames);
// What to open at start when no file is named: after a run that did not end,
// its files if the user wants them back; else the last files, if the
// options say so.
QStringList FilesToReopen(QWidget* Window);
// The same for the files LeftOpen that the run which did not end had open
// (SessionFiles, taken before this run names its own), without the Covered
// files: those whose unsaved changes were restored already.
QStringList FilesToReopen(QWidget* Window, const QStringList& LeftOpen, const QStringList& Covered);
// The files named on the command line without the conversation files among
// Covered: their restored documents are open already. A container stays: its
// other conversations are still to be picked.
QStringList FilesToOpen(const QStringList& Named, const QStringList& Covered);

QString GameFolder();
// The folder the game keeps the user's own files in (its "modules",
// "tlk", ...); empty for none chosen.
QString UserFolder();

} // namespace Options

class TfmOptions : public QDialog
{
  Q_OBJECT

public:
  explicit TfmOptions(QWidget* Owner = nullptr);

  QComboBox* cbNewTextLanguage;
  QFontComboBox* cbTreeFont;
  QSpinBox* seTreeSize;
  QFontComboBox* cbPanelFont;
  QSpinBox* sePanelSize;
  QComboBox* cbTheme;
  QCheckBox* ckReopenLast;
  QLineEdit* edGameFolder;
  QPushButton* btGameFolder;
  QLineEdit* edUserFolder;
  QPushButton* btUserFolder;
  QPushButton* btClose;

Q_SIGNALS:
  // An option changed and has been kept.
  void OptionsChanged();

private:
  void ShowOptions();
  void KeepFonts();
  void btGameFolderClick();
  void btUserFolderClick();
};
