// Line breaks between the stored texts and the text boxes that edit them.
//
// Qt's text boxes know only "\n". Texts from the Toolset are stored with
// "\r\n"; an edited text keeps the break it was stored with, and a text that
// had none (or only "\n") is written with "\n".
#pragma once

#include <QString>

// The break to store an edit of Text with: "\r\n" when Text holds one, else "\n".
QString LineBreakOf(const QString& Text);
// Text as a text box gave it ("\n" only), with every break written as LineBreak.
QString WithLineBreak(QString Text, const QString& LineBreak);
