/*
 * Reads and writes the editor's settings in an INI file, opening a new QSettings for each access.
 * The named getters and setters go through Value and SetValue, which call Open. UseFile changes a
 * static file name that Open reads each time, so it affects later accesses only.
 */
#include "Class_Settings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString& StoreFile()
{
  static QString FileName;
  return FileName;
}

const QString RecentKey = QStringLiteral("Files/Recent");
const QString FlowchartKey = QStringLiteral("Window/Flowchart");

} // namespace

void TSettings::UseFile(const QString& FileName)
{
  StoreFile() = FileName;
}

std::unique_ptr<QSettings> TSettings::Open()
{
  if (!StoreFile().isEmpty())
    return std::make_unique<QSettings>(StoreFile(), QSettings::IniFormat);
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Murmelo"),
                                     QStringLiteral("Murmelo"));
}

QVariant TSettings::Value(const QString& Key, const QVariant& Default)
{
  return Open()->value(Key, Default);
}

void TSettings::SetValue(const QString& Key, const QVariant& Value)
{
  // The QSettings is destroyed at the end of this statement, which writes the change out.
  Open()->setValue(Key, Value);
}

QString TSettings::LastFolder(const QString& Kind)
{
  return Value(QStringLiteral("Folders/") + Kind).toString();
}

void TSettings::KeepFolderOf(const QString& Kind, const QString& FileName)
{
  if (FileName.isEmpty())
    return;
  SetValue(QStringLiteral("Folders/") + Kind, QFileInfo(FileName).absolutePath());
}

QStringList TSettings::RecentFiles()
{
  return Value(RecentKey).toStringList();
}

void TSettings::AddRecentFile(const QString& FileName)
{
  if (FileName.isEmpty())
    return;
  const QString Path = QFileInfo(FileName).absoluteFilePath();
  QStringList Files = RecentFiles();
  // Removing before prepending moves a known file to the front instead of listing it twice. With
  // ten files kept, an eleventh path pushes out the oldest.
  Files.removeAll(Path);
  Files.prepend(Path);
  while (Files.size() > MaxRecentFiles)
    Files.removeLast();
  SetValue(RecentKey, Files);
}

bool TSettings::FlowchartShown()
{
  return Value(FlowchartKey, false).toBool();
}

void TSettings::KeepFlowchartShown(bool Shown)
{
  SetValue(FlowchartKey, Shown);
}
