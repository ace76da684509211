// A scripted stand-in for every message box, file dialog and modal window of
// the editor. It records what would have been shown and answers from a
// script, so no UI test ever waits on a real modal window.
#pragma once

#include "Class_Dialogs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

struct TShownMessage
{
  TMsgKind Kind;
  QString Title;
  QString Text;
  TMsgButtons Buttons;
  // The window the box stands over.
  QWidget* Parent = nullptr;
};

struct TShownModal
{
  QString ObjectName;
  QString Kind; // of a crash report: the error's kind and text
  QString Text;
};

class TScriptedDialogs : public TDialogs
{
public:
  // Puts itself in place of the real dialogs, and takes itself out again.
  TScriptedDialogs();
  ~TScriptedDialogs() override;

  TModalResult MessageBox(QWidget* Parent, TMsgKind Kind, const QString& Title, const QString& Text,
                          TMsgButtons Buttons) override;
  QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                       const QString& Filter) override;
  QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Folder, const QString& Filter,
                       bool ConfirmOverwrite) override;
  QString FolderName(QWidget* Parent, const QString& Caption, const QString& Folder) override;
  int RunModal(QDialog& Dialog) override;

  // The script. Questions (Yes/No and Yes/No/Cancel alike) take the next
  // answer (Yes when none is left), file dialogs the next name (cancel when
  // none is left), modal windows the next handler (closed with Rejected when
  // none is left).
  std::deque<TModalResult> Answers;
  std::deque<QString> FileNames;
  std::deque<std::function<int(QDialog&)>> ModalHandlers;

  // What was shown, in order.
  std::vector<TShownMessage> Messages;
  std::vector<TShownModal> Modals;
  QStringList FileDialogCaptions;
  // Of each file dialog: where it starts, its filter, and "open", "save" or
  // "save-into" (no overwrite question), or "folder".
  QStringList FileDialogFolders;
  QStringList FileDialogFilters;
  QStringList FileDialogKinds;

private:
  QString NextFileName(const QString& Kind, const QString& Caption, const QString& Folder,
                       const QString& Filter);

  TDialogs* FPrevious;
};
