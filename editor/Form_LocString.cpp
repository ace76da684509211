/*
 * Edits a localized string, one language and gender at a time, on a private copy. FWork holds the
 * copy; choosing a language or gender loads its bytes into meText through rbClick, and typing
 * encodes them back through meTextChange. Text that cannot be encoded is not written: FUnstorable
 * remembers the characters, and ReportUnstorable names them when the user moves on or presses OK.
 * Only btOKClick copies FWork to the caller's string, which must therefore outlive the dialog.
 */
#include "Form_LocString.h"

#include "Class_CodePage.h"
#include "Class_Dialogs.h"
#include "Header_Guarded.h"
#include "Header_LineBreaks.h"
#include "Header_TreeTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

namespace {

constexpr int InitialWidth = 360;
constexpr int InitialHeight = 300;

QString FromBytes(const std::string& Bytes, int32_t LangId)
{
  const std::u16string Text = DecodeText(Bytes, LangId);
  return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

QRadioButton* MakeGender(QWidget* Parent, const char* Name, const char* Caption)
{
  // The callers mark their captions with QT_TR_NOOP so that the translation tools find them; the
  // lookup itself happens here.
  auto* Button = new QRadioButton(TfmLocString::tr(Caption), Parent);
  Button->setObjectName(QString::fromLatin1(Name));
  return Button;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const char* Caption)
{
  auto* Button = new QPushButton(TfmLocString::tr(Caption), Parent);
  Button->setObjectName(QString::fromLatin1(Name));
  return Button;
}

} // namespace

QString DescribeCharacters(const QString& Characters)
{
  QStringList Parts;
  // Going through UCS-4 makes a surrogate pair one character. U+E9 is padded to "U+00E9", while
  // U+1F600 keeps its five digits.
  for (char32_t Code : Characters.toUcs4())
    Parts << QStringLiteral("\"%1\" (U+%2)")
                 .arg(QString::fromUcs4(&Code, 1), QString::number(static_cast<uint>(Code), 16)
                                                       .toUpper()
                                                       .rightJustified(4, QLatin1Char('0')));
  return Parts.join(QStringLiteral(", "));
}

int32_t LangNameToId(const QString& Name)
{
  // The match is exact, case included; a name that is not in the table gives 0.
  for (const TLanguage& Row : TLangName)
    if (Name == QLatin1String(Row.Name))
      return Row.LangId;
  return 0;
}

QString LangIdToName(int32_t LangId)
{
  for (const TLanguage& Row : TLangName)
    if (Row.LangId == LangId)
      return QString::fromLatin1(Row.Name);
  return QString();
}

TfmLocString::TfmLocString(QWidget* Owner, TGffLocString* LocString, const TTalkTables* Tables)
    : QDialog(Owner), FTarget(LocString), FWork(std::make_unique<TGffLocString>())
{
  // With a null LocString the work starts from a fresh string, and OK then has nowhere to write.
  if (LocString)
    FWork->Assign(*LocString);

  setObjectName(QStringLiteral("fmLocString"));
  setWindowTitle(tr("Edit String"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setMinimumSize(InitialWidth, InitialHeight);
  resize(InitialWidth, InitialHeight);

  gbStrRef = new QGroupBox(tr(" Talk table "), this);
  gbStrRef->setObjectName(QStringLiteral("gbStrRef"));
  lbStrRef = new QLabel(gbStrRef);
  lbStrRef->setObjectName(QStringLiteral("lbStrRef"));
  lbStrRef->setWordWrap(true);
  lbStrRef->setTextInteractionFlags(Qt::TextSelectableByMouse);
  meStrRefText = new QPlainTextEdit(gbStrRef);
  meStrRefText->setObjectName(QStringLiteral("meStrRefText"));
  meStrRefText->setReadOnly(true);
  meStrRefText->setTabChangesFocus(true);
  meStrRefText->setMaximumHeight(70);
  QFont Italic = meStrRefText->font();
  Italic.setItalic(true);
  meStrRefText->setFont(Italic);
  QPalette Greyed = meStrRefText->palette();
  Greyed.setColor(QPalette::Text, Greyed.color(QPalette::Disabled, QPalette::Text));
  meStrRefText->setPalette(Greyed);
  auto* StrRefLayout = new QVBoxLayout(gbStrRef);
  StrRefLayout->addWidget(lbStrRef);
  StrRefLayout->addWidget(meStrRefText);

  gbLang = new QGroupBox(tr(" Language "), this);
  gbLang->setObjectName(QStringLiteral("gbLang"));
  cbLang = new QComboBox(gbLang);
  cbLang->setObjectName(QStringLiteral("cbLang"));
  // Only listed names can be current, which lets ShownLanguage look the language up by its text.
  cbLang->setEditable(false);
  auto* LangLayout = new QVBoxLayout(gbLang);
  LangLayout->addWidget(cbLang);

  meText = new QPlainTextEdit(this);
  meText->setObjectName(QStringLiteral("meText"));
  meText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  meText->setTabChangesFocus(true);

  lbUnstorable = new QLabel(this);
  lbUnstorable->setObjectName(QStringLiteral("lbUnstorable"));
  lbUnstorable->setWordWrap(true);
  QPalette Warning = lbUnstorable->palette();
  Warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
  lbUnstorable->setPalette(Warning);
  lbUnstorable->hide();

  rbMale = MakeGender(this, "rbMale", QT_TR_NOOP("Male"));
  rbFemale = MakeGender(this, "rbFemale", QT_TR_NOOP("Female"));
  rbMale->setChecked(true);
  btOK = MakeButton(this, "btOK", QT_TR_NOOP("&OK"));
  btCancel = MakeButton(this, "btCancel", QT_TR_NOOP("&Cancel"));

  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(rbMale);
  Bottom->addWidget(rbFemale);
  // The buttons keep to the bottom right corner however the window is sized.
  Bottom->addStretch(1);
  Bottom->addWidget(btOK);
  Bottom->addWidget(btCancel);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(gbStrRef);
  Layout->addWidget(gbLang);
  Layout->addWidget(meText, 1);
  Layout->addWidget(lbUnstorable);
  Layout->addLayout(Bottom);

  connect(cbLang, &QComboBox::currentIndexChanged, this, Guarded(this, &TfmLocString::cbLangChange));
  connect(meText, &QPlainTextEdit::textChanged, this, Guarded(this, &TfmLocString::meTextChange));
  // Unlike toggled, clicked comes only from the user, so the setChecked above loads no text.
  connect(rbMale, &QRadioButton::clicked, this, Guarded([this] { rbClick(rbMale); }));
  connect(rbFemale, &QRadioButton::clicked, this, Guarded([this] { rbClick(rbFemale); }));
  connect(btOK, &QPushButton::clicked, this, Guarded(this, &TfmLocString::btOKClick));
  connect(btCancel, &QPushButton::clicked, this, Guarded([this] { reject(); }));

  // The order counts: the resize below asks whether the reference group is hidden, and isHidden
  // answers that before the window is shown, when isVisible would still be false. FormCreate comes
  // last because it loads the first text into controls that must all exist.
  ShowReference(Tables);
  // The reference takes room of its own: the texts keep theirs.
  resize(InitialWidth, InitialHeight + (gbStrRef->isHidden() ? 0 : gbStrRef->sizeHint().height()));
  FormCreate();
}

// The working copy goes with the window; the caller's text is untouched
// unless OK wrote it.
TfmLocString::~TfmLocString() = default;

void TfmLocString::FormCreate()
{
  {
    // The list keeps its names in alphabetical order.
    const QSignalBlocker Quiet(cbLang);
    // The first name put into an empty combo box becomes current and would emit
    // currentIndexChanged, loading a text too early. The signals are blocked for that, and
    // cbLangChange is called once after the block.
    for (const TLanguage& Row : TLangName) {
      const QString Name = QString::fromLatin1(Row.Name);
      int At = 0;
      // Stops at the first name that does not sort before the new one, so the table itself may be
      // in any order.
      while (At < cbLang->count() && cbLang->itemText(At).compare(Name, Qt::CaseInsensitive) < 0)
        ++At;
      cbLang->insertItem(At, Name);
    }
    // C++ division truncates toward zero, so a text without entries (-1)
    // shows English.
    cbLang->setCurrentIndex(cbLang->findText(LangIdToName(FWork->GetLanguage(0) / 2)));
  }
  cbLangChange();
}

void TfmLocString::ShowReference(const TTalkTables* Tables)
{
  const int32_t StrRef = FWork->StrRef;
  // Hidden first, so the early returns below leave only the label; the text box comes back once
  // there is a text to show.
  meStrRefText->hide();
  // Most strings have none: they keep the window as it always was.
  gbStrRef->setVisible(StrRef != NoStrRef);
  if (StrRef == NoStrRef) {
    lbStrRef->setText(tr("No talk table reference."));
    return;
  }
  const QString Where = tr("Reference %1: %2.").arg(StrRef).arg(TreeTexts::ReferenceName(StrRef));
  const TTalkText Text = Tables ? Tables->Lookup(StrRef) : TTalkText();
  // The reference number decides which of the two tables has to be there; having the other one
  // does not help.
  const bool HasTable = Tables && (IsCustomStrRef(StrRef) ? Tables->Custom : Tables->Game);
  if (!HasTable) {
    lbStrRef->setText(Where + QLatin1Char(' ') +
                      tr("The table is not there: the Options say where the game and your files are."));
    return;
  }
  if (!Text.Found || Text.Text.empty()) {
    lbStrRef->setText(Where + QLatin1Char(' ') + tr("The table has no text for it."));
    return;
  }
  lbStrRef->setText(Where);
  meStrRefText->setPlainText(FromBytes(Text.Text, Text.LanguageId));
  meStrRefText->show();
}

int32_t TfmLocString::ShownLanguage() const
{
  return LangNameToId(cbLang->currentText());
}

void TfmLocString::cbLangChange()
{
  // Keeps the gender and loads its text in the new language.
  rbClick(rbMale->isChecked() ? rbMale : rbFemale);
}

void TfmLocString::rbClick(QRadioButton* Sender)
{
  // Must come before the box is refilled, since this is the last moment the rejected characters
  // are known. FWork still holds the last text that could be encoded, and that is what remains.
  ReportUnstorable(tr("The text keeps its last form that could be stored."));
  const int32_t Lang = ShownLanguage();
  // A key is the language times two, plus one for female: language 2 gives 4 for male and 5 for
  // female. FormCreate divides by two to get the language back.
  const std::string Bytes = FWork->GetString(Lang * 2 + (Sender == rbFemale ? 1 : 0));
  const QString Text = FromBytes(Bytes, Lang);
  // The edit box hands its text back with plain line feeds, so the text's own kind of line break
  // is remembered here and restored by meTextChange.
  FLineBreak = LineBreakOf(Text);
  FUnstorable.clear();
  lbUnstorable->hide();
  // Showing a text is no edit of it: its bytes stay exactly as they are.
  FUpdating = true;
  meText->setPlainText(Text);
  FUpdating = false;
}

void TfmLocString::meTextChange()
{
  // Set while rbClick fills the box; without this check, merely showing a text would encode and
  // store it again.
  if (FUpdating)
    return;
  const int32_t Lang = ShownLanguage();
  const int32_t Key = Lang * 2 + (rbFemale->isChecked() ? 1 : 0);
  const QString Text = WithLineBreak(meText->toPlainText(), FLineBreak);
  std::string Bytes;
  std::u16string Unstorable;
  // Each change is stored at once, so switching language or gender needs no separate save. On
  // failure FWork is not touched.
  if (EncodeText(Text.toStdU16String(), Lang, Bytes, Unstorable)) {
    FWork->SetString(Key, Bytes);
    FUnstorable.clear();
    lbUnstorable->hide();
    return;
  }
  FUnstorable = QString::fromUtf16(Unstorable.data(), static_cast<qsizetype>(Unstorable.size()));
  // Kept separately because the combo box already shows the new language by the time a switch
  // reports the characters.
  FUnstorableLanguage = Lang;
  lbUnstorable->setText(
      tr("Cannot be stored in %1: %2").arg(LangIdToName(Lang), DescribeCharacters(FUnstorable)));
  lbUnstorable->show();
}

// Returns true when there was something to report. It clears nothing, so OK keeps being refused
// until meTextChange manages to encode the text or rbClick loads another.
bool TfmLocString::ReportUnstorable(const QString& Outcome)
{
  if (FUnstorable.isEmpty())
    return false;
  ShowError(this, tr("These characters cannot be stored in %1 texts: %2.\n\n%3")
                      .arg(LangIdToName(FUnstorableLanguage), DescribeCharacters(FUnstorable), Outcome));
  return true;
}

void TfmLocString::btOKClick()
{
  // The window stays open, so the user can correct the text.
  if (ReportUnstorable(tr("Remove them or write them otherwise, then press OK again.")))
    return;
  // The whole copy is written in one go, with the changes made in every language visited.
  if (FTarget)
    FTarget->Assign(*FWork);
  accept();
}
