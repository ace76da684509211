#include "Form_Wiz.h"

#include <QMenu>
#include <QToolButton>

#include "Class_Dialogs.h"
#include "Class_Settings.h"
#include "Class_SourceFolder.h"
#include "Header_DocumentTexts.h"
#include "Header_Guarded.h"
#include "Header_WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int TrimWidth = 64;
constexpr int ClientWidth = 400;
constexpr int ClientHeight = 300;
const QString DlgExtension = QStringLiteral(".dlg");
const QString SortByNameKey = QStringLiteral("Wizard/SortByName");

// Lets into the name box only what a dialog's name may hold: a capital
// letter becomes its small one, anything else is refused as it is typed (the
// box then says why), so a name never turns into something else on saving.
// A ".dlg" typed after the name is let in on its way: complete, the box
// drops it.
class TResNameValidator : public QValidator
{
public:
  using QValidator::QValidator;

  State validate(QString& Input, int&) const override
  {
    if (Input.size() > static_cast<qsizetype>(ResRefLength))
      return Invalid;
    for (QChar& C : Input)
      if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
        C = QChar(C.unicode() - 'A' + 'a');
    qsizetype NameEnd = Input.size();
    if (const qsizetype Dot = Input.lastIndexOf(QLatin1Char('.')); Dot >= 0) {
      if (!DlgExtension.startsWith(QStringView(Input).mid(Dot)))
        return Invalid;
      NameEnd = Dot;
    }
    for (qsizetype i = 0; i < NameEnd; ++i) {
      const char16_t C = Input[i].unicode();
      if (C > 0x7F || !IsResourceNameChar(static_cast<char>(C)))
        return Invalid;
    }
    return NameEnd == 0 || NameEnd < Input.size() ? Intermediate : Acceptable;
  }
};

bool IsResourceNameText(const QString& Text)
{
  for (const QChar C : Text)
    if (C.unicode() > 0x7F)
      return false;
  return IsResourceName(Text.toLatin1().toStdString());
}

QString WithoutFirstDlg(QString Name)
{
  const qsizetype At = Name.indexOf(DlgExtension);
  if (At >= 0)
    Name.remove(At, DlgExtension.size());
  return Name;
}

// A side picture, drawn from its SVG at the screen's pixel density once and
// kept in the pixmap cache for the wizards after.
QLabel* MakeTrim(QWidget* Parent, const char* Name, const QString& Resource)
{
  auto* Picture = new QLabel(Parent);
  Picture->setObjectName(QString::fromLatin1(Name));
  const qreal Ratio = Parent->devicePixelRatioF();
  const QString Key = Resource + QLatin1Char('@') + QString::number(Ratio);
  QPixmap Drawn;
  if (!QPixmapCache::find(Key, &Drawn)) {
    QImage Image(QSize(TrimWidth, ClientHeight) * Ratio, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QSvgRenderer Renderer(Resource);
    QPainter Painter(&Image);
    Renderer.render(&Painter);
    Painter.end();
    Image.setDevicePixelRatio(Ratio);
    Drawn = QPixmap::fromImage(Image);
    QPixmapCache::insert(Key, Drawn);
  }
  Picture->setPixmap(Drawn);
  Picture->setFixedSize(TrimWidth, ClientHeight);
  return Picture;
}

QRadioButton* MakeChoice(QWidget* Parent, const char* Name, const char* Caption)
{
  auto* Choice = new QRadioButton(TfmWiz::tr(Caption), Parent);
  Choice->setObjectName(QString::fromLatin1(Name));
  QFont Bold(QStringLiteral("Tahoma"), 10);
  Bold.setBold(true);
  Choice->setFont(Bold);
  return Choice;
}

QLabel* MakeExplanation(QWidget* Parent, const char* Text)
{
  auto* Label = new QLabel(TfmWiz::tr(Text), Parent);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return Label;
}

// Selections of the name lists stay visible while the focus is elsewhere.
void KeepSelectionVisible(QWidget* Control)
{
  QPalette Colours = Control->palette();
  for (QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
    Colours.setColor(QPalette::Inactive, Role, Colours.color(QPalette::Active, Role));
  Control->setPalette(Colours);
}

// A list of names in the classic list style: short items in columns, filled
// top to bottom and then left to right.
QListWidget* MakeNameList(QWidget* Parent, const char* Name, QAbstractItemView::SelectionMode Mode)
{
  auto* List = new QListWidget(Parent);
  List->setObjectName(QString::fromLatin1(Name));
  List->setViewMode(QListView::ListMode);
  List->setFlow(QListView::TopToBottom);
  List->setWrapping(true);
  List->setResizeMode(QListView::Adjust);
  List->setSelectionMode(Mode);
  KeepSelectionVisible(List);
  return List;
}

// A radio button of a choice page with the label that explains it.
struct TChoice
{
  const char* Name;
  const char* Caption;
  const char* Text;
};

const TChoice OpenModChoice = {
    "rbOpenMod", "Open a DLG in a module / ERF / HAK...",
    "If the dialog you want to open is in a module (you normally edit it using the Toolset), or an ERF or a "
    "HAK, use this option."};
const TChoice OpenDlgChoice = {
    "rbOpenDlg", "Open a DLG file",
    "If the dialog you want to open has been exported to a DLG file, use this option."};
const TChoice OpenFolderChoice = {
    "rbOpenFolder", "Open a DLG in a module source folder...",
    "If the module is kept as one file for each resource (dlg/, nss/, jrl/), use this option."};
const TChoice SaveModChoice = {"rbSaveMod", "Save into a module / ERF / HAK...",
                               "Package the DLG back into its original module, or into a new module. You can "
                               "also put the dialog into an "
                               "ERF or HAK, for Import/Export and sharing with others."};
const TChoice SaveDlgChoice = {"rbSaveDlg", "Save as a DLG file",
                               "The dialog will be saved as a (standalone) DLG file. This option will be "
                               "useful if you're working out of "
                               "the temp directory for a module you have open in the Toolset."};

// A page of two choices (three with Third), the first checked.
QWidget* MakeChoicePage(QWidget* Parent, const char* Name, const TChoice& FirstChoice, QRadioButton*& First,
                        const TChoice& SecondChoice, QRadioButton*& Second, const TChoice* ThirdChoice = nullptr,
                        QRadioButton** Third = nullptr)
{
  auto* Page = new QWidget(Parent);
  Page->setObjectName(QString::fromLatin1(Name));
  First = MakeChoice(Page, FirstChoice.Name, FirstChoice.Caption);
  Second = MakeChoice(Page, SecondChoice.Name, SecondChoice.Caption);
  First->setChecked(true);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto AddChoice = [&](QRadioButton* Choice, const char* Text) {
    Layout->addWidget(Choice);
    auto* Explanation = MakeExplanation(Page, Text);
    Explanation->setContentsMargins(22, 0, 0, 0);
    Layout->addWidget(Explanation);
  };
  AddChoice(First, FirstChoice.Text);
  Layout->addSpacing(12);
  AddChoice(Second, SecondChoice.Text);
  if (ThirdChoice && Third) {
    *Third = MakeChoice(Page, ThirdChoice->Name, ThirdChoice->Caption);
    Layout->addSpacing(12);
    AddChoice(*Third, ThirdChoice->Text);
  }
  Layout->addStretch(1);
  return Page;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const char* Caption)
{
  auto* Button = new QPushButton(TfmWiz::tr(Caption), Parent);
  Button->setObjectName(QString::fromLatin1(Name));
  return Button;
}

} // namespace

TfmWiz::TfmWiz(QWidget* Owner) : QDialog(Owner)
{
  setObjectName(QStringLiteral("fmWiz"));
  setWindowTitle(tr("Yet another wizard"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(ClientWidth, ClientHeight);

  pnTrim = new QWidget(this);
  pnTrim->setObjectName(QStringLiteral("pnTrim"));
  pnTrim->setFixedSize(TrimWidth, ClientHeight);
  FTrimLayout = new QStackedLayout(pnTrim);
  FTrimLayout->setStackingMode(QStackedLayout::StackAll);
  imgTrim01 = MakeTrim(pnTrim, "imgTrim01", QStringLiteral(":/wizard/trim01.svg"));
  imgTrim02 = MakeTrim(pnTrim, "imgTrim02", QStringLiteral(":/wizard/trim02.svg"));
  imgTrim03 = MakeTrim(pnTrim, "imgTrim03", QStringLiteral(":/wizard/trim03.svg"));
  imgTrim04 = MakeTrim(pnTrim, "imgTrim04", QStringLiteral(":/wizard/trim04.svg"));
  for (QLabel* Picture : {imgTrim01, imgTrim02, imgTrim03, imgTrim04})
    FTrimLayout->addWidget(Picture);

  pnArea = new QWidget(this);
  pnArea->setObjectName(QStringLiteral("pnArea"));
  jpcWiz = new QStackedWidget(pnArea);
  jpcWiz->setObjectName(QStringLiteral("jpcWiz"));
  tsOpen = MakeChoicePage(jpcWiz, "tsOpen", OpenModChoice, rbOpenMod, OpenDlgChoice, rbOpenDlg, &OpenFolderChoice,
                          &rbOpenFolder);
  btRecent = new QToolButton(tsOpen);
  btRecent->setObjectName(QStringLiteral("btRecent"));
  btRecent->setText(tr("&Recent"));
  btRecent->setPopupMode(QToolButton::InstantPopup);
  btRecent->setMenu(new QMenu(btRecent));
  // Filled when it opens, so that it names what was opened since the wizard began.
  connect(btRecent->menu(), &QMenu::aboutToShow, this, Guarded(this, &TfmWiz::FillRecent));
  connect(btRecent->menu(), &QMenu::triggered, this, Guarded(this, &TfmWiz::OpenRecent));
  FillRecent();
  static_cast<QBoxLayout*>(tsOpen->layout())->addWidget(btRecent, 0, Qt::AlignLeft);
  tsPickOpen = CreatePickOpenPage();
  tsSave = MakeChoicePage(jpcWiz, "tsSave", SaveModChoice, rbSaveMod, SaveDlgChoice, rbSaveDlg);
  tsPickSave = CreatePickSavePage();
  for (QWidget* Page : {tsOpen, tsPickOpen, tsSave, tsPickSave})
    jpcWiz->addWidget(Page);

  pbProgress = new QProgressBar(pnArea);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setTextVisible(false);
  pbProgress->setFixedWidth(64);
  // The bar keeps its place while hidden, so that it can be painted at once
  // while a container is read, before any layout pass could run.
  QSizePolicy KeepPlace = pbProgress->sizePolicy();
  KeepPlace.setRetainSizeWhenHidden(true);
  pbProgress->setSizePolicy(KeepPlace);
  pbProgress->hide();
  btCancel = MakeButton(pnArea, "btCancel", "&Cancel");
  btBack = MakeButton(pnArea, "btBack", "< &Back");
  btNext = MakeButton(pnArea, "btNext", "&Next >");
  btBack->setEnabled(false);
  // Enter from the list or a choice goes on; without a default the dialog
  // takes its first button, Cancel.
  btNext->setDefault(true);

  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(pbProgress);
  Buttons->addStretch(1);
  Buttons->addWidget(btCancel);
  Buttons->addWidget(btBack);
  Buttons->addWidget(btNext);
  auto* AreaLayout = new QVBoxLayout(pnArea);
  AreaLayout->setContentsMargins(10, 10, 10, 10);
  AreaLayout->addWidget(jpcWiz, 1);
  auto* Rule = new QFrame(pnArea);
  Rule->setFrameShape(QFrame::HLine);
  Rule->setFrameShadow(QFrame::Sunken);
  AreaLayout->addWidget(Rule);
  AreaLayout->addLayout(Buttons);

  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(pnTrim);
  Layout->addWidget(pnArea, 1);

  connect(btCancel, &QPushButton::clicked, this, Guarded([this] { reject(); }));
  connect(btBack, &QPushButton::clicked, this, Guarded(this, &TfmWiz::btBackClick));
  connect(btNext, &QPushButton::clicked, this, Guarded(this, &TfmWiz::btNextClick));
  connect(leResName, &QLineEdit::textChanged, this, Guarded(this, &TfmWiz::leResNameChange));
  connect(leResName, &QLineEdit::inputRejected, this, Guarded([this] { lbResNameHint->show(); }));
  connect(lvPickSave, &QListWidget::itemSelectionChanged, this, Guarded(this, &TfmWiz::lvPickSaveSelectItem));
  connect(edPickFilter, &QLineEdit::textChanged, this, Guarded(this, &TfmWiz::edPickFilterChange));
  connect(cbSortByName, &QCheckBox::toggled, this, Guarded(this, &TfmWiz::cbSortByNameClick));
  leResName->installEventFilter(this);
  edPickFilter->installEventFilter(this);

  btNext->setFocus();
  FormCreate();
}

// The opener goes with the wizard unless a command has taken it over.
TfmWiz::~TfmWiz() = default;

QWidget* TfmWiz::CreatePickOpenPage()
{
  auto* Page = new QWidget(jpcWiz);
  Page->setObjectName(QStringLiteral("tsPickOpen"));
  lvPickOpen = MakeNameList(Page, "lvPickOpen", QAbstractItemView::ExtendedSelection);
  edPickFilter = new QLineEdit(Page);
  edPickFilter->setObjectName(QStringLiteral("edPickFilter"));
  edPickFilter->setPlaceholderText(tr("Filter"));
  edPickFilter->setClearButtonEnabled(true);
  // The sorting applies to both name lists; it lives on this page, the one
  // where a long list is searched.
  cbSortByName = new QCheckBox(tr("Sort by &name"), Page);
  cbSortByName->setObjectName(QStringLiteral("cbSortByName"));
  cbSortByName->setChecked(TSettings::Value(SortByNameKey, false).toBool());
  auto* FilterRow = new QHBoxLayout;
  FilterRow->addWidget(edPickFilter, 1);
  FilterRow->addWidget(cbSortByName);
  lbLeftOut = MakeExplanation(Page, "");
  lbLeftOut->setObjectName(QStringLiteral("lbLeftOut"));
  lbLeftOut->hide();
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(MakeExplanation(Page, "Select which dialog(s) to open. Hold down the Ctrl key to select "
                                          "multiple dialogs, or use Ctrl+A to select all."));
  Layout->addLayout(FilterRow);
  Layout->addWidget(lvPickOpen, 1);
  Layout->addWidget(lbLeftOut);
  return Page;
}

QWidget* TfmWiz::CreatePickSavePage()
{
  auto* Page = new QWidget(jpcWiz);
  Page->setObjectName(QStringLiteral("tsPickSave"));
  leResName = new QLineEdit(Page);
  leResName->setObjectName(QStringLiteral("leResName"));
  leResName->setMaxLength(static_cast<int>(ResRefLength));
  leResName->setValidator(new TResNameValidator(leResName));
  lbResNameHint = new QLabel(Page);
  lbResNameHint->setObjectName(QStringLiteral("lbResNameHint"));
  lbResNameHint->setText(tr("A dialog's name holds only the letters a to z, digits and "
                            "underscores, %1 at most.")
                             .arg(ResRefLength));
  lbResNameHint->setWordWrap(true);
  lbResNameHint->hide();
  auto* Caption = new QLabel(tr("Dialog name:"), Page);
  Caption->setBuddy(leResName);
  lvPickSave = MakeNameList(Page, "lvPickSave", QAbstractItemView::SingleSelection);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(MakeExplanation(Page, "Choose a name for the dialog. You can either type it in (16 "
                                          "character limit), or select an existing dialog name."));
  Layout->addSpacing(4);
  Layout->addWidget(Caption);
  Layout->addWidget(leResName);
  Layout->addWidget(lbResNameHint);
  Layout->addWidget(lvPickSave, 1);
  return Page;
}

void TfmWiz::FormCreate()
{
  QLabel* const Pictures[] = {imgTrim01, imgTrim02, imgTrim03, imgTrim04};
  FTrimLayout->setCurrentWidget(Pictures[std::rand() % 4]);
}

void TfmWiz::StartOpen()
{
  GotoPage(piOpen, false);
}

void TfmWiz::StartSave(const QString& ResName, const QString& SavedFrom)
{
  GotoPage(piSave, false);
  leResName->setText(ResName);
  FSavedFrom = SavedFrom;
}

QString TfmWiz::SaveStart(bool AsDlg) const
{
  // A new document, named without a folder, starts where the last save of
  // its kind went.
  if (FSavedFrom.isEmpty() || QFileInfo(FSavedFrom).isRelative())
    return TSettings::LastFolder(AsDlg ? QStringLiteral("save-dlg") : QStringLiteral("save-module"));
  const QFileInfo From(FSavedFrom);
  const bool FromDlg = From.suffix().compare(QStringLiteral("dlg"), Qt::CaseInsensitive) == 0 ||
                       From.completeSuffix().endsWith(QStringLiteral("dlg.json"), Qt::CaseInsensitive);
  if (AsDlg == FromDlg)
    return FSavedFrom;
  // A dialog of a container is exported beside it under its own name; a
  // standalone dialog is put into a container of its folder.
  if (AsDlg && !leResName->text().isEmpty())
    return From.dir().filePath(leResName->text() + QStringLiteral(".dlg"));
  return From.absolutePath();
}

bool TfmWiz::StartPick(const QString& FileName)
{
  GotoPage(piOpen, false);
  if (QFileInfo(FileName).isDir()) {
    OpenSourceFolder(FileName);
    return true;
  }
  FFileName = FileName;
  if (!OpenChosenFile())
    return false;
  if (FFile->IsGff())
    accept();
  else {
    GotoPage(piPickOpen, true);
    btNext->setEnabled(true);
    btBack->setEnabled(true);
  }
  return true;
}

void TfmWiz::GotoPage(int Index, bool Finish)
{
  jpcWiz->setCurrentIndex(Index);
  if (Finish)
    btNext->setText(tr("&Finish"));
  if (Index == piPickOpen)
    tsPickOpenShow();
  else if (Index == piPickSave)
    tsPickSaveShow();
  // On the name pages the keys go to the names at once: typing in the list
  // finds a name, in the box it replaces the one offered; Enter finishes.
  if (Index == piPickOpen) {
    lvPickOpen->setFocus();
  } else if (Index == piPickSave) {
    leResName->setFocus();
    leResName->selectAll();
  } else {
    btNext->setFocus();
  }
}

int TfmWiz::CurrentPage() const
{
  return jpcWiz->currentIndex();
}

QStringList TfmWiz::SelectedNames() const
{
  QStringList Names;
  // A name the filter hides is not opened, even when Ctrl+A took it along.
  for (int i = 0; i < lvPickOpen->count(); ++i)
    if (lvPickOpen->item(i)->isSelected() && !lvPickOpen->item(i)->isHidden())
      Names << lvPickOpen->item(i)->text();
  return Names;
}

bool TfmWiz::SaveAsDlg() const
{
  return rbSaveDlg->isChecked();
}

QString TfmWiz::ResName() const
{
  return leResName->text();
}

void TfmWiz::btNextClick()
{
  switch (CurrentPage()) {
  case piOpen: {
    if (rbOpenFolder->isChecked()) {
      const QString Folder = Dialogs().FolderName(this, QString(), TSettings::LastFolder(QStringLiteral("open")));
      if (Folder.isEmpty())
        return;
      // The next choice starts beside this folder, among its siblings.
      TSettings::KeepFolderOf(QStringLiteral("open"), Folder);
      OpenSourceFolder(Folder);
      return;
    }
    const QString Chosen =
        Dialogs().OpenFileName(this, QString(), TSettings::LastFolder(QStringLiteral("open")),
                               QString::fromLatin1(rbOpenMod->isChecked() ? OpenModFilter : OpenDlgFilter));
    if (Chosen.isEmpty())
      return;
    TSettings::KeepFolderOf(QStringLiteral("open"), Chosen);
    OpenNamedFile(Chosen);
    return;
  }
  case piPickOpen:
    accept();
    return;
  case piSave: {
    if (rbSaveDlg->isChecked()) {
      const QString Chosen =
          Dialogs().SaveFileName(this, QString(), SaveStart(true), QString::fromLatin1(SaveDlgFilter));
      if (Chosen.isEmpty())
        return;
      TSettings::KeepFolderOf(QStringLiteral("save-dlg"), Chosen);
      FFileName = Chosen;
      accept();
      return;
    }
    const QString Chosen =
        Dialogs().SaveFileName(this, QString(), SaveStart(false), QString::fromLatin1(SaveModFilter), false);
    if (Chosen.isEmpty())
      return;
    TSettings::KeepFolderOf(QStringLiteral("save-module"), Chosen);
    FFileName = Chosen;
    if (!QFileInfo::exists(Chosen)) {
      if (!StartNewContainer())
        return;
    } else if (!OpenChosenFile() || !FFile->IsContainer()) {
      FFile.reset();
      ShowOpenError();
      return;
    }
    GotoPage(piPickSave, true);
    btBack->setEnabled(true);
    return;
  }
  case piPickSave:
    if (!lvPickSave->selectedItems().isEmpty() &&
        !AskYesNo(this, tr("Overwrite the existing dialog?")))
      return;
    FResList.reset();
    accept();
    return;
  }
}

void TfmWiz::btBackClick()
{
  if (CurrentPage() == piPickOpen) {
    FSourceFolder.clear();
    FFolderFiles.clear();
    GotoPage(piOpen, false);
  } else if (CurrentPage() == piPickSave) {
    GotoPage(piSave, false);
  }
  btNext->setText(tr("&Next >"));
  btNext->setEnabled(true);
  btBack->setEnabled(CurrentPage() != piOpen && CurrentPage() != piSave);
}

void TfmWiz::tsPickOpenShow()
{
  if (!FFile && FSourceFolder.isEmpty())
    return;
  TWaitCursor Wait;
  ListDialogs();
  FillNameList(lvPickOpen);
  edPickFilterChange();
  // The list holds only what could be read: the user hears of the rest now,
  // not first when a save over the file is refused for it.
  const QString LeftOut = DocumentTexts::LeftOut(FFile && FFile->Erf ? FFile->Erf->LeftOut() : 0);
  lbLeftOut->setText(LeftOut);
  lbLeftOut->setVisible(!LeftOut.isEmpty());
}

void TfmWiz::tsPickSaveShow()
{
  if (!FFile)
    return;
  TWaitCursor Wait;
  ListDialogs();
  {
    // Filling the list selects nothing, so nothing may reach the name box.
    const QSignalBlocker Quiet(lvPickSave);
    FillNameList(lvPickSave);
  }
  leResNameChange();
}

void TfmWiz::ListDialogs()
{
  FResList.emplace();
  if (!FSourceFolder.isEmpty()) {
    ListFolderDialogs();
    return;
  }
  if (!FFile || !FFile->Erf)
    return;
  // Resource names are bytes; Latin-1 gives every byte a character of its
  // own, so a caption turns back into the very name it came from.
  for (const std::string& Name : FFile->Erf->ListResources("*.dlg"))
    FResList->append(WithoutFirstDlg(QString::fromLatin1(Name.data(), static_cast<qsizetype>(Name.size()))));
}

void TfmWiz::leResNameChange()
{
  const QString Text = leResName->text();
  if (!Text.isEmpty()) {
    const QString Name = WithoutFirstDlg(Text.toLower());
    if (Name != Text)
      leResName->setText(Name);
  }
  // Only the name page needs a name; the first save page goes on without one
  // (a new or standalone dialog has none yet). A name from elsewhere (the
  // document's, or one picked from the list) may be none that can be saved.
  const bool Saveable = IsResourceNameText(leResName->text());
  if (CurrentPage() == piPickSave)
    btNext->setEnabled(Saveable);
  if (Saveable)
    lbResNameHint->hide();
  else if (!leResName->text().isEmpty())
    lbResNameHint->show();
  if (!FResList)
    return;
  const QString Name = leResName->text();
  int At = -1;
  for (int i = 0; i < lvPickSave->count() && At < 0; ++i)
    if (lvPickSave->item(i)->text().compare(Name, Qt::CaseInsensitive) == 0)
      At = i;
  if (At >= 0)
    lvPickSave->setCurrentRow(At, QItemSelectionModel::ClearAndSelect);
  else
    lvPickSave->clearSelection();
}

void TfmWiz::FillNameList(QListWidget* List)
{
  QStringList Names = FResList ? *FResList : QStringList();
  if (cbSortByName->isChecked())
    std::stable_sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
      return A.compare(B, Qt::CaseInsensitive) < 0;
    });
  List->clear();
  List->addItems(Names);
}

void TfmWiz::edPickFilterChange()
{
  const QString Filter = edPickFilter->text().trimmed();
  QListWidgetItem* FirstShown = nullptr;
  for (int i = 0; i < lvPickOpen->count(); ++i) {
    QListWidgetItem* Item = lvPickOpen->item(i);
    const bool Shown = Filter.isEmpty() || Item->text().contains(Filter, Qt::CaseInsensitive);
    Item->setHidden(!Shown);
    if (!Shown)
      Item->setSelected(false);
    else if (!FirstShown)
      FirstShown = Item;
  }
  // The list's cursor stays on a name that can be seen, so that the arrows
  // and Space work on what is shown.
  if (FirstShown && (!lvPickOpen->currentItem() || lvPickOpen->currentItem()->isHidden()))
    lvPickOpen->setCurrentItem(FirstShown, QItemSelectionModel::NoUpdate);
}

void TfmWiz::cbSortByNameClick()
{
  TSettings::SetValue(SortByNameKey, cbSortByName->isChecked());
  if (!FResList)
    return;
  // The selection survives the new order.
  const QStringList Selected = SelectedNames();
  FillNameList(lvPickOpen);
  for (int i = 0; i < lvPickOpen->count(); ++i)
    lvPickOpen->item(i)->setSelected(Selected.contains(lvPickOpen->item(i)->text()));
  edPickFilterChange();
  {
    const QSignalBlocker Quiet(lvPickSave);
    FillNameList(lvPickSave);
  }
  if (CurrentPage() == piPickSave)
    leResNameChange();
}

void TfmWiz::lvPickSaveSelectItem()
{
  const QList<QListWidgetItem*> Selected = lvPickSave->selectedItems();
  if (!Selected.isEmpty())
    leResName->setText(Selected.first()->text());
}

void TfmWiz::leResNameKeyPress()
{
  if (btNext->isEnabled())
    btNextClick();
}

bool TfmWiz::eventFilter(QObject* Watched, QEvent* Event)
{
  return RunGuarded(false, [&] {
    if (Watched == leResName && Event->type() == QEvent::KeyPress) {
      const int Key = static_cast<QKeyEvent*>(Event)->key();
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        leResNameKeyPress();
        return true;
      }
    }
    if (Watched == edPickFilter && Event->type() == QEvent::KeyPress) {
      const int Key = static_cast<QKeyEvent*>(Event)->key();
      if (Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_PageDown || Key == Qt::Key_PageUp) {
        lvPickOpen->setFocus();
        return true;
      }
    }
    return QDialog::eventFilter(Watched, Event);
  });
}

void TfmWiz::OpenSourceFolder(const QString& Folder)
{
  FFile.reset();
  FFileName = Folder;
  FSourceFolder = Folder;
  FOpenResult = rcOK;
  GotoPage(piPickOpen, true);
  btNext->setEnabled(true);
  btBack->setEnabled(true);
}

void TfmWiz::ListFolderDialogs()
{
  FFolderFiles.clear();
  const std::vector<std::string> Files = SourceFolderDialogList(QFile::encodeName(FSourceFolder).toStdString());
  // A conversation is named by its file name, form and all: "a.dlg" and
  // "a.dlg.json" may lie side by side. A name met both beside the sources
  // and in dlg/ is told apart by its folder.
  QStringList Names;
  QHash<QString, int> Uses;
  for (const std::string& File : Files) {
    Names << QFileInfo(QFile::decodeName(QByteArray::fromStdString(File))).fileName();
    ++Uses[Names.back()];
  }
  const QDir Folder(FSourceFolder);
  for (size_t i = 0; i < Files.size(); ++i) {
    const QString Path = QFile::decodeName(QByteArray::fromStdString(Files[i]));
    QString Caption = Names[static_cast<qsizetype>(i)];
    if (Uses.value(Caption) > 1)
      Caption = Folder.relativeFilePath(Path);
    FFolderFiles.insert(Caption, Path);
    FResList->append(Caption);
  }
}

QStringList TfmWiz::SelectedFiles() const
{
  QStringList Files;
  for (const QString& Name : SelectedNames())
    Files << FFolderFiles.value(Name);
  return Files;
}

bool TfmWiz::OpenChosenFile()
{
  FSourceFolder.clear();
  FFolderFiles.clear();
  repaint();
  TWaitCursor Wait;
  FFile.reset();
  FFile = std::make_unique<TKovaFile>();
  int Percent = -1;
  // A conversation of its own is read from its bytes by the document.
  FFile->BytesOnly = true;
  FOpenResult = FFile->Open(QFile::encodeName(FFileName).toStdString(), rmFull,
                            [this, &Percent](TObject*, int Stage, int Position, int Total, const std::string&) {
                              ShowProgress(Stage, Position, Total, Percent);
                            });
  pbProgress->hide();
  FJsonError = FFile->JsonError;
  if (!FFile->IsOpen) {
    FFile.reset();
    return false;
  }
  return true;
}

void TfmWiz::FillRecent()
{
  QMenu* Menu = btRecent->menu();
  Menu->clear();
  // The name is the action's data: its text would take an "&" for a key.
  for (const QString& Name : TSettings::RecentFiles())
    Menu->addAction(QString(Name).replace(QLatin1Char('&'), QStringLiteral("&&")))->setData(Name);
  btRecent->setEnabled(!Menu->isEmpty());
}

void TfmWiz::OpenRecent(QAction* Chosen)
{
  // As if the file dialog had named it.
  OpenNamedFile(Chosen->data().toString());
}

void TfmWiz::OpenNamedFile(const QString& FileName)
{
  if (QFileInfo(FileName).isDir()) {
    OpenSourceFolder(FileName);
    return;
  }
  FFileName = FileName;
  if (!OpenChosenFile()) {
    ShowOpenError();
    return;
  }
  // A standalone file needs no second page, whichever choice led to it.
  if (FFile->IsGff()) {
    accept();
    return;
  }
  GotoPage(piPickOpen, true);
  btNext->setEnabled(true);
  btBack->setEnabled(true);
}

bool TfmWiz::StartNewContainer()
{
  // The kind is what the name says; a saved game or a premium module is
  // never made from nothing.
  const QString Suffix = QFileInfo(FFileName).suffix().toLower();
  const char* Signature = Suffix == QLatin1String("mod")   ? "MOD "
                          : Suffix == QLatin1String("erf") ? "ERF "
                          : Suffix == QLatin1String("hak") ? "HAK "
                                                           : nullptr;
  if (!Signature) {
    FFile.reset();
    FOpenResult = rcNoFile;
    ShowOpenError();
    return false;
  }
  if (!AskYesNo(this, tr("Create the module %1?").arg(QFileInfo(FFileName).fileName())))
    return false;
  // Kept in memory until the dialog is saved into it: a wizard cancelled on
  // the name page leaves no empty container behind.
  FFile = TKovaFile::CreateNew(ftERF, QFile::encodeName(FFileName).toStdString());
  FFile->Erf->FileType = Signature;
  return true;
}

void TfmWiz::ShowProgress(int Stage, int Position, int Total, int& Percent)
{
  if (Stage != 1 || Total <= 0)
    return;
  pbProgress->setMaximum(Total);
  pbProgress->setValue(Position);
  if (pbProgress->isHidden())
    pbProgress->show();
  // Paint at once, without running the event loop under the reader; one
  // repaint a percent keeps a container of thousands of resources fast.
  const int Now = static_cast<int>(static_cast<int64_t>(Position) * 100 / Total);
  if (Now != Percent && isVisible())
    pbProgress->repaint();
  Percent = Now;
}

void TfmWiz::ShowOpenError()
{
  // A JSON file written by hand is mended by hand: the user is told where.
  if (FOpenResult == rcBadJson) {
    ShowError(this, tr("The file could not be opened: %1").arg(QString::fromStdString(FJsonError.Message())));
    return;
  }
  ShowError(this, QString::fromLatin1(OpenErrorText));
}
