#include "Class_Settings.h"

#include <QSettings>

namespace {

QString& SettingsFile()
{
  static QString FileName;
  return FileName;
}

} // namespace

std::unique_ptr<QSettings> EditorSettings()
{
  if (!SettingsFile().isEmpty())
    return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Murmelo"),
                                     QStringLiteral("Murmelo"));
}

void SetSettingsFile(const QString& FileName)
{
  SettingsFile() = FileName;
}
