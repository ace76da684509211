// Conversations kept as `.dlg.json` files: the JSON form of a DLG, read and
// written through the same loader and writer as a `.dlg`. The JSON form
// keeps no order of a struct's fields (its writer sorts them), so the fields
// the schema does not read come back after the schema field they follow in
// that order; everything else, links and script parameters included, is
// kept as for a `.dlg`.
#pragma once

#include "Class_DlgLoader.h"
#include "Class_DlgTree.h"
#include "Class_GffJson.h"

#include <string>
#include <string_view>

// Moves the script parameter lists of a line or pointer struct read from the
// JSON form ("ActionParams", "ConditionParams") right after the field the
// Toolset writes each after ("Script", "Active"), when both are there; the
// other fields keep their order.
void PlaceLikeTheToolset(TGffField& Struct);

// Whether FileName names the JSON form: it ends in ".json", in any case.
bool IsDialogJsonName(std::string_view FileName);

// Text (the JSON form) into Tree and Values, the reference form remembered
// in Values. dlrFailedToOpen when Text is not the JSON form of a GFF (Error
// says why and where), dlrInvalid when it is no conversation; nothing is
// changed then.
TDlgLoadResult LoadDialogJson(std::string_view Text, TDlgTree& Tree, TDlgFileValues& Values,
                              TGffJsonError* Error = nullptr);

// The same for a GFF already read from the JSON form (the opener's, for a
// .dlg.json file): its fields placed as LoadDialogJson places them, then
// loaded into Tree and Values.
TDlgLoadResult LoadDialogJsonGff(TGffFile& Gff, TDlgTree& Tree, TDlgFileValues& Values);

// The JSON form of the conversation, its references in Values' form, with
// the changes to the tree that BuildDialogGff makes. rcUnstorableText (Error
// naming the text) when a text holds a byte the form cannot store; Out is
// then left as it was.
TResultCode WriteDialogJson(const TDlgTree& Tree, const TDlgFileValues& Values, std::string& Out,
                            TGffJsonError* Error = nullptr);

// WriteDialogJson into FileName, replacing it crash-safely; rcFileError
// when the file cannot be written (Save says why). Nothing is written when
// the text cannot be.
TResultCode SaveDialogAsJsonFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                                 TGffJsonError* Error = nullptr, TSaveError* Save = nullptr);
