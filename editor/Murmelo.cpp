// The program's entry: the application object (title and crash reporter), the
// main window, what a run that did not end left behind, the files named on
// the command line, and the message loop until the window closes.
#include "Class_Application.h"
#include "Form_Murmelo.h"
#include "Form_Options.h"
#include "Form_Recovery.h"
#include "Header_Guarded.h"

#include <QTimer>

int main(int argc, char** argv)
{
  TMurmeloApplication Application(argc, argv);
  try {
    TfmMurmelo fmMurmelo;
    fmMurmelo.show();
    const QStringList Named = Application.arguments().mid(1);
    // Once the window is on the screen, so that the questions and the
    // wizard's pick page stand over it.
    QTimer::singleShot(0, &fmMurmelo, Guarded([&fmMurmelo, Named] {
      // The files the last run had open, taken before the restored
      // documents become this run's own.
      const QStringList LeftOpen = Options::SessionFiles();
      if (Named.isEmpty())
        Options::KeepSessionFiles({});
      // Unsaved changes first: a file whose changes come back this way is
      // not offered a second time, unchanged.
      const QStringList Restored = Recovery::OfferLeftBehind(&fmMurmelo, *fmMurmelo.Documents());
      // Without files of its own the editor starts where it was left: after
      // a run that did not end, if the user wants that work back; else if
      // the options ask for it.
      const QStringList FileNames = Named.isEmpty() ? Options::FilesToReopen(&fmMurmelo, LeftOpen, Restored)
                                                    : Options::FilesToOpen(Named, Restored);
      if (!FileNames.isEmpty())
        fmMurmelo.OpenFiles(FileNames);
    }));
    return Application.exec();
  } catch (...) {
    // Only the window's construction runs outside the event loop; anything
    // the loop runs is reported by the application's notify.
    Application.ReportCurrentException();
    return 1;
  }
}
