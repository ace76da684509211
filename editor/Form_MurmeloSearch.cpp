// The window's side of finding and marking lines: the find bar, Find In
// Files and the Search page, the bookmarks, the highlight buttons and the
// token button. The work is in their own classes (Class_FindBar.h,
// Class_SearchPage.h, Class_Bookmarks.h, Class_Highlights.h,
// Class_TokenMenu.h); here they are made, bound to the documents and to the
// panel, which shows a match with its text selected.
#include "Form_Murmelo.h"

#include "Class_Bookmarks.h"
#include "Class_Dialogs.h"
#include "Class_DlgDocument.h"
#include "Class_DocumentManager.h"
#include "Class_FindBar.h"
#include "Class_Highlights.h"
#include "Class_SearchPage.h"
#include "Class_TokenMenu.h"
#include "Form_FindInFiles.h"
#include "Header_DocumentTexts.h"
#include "Header_Guarded.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// File names are carried as the platform's raw bytes in std::string, and Qt wants a QString both
// to look at the disk and to show them. StartFindInFiles goes the other way with
// QFile::encodeName.
QString DecodedName(const std::string& FileName)
{
  return QFile::decodeName(QByteArray::fromStdString(FileName));
}

// Whether two names are one file: the same file on disk, or the same name.
bool SameFile(const std::string& Left, const std::string& Right)
{
  // Equal bytes settle it without asking the disk, so a document whose name has no file behind it
  // still matches itself.
  if (Left == Right)
    return true;
  const QFileInfo A(DecodedName(Left)), B(DecodedName(Right));
  // Both files have to exist because canonicalFilePath is empty for a missing one, and two
  // different missing names would then compare equal.
  return A.exists() && B.exists() && A.canonicalFilePath() == B.canonicalFilePath();
}

bool SameResource(const std::string& Left, const std::string& Right)
{
  return CaptionText(Left).compare(CaptionText(Right), Qt::CaseInsensitive) == 0;
}

// A span of a field's text as a text box counts it: a box holds each line
// break as one character, the text may hold CR LF.
TTextSpan BoxSpan(const std::u16string& Text, TTextSpan Span)
{
  // Each CR LF pair is counted once, at its LF: before the span it moves the start back, inside
  // the span it shortens the length. In "a\r\nb\r\ncd" the span {3, 4} covers "b\r\nc"; one pair
  // lies before and one within, which gives {2, 3}, the same characters in the box's "a\nb\ncd". A
  // lone CR or LF changes nothing.
  int Before = 0, Within = 0;
  for (int32_t At = 1; At < static_cast<int32_t>(Text.size()) && At < Span.Start + Span.Length; ++At)
    if (Text[At - 1] == u'\r' && Text[At] == u'\n')
      ++(At <= Span.Start ? Before : Within);
  return {Span.Start - Before, Span.Length - Within};
}

// A selection stays visible while the focus is in the find bar.
void KeepSelectionShown(QWidget* Control)
{
  // Remade with the rest when the theme changes (see MakeOwnPalette).
  Control->setProperty("murmeloOwnPalette", 1);
  // Starts from the application's palette for this kind of control, not the control's own, so a
  // repeated call picks up the present colours and not those of an earlier call.
  QPalette Colours = QApplication::palette(Control);
  for (QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
    Colours.setColor(QPalette::Inactive, Role, Colours.color(QPalette::Active, Role));
  Control->setPalette(Colours);
}

} // namespace

void TfmMurmelo::ConnectSearchTools()
{
  FindBar = new TFindBar(tsData);
  if (auto* DataLayout = qobject_cast<QVBoxLayout*>(tsData->layout()))
    DataLayout->insertWidget(0, FindBar);
  // The bar gets a function and not a node, so it reads the selected line when it needs it and
  // holds no pointer that a later selection would outdate.
  FindBar->SetCurrentLine([this] { return CurNode(); });
  connect(FindBar, &TFindBar::Found, this, Guarded(this, &TfmMurmelo::ShowMatch));
  connect(FindBar, &TFindBar::Status, StatusText, &QLabel::setText);
  for (QWidget* Control : std::initializer_list<QWidget*>{edSpeaker, edSound, edQuest, cbActive, cbScript, meComments})
    KeepSelectionShown(Control);
  auto* FindPrevious = new QShortcut(QKeySequence(QStringLiteral("Shift+F3")), this);
  FindPrevious->setObjectName(QStringLiteral("scFindPrevious"));
  FindPrevious->setContext(Qt::WindowShortcut);
  // The changed signal reports later changes only, so the shortcut's first state has to be copied
  // by hand.
  FindPrevious->setEnabled(actFindNext->isEnabled());
  connect(actFindNext, &QAction::changed, FindPrevious,
          [this, FindPrevious] { FindPrevious->setEnabled(actFindNext->isEnabled()); });
  connect(FindPrevious, &QShortcut::activated, this, Guarded([this] { FindBar->FindNext(true); }));

  connect(SearchPage, &TSearchPage::HitActivated, this, Guarded(this, &TfmMurmelo::OpenSearchHit));

  FBookmarks = new TBookmarks(lvBookmarks, this);
  connect(FBookmarks, &TBookmarks::Activated, this,
          Guarded([this](TDlgDocument* Rec, TDlgTreeNode* Node) { ShowLine(*Rec, Node); }));

  FHighlights = new THighlights({tbtHiComm, tbtHiAct, tbtHiQuest, tbtHiAnim, tbtHiSnd}, this);
  // The tint is worked out when a row is drawn (see InstallRowLook), so a changed highlight only
  // needs a refresh, but in every open document and not just the current one. A document may have
  // no model yet.
  connect(FHighlights, &THighlights::Changed, this, Guarded([this] {
            for (int Index = 0; Index < Manager->Count(); ++Index)
              if (TDlgRec* Rec = Manager->Document(Index); Rec->Model)
                Rec->Model->RefreshLook();
          }));

  FTokenMenu = new TTokenMenu(meText, this);
  connect(FTokenMenu, &TTokenMenu::Inserting, this, Guarded([this] { SealLastStep(); }));
  connect(FTokenMenu, &TTokenMenu::Inserted, this, Guarded([this] { SealLastStep(); }));

  // After the window's own handlers: the document has its view and model.
  connect(Manager.get(), &TDocumentManager::DocumentCreated, this, Guarded([this](TDlgDocument& Rec) {
            InstallRowLook(Rec);
            FBookmarks->Attach(Rec);
          }));
  connect(Manager.get(), &TDocumentManager::DocumentClosing, this, Guarded([this](TDlgDocument& Rec) {
            FBookmarks->Detach(Rec);
            // The bar is bound to the current document only, so closing another one leaves its
            // search alone. For the current one the binding is dropped before the document goes.
            if (Manager->Current() == &Rec)
              FindBar->SetDocument(nullptr);
          }));
  connect(Manager.get(), &TDocumentManager::CurrentChanged, this,
          Guarded([this](TDlgDocument* Rec) { FindBar->SetDocument(Rec); }));
}

void TfmMurmelo::InstallRowLook(TDlgRec& Rec)
{
  if (!Rec.Model)
    return;
  // The model keeps this function, which holds Rec by reference: it must not be called once the
  // document is gone. Nothing is cached, so each call answers from the bookmarks and highlights as
  // they stand, and roles other than these two get an invalid QVariant.
  Rec.Model->SetRowLook([this, &Rec](const TDlgTreeNode& Node, int Role) -> QVariant {
    if (Role == TDlgTreeModel::BookmarkRole)
      return FBookmarks->IsMarked(Rec, &Node) ? QVariant(true) : QVariant();
    if (Role == Qt::BackgroundRole && Node.Data())
      if (const std::optional<QColor> Tint = FHighlights->Tint(*Node.Data()))
        return QBrush(*Tint);
    return QVariant();
  });
}

void TfmMurmelo::ShowLine(TDlgRec& Rec, TDlgTreeNode* Node)
{
  const int Index = Manager->IndexOf(&Rec);
  if (Index < 0)
    return;
  // The manager's index is used as the tab's index, so tabs and documents have to stay in the same
  // order.
  if (DocumentAt(-1) != &Rec)
    DlgTabs->Tabs()->setCurrentIndex(Index);
  // Checked again after the switch: SelectTreeNode works on the current document, and a node of
  // Rec must not be handed to another one.
  if (DocumentAt(-1) != &Rec)
    return;
  SelectTreeNode(Node);
}

void TfmMurmelo::ShowMatch(TDlgTreeNode* Node, const TDlgFieldRef& Ref, const TTextSpan& Span)
{
  TDlgRec* Rec = DocumentAt(-1);
  TDlgNode* N = NodeOf(Node);
  // Node->Tree() is reached only when NodeOf found a line, so a null node stops before it. A node
  // of another document's tree is refused, since the panel shows the current document.
  if (!Rec || !N || Node->Tree() != Rec->Tree.get())
    return;
  pcPages->setCurrentWidget(tsData);
  SelectTreeNode(Node);
  // Selecting the node is what fills the panel with its texts. If another line ended up selected,
  // the boxes hold that line's fields and the span would mark the wrong characters.
  if (CurNode() != Node)
    return;
  const std::u16string Text = DlgFieldText(*N, Ref);
  const TTextSpan Box = BoxSpan(Text, Span);
  QLineEdit* Line = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QWidget* Page = nullptr;
  // Picks the box to select in and the context page to bring forward. Parameter keys and values
  // open their page without a selection, and the text and the speaker leave the context page as it
  // is.
  switch (Ref.Field) {
  case dsfText:
    // The panel shows the line's first text; a match in another language
    // is named in the status bar.
    if (Ref.Language == Panel->ShownTextKey())
      Memo = meText;
    else
      StatusText->setText(tr("The match is in the line's %1.").arg(SearchFieldName(Ref).toLower()));
    break;
  case dsfSpeaker:
    Line = edSpeaker;
    break;
  case dsfCondition:
    Line = cbActive->lineEdit();
    Page = tsActive;
    break;
  case dsfConditionParamKey:
  case dsfConditionParamValue:
    Page = tsActive;
    break;
  case dsfAction:
    Line = cbScript->lineEdit();
    Page = tsScript;
    break;
  case dsfActionParamKey:
  case dsfActionParamValue:
    Page = tsScript;
    break;
  case dsfComment:
    Memo = meComments;
    Page = tsComments;
    break;
  case dsfSound:
    Line = edSound;
    Page = tsOther;
    break;
  case dsfQuest:
    Line = edQuest;
    Page = tsOther;
    break;
  }
  if (Page)
    pcContext->setCurrentWidget(Page);
  // The box may show something shorter than the stored field, so the selection is made only when
  // the whole span fits.
  if (Line && Box.Start + Box.Length <= Line->text().size())
    Line->setSelection(Box.Start, Box.Length);
  if (Memo) {
    QTextCursor Cursor(Memo->document());
    // characterCount includes the document's closing paragraph separator: "abc" counts 4, so End
    // is 3 and a match {1, 2}, which ends at 3, still fits.
    const int End = Memo->document()->characterCount() - 1;
    if (Box.Start + Box.Length <= End) {
      Cursor.setPosition(Box.Start);
      Cursor.setPosition(Box.Start + Box.Length, QTextCursor::KeepAnchor);
      Memo->setTextCursor(Cursor);
      Memo->ensureCursorVisible();
    }
  }
}

void TfmMurmelo::OpenSearchHit(const TSearchHit& Hit)
{
  auto Find = [&]() -> TDlgRec* {
    for (int Index = 0; Index < Manager->Count(); ++Index) {
      TDlgRec* Rec = Manager->Document(Index);
      // One container can hold several conversations, so the file alone does not identify a
      // document; the resource name has to agree too.
      if (SameFile(Rec->NamingFileName(), Hit.FileName) && SameResource(Rec->ResName, Hit.ResName))
        return Rec;
    }
    return nullptr;
  };
  TDlgRec* Rec = Find();
  if (!Rec) {
    // The documents of one container share its opener.
    std::shared_ptr<TKovaFile> File;
    for (int Index = 0; Index < Manager->Count() && !File; ++Index) {
      TDlgRec* Other = Manager->Document(Index);
      if (!Hit.ResName.empty() && Other->SourceFile && Other->SourceFile->IsContainer() &&
          SameFile(Other->SourceFile->FileName, Hit.FileName))
        File = Other->SourceFile;
    }
    if (!File) {
      File = std::make_shared<TKovaFile>();
      const TResultCode Result = File->Open(Hit.FileName);
      if (Result != rcOK) {
        ShowError(this, DecodedName(Hit.FileName) + QStringLiteral(": ") +
                            DocumentTexts::OpenFailureReason(DecodedName(Hit.FileName), Result));
        return;
      }
    }
    // The resource is picked on a shared opener as well as on a new one, and before LoadDialog,
    // which is given the same opener.
    if (File->IsContainer() && File->PickResource(Hit.ResName + ".dlg") != rcOK) {
      ShowError(this, tr("%1 holds no conversation %2.").arg(DecodedName(Hit.FileName), CaptionText(Hit.ResName)));
      return;
    }
    // Whether the load succeeded is read from the number of documents: no growth means nothing to
    // show, otherwise the new document is taken from the end of the list.
    const int Before = Manager->Count();
    Manager->LoadDialog(File, File->IsContainer() ? Hit.ResName : std::string());
    if (Manager->Count() == Before)
      return;
    Rec = Manager->Document(Manager->Count() - 1);
  }
  TDlgTreeNode* Node = DlgNodeAtPath(*Rec->Tree, Hit.Path);
  // When the hit's path leads to no node in the tree, the first top-level line is shown instead
  // and no text is selected.
  ShowLine(*Rec, Node ? Node : Rec->Tree->FirstTopLevel());
  if (Node && DocumentAt(-1) == Rec) {
    ShowMatch(Node, Hit.Ref, Hit.Span);
    // ShowMatch brings the data page forward, so the Search page is put back after it and the next
    // hit stays within reach.
    pcPages->setCurrentWidget(tsSearch);
  }
}

void TfmMurmelo::StartFindInFiles()
{
  TDlgRec* Current = DocumentAt(-1);
  const QString Container = Current && Current->SourceFile && Current->SourceFile->IsContainer()
                                ? DecodedName(Current->SourceFile->FileName)
                                : QString();
  TfmFindInFiles Form(this, FindBar->Options(), Container);
  if (Dialogs().RunModal(Form) != QDialog::Accepted)
    return;
  const TDlgSearchOptions Options = Form.Options();
  // The find bar takes over the chosen options, and the dialog starts from the bar's next time. A
  // cancelled dialog has returned above and changes nothing.
  FindBar->SetOptions(Options);
  pcPages->setCurrentWidget(tsSearch);
  if (Form.Scope() == TfmFindInFiles::fsOpenDocuments) {
    std::vector<TDlgDocument*> Open;
    for (int Index = 0; Index < Manager->Count(); ++Index)
      Open.push_back(Manager->Document(Index));
    SearchPage->SearchDocuments(Open, Options);
    return;
  }
  SearchPage->SearchFiles({QFile::encodeName(Form.Path()).toStdString()}, Options);
}

void TfmMurmelo::ToggleBookmark()
{
  TDlgRec* Rec = DocumentAt(-1);
  TDlgTreeNode* Current = CurNode();
  if (!Rec || !NodeOf(Current))
    return;
  FBookmarks->Toggle(*Rec, Current);
  // Asked after the toggle, so the message tells the state the line is in now.
  StatusText->setText(FBookmarks->IsMarked(*Rec, Current) ? tr("Bookmarked.") : tr("Bookmark removed."));
}
