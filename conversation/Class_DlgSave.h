// Saving a conversation: as a standalone .dlg file, or as a resource of a
// container that is then written back over its file. The editor and kova
// save through these, so both refuse the same things with the same codes.
//
// Into a container, the conversation replaces every resource of its name and
// type: a container that somehow holds two "talk.dlg" keeps exactly one, the
// new one, at the end of the list. A name that no resource of the game may
// carry is refused before anything changes, and so is a container that could
// not be read whole (saving it over its file would lose what was not read).
// A write that fails puts the container back as it was, so the next attempt
// starts from the same place.
#pragma once

#include "Class_DlgTree.h"
#include "Class_ErfFile.h"
#include "Class_Stream.h"
#include "Header_KovaTypes.h"

#include <string>

class TKovaFile;

// Writes the conversation to FileName, replacing the file crash-safely. rcOK,
// or rcFileError with Error (when given) saying why.
TResultCode SaveDialogAsFile(const TDlgTree& Tree, const TDlgFileValues& Values, const std::string& FileName,
                             TSaveError* Error = nullptr);

// Puts the conversation into the container File holds as the resource Name
// of type DLG (Name without ".dlg") and writes the container over its file.
// rcOK; rcNotContainer; rcBadResName when Name is no resource name (see
// IsResourceName); rcTruncated when the container lacks resources it could
// not read (its LeftOutMessage says so); rcFileError with Error (when given)
// saying why. Only rcOK changes the container.
TResultCode SaveDialogIntoContainer(const TDlgTree& Tree, const TDlgFileValues& Values, TKovaFile& File,
                                    const std::string& Name, const TProgressEvent& OnProgress = {},
                                    TSaveError* Error = nullptr);
