// Comparing two conversations node for node, for round-trip checks.
#pragma once

#include "Class_DlgNode.h"
#include "Class_DlgTree.h"

#include <string>

// Empty when the conversations are the same: shape, kinds, links and their
// targets, every field of every node, extra fields and the file values.
// Otherwise the first difference, in words. With AsWritten, A is taken as a
// save writes it: reply speakers, quest entries without a quest and the
// indices are not compared, texts end at a NUL byte and script names after
// 16 characters, labels of extra fields match in any case and their places
// among the schema's fields are not compared.
std::string DialogDifference(const TDlgTree& A, const TDlgFileValues& ValuesA, const TDlgTree& B,
                             const TDlgFileValues& ValuesB, bool AsWritten = false);
