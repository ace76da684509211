/*
 * Keeps the user's options, and the lists of files to open again, as single values in TSettings,
 * and gives the dialog that edits the options. The functions of the Options namespace read a
 * stored value and fall back to a default when none is kept, so callers need no dialog to ask for
 * one. The dialog first fills its controls through them, then connects its handlers; from there a
 * change is written at once and told through OptionsChanged, with no step that confirms or takes
 * it back. Fonts are stored together, while a theme is also put on the application before the
 * signal goes out.
 */
#include "Form_Options.h"

#include "Class_Dialogs.h"
#include "Class_Settings.h"
#include "Form_LocString.h"
#include "Header_Guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

namespace {

// These strings are the addresses of values already stored, so a renamed key loses what the user
// had set. The Session keys hold lists of files that the dialog does not edit.
const QString NewTextLanguageKey = QStringLiteral("Options/NewTextLanguage");
const QString TreeFontKey = QStringLiteral("Options/TreeFont");
const QString TreeSizeKey = QStringLiteral("Options/TreeFontSize");
const QString PanelFontKey = QStringLiteral("Options/PanelFont");
const QString PanelSizeKey = QStringLiteral("Options/PanelFontSize");
const QString ThemeKey = QStringLiteral("Options/Theme");
const QString ReopenKey = QStringLiteral("Options/ReopenLastFiles");
const QString OpenFilesKey = QStringLiteral("Session/OpenFiles");
const QString RunningKey = QStringLiteral("Session/Running");
const QString GameFolderKey = QStringLiteral("Options/GameFolder");
const QString UserFolderKey = QStringLiteral("Options/UserFolder");

// Family and size fall back separately: with a family stored but no size, the result is that
// family at the default's size. An empty family or a size of 0 or less counts as not stored. The
// other attributes of the default, such as its weight, pass through untouched.
QFont FontOf(const QString& FamilyKey, const QString& SizeKey, const QFont& Default)
{
  QFont Font = Default;
  const QString Family = TSettings::Value(FamilyKey).toString();
  if (!Family.isEmpty())
    Font.setFamily(Family);
  const int Size = TSettings::Value(SizeKey, 0).toInt();
  if (Size > 0)
    Font.setPointSize(Size);
  return Font;
}

// The palette the application had before any theme was put on it.
std::optional<QPalette>& SystemPalette()
{
  // Empty until the first ApplyTheme, which takes that as its sign to make the copy.
  static std::optional<QPalette> Palette;
  return Palette;
}

// Dark, with enough contrast for the tree's entry, reply and link colours,
// which the tree lightens on a dark base.
QPalette DarkPalette()
{
  QPalette P;
  const QColor Window(45, 45, 48), Base(30, 30, 30), Text(225, 225, 225), Disabled(120, 120, 120);
  P.setColor(QPalette::Window, Window);
  P.setColor(QPalette::WindowText, Text);
  P.setColor(QPalette::Base, Base);
  P.setColor(QPalette::AlternateBase, Window);
  P.setColor(QPalette::ToolTipBase, Window);
  P.setColor(QPalette::ToolTipText, Text);
  P.setColor(QPalette::PlaceholderText, Disabled);
  P.setColor(QPalette::Text, Text);
  P.setColor(QPalette::Button, Window);
  P.setColor(QPalette::ButtonText, Text);
  P.setColor(QPalette::BrightText, QColor(255, 80, 80));
  P.setColor(QPalette::Light, QColor(70, 70, 74));
  P.setColor(QPalette::Midlight, QColor(60, 60, 64));
  P.setColor(QPalette::Mid, QColor(40, 40, 42));
  P.setColor(QPalette::Dark, QColor(20, 20, 20));
  P.setColor(QPalette::Shadow, Qt::black);
  P.setColor(QPalette::Highlight, QColor(38, 79, 120));
  P.setColor(QPalette::HighlightedText, Qt::white);
  P.setColor(QPalette::Link, QColor(110, 170, 255));
  P.setColor(QPalette::LinkVisited, QColor(180, 140, 255));
  // This has to follow the calls above: setColor without a group sets the role in all groups,
  // Disabled included, so done earlier the grey would be overwritten by the normal text colour.
  for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    P.setColor(QPalette::Disabled, Role, Disabled);
  return P;
}

QPalette LightPalette()
{
  // Built from a button colour alone, the palette derives the remaining roles from it; the calls
  // below replace just those that should not follow the grey.
  QPalette P(QColor(240, 240, 240));
  P.setColor(QPalette::Base, Qt::white);
  P.setColor(QPalette::Text, Qt::black);
  P.setColor(QPalette::WindowText, Qt::black);
  P.setColor(QPalette::Highlight, QColor(0, 120, 215));
  P.setColor(QPalette::HighlightedText, Qt::white);
  return P;
}

} // namespace

namespace Options {

// With nothing stored the answer is FollowConversation, which is not a language id but the choice
// to go by the conversation's own text.
int NewTextLanguage()
{
  return TSettings::Value(NewTextLanguageKey, FollowConversation).toInt();
}

void SetNewTextLanguage(int LanguageId)
{
  TSettings::SetValue(NewTextLanguageKey, LanguageId);
}

QFont TreeFont(const QFont& Default)
{
  return FontOf(TreeFontKey, TreeSizeKey, Default);
}

QFont PanelFont(const QFont& Default)
{
  return FontOf(PanelFontKey, PanelSizeKey, Default);
}

TTheme Theme()
{
  const int Value = TSettings::Value(ThemeKey, thSystem).toInt();
  // The stored number is checked before the cast, so a value that is no known theme gives thSystem
  // and callers can rely on one of the three.
  return Value == thLight || Value == thDark ? static_cast<TTheme>(Value) : thSystem;
}

void ApplyTheme(TTheme Theme)
{
  // The copy must be taken before setPalette runs for the first time. Taken later it would hold
  // the dark or light palette, and going back to thSystem would change nothing.
  if (!SystemPalette())
    SystemPalette() = QApplication::palette();
  QApplication::setPalette(Theme == thDark    ? DarkPalette()
                           : Theme == thLight ? LightPalette()
                                              : *SystemPalette());
}

bool ReopenLastFiles()
{
  return TSettings::Value(ReopenKey, false).toBool();
}

QStringList LastOpenFiles()
{
  return TSettings::Value(OpenFilesKey).toStringList();
}

void KeepOpenFiles(const QStringList& FileNames)
{
  TSettings::SetValue(OpenFilesKey, FileNames);
}

// Kept apart from LastOpenFiles: files still listed here at the next start are taken for those of
// a session that did not close properly.
QStringList SessionFiles()
{
  return TSettings::Value(RunningKey).toStringList();
}

void KeepSessionFiles(const QStringList& FileNames)
{
  TSettings::SetValue(RunningKey, FileNames);
}

QStringList FilesToReopen(QWidget* Window)
{
  const QStringList LeftOpen = SessionFiles();
  // Emptied once the list has been read and before the question is asked, so whatever the answer,
  // the same files are not offered again at a later start.
  KeepSessionFiles({});
  return FilesToReopen(Window, LeftOpen, {});
}

// Files left open by a broken session come first, and only if the user agrees; otherwise the
// option for the last files decides. Covered names are left out of both lists. With a.dlg and
// b.dlg left open, b.dlg since deleted and a.dlg covered, nothing remains and no question is
// asked.
QStringList FilesToReopen(QWidget* Window, const QStringList& LeftOpen, const QStringList& Covered)
{
  QStringList Restored;
  // Compared as absolute paths, so that a relative and a full name of one file match. The names
  // handed back keep the form they came in.
  for (const QString& Name : Covered)
    Restored << QFileInfo(Name).absoluteFilePath();
  const auto Existing = [&Restored](const QStringList& Names) {
    QStringList Files;
    for (const QString& Name : Names)
      if (QFileInfo(Name).isFile() && !Restored.contains(QFileInfo(Name).absoluteFilePath()))
        Files << Name;
    return Files;
  };
  const QStringList Left = Existing(LeftOpen);
  if (!Left.isEmpty() &&
      AskYesNo(Window, QCoreApplication::translate("Options", "Murmelo did not close properly last time. "
                                                              "Reopen the files that were open then?")))
    return Left;
  // Answering No to the question ends up here too, so the last files may still open when that
  // option is on.
  return ReopenLastFiles() ? Existing(LastOpenFiles()) : QStringList();
}

// Drops a name only when three things hold: it ends like a conversation, the file exists, and it
// is covered. A missing talk.dlg stays in the list, and so does a covered notes.txt. The order of
// the names is kept.
QStringList FilesToOpen(const QStringList& Named, const QStringList& Covered)
{
  QStringList Restored;
  for (const QString& Name : Covered)
    Restored << QFileInfo(Name).absoluteFilePath();
  QStringList Files;
  for (const QString& Name : Named) {
    const QFileInfo Info(Name);
    const bool Conversation = Info.fileName().endsWith(QStringLiteral(".dlg"), Qt::CaseInsensitive) ||
                              Info.fileName().endsWith(QStringLiteral(".dlg.json"), Qt::CaseInsensitive);
    if (!Conversation || !Info.isFile() || !Restored.contains(Info.absoluteFilePath()))
      Files << Name;
  }
  return Files;
}

QString GameFolder()
{
  return TSettings::Value(GameFolderKey).toString();
}

QString UserFolder()
{
  return TSettings::Value(UserFolderKey).toString();
}

} // namespace Options

TfmOptions::TfmOptions(QWidget* Owner) : QDialog(Owner)
{
  setObjectName(QStringLiteral("fmOptions"));
  setWindowTitle(tr("Options"));

  cbNewTextLanguage = new QComboBox(this);
  cbNewTextLanguage->setObjectName(QStringLiteral("cbNewTextLanguage"));
  cbNewTextLanguage->addItem(tr("The language of the conversation's first text"),
                             Options::FollowConversation);
  for (const TLanguage& Language : TLangName)
    cbNewTextLanguage->addItem(tr(Language.Name), Language.LangId);

  // The two pointers come in by reference, so the new controls land in the dialog's own fields.
  // ShowOptions and the connections below use those, and so need these rows made first.
  auto FontRow = [this](const char* FontName, QFontComboBox*& Family, const char* SizeName, QSpinBox*& Size) {
    Family = new QFontComboBox(this);
    Family->setObjectName(QString::fromLatin1(FontName));
    Size = new QSpinBox(this);
    Size->setObjectName(QString::fromLatin1(SizeName));
    Size->setRange(6, 36);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Family, 1);
    Row->addWidget(Size);
    return Row;
  };
  QHBoxLayout* TreeRow = FontRow("cbTreeFont", cbTreeFont, "seTreeSize", seTreeSize);
  QHBoxLayout* PanelRow = FontRow("cbPanelFont", cbPanelFont, "sePanelSize", sePanelSize);

  cbTheme = new QComboBox(this);
  cbTheme->setObjectName(QStringLiteral("cbTheme"));
  cbTheme->addItem(tr("Follow the system"), thSystem);
  cbTheme->addItem(tr("Light"), thLight);
  cbTheme->addItem(tr("Dark"), thDark);

  ckReopenLast = new QCheckBox(tr("&Reopen the last files at start"), this);
  ckReopenLast->setObjectName(QStringLiteral("ckReopenLast"));

  edGameFolder = new QLineEdit(this);
  edGameFolder->setObjectName(QStringLiteral("edGameFolder"));
  edGameFolder->setPlaceholderText(tr("Where the game is installed"));
  btGameFolder = new QPushButton(tr("..."), this);
  btGameFolder->setObjectName(QStringLiteral("btGameFolder"));
  auto* GameRow = new QHBoxLayout;
  GameRow->addWidget(edGameFolder, 1);
  GameRow->addWidget(btGameFolder);
  edUserFolder = new QLineEdit(this);
  edUserFolder->setObjectName(QStringLiteral("edUserFolder"));
  edUserFolder->setPlaceholderText(tr("Where the game keeps your modules and talk tables"));
  btUserFolder = new QPushButton(tr("..."), this);
  btUserFolder->setObjectName(QStringLiteral("btUserFolder"));
  auto* UserRow = new QHBoxLayout;
  UserRow->addWidget(edUserFolder, 1);
  UserRow->addWidget(btUserFolder);

  auto* Form = new QFormLayout;
  Form->addRow(tr("New lines' &language:"), cbNewTextLanguage);
  // A row of several controls takes its label's key for its first one.
  const auto Labelled = [this](const QString& Text, QWidget* Buddy) {
    auto* Label = new QLabel(Text, this);
    // QFormLayout sets the buddy itself when a row's field is a widget, but not when it is a
    // layout.
    Label->setBuddy(Buddy);
    return Label;
  };
  Form->addRow(Labelled(tr("&Tree font:"), cbTreeFont), TreeRow);
  Form->addRow(Labelled(tr("&Panel font:"), cbPanelFont), PanelRow);
  Form->addRow(tr("T&heme:"), cbTheme);
  Form->addRow(QString(), ckReopenLast);
  Form->addRow(Labelled(tr("&Game folder:"), edGameFolder), GameRow);
  Form->addRow(Labelled(tr("&User folder:"), edUserFolder), UserRow);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  btClose = Buttons->button(QDialogButtonBox::Close);
  btClose->setObjectName(QStringLiteral("btClose"));
  // The Close button has the reject role. It ends in accept because the changes are already stored
  // and there is nothing to discard.
  connect(Buttons, &QDialogButtonBox::rejected, this, Guarded([this] { accept(); }));

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Form);
  Layout->addStretch(1);
  Layout->addWidget(Buttons);

  // Must stay ahead of the connections. With them in place, filling the tree's font would call
  // KeepFonts while the panel's boxes still held their initial values, and store those over the
  // user's choice.
  ShowOptions();

  connect(cbNewTextLanguage, &QComboBox::currentIndexChanged, this, Guarded([this] {
            Options::SetNewTextLanguage(cbNewTextLanguage->currentData().toInt());
            Q_EMIT OptionsChanged();
          }));
  for (QFontComboBox* Family : {cbTreeFont, cbPanelFont})
    connect(Family, &QFontComboBox::currentFontChanged, this, Guarded([this] { KeepFonts(); }));
  for (QSpinBox* Size : {seTreeSize, sePanelSize})
    connect(Size, &QSpinBox::valueChanged, this, Guarded([this] { KeepFonts(); }));
  connect(cbTheme, &QComboBox::currentIndexChanged, this, Guarded([this] {
            const auto Theme = static_cast<TTheme>(cbTheme->currentData().toInt());
            TSettings::SetValue(ThemeKey, static_cast<int>(Theme));
            // Applied before the signal, so that listeners already find the new palette.
            Options::ApplyTheme(Theme);
            Q_EMIT OptionsChanged();
          }));
  connect(ckReopenLast, &QCheckBox::toggled, this, Guarded([this](bool Checked) {
            TSettings::SetValue(ReopenKey, Checked);
            Q_EMIT OptionsChanged();
          }));
  connect(edGameFolder, &QLineEdit::textChanged, this, Guarded([this](const QString& Folder) {
            TSettings::SetValue(GameFolderKey, Folder.trimmed());
            Q_EMIT OptionsChanged();
          }));
  connect(btGameFolder, &QPushButton::clicked, this, Guarded([this] { btGameFolderClick(); }));
  connect(edUserFolder, &QLineEdit::textChanged, this, Guarded([this](const QString& Folder) {
            TSettings::SetValue(UserFolderKey, Folder.trimmed());
            Q_EMIT OptionsChanged();
          }));
  connect(btUserFolder, &QPushButton::clicked, this, Guarded([this] { btUserFolderClick(); }));
}

void TfmOptions::ShowOptions()
{
  const int Language = Options::NewTextLanguage();
  const int At = cbNewTextLanguage->findData(Language);
  // A stored language the list does not have gives -1 from findData, and the first entry,
  // following the conversation, is shown.
  cbNewTextLanguage->setCurrentIndex(At < 0 ? 0 : At);
  const QFont Tree = Options::TreeFont(QApplication::font());
  cbTreeFont->setCurrentFont(Tree);
  // A font sized in pixels reports a point size of -1, hence the 9. The box also holds values to 6
  // through 36, so a stored 48 shows as 36.
  seTreeSize->setValue(Tree.pointSize() > 0 ? Tree.pointSize() : 9);
  const QFont Panel = Options::PanelFont(QApplication::font());
  cbPanelFont->setCurrentFont(Panel);
  sePanelSize->setValue(Panel.pointSize() > 0 ? Panel.pointSize() : 9);
  cbTheme->setCurrentIndex(cbTheme->findData(static_cast<int>(Options::Theme())));
  ckReopenLast->setChecked(Options::ReopenLastFiles());
  edGameFolder->setText(Options::GameFolder());
  edUserFolder->setText(Options::UserFolder());
}

// Writes all four values whichever control changed. After the first change to the tree's font the
// panel's font is stored as well, and no longer comes from the default given to PanelFont.
void TfmOptions::KeepFonts()
{
  TSettings::SetValue(TreeFontKey, cbTreeFont->currentFont().family());
  TSettings::SetValue(TreeSizeKey, seTreeSize->value());
  TSettings::SetValue(PanelFontKey, cbPanelFont->currentFont().family());
  TSettings::SetValue(PanelSizeKey, sePanelSize->value());
  Q_EMIT OptionsChanged();
}

void TfmOptions::btGameFolderClick()
{
  const QString Folder = Dialogs().FolderName(this, tr("The game's folder"), edGameFolder->text());
  // An empty name leaves the field as it is. Otherwise setText fires textChanged, whose handler
  // stores the folder, so nothing is written here.
  if (!Folder.isEmpty())
    edGameFolder->setText(Folder);
}

void TfmOptions::btUserFolderClick()
{
  const QString Folder = Dialogs().FolderName(this, tr("Your folder of the game"), edUserFolder->text());
  if (!Folder.isEmpty())
    edUserFolder->setText(Folder);
}
