// The user's settings: the one place that says where they are kept.
//
// Everything the editor remembers across runs (bookmarks, the pressed
// highlight buttons) goes through EditorSettings(). The UI tests point it at
// a file of their own, so no test reads or changes the settings of the user
// who runs it, and tests running side by side never share one.
#pragma once

#include <QString>

#include <memory>

class QSettings;

// The settings in use: the user's, unless SetSettingsFile named a file.
std::unique_ptr<QSettings> EditorSettings();
// From now on the settings are kept in the INI file FileName; an empty name
// brings the user's settings back.
void SetSettingsFile(const QString& FileName);
