// What the editor remembers between runs, in one QSettings store: the
// window's place and splitters, the last folder of each file dialog, the
// recent files and the options. Every read and write goes through here, so
// the keys are named once and the tests can point the whole store at a file
// of their own.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TSettings
{
public:
  // How many recent files are kept.
  static constexpr int MaxRecentFiles = 10;

  // Every store opened from now on is the INI file FileName; empty gives
  // the user's own store back.
  static void UseFile(const QString& FileName);
  static std::unique_ptr<QSettings> Open();

  static QVariant Value(const QString& Key, const QVariant& Default = QVariant());
  static void SetValue(const QString& Key, const QVariant& Value);

  // The folder the file dialog Kind ("open", "save-dlg", "save-module") was
  // left in last; empty for none yet.
  static QString LastFolder(const QString& Kind);
  // Keeps the folder of FileName as Kind's; nothing for an empty name.
  static void KeepFolderOf(const QString& Kind, const QString& FileName);

  // Newest first, without repeats (compared as absolute paths).
  static QStringList RecentFiles();
  static void AddRecentFile(const QString& FileName);

  // Whether the flowchart is shown beside the tree; not at first.
  static bool FlowchartShown();
  static void KeepFlowchartShown(bool Shown);
};
