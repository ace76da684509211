#include "Class_DlgRec.h"

TDlgRec::TDlgRec() : Tree(std::make_unique<TDlgTree>()) {}

TDlgRec::~TDlgRec()
{
  Tree.reset();
  Model.reset();
}
