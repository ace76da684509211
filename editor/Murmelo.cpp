// The program's entry: the application object (title and crash reporter), the
// main window, the files named on the command line, and the message loop
// until the window closes.
#include "Class_Application.h"
#include "Form_Murmelo.h"
#include "Form_Options.h"
#include "Header_Guarded.h"

#include <QTimer>

int main(int argc, char** argv)
{
  TMurmeloApplication Application(argc, argv);
  try {
    TfmMurmelo fmMurmelo;
    fmMurmelo.show();
    // The files open once the window is on the screen, so that the wizard's
    // pick page stands over it.
    QStringList FileNames = Application.arguments().mid(1);
    // Without files of its own the editor starts where it was left: after a
    // run that did not end, if the user wants that work back; else if the
    // options ask for it.
    if (FileNames.isEmpty())
      FileNames = Options::FilesToReopen(&fmMurmelo);
    if (!FileNames.isEmpty())
      QTimer::singleShot(0, &fmMurmelo, Guarded([&fmMurmelo, FileNames] { fmMurmelo.OpenFiles(FileNames); }));
    return Application.exec();
  } catch (...) {
    // Only the window's construction runs outside the event loop; anything
    // the loop runs is reported by the application's notify.
    Application.ReportCurrentException();
    return 1;
  }
}
