// Writes a conversation that is one chain of lines, for trying the editor on
// the deepest conversations by hand:
//
//   make_deep_dialog OUT.dlg [DEPTH]      (DEPTH lines, 100000 unless given)
#include "../DeepChain.h"
#include "Class_DlgWriter.h"
#include "Class_Stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_deep_dialog OUT.dlg [DEPTH]\n");
    return 2;
  }
  const int Depth = argc == 3 ? std::atoi(argv[2]) : 100000;
  if (Depth < 1) {
    std::fprintf(stderr, "make_deep_dialog: DEPTH must be a positive number\n");
    return 2;
  }
  TDlgTree Tree;
  BuildDeepChain(Tree, Depth);
  TMemoryStream Bytes;
  WriteDialogToStream(Tree, TDlgFileValues(), &Bytes);
  TSaveError Error;
  if (!SaveFileSafely(argv[1], Bytes.Memory(), Bytes.Bytes().size(), &Error)) {
    std::fprintf(stderr, "make_deep_dialog: %s: %s\n", argv[1], Error.Detail.c_str());
    return 1;
  }
  std::printf("%s: %d lines deep\n", argv[1], Depth);
  return 0;
}
