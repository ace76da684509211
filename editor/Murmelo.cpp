// The program's entry: the application object (title and crash reporter), the
// main window, and the message loop until the window closes.
#include "Class_Application.h"
#include "Form_Murmelo.h"

int main(int argc, char** argv)
{
  TMurmeloApplication Application(argc, argv);
  try {
    TfmMurmelo fmMurmelo;
    fmMurmelo.show();
    return Application.exec();
  } catch (...) {
    // Only the window's construction runs outside the event loop; anything
    // the loop runs is reported by the application's notify.
    Application.ReportCurrentException();
    return 1;
  }
}
