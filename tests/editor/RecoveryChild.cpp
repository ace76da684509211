// The editor as the recovery test runs it in a process of its own: the real
// application object and window, the conversation named on the command line
// opened, one line added to it with the text given and to a new dialog as
// well, as a user would; then the message loop, until the test kills the
// process. The recovery delay is short, so that the test waits for little.
// The test points XDG_DATA_HOME and HOME at a folder of its own.
#include "Class_Application.h"
#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Class_Recovery.h"
#include "Form_Murmelo.h"

#include <QTimer>

#include <cstdio>

namespace {

void AddLine(TDlgDocument& Document, const std::string& Text)
{
  auto Add = std::make_unique<TDlgAddCommand>(*Document.Tree, nullptr);
  TDlgAddCommand* Step = Add.get();
  Document.Push(std::move(Add));
  Document.Push(MakeTypedTextCommand(*Step->Node()->Data(), Text));
}

} // namespace

int main(int argc, char** argv)
{
  TMurmeloApplication Application(argc, argv);
  if (argc < 3) {
    std::fputs("usage: recovery_child FILE.dlg TEXT\n", stderr);
    return 2;
  }
  TfmMurmelo Window;
  Window.show();
  TDocumentManager& Documents = *Window.Documents();
  Documents.Recovery()->SetDelay(100);
  QTimer::singleShot(0, &Window, [&] {
    Window.OpenFiles({QString::fromLocal8Bit(argv[1])});
    if (TDlgDocument* Opened = Documents.Current())
      AddLine(*Opened, argv[2]);
    Documents.New();
    if (TDlgDocument* New = Documents.Current())
      AddLine(*New, std::string(argv[2]) + " (new)");
    std::puts("edited");
    std::fflush(stdout);
  });
  return Application.exec();
}
